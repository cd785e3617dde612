// The FARO driver server's library: its class object, the COM exports and the server program's
// entry (registration, service installation and the run as a local server or a service).
#include "framework/core/mlocalisation.h"
#include "localisers/QuorinFaroDriver/ccomfarodriver.h"
#include "platform/chars/utf.h"
#include "platform/com/objectmap.h"
#include "platform/service/serviceserver.h"

OBJECT_ENTRY_AUTO(CLSID_CCoMFaroDriver, CCoMFaroDriver)
QUORIN_DLL_EXPORTS(LocalServer)

// The server program's filter of unhandled exceptions.
QUORIN_DLL_EXPORT LONG QuorinFaroDriverCrashFilter(EXCEPTION_POINTERS* exception) {
  return ServerCrashFilter<CCoMFaroDriver>(exception);
}

// The server program. The service's name is string 101 of the module.
QUORIN_DLL_EXPORT int QuorinFaroDriverMain(int argc, const char* const* argv) {
  MString name = MLocalisationHelper().LoadStringResource(101);
  if (name.GetLength() == 0) name = _T("QuorinFaroDriver");
  platform::ServiceServerDefinition definition;
  definition.serviceName = platform::ToTString<char16_t>(
      std::basic_string_view<TCHAR>(static_cast<const TCHAR*>(name), name.GetLength()));
  definition.appId = LIBID_QuorinFaroDriver;
  platform::ServiceServer server(platform::ThisModule(), definition);
  return server.Main(argc, argv);
}
