// The Romer-Cimcore driver's and device's property sets: the common ones plus the WinRDS
// versions (driver) and the arm's firmware versions (device).
#pragma once

#include "framework/driverfw/mcommonproperties.h"

// After the common members: "Version" (int, 1), "WinRDSVersion", "WinRDSBuild" (strings),
// "WinRDSBeta" (bool), "RXXCVersion", "XDATVersion" (strings). A version above 1 fails the read.
class MCimcoreDriverProperties : public MCommonDriverProperties {
 public:
  static constexpr LONG kCimcoreVersion = 1;

  bool ReadContent(MFilerTagged& filer, const MCommonDriverProperties& defaults) override;
  bool WriteContent(MFilerTagged& filer) const override;

  MString winRdsVersion;
  MString winRdsBuild;
  bool winRdsBeta = false;
  MString rxxcVersion;
  MString xdatVersion;
};

// After the common members: "Version" (uint, 2) and the group "ArmInfo" with "RunCodeVersion"
// and "UsbFirmwareVersion" (uint). Version 1 (or none) has no arm information; above 2 fails.
class MCimcoreDeviceProperties : public MCommonDeviceProperties {
 public:
  static constexpr ULONG kCimcoreVersion = 2;

  bool ReadContent(MFilerTagged& filer, const MCommonDeviceProperties& defaults) override;
  bool WriteContent(MFilerTagged& filer) const override;

  ULONG runCodeVersion = 0;
  ULONG usbFirmwareVersion = 0;
};
