/*
 * Keeps the module's one state record and answers the framework's global queries from it. The
 * record is built on first use from the module's own handle; the CWinApp constructor enters itself
 * there and the destructor takes itself out. Resource loading and message box captions read the
 * record at each call, so they follow the resource handle and application in force.
 */
#include "platform/ui/mfc/afxmodule.h"

#include <string>

#include "platform/resources/module.h"
#include "platform/ui/cursor.h"

namespace {

HINSTANCE OwnModule() {
  static const HINSTANCE module = [] {
    HMODULE m = nullptr;
    // The address of a function in this code identifies the module that contains it, library or
    // program. The second flag leaves the module's reference count unchanged.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModule), &m);
    return m;
  }();
  return module;
}

AFX_MODULE_STATE& State() {
  static AFX_MODULE_STATE state{OwnModule(), OwnModule(), nullptr};
  return state;
}

CString ModuleTitle(HINSTANCE module) {
  CString title;
  if (title.LoadString(AFX_IDS_APP_TITLE)) return title;
  char path[1024] = {};
  GetModuleFileNameA(module, path, sizeof path);
  std::string name(path);
  // For example, /opt/app/libviewer.so becomes libviewer.so, then viewer.so, then viewer. Without
  // a separator npos + 1 is 0, and the whole name stays.
  name = name.substr(name.find_last_of("/\\") + 1);
  if (name.rfind("lib", 0) == 0) name = name.substr(3);
  name = name.substr(0, name.find('.'));
  return CString(platform::ToTString<TCHAR>(std::string_view(name)));
}

}  // namespace

AFX_MODULE_STATE* AfxGetModuleState() { return &State(); }
AFX_MODULE_STATE* AfxGetStaticModuleState() { return &State(); }
HINSTANCE AfxGetInstanceHandle() { return State().m_hCurrentInstanceHandle; }
HINSTANCE AfxGetResourceHandle() { return State().m_hCurrentResourceHandle; }
void AfxSetResourceHandle(HINSTANCE resources) { State().m_hCurrentResourceHandle = resources; }

CWinApp::CWinApp(const TCHAR* appName) : m_hInstance(OwnModule()) {
  State().m_pCurrentWinApp = this;
  m_appName = appName ? CString(appName) : ModuleTitle(m_hInstance);
  // Points into the text of m_appName, so it must be set again whenever m_appName changes.
  m_pszAppName = m_appName;
}

CWinApp::~CWinApp() {
  // A CWinApp built later may have taken the place; only the current one clears it.
  if (State().m_pCurrentWinApp == this) State().m_pCurrentWinApp = nullptr;
}

void CWinApp::BeginWaitCursor() { platform::ui::BeginWaitCursor(); }
void CWinApp::EndWaitCursor() { platform::ui::EndWaitCursor(); }

CWinApp* AfxGetApp() { return State().m_pCurrentWinApp; }

const TCHAR* AfxGetAppName() {
  static CString fallback;
  if (CWinApp* app = AfxGetApp()) return app->m_pszAppName;
  // Worked out once and then kept, so the pointer returned stays valid.
  if (fallback.IsEmpty()) fallback = ModuleTitle(OwnModule());
  return fallback;
}

int AfxMessageBox(const TCHAR* text, UINT type, UINT) {
  HWND owner = GetActiveWindow();
  return MessageBox(owner, text, AfxGetAppName(), type);
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
  CString text;
  text.LoadString(textId);
  return AfxMessageBox(text, type, helpId);
}

CWaitCursor::CWaitCursor() { platform::ui::BeginWaitCursor(); }
CWaitCursor::~CWaitCursor() { platform::ui::EndWaitCursor(); }
