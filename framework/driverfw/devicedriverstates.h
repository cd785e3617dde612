// DeviceDriverState, the driver's internal state, and its mapping names.
#pragma once

#include "platform/chars/tchar.h"

enum class DeviceDriverState : int {
  Disconnected = 0,
  Idle = 1,
  Busy = 2,
  Ready = 3,
  Interrupted = 4,
  Measuring = 5,
  Error = 6,
};

inline constexpr int kDeviceDriverStateCount = 7;

// "Disconnected", "Idle", "Busy", "Ready", "Interrupted", "Measuring", "Error"; "" for a value
// outside the seven.
const TCHAR* DeviceDriverStateName(DeviceDriverState state);
