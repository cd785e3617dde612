// Checks shared by the tests of the driver libraries' configuration controls, hosted in a
// ControlHost: the configuration calls before the control has an API, and the library's
// registration.
#pragma once

#include "framework/controls/testing/controlhost.h"

namespace controls_test {

using LibraryEntry = HRESULT (*)();

// The library's exported entry `name` (DllRegisterServer, DllUnregisterServer), or null.
LibraryEntry FindLibraryEntry(HMODULE library, const char* name);

// The control is valid without a hint, refuses a missing or wrong map and a wrong API, and
// answers being selected and deselected.
void ExpectConfigurationCallsWithoutApi(ControlHost& host);

// DllRegisterServer fails for a user without the right to write the machine's keys and leaves
// the components key `components` (under HKEY_LOCAL_MACHINE) registered before as it was.
void ExpectRegistrationFailsWithoutAdminRights(HMODULE library, const char16_t* components);

}  // namespace controls_test
