// The library's registration, in order: the components key, the AppID, the settings factory,
// the type library and the diagnostics control; the first failure is the result.
// Unregistration removes all of it: the components key, the AppID and the factory first, then
// the type library and the control, whose failures are the result.
#pragma once

#include "platform/types/hresult.h"
#include "platform/types/wintypes.h"

HRESULT RegisterFaroServerCtrls();
HRESULT UnregisterFaroServerCtrls();
