// MDeviceInfoDigitalScanner: the scanner part of a digital sensor controller's device info:
// network address and info text, counter prescaler, hardware trigger and spot-laser settings.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MDeviceInfoDigitalScanner {
 public:
  static constexpr BYTE kClassVersion = 4;

  MDeviceInfoDigitalScanner() = default;
  MDeviceInfoDigitalScanner(const MDeviceInfoDigitalScanner& other) = default;
  MDeviceInfoDigitalScanner& operator=(const MDeviceInfoDigitalScanner& other) = default;
  ~MDeviceInfoDigitalScanner() = default;

  void SetDefaults() { *this = MDeviceInfoDigitalScanner(); }

  // Versions 1 to 4; what an older version lacks keeps its value. Writes version 4.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  // The group tag holding the tagged form (no version tag).
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MDeviceInfoDigitalScanner& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  // The values of the group, without the group.
  bool ReadImpTagged(MFilerTagged& filer, const MDeviceInfoDigitalScanner& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

  void Print() const;

  MString SensorIP = _T("192.168.1.70");
  MString SensorInfo;
  ULONG FPGA_CounterPrescaller = 2700;
  bool TrigrActiveState = false;
  ULONG TrigrSinglePulseDelay = 0;
  ULONG TrigrRepeatPulseDelay = 0;
  ULONG TrigrSinglePulseWidth = 6000;
  ULONG TrigrRepeatPulseWidth = 1000;
  ULONG TrigrRepeatPulseCount = 1;
  ULONG TrigrSkipCount = 0;
  BYTE SpotLaserMode = 1;
  ULONG SpotLaserAutoMinPower = 1024;
  ULONG SpotLaserAutoMaxPower = 65535;
  ULONG SpotLaserAvrSamples = 500;
};
