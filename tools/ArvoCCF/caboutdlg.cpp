/*
 * Shows the About box from its dialog template and puts the main icon into its picture control
 * when it opens.
 */
#include "tools/ArvoCCF/caboutdlg.h"

#include "platform/ui/paint.h"
#include "tools/ArvoCCF/arvoccfresources.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  HICON icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
  ::SendDlgItemMessage(m_hWnd, IDC_ABOUT_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  return TRUE;
}
