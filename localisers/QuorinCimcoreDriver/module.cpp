// The Romer-Cimcore driver server's library: its class object and the COM exports.
#include "localisers/QuorinCimcoreDriver/ccomcimcoredriver.h"
#include "platform/com/objectmap.h"

OBJECT_ENTRY_AUTO(CLSID_CCoMCimcoreDriver, CCoMCimcoreDriver)
QUORIN_DLL_EXPORTS(LocalServer)

// The module, for the server program's command line.
QUORIN_DLL_EXPORT CAtlModule* QuorinCimcoreDriverModule() { return &platform::ThisModule(); }

// The server program's filter of unhandled exceptions.
QUORIN_DLL_EXPORT LONG QuorinCimcoreDriverCrashFilter(EXCEPTION_POINTERS* exception) {
  return ServerCrashFilter<CCoMCimcoreDriver>(exception);
}
