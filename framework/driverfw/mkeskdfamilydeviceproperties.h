// MKeskDFamilyDeviceProperties: the device part of a line scanner's properties document: the
// common device members (type, configuration identity, display name) and the scanner head's
// serial number, hardware, firmware versions and dates. Every date starts as the local date of
// the object's creation.
#pragma once

#include "framework/core/mdatetime.h"
#include "framework/driverfw/mcommonproperties.h"

class MKeskDFamilyDeviceProperties : public MCommonDeviceProperties {
 public:
  MKeskDFamilyDeviceProperties();

  // Inside the group: "Version" (2), "Type", "ConfigurationIdentity", "DisplayName", then the
  // members below under their own names (dates as date groups). The result is the AND of every
  // step; a group that cannot be entered is not read.
  bool ReadImpTagged(MFilerTagged& filer, const MString& group,
                     const MCommonDeviceProperties& defaults) override;
  bool WriteImpTagged(MFilerTagged& filer, const MString& group) const override;

  MString scannerSerialNumber;
  MString scannerHardwareVersion;
  MDate scannerManufacturingDate;
  MString fpgaSerialNumber;
  MString firmwareFpgaVersion;
  MDate firmwareFpgaBuildDate;
  MString firmwareDriverVersion;
  MDate firmwareDriverBuildDate;
  MString firmwareServerVersion;
  MDate firmwareServerBuildDate;
  MDate calibrationDate;
};
