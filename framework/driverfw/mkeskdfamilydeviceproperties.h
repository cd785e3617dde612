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

  // Inside the open group: "Version" (2), "Type", "ConfigurationIdentity", "DisplayName", then
  // the members below under their own names (dates as date groups). Every member is tried; the
  // result is the AND of every step.
  bool ReadContent(MFilerTagged& filer, const MCommonDeviceProperties& defaults) override;
  bool WriteContent(MFilerTagged& filer) const override;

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
