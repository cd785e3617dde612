// The module's application object and state: each module links its own copy of this layer,
// so its state (instance, current resource handle, application) is always its own and
// AFX_MANAGE_STATE only marks the entry points, as the framework asks. The resource handle is
// the module's own until AfxSetResourceHandle names another (a satellite).
#pragma once

#include "platform/ui/mfc/afxstr.h"
#include "platform/ui/winuser.h"

class CWinApp;

struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentInstanceHandle;
  HINSTANCE m_hCurrentResourceHandle;
  CWinApp* m_pCurrentWinApp;
};

AFX_MODULE_STATE* AfxGetModuleState();
AFX_MODULE_STATE* AfxGetStaticModuleState();

class AFX_MAINTAIN_STATE2 {
 public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE*) {}
};
#define AFX_MANAGE_STATE(state) AFX_MAINTAIN_STATE2 _ctlState(state)

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resources);

class CWnd;

class CWinApp {
 public:
  // The application's name: `appName`, else string 57344 (AFX_IDS_APP_TITLE) of the module,
  // else the module's file name without folder and extension.
  explicit CWinApp(const TCHAR* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  // Records the key only: nothing is stored under it.
  void SetRegistryKey(const TCHAR* key) { m_registryKey = key; }
  void BeginWaitCursor();
  void EndWaitCursor();

  CString m_appName;
  const TCHAR* m_pszAppName = nullptr;
  CString m_registryKey;
  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
};

CWinApp* AfxGetApp();
const TCHAR* AfxGetAppName();

constexpr UINT AFX_IDS_APP_TITLE = 57344;

// A message box captioned with the application's name; `type` MB_OK when 0.
int AfxMessageBox(const TCHAR* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = 0);

// Counts only (the wait cursor has no look headless): platform::ui::WaitCursorDepth.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore() {}
};
