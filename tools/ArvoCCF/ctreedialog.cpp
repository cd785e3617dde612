/*
 * Connects the folder tree to its dialog. Notifications from the tree come here as the parent
 * window: a selection change updates the path and its label, and an expansion is handed back to
 * the tree, which reads the folder.
 */
#include "tools/ArvoCCF/ctreedialog.h"

#include "platform/files/fileapi.h"
#include "tools/ArvoCCF/arvoccfresources.h"

BEGIN_MESSAGE_MAP(CTreeDialog, CDialog)
  ON_NOTIFY(TVN_SELCHANGED, IDC_DIRTREE, &CTreeDialog::OnSelChanged)
  ON_NOTIFY(TVN_ITEMEXPANDED, IDC_DIRTREE, &CTreeDialog::OnItemExpanded)
  ON_BN_CLICKED(IDC_VIEW_FILES, &CTreeDialog::OnViewFiles)
END_MESSAGE_MAP()

CTreeDialog::CTreeDialog(CWnd* parent) : CDialog(IDD_TREEDIALOG, parent) {}

void CTreeDialog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_SELECTED_PATH, m_strPath);
  // The check box is exchanged as an int, so the flag goes through a local that serves both
  // directions.
  int viewFiles = m_bViewFiles ? 1 : 0;
  DDX_Check(dx, IDC_VIEW_FILES, viewFiles);
  m_bViewFiles = viewFiles != 0;
}

BOOL CTreeDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // The tree object must be attached to its window before DisplayTree and SetSelPath can send it
  // messages.
  m_tree.SubclassDlgItem(IDC_DIRTREE, this);
  m_tree.DisplayTree(nullptr, m_bViewFiles);
  CString start = m_strInitialFolder;
  if (start.IsEmpty()) {
    TCHAR current[MAX_PATH] = {};
    if (GetCurrentDirectory(MAX_PATH, current)) start = current;
  }
  // A start folder that is missing or off the drives leaves nothing selected and the path empty.
  m_tree.SetSelPath(start);
  return TRUE;
}

void CTreeDialog::OnOK() {
  m_bOk = TRUE;
  CDialog::OnOK();
}

void CTreeDialog::OnCancel() {
  m_bOk = FALSE;
  CDialog::OnCancel();
}

void CTreeDialog::OnSelChanged(NMHDR* header, LRESULT* result) {
  const auto* info = reinterpret_cast<const NMTREEVIEW*>(header);
  m_strPath = m_tree.GetFullPath(info->itemNew.hItem);
  // CDialog::OnOK reads this control back into m_strPath, so the label has to follow the
  // selection.
  SetDlgItemText(IDC_SELECTED_PATH, m_strPath);
  *result = 0;
}

void CTreeDialog::OnItemExpanded(NMHDR* header, LRESULT* result) {
  m_tree.OnItemExpanded(*reinterpret_cast<const NMTREEVIEW*>(header));
  *result = 0;
}

void CTreeDialog::OnViewFiles() {
  m_bViewFiles = !m_bViewFiles;
  // Items already listed stay as they are; the new setting takes effect when a folder is next
  // read.
  m_tree.SetShowFiles(m_bViewFiles);
}
