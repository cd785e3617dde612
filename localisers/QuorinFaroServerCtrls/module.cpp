// The FARO driver's control library: its application object, its object map (the settings
// factory and the diagnostics control) and its exports.
#include "framework/core/mresourcelocale.h"
#include "localisers/QuorinFaroServerCtrls/caxquorinfaroserverdiagnosticsctrl1.h"
#include "localisers/QuorinFaroServerCtrls/ccomfarosettings.h"
#include "localisers/QuorinFaroServerCtrls/faroctrlsregistration.h"
#include "platform/com/objectmap.h"

namespace {

// One object per loaded library; other files reach it through QuorinFaroServerCtrlsApp(), since
// the name is local to this one.
CQuorinFaroServerCtrlsApp theApp;

// The comma expression makes the call run while the library's globals are initialised; the bool
// only gives it a place to stand and is always true. Being declared below theApp, it runs after
// that object's constructor.
const bool g_resources =
    (MResourceLocale::SetResourceModule(MLocalisationHelper::GetCurrentModule()), true);

}  // namespace

CQuorinFaroServerCtrlsApp& QuorinFaroServerCtrlsApp() { return theApp; }

OBJECT_ENTRY_AUTO(CLSID_CoMFaroSettingsFactory, CCoMFaroSettingsFactory)
OBJECT_ENTRY_AUTO(CLSID_QuorinFaroServerDiagnosticsCtrl1, CAXQuorinFaroServerDiagnosticsCtrl1)

QUORIN_DLL_EXPORT HRESULT DllRegisterServer() { return RegisterFaroServerCtrls(); }
QUORIN_DLL_EXPORT HRESULT DllUnregisterServer() { return UnregisterFaroServerCtrls(); }
QUORIN_DLL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return ::platform::ThisModule().GetClassObject(rclsid, riid, ppv);
}
QUORIN_DLL_EXPORT HRESULT DllCanUnloadNow() { return ::platform::ThisModule().DllCanUnloadNow(); }
