// The copy utility's main dialog: the source folder, Browse, and Copy Files, which copies every
// Arvo configuration and probe file of the source folder into the Arvo driver's folder of the
// common application data folder.
#pragma once

#include <vector>

#include "platform/ui/mfc/afxdlg.h"

class CCopyCalFilesDlg : public CDialog {
 public:
  // `commandLine`: the program's arguments; "/b:<text>" (any case) names the exit button.
  explicit CCopyCalFilesDlg(const CString& commandLine = CString(), CWnd* parent = nullptr);

  const CString& TargetFolder() const { return m_targetFolder; }

  CString m_sourceFolder;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  LRESULT OnQueryDragIcon(WPARAM, LPARAM);
  void OnBrowse();
  DECLARE_MESSAGE_MAP()

 private:
  struct Failure {
    CString name;
    DWORD error;
  };

  void CopyFiles();
  bool CreateTargetFolder() const;
  // Copies one entry of the source folder; false when it was not copied.
  bool CopyOne(const CString& name);
  void Report() const;

  CString m_commandLine;
  CString m_targetFolder;
  BOOL m_bViewFiles = FALSE;
  HICON m_hIcon = nullptr;
  int m_copied = 0;
  bool m_matched = false;
  std::vector<Failure> m_failures;
};
