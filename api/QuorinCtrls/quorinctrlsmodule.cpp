// The controls library: its object map, the registrations every load makes (error texts, the
// registered window message, the logging device), its module registration (the AppID keys)
// and its exports.
#include "api/QuorinCtrls/caxprofileconfigctrl.h"
#include "api/QuorinCtrls/caxprofileconfigctrlproppage.h"
#include "api/QuorinCtrls/ccomguifactory.h"
#include "api/QuorinCtrls/ccomnullscannersettings.h"
#include "api/QuorinCtrls/ccomquorinctrlsdiagnostics.h"
#include "api/QuorinCtrls/ccomquorinctrlsinitialiser.h"
#include "api/QuorinCtrls/ccomsettingsobjectmap.h"
#include "api/QuorinCtrls/quorinctrlserrors.h"
#include "api/QuorinCtrls/quorinctrlslog.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/mresourcelocale.h"
#include "platform/com/objectmap.h"
#include "platform/guid/guid.h"
#include "platform/ui/messages.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/olectl/registration.h"

namespace {

const bool g_errorTexts = [] {
  // The module's own texts until a satellite is loaded.
  MResourceLocale::SetResourceModule(MLocalisationHelper::GetCurrentModule());
  return RegisterControlsErrorTexts();
}();

const bool g_logger = (ControlsLogger(), true);

HRESULT UpdateModuleRegistry(BOOL bRegister) {
  char16_t appId[39];
  StringFromGUID2(kQuorinCtrlsAppId, appId, 39);
  platform::ScriptKey id{appId, platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"QuorinCtrls"}}, {}};
  platform::ScriptKey file{u"QuorinCtrls.ocx", platform::ScriptKeyMode::Normal,
                           {{u"AppID", REG_SZ, appId}}, {}};
  const platform::RegistryScript script{
      HKEY_CLASSES_ROOT, {{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {id, file}}}};
  // A failure of the AppID keys does not stop the registration.
  platform::ApplyRegistryScript(
      script,
      platform::ModuleReplacements(platform::ThisModule(), platform::ThisModule().RegisteringKind()),
      bRegister, platform::ThisModule().RegistryView());
  return S_OK;
}

const bool g_moduleStep = (platform::ThisModule().AddRegistrationStep(&UpdateModuleRegistry), true);

// The application object, titled by string 57344 "Hardware Configuration".
class CQuorinCtrlsApp : public CWinApp {};

CQuorinCtrlsApp theApp;

// The control and its property page are served with the module's classes but registered after
// the type library (see DllRegisterServer).
HRESULT RegisteredLater(BOOL) { return S_OK; }

template <class T>
platform::ObjectMapEntry LaterRegisteredEntry(const CLSID& clsid) {
  return {&clsid,
          [](REFIID riid, void** ppv) -> HRESULT {
            return T::_ClassFactoryClass::Create(&platform::ThisModule(),
                                                 &T::_CreatorClass::CreateInstance, riid, ppv);
          },
          &RegisteredLater};
}

const platform::ObjectEntryRegistrar g_controlEntry(
    LaterRegisteredEntry<CAXProfileConfigCtrl>(CLSID_ProfileConfigCtrl));
const platform::ObjectEntryRegistrar g_pageEntry(
    LaterRegisteredEntry<CAXProfileConfigCtrlPropPage>(CLSID_ProfileConfigCtrlPropPage));

HRESULT UpdateControlClasses(BOOL bRegister) {
  const HRESULT control = CAXProfileConfigCtrl::UpdateRegistry(bRegister);
  const HRESULT page = CAXProfileConfigCtrlPropPage::UpdateRegistry(bRegister);
  return FAILED(control) ? control : page;
}

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_guiFactory, CCoMGuiFactory)
OBJECT_ENTRY_AUTO(CLSID_QuorinCtrlsInitialiser, CCoMQuorinCtrlsInitialiser)
OBJECT_ENTRY_AUTO(CLSID_QuorinCtrlsDiagnostics, CCoMQuorinCtrlsDiagnostics)
OBJECT_ENTRY_AUTO(CLSID_ProfileSettingsObjectMap, CCoMSettingsObjectMap)
OBJECT_ENTRY_AUTO(CLSID_CoMNullScannerSettingsFactory, CCoMNullScannerSettingsFactory)
OBJECT_ENTRY_AUTO(CLSID_CoMNullScannerConnSettings, CCoMNullScannerConnSettings)
OBJECT_ENTRY_AUTO(CLSID_CoMNullScannerMeasSettings, CCoMNullScannerMeasSettings)

QUORIN_DLL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return platform::ThisModule().GetClassObject(rclsid, riid, ppv);
}

QUORIN_DLL_EXPORT HRESULT DllCanUnloadNow() { return platform::ThisModule().DllCanUnloadNow(); }

// The AppID keys and the classes, the type library, the control and its property page, then
// the null scanner's components entry.
QUORIN_DLL_EXPORT HRESULT DllRegisterServer() {
  CAtlModule& module = platform::ThisModule();
  const HRESULT hr = module.RegisterServer(platform::ServerKind::InprocServer);
  if (FAILED(hr)) return hr;
  if (FAILED(platform::olectl::RegisterTypeLibrary(LIBID_QuorinCtrlsLib, 1, 0, u"QuorinCtrlsLib",
                                                   module.ModulePath().c_str()))) {
    return SELFREG_E_TYPELIB;
  }
  if (FAILED(UpdateControlClasses(TRUE))) return SELFREG_E_CLASS;
  return UpdateNullScannerComponentsEntry(TRUE);
}

QUORIN_DLL_EXPORT HRESULT DllUnregisterServer() {
  const HRESULT hr = platform::ThisModule().UnregisterServer(platform::ServerKind::InprocServer);
  if (FAILED(hr)) return hr;
  if (FAILED(platform::olectl::UnregisterTypeLibrary(LIBID_QuorinCtrlsLib, 1, 0))) {
    return SELFREG_E_TYPELIB;
  }
  if (FAILED(UpdateControlClasses(FALSE))) return SELFREG_E_CLASS;
  return UpdateNullScannerComponentsEntry(FALSE);
}
