// The Arvo driver server's library: its class object and the COM exports.
#include "localisers/QuorinArvoServer/carvowindows.h"
#include "localisers/QuorinArvoServer/ccomarvodriver.h"
#include "platform/com/objectmap.h"

OBJECT_ENTRY_AUTO(CLSID_CCoMArvoDriver, CCoMArvoDriver)
QUORIN_DLL_EXPORTS(LocalServer)

namespace {

// The driver's windows, shown in the process that loads the driver while the library is loaded.
struct WindowsInstaller {
  WindowsInstaller() { SetArvoWindows(&windows); }
  ~WindowsInstaller() { SetArvoWindows(nullptr); }
  cArvoWindows windows;
} g_windowsInstaller;

}  // namespace

// The module, for the server program's command line.
QUORIN_DLL_EXPORT CAtlModule* QuorinArvoServerModule() { return &platform::ThisModule(); }

// The server program's filter of unhandled exceptions.
QUORIN_DLL_EXPORT LONG QuorinArvoServerCrashFilter(EXCEPTION_POINTERS* exception) {
  return ServerCrashFilter<CCoMArvoDriver>(exception);
}
