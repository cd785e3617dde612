// The Romer-Cimcore driver's control library: its application object, its object map (the
// settings factory and the diagnostics control) and its exports.
#include "framework/core/merrorformatter.h"
#include "framework/core/mresourcelocale.h"
#include "localisers/QuorinCimcoreDriverCtrls/caxquorincimcoredriverdiagnosticsctrl.h"
#include "localisers/QuorinCimcoreDriverCtrls/ccomcimcoresettings.h"
#include "localisers/QuorinCimcoreDriverCtrls/cimcorectrlsregistration.h"
#include "platform/com/objectmap.h"

namespace {

CQuorinCimcoreDriverCtrlsApp theApp;

// The comma expression calls SetResourceModule for its effect and yields true, so the call runs
// while the library's statics are initialised, without needing InitInstance.
const bool g_resources =
    (MResourceLocale::SetResourceModule(MLocalisationHelper::GetCurrentModule()), true);

}  // namespace

// The reference stays valid as long as the library is loaded, since theApp is a static of this
// module.
CQuorinCimcoreDriverCtrlsApp& QuorinCimcoreDriverCtrlsApp() { return theApp; }

// These entries tie the class IDs to their classes in the module's object map, from which
// DllGetClassObject is answered.
OBJECT_ENTRY_AUTO(CLSID_CoMCimcoreSettingsFactory, CCoMCimcoreSettingsFactory)
OBJECT_ENTRY_AUTO(CLSID_QuorinCimcoreDriverDiagnosticsCtrl, CAXQuorinCimcoreDriverDiagnosticsCtrl)

QUORIN_DLL_EXPORT HRESULT DllRegisterServer() { return RegisterCimcoreDriverCtrls(); }
QUORIN_DLL_EXPORT HRESULT DllUnregisterServer() { return UnregisterCimcoreDriverCtrls(); }
QUORIN_DLL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return ::platform::ThisModule().GetClassObject(rclsid, riid, ppv);
}
QUORIN_DLL_EXPORT HRESULT DllCanUnloadNow() { return ::platform::ThisModule().DllCanUnloadNow(); }
