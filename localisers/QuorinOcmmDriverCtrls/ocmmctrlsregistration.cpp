/*
 * Makes the library known to the registry and takes it out again. Both functions run their steps
 * in sequence and stop at the first failure, leaving the earlier steps in place; nothing is rolled
 * back.
 */
#include "localisers/QuorinOcmmDriverCtrls/ocmmctrlsregistration.h"

#include <string>

#include "framework/controls/mdriverregistration.h"
#include "localisers/QuorinOcmmDriverCtrls/caxocmmdiagnosticsctrl.h"
#include "localisers/QuorinOcmmDriverCtrls/ccomocmmsettings.h"

namespace {

constexpr char16_t kTypeLibraryName[] = u"QuorinOcmmDriverCtrlsLib";

// Built on the first call. The inner entry is stored under DiagnosticsControls as the multi-string
// value Control1, holding "2002", the control's ProgID and "1000".
const MLocaliserComponents& Components() {
  static const MLocaliserComponents components{
      kOcmmComponentsDriverProgId,
      kOcmmSettingsFactoryProgId,
      {{u"DiagnosticsControls", {{u"2002", kOcmmDiagnosticsCtrlProgId, u"1000"}}}}};
  return components;
}

}  // namespace

HRESULT RegisterOcmmDriverCtrls() {
  HRESULT hr = UpdateLocaliserComponentsRegistry(Components(), TRUE);
  if (SUCCEEDED(hr)) {
    hr = UpdateDriverAppIdRegistry(kQuorinOcmmDriverCtrlsAppId, u"QuorinOcmmDriverCtrls",
                                   u"QuorinOcmmDriverCtrls.ocx", TRUE);
  }
  if (SUCCEEDED(hr)) hr = CCoMOcmmSettingsFactory::UpdateRegistry(TRUE);
  // The steps so far report their own error code; the two that follow replace theirs with the
  // general self-registration codes.
  if (FAILED(hr)) return hr;
  const std::u16string path = platform::ThisModule().ModulePath();
  if (FAILED(platform::olectl::RegisterTypeLibrary(LIBID_QuorinOcmmDriverCtrlsLib, 1, 0,
                                                   kTypeLibraryName, path.c_str()))) {
    return SELFREG_E_TYPELIB;
  }
  if (FAILED(CAXOcmmDiagnosticsCtrl::UpdateRegistry(TRUE))) return SELFREG_E_CLASS;
  return S_OK;
}

HRESULT UnregisterOcmmDriverCtrls() {
  if (FAILED(platform::olectl::UnregisterTypeLibrary(LIBID_QuorinOcmmDriverCtrlsLib, 1, 0))) {
    return SELFREG_E_TYPELIB;
  }
  // Reached only once the type library is gone, so a failure above leaves the control registered.
  if (FAILED(CAXOcmmDiagnosticsCtrl::UpdateRegistry(FALSE))) return SELFREG_E_CLASS;
  return S_OK;
}
