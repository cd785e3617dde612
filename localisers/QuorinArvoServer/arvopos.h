// The records that travel inside the Arvo driver: one arm position as the arm handler captures
// it (the arm library's pose block and what the handler adds), the probe data exchanged with
// the arm, and the receiver of positions.
#pragma once

#include "localisers/QuorinArvoServer/arm/arvo_library.h"

inline constexpr int kJointSlots = 16;

// Joint status bits.
inline constexpr BYTE kJointPositionTest = 0x01;  // in a forbidden zone
inline constexpr BYTE kJointPulseCheck = 0x02;    // beyond its turn limit
inline constexpr BYTE kJointOverwindZone = 0x04;  // inside the overwind zone

struct stArvoPos : arvo::stArvoPos {
  INT errorCode;       // 0 for a position, the arm-library code of an error record
  double captureTime;  // seconds of the performance counter
  double tipRadius;    // active probe diameter / 2 (mm)
  double jointAngles[kJointSlots];  // radians
  BYTE jointStatus[kJointSlots];
  DWORD pulseWords[kJointSlots];  // extended pulse words: turns (high half), limit (low half)
  BYTE aggregateStatus;  // bits 0-2: OR of the joint bits; the driver adds others to its copies
  bool buttons[4];
  bool triggerSwitch;
  bool triggerEvent;
  INT activeProbeSerial;
};

// Flags of stActiveProbeInfo.
inline constexpr BYTE kProbeCalibrated = 0;
inline constexpr BYTE kProbeNotCalibrated = 16;
inline constexpr BYTE kProbeNone = 32;
inline constexpr BYTE kProbeUnset = 255;

struct stActiveProbeInfo {
  double diameter = 0;  // mm
  double debounce = 0;  // s
  double offsetX = 0, offsetY = 0, offsetZ = 0;  // mm
  bool electronic = false;  // touch trigger
  INT serialNumber = 0;
  BYTE flags = kProbeUnset;
};

// Receives positions on the position forwarder thread.
class IPosReceiver {
 public:
  virtual void OnNewPos(const stArvoPos& position) = 0;

 protected:
  ~IPosReceiver() = default;
};
