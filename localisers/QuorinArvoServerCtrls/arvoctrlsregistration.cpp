/*
 * Registers and unregisters the control library from one set of names, so that both directions
 * address the same entries. Components() maps the two controls to their page groups, and the
 * framework helpers, the settings factory and the controls' own UpdateRegistry do the writing.
 * Type library and control failures are turned into the SELFREG codes, while earlier steps hand
 * back their own HRESULT.
 */
#include "localisers/QuorinArvoServerCtrls/arvoctrlsregistration.h"

#include <string>

#include "framework/controls/mdriverregistration.h"
#include "localisers/QuorinArvoServerCtrls/caxquorinarvoserverctrls.h"
#include "localisers/QuorinArvoServerCtrls/ccomarvosettings.h"

namespace {

constexpr char16_t kTypeLibraryName[] = u"QuorinArvoServerCtrlsLib";
constexpr char16_t kLibraryName[] = u"QuorinArvoServerCtrls";
constexpr char16_t kLibraryFileName[] = u"QuorinArvoServerCtrls.ocx";

const MLocaliserComponents& Components() {
  static const MLocaliserComponents components{
      kArvoDriverComponentProgId,
      kArvoSettingsFactoryProgId,
      {{u"DiagnosticsControls", {{u"2002", kArvoDiagnosticsCtrlProgId, u"1005"}}},
       {u"MeasurementForTactileControls", {{u"2003", kArvoProbeSettingsCtrlProgId, u"1004"}}}}};
  return components;
}

HRESULT UpdateControls(BOOL bRegister) {
  // The test stops at the first failure, so a failing first control leaves the second one
  // untouched.
  if (FAILED(CAXQuorinArvoServerCtrl1::UpdateRegistry(bRegister)) ||
      FAILED(CAXQuorinArvoServerCtrl2::UpdateRegistry(bRegister))) {
    return SELFREG_E_CLASS;
  }
  return S_OK;
}

}  // namespace

HRESULT RegisterArvoServerCtrls() {
  HRESULT hr = UpdateLocaliserComponentsRegistry(Components(), TRUE);
  // Each step runs only while hr is a success; a failure skips the rest and leaves the entries
  // already written in place.
  if (SUCCEEDED(hr)) {
    hr = UpdateDriverAppIdRegistry(kQuorinArvoServerCtrlsAppId, kLibraryName, kLibraryFileName,
                                   TRUE);
  }
  if (SUCCEEDED(hr)) hr = CCoMArvoSettingsFactory::UpdateRegistry(TRUE);
  if (FAILED(hr)) return hr;
  const std::u16string path = platform::ThisModule().ModulePath();
  if (FAILED(platform::olectl::RegisterTypeLibrary(LIBID_QuorinArvoServerCtrlsLib, 1, 0,
                                                   kTypeLibraryName, path.c_str()))) {
    return SELFREG_E_TYPELIB;
  }
  return UpdateControls(TRUE);
}

HRESULT UnregisterArvoServerCtrls() {
  // A failure in these two calls does not keep the factory from being removed; from the factory
  // on, a failure ends the run.
  UpdateLocaliserComponentsRegistry(Components(), FALSE);
  UpdateDriverAppIdRegistry(kQuorinArvoServerCtrlsAppId, kLibraryName, kLibraryFileName, FALSE);
  const HRESULT hr = CCoMArvoSettingsFactory::UpdateRegistry(FALSE);
  if (FAILED(hr)) return hr;
  if (FAILED(platform::olectl::UnregisterTypeLibrary(LIBID_QuorinArvoServerCtrlsLib, 1, 0))) {
    return SELFREG_E_TYPELIB;
  }
  return UpdateControls(FALSE);
}
