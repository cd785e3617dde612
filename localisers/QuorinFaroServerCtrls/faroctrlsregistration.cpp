/*
 * Writes and removes the registry entries of the FARO controls library: driver components,
 * application id, settings factory, type library and diagnostics control. Registration stops at
 * the first failure; removal ignores failures in the first three steps. Both directions share the
 * same component and id data, so what is removed corresponds to what was written.
 */
#include "localisers/QuorinFaroServerCtrls/faroctrlsregistration.h"

#include <string>

#include "framework/controls/mdriverregistration.h"
#include "localisers/interfaces/quorinfarodriver.h"
#include "localisers/QuorinFaroServerCtrls/caxquorinfaroserverdiagnosticsctrl1.h"
#include "localisers/QuorinFaroServerCtrls/ccomfarosettings.h"

namespace {

constexpr char16_t kTypeLibraryName[] = u"QuorinFaroServerCtrlsLib";

// One page, "Diagnostics" (caption 2002 and icon 1005 of the general controls).
const MLocaliserComponents& Components() {
  // Built on the first call and kept, so registering and unregistering use the same description.
  static const MLocaliserComponents components{
      kFaroDriverProgId,
      kFaroSettingsFactoryProgId,
      {{u"DiagnosticsControls", {{u"2002", kFaroDiagnosticsCtrlProgId, u"1005"}}}}};
  return components;
}

HRESULT UpdateAppId(BOOL bRegister) {
  return UpdateDriverAppIdRegistry(kQuorinFaroServerCtrlsAppId, u"QuorinFaroServerCtrls",
                                   u"QuorinFaroServerCtrls.DLL", bRegister);
}

}  // namespace

HRESULT RegisterFaroServerCtrls() {
  HRESULT hr = UpdateLocaliserComponentsRegistry(Components(), TRUE);
  if (SUCCEEDED(hr)) hr = UpdateAppId(TRUE);
  if (SUCCEEDED(hr)) hr = CCoMFaroSettingsFactory::UpdateRegistry(TRUE);
  // Failures of the first three steps keep their own code; the later two are reported as the
  // standard self-registration errors.
  if (FAILED(hr)) return hr;
  // The type library is registered under the path of the module this code runs in.
  const std::u16string path = platform::ThisModule().ModulePath();
  if (FAILED(platform::olectl::RegisterTypeLibrary(LIBID_QuorinFaroServerCtrlsLib, 1, 0,
                                                   kTypeLibraryName, path.c_str()))) {
    return SELFREG_E_TYPELIB;
  }
  if (FAILED(CAXQuorinFaroServerDiagnosticsCtrl1::UpdateRegistry(TRUE))) return SELFREG_E_CLASS;
  return S_OK;
}

HRESULT UnregisterFaroServerCtrls() {
  // These results are dropped so that an entry already gone does not keep the following ones from
  // being removed.
  UpdateLocaliserComponentsRegistry(Components(), FALSE);
  UpdateAppId(FALSE);
  CCoMFaroSettingsFactory::UpdateRegistry(FALSE);
  if (FAILED(platform::olectl::UnregisterTypeLibrary(LIBID_QuorinFaroServerCtrlsLib, 1, 0))) {
    return SELFREG_E_TYPELIB;
  }
  if (FAILED(CAXQuorinFaroServerDiagnosticsCtrl1::UpdateRegistry(FALSE))) return SELFREG_E_CLASS;
  return S_OK;
}
