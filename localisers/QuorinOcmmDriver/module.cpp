// The optical-CMM driver server's library: its class object and the COM exports.
#include "localisers/QuorinOcmmDriver/ccomocmmdriver.h"
#include "platform/com/objectmap.h"

OBJECT_ENTRY_AUTO(CLSID_CCoMOcmmDriver, CCoMOcmmDriver)
QUORIN_DLL_EXPORTS(LocalServer)

// The module, for the server program's command line.
QUORIN_DLL_EXPORT CAtlModule* QuorinOcmmDriverModule() { return &platform::ThisModule(); }

// The server program's filter of unhandled exceptions.
QUORIN_DLL_EXPORT LONG QuorinOcmmDriverCrashFilter(EXCEPTION_POINTERS* exception) {
  return ServerCrashFilter<CCoMOcmmDriver>(exception);
}
