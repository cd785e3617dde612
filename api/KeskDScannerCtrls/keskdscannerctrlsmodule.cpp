// The line-scanner controls library: its application object, its object map and its exports,
// which register in this order: the AppID, the settings classes, the type library, the
// controls, and the components key.
#include "api/KeskDScannerCtrls/caxkeskdconfigctrl.h"
#include "api/KeskDScannerCtrls/caxkeskdscannermeassettingsproppage.h"
#include "api/KeskDScannerCtrls/ccomkeskdfamilysettingsfactory.h"
#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "api/KeskDScannerCtrls/keskdscannerctrlsapp.h"
#include "api/KeskDScannerCtrls/keskdregistration.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/mresourcelocale.h"
#include <string>

#include "platform/com/objectmap.h"
#include "platform/ui/olectl/registration.h"

namespace {

// MFC expects one application object per module, constructed while the library loads. It stands
// before g_resources because objects in one source file are initialised in the order they are
// written.
CKeskDScannerCtrlsApp theApp;

// Exists for its initialiser: the comma expression sets the resource module at load time, before
// an export can run, and then yields true.
const bool g_resources =
    (MResourceLocale::SetResourceModule(MLocalisationHelper::GetCurrentModule()), true);

using UpdateRegistryFunction = HRESULT (*)(BOOL);

// The ATL classes, in the order they are registered.
constexpr UpdateRegistryFunction kAtlClasses[] = {
    &CCoMKeskDMeasSettings::UpdateRegistry,    &CCoMKeskDConnSettings::UpdateRegistry,
    &CCoMKeskDSettingsFactory::UpdateRegistry, &CCoMKeskCSettingsFactory::UpdateRegistry,
    &CCoMKeskDG2SettingsFactory::UpdateRegistry, &CCoMKeskCG2SettingsFactory::UpdateRegistry,
    &CCoMVintaDSettingsFactory::UpdateRegistry,
};

// The same table order serves registration and unregistration. The first failure ends the loop and
// is returned, leaving earlier classes as they were just updated.
HRESULT UpdateAtlClasses(BOOL bRegister) {
  for (UpdateRegistryFunction update : kAtlClasses) {
    const HRESULT hr = update(bRegister);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The controls and the property page.
constexpr UpdateRegistryFunction kControlClasses[] = {
    &CAXKeskDScannerMeasSettingsCtrl::UpdateRegistry,
    &CAXKeskDScannerRoiSettingsCtrl::UpdateRegistry,
    &CAXKeskDG2ScannerRoiSettingsCtrl::UpdateRegistry,
    &CAXKeskDScannerDiagnosticsCtrl::UpdateRegistry,
    &CAXKeskDScannerMeasSettingsPropPage::UpdateRegistry,
};

// Works like UpdateAtlClasses, but its callers replace the failure code with SELFREG_E_CLASS.
HRESULT UpdateControlClasses(BOOL bRegister) {
  for (UpdateRegistryFunction update : kControlClasses) {
    const HRESULT hr = update(bRegister);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

constexpr char16_t kTypeLibraryName[] = u"KeskDScannerCtrlsLib";

}  // namespace

// The object has internal linkage, so other source files reach it through this function.
CKeskDScannerCtrlsApp& KeskDScannerCtrlsApp() { return theApp; }

// These entries let the module find a class by its CLSID when a client asks for it. They are
// separate from the two registration tables above, so a new class needs a line here and one in a
// table.
OBJECT_ENTRY_AUTO(CLSID_CoMKeskDMeasSettings, CCoMKeskDMeasSettings)
OBJECT_ENTRY_AUTO(CLSID_CoMKeskDConnSettings, CCoMKeskDConnSettings)
OBJECT_ENTRY_AUTO(CLSID_CoKeskDSettingsFactory, CCoMKeskDSettingsFactory)
OBJECT_ENTRY_AUTO(CLSID_CoKeskCSettingsFactory, CCoMKeskCSettingsFactory)
OBJECT_ENTRY_AUTO(CLSID_CoKeskDG2SettingsFactory, CCoMKeskDG2SettingsFactory)
OBJECT_ENTRY_AUTO(CLSID_CoKeskCG2SettingsFactory, CCoMKeskCG2SettingsFactory)
OBJECT_ENTRY_AUTO(CLSID_CoVintaDSettingsFactory, CCoMVintaDSettingsFactory)
OBJECT_ENTRY_AUTO(CLSID_KeskDScannerMeasSettingsCtrl, CAXKeskDScannerMeasSettingsCtrl)
OBJECT_ENTRY_AUTO(CLSID_KeskDScannerRoiSettingsCtrl, CAXKeskDScannerRoiSettingsCtrl)
OBJECT_ENTRY_AUTO(CLSID_KeskDG2ScannerRoiSettingsCtrl, CAXKeskDG2ScannerRoiSettingsCtrl)
OBJECT_ENTRY_AUTO(CLSID_KeskDScannerDiagnosticsCtrl, CAXKeskDScannerDiagnosticsCtrl)
OBJECT_ENTRY_AUTO(CLSID_KeskDScannerMeasSettingsPropPage, CAXKeskDScannerMeasSettingsPropPage)

QUORIN_DLL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return ::platform::ThisModule().GetClassObject(rclsid, riid, ppv);
}

QUORIN_DLL_EXPORT HRESULT DllCanUnloadNow() { return ::platform::ThisModule().DllCanUnloadNow(); }

// The AppID, ATL class and components steps return their own failure codes, while the type library
// and control steps map theirs to the standard self-registration codes. A failure leaves the
// finished steps in the registry.
QUORIN_DLL_EXPORT HRESULT DllRegisterServer() {
  HRESULT hr = UpdateAppIdRegistry(TRUE);
  if (SUCCEEDED(hr)) hr = UpdateAtlClasses(TRUE);
  if (FAILED(hr)) return hr;
  const std::u16string path = platform::ThisModule().ModulePath();
  // The library identifier and version 1.0 must match those in DllUnregisterServer, or the entry
  // made here would not be the one removed there.
  if (FAILED(platform::olectl::RegisterTypeLibrary(LIBID_KeskDScannerCtrlsLib, 1, 0,
                                                   kTypeLibraryName, path.c_str()))) {
    return SELFREG_E_TYPELIB;
  }
  if (FAILED(UpdateControlClasses(TRUE))) return SELFREG_E_CLASS;
  return UpdateComponentsRegistry(TRUE);
}

// Runs the steps in the same order as registration, not in reverse. A failed step ends the call,
// so the entries of the later steps stay in place.
QUORIN_DLL_EXPORT HRESULT DllUnregisterServer() {
  HRESULT hr = UpdateAppIdRegistry(FALSE);
  if (SUCCEEDED(hr)) hr = UpdateAtlClasses(FALSE);
  if (FAILED(hr)) return hr;
  if (FAILED(platform::olectl::UnregisterTypeLibrary(LIBID_KeskDScannerCtrlsLib, 1, 0))) {
    return SELFREG_E_TYPELIB;
  }
  if (FAILED(UpdateControlClasses(FALSE))) return SELFREG_E_CLASS;
  return UpdateComponentsRegistry(FALSE);
}
