/*
 * Checks what the driver libraries' configuration controls have in common, through their dispatch
 * interface and their exported registration entry. Failures are reported as gtest expectations, so
 * the checks go on after most of them and the calling test continues.
 */
#include "framework/controls/testing/configctrlchecks.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "api/interfaces/quorinctrls.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"

namespace controls_test {

LibraryEntry FindLibraryEntry(HMODULE library, const char* name) {
  return reinterpret_cast<LibraryEntry>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

void ExpectConfigurationCallsWithoutApi(ControlHost& host) {
  VARIANT_BOOL valid = VARIANT_FALSE;
  // Both results start with the opposite of what is expected, so the checks pass only if the
  // control really wrote them. The pointer value 1 is never followed.
  BSTR hint = reinterpret_cast<BSTR>(1);
  VARIANT v = {}, h = {};
  v.vt = VT_BYREF | VT_BOOL;
  v.pboolVal = &valid;
  h.vt = VT_BYREF | VT_BSTR;
  h.pbstrVal = &hint;
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_GetValidationStatus, {v, h}), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE);
  EXPECT_EQ(hint, nullptr);

  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(nullptr)}),
            E_INVALIDARG);
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(host.unknown())}),
            E_INVALIDARG);
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(host.unknown())}),
            E_INVALIDARG);
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnDeselected, {}), S_OK);
}

void ExpectRegistrationFailsWithoutAdminRights(HMODULE library, const char16_t* components) {
  const LibraryEntry reg = FindLibraryEntry(library, "DllRegisterServer");
  ASSERT_TRUE(reg);
  // The variable acts on the whole process, so it is set just around the one call.
  setenv("QUORIN_REGISTRY_NONADMIN", "1", 1);
  const HRESULT hr = reg();
  unsetenv("QUORIN_REGISTRY_NONADMIN");
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  HKEY key = nullptr;
  // Needs a registration made earlier; without one the key cannot be opened and the check fails.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, components, 0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS)
      << "the registration made before is left as it was";
  if (key) RegCloseKey(key);
}

}  // namespace controls_test
