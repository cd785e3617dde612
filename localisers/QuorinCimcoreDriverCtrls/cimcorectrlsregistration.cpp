/*
 * Writes and removes the registry entries through which the driver's settings factory and
 * diagnostics control are found. Registration runs as a chain that stops at the first failure and
 * leaves the entries already written in place.
 */
#include "localisers/QuorinCimcoreDriverCtrls/cimcorectrlsregistration.h"

#include <string>

#include "framework/controls/mdriverregistration.h"
#include "localisers/interfaces/quorincimcoredriver.h"
#include "localisers/QuorinCimcoreDriverCtrls/caxquorincimcoredriverdiagnosticsctrl.h"
#include "localisers/QuorinCimcoreDriverCtrls/ccomcimcoresettings.h"

namespace {

constexpr char16_t kTypeLibraryName[] = u"QuorinCimcoreDriverCtrlsLib";

// Built at the first call, so it does not depend on the order in which statics are initialised.
const MLocaliserComponents& Components() {
  static const MLocaliserComponents components{
      kCimcoreDriverProgId,
      kCimcoreSettingsFactoryProgId,
      {{u"DiagnosticsControls", {{u"2002", kCimcoreDiagnosticsCtrlProgId, u"1005"}}}}};
  return components;
}

}  // namespace

HRESULT RegisterCimcoreDriverCtrls() {
  // The components key comes first, so a missing right to write the registry shows here, and its
  // own HRESULT reaches the caller.
  HRESULT hr = UpdateLocaliserComponentsRegistry(Components(), TRUE);
  if (SUCCEEDED(hr)) {
    hr = UpdateDriverAppIdRegistry(kQuorinCimcoreDriverCtrlsAppId, u"QuorinCimcoreDriverCtrls",
                                   u"QuorinCimcoreDriverCtrls.ocx", TRUE);
  }
  if (SUCCEEDED(hr)) hr = CCoMCimcoreSettingsFactory::UpdateRegistry(TRUE);
  if (FAILED(hr)) return hr;
  const std::u16string path = platform::ThisModule().ModulePath();
  if (FAILED(platform::olectl::RegisterTypeLibrary(LIBID_QuorinCimcoreDriverCtrlsLib, 1, 0,
                                                   kTypeLibraryName, path.c_str()))) {
    // From here on failures are reported as the standard self-registration codes.
    return SELFREG_E_TYPELIB;
  }
  if (FAILED(CAXQuorinCimcoreDriverDiagnosticsCtrl::UpdateRegistry(TRUE))) return SELFREG_E_CLASS;
  return S_OK;
}

// Stops at the type library if that fails, leaving the control's entries untouched.
HRESULT UnregisterCimcoreDriverCtrls() {
  if (FAILED(platform::olectl::UnregisterTypeLibrary(LIBID_QuorinCimcoreDriverCtrlsLib, 1, 0))) {
    return SELFREG_E_TYPELIB;
  }
  if (FAILED(CAXQuorinCimcoreDriverDiagnosticsCtrl::UpdateRegistry(FALSE))) return SELFREG_E_CLASS;
  return S_OK;
}
