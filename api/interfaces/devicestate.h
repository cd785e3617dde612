// DeviceState: the states of the measurement device as the API's type library names them.
#pragma once

#include "platform/types/wintypes.h"

enum DeviceState : LONG {
  DeviceStateDisconnected = 0,
  DeviceStateIdle = 1,
  DeviceStateBusy = 2,
  DeviceStateReady = 3,
  DeviceStateInterrupted = 4,
  DeviceStateMeasuring = 5,
  DeviceStateError = 6,
};

inline constexpr int kDeviceStateCount = 7;
