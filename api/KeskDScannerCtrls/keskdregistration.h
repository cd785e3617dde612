// What the library writes into the registry besides its controls: the ATL class scripts (with
// an empty AppID value under each class key), the AppID keys and the components key entries
// that tell the hardware configuration dialog, per scanner family, which settings factory and
// which controls to use.
#pragma once

#include "platform/com/registrar.h"

// The class's standard script, in the library's registry view.
HRESULT UpdateAtlClassRegistry(const platform::ClassRegistration& registration, BOOL bRegister);

// HKEY_CLASSES_ROOT\AppID: the AppID key named "KeskDScannerCtrls" and the key of the library's
// file naming it.
HRESULT UpdateAppIdRegistry(BOOL bRegister);

// One sub-key of the components key per scanner family, replaced whole on registration and
// removed on unregistration; the components key and its parents stay.
HRESULT UpdateComponentsRegistry(BOOL bRegister);
