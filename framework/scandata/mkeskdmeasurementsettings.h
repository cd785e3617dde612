// MKeskDMeasurementSettings: how a KeskD sensor is to be driven (region of interest, intensity
// curve and gains, timing, hardware trigger, subsampling, image compression, spot laser, DLP
// control, laser power and exposure ranges, laser profiles) with the trigger settings from the
// localiser. Each member has a set flag: the writer writes the built-in default for an unset
// member, the converter transfers only set members, merging copies only set members.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "framework/scandata/mlaserprofilesettings.h"
#include "framework/scandata/mtriggersettingsforscanner.h"
#include "platform/types/wintypes.h"

class MKeskDMeasurementSettings {
 public:
  static constexpr LONG kTaggedVersion = 6;
  static constexpr int kFlagCount = 45;
  // Set-flag indices of the members that are not plain values.
  static constexpr int kTriggerSettings = 0;
  static constexpr int kLaserProfiles = 44;

  // Built-in defaults, every flag set but the laser profiles'.
  MKeskDMeasurementSettings();
  MKeskDMeasurementSettings(const MKeskDMeasurementSettings& other) = default;
  MKeskDMeasurementSettings& operator=(const MKeskDMeasurementSettings& other) = default;
  ~MKeskDMeasurementSettings() = default;

  bool IsSet(int index) const { return index >= 0 && index < kFlagCount && m_set[index]; }
  void Unset(int index) {
    if (index >= 0 && index < kFlagCount) m_set[index] = false;
  }
  void UnsetAll();
  // Copies every member 1 to 44 that is set in other and sets its flag; never the trigger
  // settings.
  void CopySetValuesFrom(const MKeskDMeasurementSettings& other);

  MLaserProfileSettingsList& GetLaserProfiles() { return m_laserProfiles; }
  const MLaserProfileSettingsList& GetLaserProfiles() const { return m_laserProfiles; }
  MTriggerSettingsForScanner& GetTriggerSettings() { return m_trigger; }
  const MTriggerSettingsForScanner& GetTriggerSettings() const { return m_trigger; }

  // A missing group leaves the object untouched; an opened group is always closed.
  bool Read(MFilerTagged& filer, const MString& tag, const MKeskDMeasurementSettings& deflt);
  // Stops at the first failing step.
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // Versions 0 to 6; clears every flag and sets those of the members read.
  bool ReadImpTagged(MFilerTagged& filer, const MKeskDMeasurementSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

  // Members by set index (1 to 43; 9 has none).
  BYTE VideoWin_ROIPercentX = 100;        // 1
  BYTE VideoWin_ROIPercentY = 100;        // 2
  LONG IntensityLUTType = 3;              // 3
  BYTE IntensityGain01234 = 0;            // 4
  BYTE IntensityOffset = 0;               // 5
  bool IntensityLowLight = false;         // 6
  ULONG RowDelay = 8;                     // 7
  ULONG FrameDelay = 8;                   // 8
  bool TrigrActiveState = false;          // 10
  ULONG TrigrSinglePulseDelay_mcs = 0;    // 11
  ULONG TrigrSinglePulseWidth_mcs = 6000; // 12
  ULONG TrigrRepeatPulseDelay_mcs = 0;    // 13
  ULONG TrigrRepeatPulseWidth_mcs = 1000; // 14
  ULONG TrigrRepeatPulseCount = 1;        // 15
  BYTE SubsamplMode = 0;                  // 16
  BYTE SubsamplHSub = 0;                  // 17
  BYTE SubsamplVSub = 0;                  // 18
  BYTE SubsamplHAvr = 0;                  // 19
  BYTE SubsamplVAvr = 0;                  // 20
  BYTE HWImgComprMethod = 0;              // 21
  BYTE HWImgComprFixedThreshold = 96;     // 22
  BYTE HWImgComprDynamicThreshold = 76;   // 23
  ULONG HWImgComprMaxSegmentWidth = 32;   // 24
  BYTE HWImgComprMaxSegmentsPerLine = 4;  // 25
  BYTE SpotLaserMode = 1;                 // 26
  ULONG SpotLaserAutoMinPower = 1024;     // 27
  ULONG SpotLaserAutoMaxPower = 65535;    // 28
  ULONG SpotLaserAvrSamples = 500;        // 29
  USHORT DLPC_RSW = 0;                    // 30
  BYTE DLPC_UE_THRESHOLD = 10;            // 31
  USHORT DLPC_UE_TARGETLP = 1024;         // 32
  BYTE DLPC_OE_THRESHOLD = 250;           // 33
  BYTE DLPC_OE_TARGETINT = 100;           // 34
  BYTE DLPC_TARGETINT = 150;              // 35
  BYTE DLPC_SPIKETOLINTERVAL = 30;        // 36
  BYTE DLPC_VISEL = 1;                    // 37
  BYTE DLPC_GREEDY = 0;                   // 38
  BYTE DLPC_FREEZE = 0;                   // 39
  BYTE DLPC_PEAK_WIDTH = 40;              // 40
  USHORT DLPC_MAX_LP = 4095;              // 41
  ULONG LaserPowerRange = 4095;           // 42
  ULONG ExposureRange_us = 10000;         // 43

 private:
  friend class MKeskDMeasurementSettingsConverter;  // sets the default flags

  MTriggerSettingsForScanner m_trigger;
  MLaserProfileSettingsList m_laserProfiles;
  bool m_set[kFlagCount] = {};
};
