// The optical-CMM driver's control library: its application object, its object map (the
// settings factory and the diagnostics control) and its exports.
#include "framework/core/merrorformatter.h"
#include "framework/core/mresourcelocale.h"
#include "localisers/QuorinOcmmDriverCtrls/caxocmmdiagnosticsctrl.h"
#include "localisers/QuorinOcmmDriverCtrls/ccomocmmsettings.h"
#include "localisers/QuorinOcmmDriverCtrls/ocmmctrlsregistration.h"
#include "platform/com/objectmap.h"

namespace {

CQuorinOcmmDriverCtrlsApp theApp;

// The comma expression makes the call run while the library's statics are initialised; the
// variable only gives it a place at namespace scope. It follows theApp, which is therefore
// constructed first.
const bool g_resources =
    (MResourceLocale::SetResourceModule(MLocalisationHelper::GetCurrentModule()), true);

}  // namespace

CQuorinOcmmDriverCtrlsApp& QuorinOcmmDriverCtrlsApp() { return theApp; }

// Only these two classes can be created from outside by CLSID. The settings objects have no entry
// in this map and are obtained through the factory's CreateSettingsObject.
OBJECT_ENTRY_AUTO(CLSID_CoMOcmmSettingsFactory, CCoMOcmmSettingsFactory)
OBJECT_ENTRY_AUTO(CLSID_OcmmDriverDiagnosticsCtrl, CAXOcmmDiagnosticsCtrl)

QUORIN_DLL_EXPORT HRESULT DllRegisterServer() { return RegisterOcmmDriverCtrls(); }
QUORIN_DLL_EXPORT HRESULT DllUnregisterServer() { return UnregisterOcmmDriverCtrls(); }
// Looks the class up in the module's object map, which the entries above fill.
QUORIN_DLL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return ::platform::ThisModule().GetClassObject(rclsid, riid, ppv);
}
QUORIN_DLL_EXPORT HRESULT DllCanUnloadNow() { return ::platform::ThisModule().DllCanUnloadNow(); }
