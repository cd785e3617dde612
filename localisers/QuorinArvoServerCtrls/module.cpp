// The Arvo driver's control library: its application object, its object map (the settings
// factory and the two configuration controls) and its exports.
#include "framework/core/mresourcelocale.h"
#include "localisers/QuorinArvoServerCtrls/arvoctrlsregistration.h"
#include "localisers/QuorinArvoServerCtrls/caxquorinarvoserverctrls.h"
#include "localisers/QuorinArvoServerCtrls/ccomarvosettings.h"
#include "platform/com/objectmap.h"

namespace {

// Being defined above g_resources, the application object is constructed first when the library
// loads.
CQuorinArvoServerCtrlsApp theApp;

// The comma expression calls SetResourceModule for its effect and yields true, so the initialiser
// of a constant can make this library the source of its localised resources.
const bool g_resources =
    (MResourceLocale::SetResourceModule(MLocalisationHelper::GetCurrentModule()), true);

}  // namespace

CQuorinArvoServerCtrlsApp& QuorinArvoServerCtrlsApp() { return theApp; }

// The connection and measurement settings classes have CLSIDs but no entry here; callers get them
// from the factory's CreateSettingsObject.
OBJECT_ENTRY_AUTO(CLSID_CCoMArvoSettingsFactory, CCoMArvoSettingsFactory)
OBJECT_ENTRY_AUTO(CLSID_QuorinArvoServerConfigCtrl1, CAXQuorinArvoServerCtrl1)
OBJECT_ENTRY_AUTO(CLSID_QuorinArvoServerConfigCtrl2, CAXQuorinArvoServerCtrl2)

QUORIN_DLL_EXPORT HRESULT DllRegisterServer() { return RegisterArvoServerCtrls(); }
QUORIN_DLL_EXPORT HRESULT DllUnregisterServer() { return UnregisterArvoServerCtrls(); }
QUORIN_DLL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return ::platform::ThisModule().GetClassObject(rclsid, riid, ppv);
}
QUORIN_DLL_EXPORT HRESULT DllCanUnloadNow() { return ::platform::ThisModule().DllCanUnloadNow(); }
