// The qualification component's library: its class object, the COM exports and the
// process-wide module.
#include "localisers/CoQuorinZeq/ccomquorinzeq.h"
#include "platform/com/objectmap.h"

OBJECT_ENTRY_AUTO(CLSID_CoMQuorinZeq, CCoMQuorinZeq)
QUORIN_DLL_EXPORTS(InprocServer)

QUORIN_DLL_EXPORT IZeqInt* GetQuorinZeqIntInterface() {
  return ProcessZeqModule();
}

namespace {
// The process-wide module exists from load on.
IZeqInt* const g_zeqModuleAtLoad = GetQuorinZeqIntInterface();
}  // namespace
