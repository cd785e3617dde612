#include "tools/ArvoCCF/ccopycalfilesapp.h"

#include "platform/ui/commctrl.h"
#include "tools/ArvoCCF/ccopycalfilesdlg.h"

BOOL CCopyCalFilesApp::InitInstance() {
  InitCommonControls();
  SetRegistryKey(_T("Quorin"));
  CCopyCalFilesDlg dialog(m_commandLine);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  // The dialog has closed: the program ends rather than starting a message pump.
  return FALSE;
}
