// The library's registration, in order: the components key, the AppID, the settings factory,
// the type library and the two controls; the first failure is the result. Unregistration
// removes the components key and the AppID (their results not looked at), the settings
// factory, the type library and the controls.
#pragma once

#include "platform/types/hresult.h"
#include "platform/types/wintypes.h"

HRESULT RegisterArvoServerCtrls();
HRESULT UnregisterArvoServerCtrls();
