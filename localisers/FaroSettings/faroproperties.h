// The FARO driver's property sets, after the common members of the localiser drivers' sets:
// the driver set adds "Version" (1) and "FaroUsbDriverVersion" (the file version of FARO's arm
// server); the device set adds "Version" (1) and the groups "ArmInfo" and "ProbeInfo". Reading
// refuses a version above 1 and takes every missing value from a fresh set.
#pragma once

#include <limits>

#include "framework/driverfw/mcommonproperties.h"

class MFARODriverProperties : public MCommonDriverProperties {
 public:
  static constexpr ULONG kFaroVersion = 1;

  bool ReadContent(MFilerTagged& filer, const MCommonDriverProperties& defaults) override;
  bool WriteContent(MFilerTagged& filer) const override;

  MString faroUsbDriverVersion;
};

class MFARODeviceProperties : public MCommonDeviceProperties {
 public:
  static constexpr ULONG kFaroVersion = 1;

  bool ReadContent(MFilerTagged& filer, const MCommonDeviceProperties& defaults) override;
  bool WriteContent(MFilerTagged& filer) const override;

  // ArmInfo.
  bool armInfoValid = false;
  LONG numberOfJoints = 0;
  MString serialNumber;
  LONG calibrationDate = -1;
  LONG certificationDate = -1;
  // ProbeInfo.
  bool probeInfoValid = false;
  MString probeName;
  double probeRadius = std::numeric_limits<double>::quiet_NaN();
  MString probeType;
  LONG probeCalibrationDate = -1;
  double probeCalibrationTwoSigma = std::numeric_limits<double>::quiet_NaN();
  double probeCalibrationMaxError = std::numeric_limits<double>::quiet_NaN();
};
