// The library's registration, in order: the components key, the AppID, the settings factory,
// the type library and the control; the first failure is the result. Unregistration removes
// the type library and the control.
#pragma once

#include "platform/types/hresult.h"
#include "platform/types/wintypes.h"

HRESULT RegisterOcmmDriverCtrls();
HRESULT UnregisterOcmmDriverCtrls();
