// What a localiser driver's control library writes into the registry besides its control
// classes: the components key entry that tells the hardware configuration dialog which settings
// factory and which controls the driver's profiles use (in the 64-bit view, which QuorinCtrls
// reads), the AppID keys, and the ATL class scripts. Each answers the first failure.
#pragma once

#include <vector>

#include "platform/com/registrar.h"

struct MComponentControl {
  const char16_t* caption;  // string id in QuorinCtrls' table
  const char16_t* progId;
  const char16_t* icon;  // icon id in QuorinCtrls' resources
};

struct MComponentList {
  const char16_t* name;  // "DiagnosticsControls", ...
  std::vector<MComponentControl> controls;
};

struct MLocaliserComponents {
  const char16_t* driverProgId;
  const char16_t* factoryProgId;
  std::vector<MComponentList> lists;
};

// Registering replaces the driver's entry whole ("SettingsObject" = "Localiser", the factory,
// one key per list with "Control1" and on); unregistering removes it.
HRESULT UpdateLocaliserComponentsRegistry(const MLocaliserComponents& components, BOOL bRegister);

// HKEY_CLASSES_ROOT\AppID: the AppID key named name and the key of the library's file naming it.
HRESULT UpdateDriverAppIdRegistry(const GUID& appId, const char16_t* name,
                                  const char16_t* fileName, BOOL bRegister);

// The class's standard script in the module's registry view, with an empty AppID value.
HRESULT UpdateDriverAtlClassRegistry(const platform::ClassRegistration& registration,
                                     BOOL bRegister);
