// MKeskDMeasurementSettingsConverter: turns scanner measurement settings into the device info
// of the connected scanner, whose full video window it holds as the sensor geometry; and the
// built-in defaults of the measurement settings.
#pragma once

#include <memory>

#include "framework/core/mstring.h"
#include "framework/scandata/mdeviceinfodigitalchannel.h"
#include "framework/scandata/mdeviceinfokeskd.h"
#include "framework/scandata/mkeskdmeasurementsettings.h"
#include "framework/math/marray.h"
#include "platform/types/wintypes.h"

class MKeskDMeasurementSettingsConverter {
 public:
  MKeskDMeasurementSettingsConverter() = default;
  MKeskDMeasurementSettingsConverter(const MKeskDMeasurementSettingsConverter&) = delete;
  MKeskDMeasurementSettingsConverter& operator=(const MKeskDMeasurementSettingsConverter&) = delete;
  ~MKeskDMeasurementSettingsConverter() = default;

  // Stores an owned copy.
  void SetDeviceInfo(const MDeviceInfoKeskD& deviceInfo);
  // Takes ownership of deviceInfo.
  void AdoptDeviceInfo(MDeviceInfoKeskD* deviceInfo);
  // The held device info, or null.
  MDeviceInfoKeskD* GetDeviceInfo() const { return m_deviceInfo.get(); }
  // Reads the group "MDeviceInfoKeskD" of a tagged XML text; on failure the previous device
  // info stays.
  bool SetDeviceInfoXml(const MString& xml);

  // deviceInfo := the held device info with every set member of settings transferred; false
  // without a held device info. Raises the laser profile list's "NoSuchProfile" when the list
  // is set but its selected profile is missing.
  bool ApplyToDeviceInfo(const MKeskDMeasurementSettings& settings, MDeviceInfoKeskD& deviceInfo,
                         LONG scannerType) const;
  // The video window of the ROI percentages, centred in the held full window, with x1 and the
  // width on multiples of 4 and never past the full window's right edge.
  bool ComputeVideoWindow(const MKeskDMeasurementSettings& settings,
                          MDeviceInfoDigitalChannel& channelInfo) const;
  // The measurement part of a scanner measurement settings document as a device info document.
  bool MeasurementSettingsXmlToDeviceInfoXml(const MString& facetXml, MString& deviceInfoXml,
                                             LONG scannerType) const;

  static void GetDefaultMeasurementSettings(MKeskDMeasurementSettings& settings);
  // 1024 entries by type: 0 linear to 255, 1 half slope, 2 quarter slope, 3 the built-in curve;
  // any other type leaves the table untouched and gives false.
  static bool BuildIntensityLut(MArray<BYTE>& lut, LONG lutType);

 private:
  std::unique_ptr<MDeviceInfoKeskD> m_deviceInfo;
};
