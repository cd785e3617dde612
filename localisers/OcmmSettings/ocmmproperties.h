// The optical-CMM driver's and device's property sets: the common ones, then "Version" (int, 1)
// and, for the device, the probes, cameras and server version that the server reports.
#pragma once

#include "framework/driverfw/mcommonproperties.h"

// After the common members: "Version" (int, 1). A version above 1 fails the read.
class MOcmmDriverProperties : public MCommonDriverProperties {
 public:
  static constexpr LONG kOcmmVersion = 1;

  bool ReadContent(MFilerTagged& filer, const MCommonDriverProperties& defaults) override;
  bool WriteContent(MFilerTagged& filer) const override;
};

// After the common members: "Version" (int, 1), then the members below in order. Writing stops
// at the first failure; reading too, the failed member taking its own default and the later
// ones keeping their values. A version above 1 (signed) fails the read.
class MOcmmDeviceProperties : public MCommonDeviceProperties {
 public:
  static constexpr LONG kOcmmVersion = 1;
  static constexpr int kNoTip = 12;

  bool ReadContent(MFilerTagged& filer, const MCommonDeviceProperties& defaults) override;
  bool WriteContent(MFilerTagged& filer) const override;

  MString ConnectedHalcySerial;
  MString ConnectedCameras;  // each serial number followed by one blank
  MString ConnectedVexscanProbeSerial;
  MString ActiveProbeSerial;
  MString ORBISversion;
  double MaxScanningFrequency = 0.0;  // Hz
  LONG HalcyTipNumber = kNoTip;
  double HalcyTipRadius = 0.0;
  ULONG HalcyTipStatus = 0;
  LONG NumberOfLEDs = 0;
};
