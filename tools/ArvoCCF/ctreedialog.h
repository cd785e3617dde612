// The folder selection dialog: a folder tree of all drives, the selected path under it.
#pragma once

#include "platform/ui/mfc/afxdlg.h"
#include "tools/ArvoCCF/cdirtreectrl.h"

class CTreeDialog : public CDialog {
 public:
  explicit CTreeDialog(CWnd* parent = nullptr);

  CString m_strInitialFolder;
  BOOL m_bViewFiles = FALSE;
  CString m_strPath;
  // Whether the dialog was closed with its OK button.
  BOOL m_bOk = TRUE;

  CDirTreeCtrl& Tree() { return m_tree; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnSelChanged(NMHDR* header, LRESULT* result);
  void OnItemExpanded(NMHDR* header, LRESULT* result);
  void OnViewFiles();
  DECLARE_MESSAGE_MAP()

 private:
  CDirTreeCtrl m_tree;
};
