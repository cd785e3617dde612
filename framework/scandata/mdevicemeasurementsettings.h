// The documents in which a scanning measurement's settings travel: MDeviceMeasurementSettings
// (processing settings with measurement settings) and MScanningMeasurementFacetSettings (the
// document a profile stores), with the readers and converters of their XML texts.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "framework/scandata/mkeskdmeasurementsettings.h"
#include "framework/scandata/mprocessingsettings.h"
#include "platform/types/wintypes.h"

class MDeviceMeasurementSettings {
 public:
  static constexpr LONG kTaggedVersion = 1;

  MDeviceMeasurementSettings() = default;
  MDeviceMeasurementSettings(const MDeviceMeasurementSettings& other) = default;
  MDeviceMeasurementSettings& operator=(const MDeviceMeasurementSettings& other) = default;
  ~MDeviceMeasurementSettings() = default;

  MProcessingSettings& GetProcessingSettings() { return m_processing; }
  const MProcessingSettings& GetProcessingSettings() const { return m_processing; }
  MKeskDMeasurementSettings& GetMeasurementSettings() { return m_measurement; }
  const MKeskDMeasurementSettings& GetMeasurementSettings() const { return m_measurement; }

  bool Read(MFilerTagged& filer, const MString& tag, const MDeviceMeasurementSettings& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // "Version" 1, groups "ProcessingSettings" and "KeskDMeasurementSettings".
  bool ReadImpTagged(MFilerTagged& filer, const MDeviceMeasurementSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

 private:
  MProcessingSettings m_processing = GetDefaultProcessingSettings();
  MKeskDMeasurementSettings m_measurement;
};

class MScanningMeasurementFacetSettings {
 public:
  static constexpr LONG kTaggedVersion = 1;

  MScanningMeasurementFacetSettings() = default;
  MScanningMeasurementFacetSettings(const MScanningMeasurementFacetSettings& other) = default;
  MScanningMeasurementFacetSettings& operator=(const MScanningMeasurementFacetSettings& other) =
      default;
  ~MScanningMeasurementFacetSettings() = default;

  MDeviceMeasurementSettings& GetDeviceMeasurementSettings() { return m_device; }
  const MDeviceMeasurementSettings& GetDeviceMeasurementSettings() const { return m_device; }
  MProcessingSettings& GetProcessingSettings() { return m_device.GetProcessingSettings(); }
  const MProcessingSettings& GetProcessingSettings() const {
    return m_device.GetProcessingSettings();
  }
  MKeskDMeasurementSettings& GetMeasurementSettings() { return m_device.GetMeasurementSettings(); }
  const MKeskDMeasurementSettings& GetMeasurementSettings() const {
    return m_device.GetMeasurementSettings();
  }
  void SetProcessingSettings(const MProcessingSettings& settings) {
    m_device.GetProcessingSettings() = settings;
  }
  void SetMeasurementSettings(const MKeskDMeasurementSettings& settings) {
    m_device.GetMeasurementSettings() = settings;
  }

  bool Read(MFilerTagged& filer, const MString& tag,
            const MScanningMeasurementFacetSettings& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // "Version" 1 and the group "DeviceMeasurementSettings".
  bool ReadImpTagged(MFilerTagged& filer, const MScanningMeasurementFacetSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

 private:
  MDeviceMeasurementSettings m_device;
};

// Reads the group "ScanningMeasurementFacetSettings" of xml, or else the legacy form (a
// "KeskDMeasurementSettings" group under the root, completed with the built-in processing
// settings).
bool ReadScanningMeasurementFacetSettings(const MString& xml,
                                          MScanningMeasurementFacetSettings& facetSettings);
// The processing part of a scanner measurement settings document as a document of its own.
bool FacetSettingsXmlToProcessingSettingsXml(const MString& facetXml, MString& processingXml);
