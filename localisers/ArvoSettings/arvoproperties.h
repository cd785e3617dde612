// The Arvo driver's property sets, after the common members of the localiser drivers' sets:
// the driver set adds "Version" (1); the device set adds "Version" (1) and the groups "ArmInfo"
// and "ProbeInfo". Reading refuses a version above 1; a device member the document lacks takes
// the defaults object's value when that is an Arvo device set, else a fresh set's.
#pragma once

#include <limits>

#include "framework/driverfw/mcommonproperties.h"

class MArvoDriverProperties : public MCommonDriverProperties {
 public:
  static constexpr ULONG kArvoVersion = 1;

  bool ReadContent(MFilerTagged& filer, const MCommonDriverProperties& defaults) override;
  bool WriteContent(MFilerTagged& filer) const override;
};

class MArvoDeviceProperties : public MCommonDeviceProperties {
 public:
  static constexpr ULONG kArvoVersion = 1;

  bool ReadContent(MFilerTagged& filer, const MCommonDeviceProperties& defaults) override;
  bool WriteContent(MFilerTagged& filer) const override;

  // ArmInfo.
  MString serialNo;
  MString firmware;
  ULONG numJoints = 0;
  // ProbeInfo: the active probe and its active calibration.
  MString probeName;
  double probeDiameter = -1.0;
  MString probeType;
  bool isCalibrated = false;
  MString method;
  LONG date = -1;
  double stdDevError = std::numeric_limits<double>::quiet_NaN();
  double condNum = std::numeric_limits<double>::quiet_NaN();
};
