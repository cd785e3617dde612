// The settings lists of the Romer-Cimcore driver: the profile's connection and measurement
// settings, and the machine's static settings (with the trigger input's) and probe settings,
// each a versioned tagged settings list read from and written to a settings document.
#pragma once

#include "framework/driverfw/mbuttonsstatehelpersettings.h"
#include "framework/driverfw/mstaticsettingsbase.h"
#include "framework/driverfw/mtaggedsettingslist.h"
#include "framework/driverfw/mtriggersettingsforlocaliser.h"

inline constexpr TCHAR kCimcoreSettingsFolder[] = _T("\\Quorin\\Cimcore\\");

// Group "QuorinCimcoreConnectionSettings", version 2 (version 1 holds only the gesture timing).
class MCimcoreConnectionSettings
    : public MTaggedSettingsListWithVer<MCimcoreConnectionSettings, 2> {
 public:
  static constexpr const TCHAR* kGroup = _T("QuorinCimcoreConnectionSettings");

  MButtonsStateHelperSettings ButtonsSettings;
  // The logical button (0 to 2) each physical button reports as; 3 or more: ignored.
  BYTE Button1Function = 1;
  BYTE Button2Function = 0;
  BYTE Button3Function = 1;
  bool UseFastMode = false;  // command set 3 only
  ULONG WinRdsCommandSet = 3;

  static void RegisterSettings(Registrar& r);
};

// Group "QuorinCimcoreMeasurementSettings", version 3 (versions 1 and 2 are read).
class MCimcoreMeasurementSettings
    : public MTaggedSettingsListWithVer<MCimcoreMeasurementSettings, 3> {
 public:
  static constexpr const TCHAR* kGroup = _T("QuorinCimcoreMeasurementSettings");

  explicit MCimcoreMeasurementSettings(bool scanning = false, bool triggering = false)
      : Scanning(scanning),
        Triggering(triggering),
        PollingInterval_ms(scanning ? 0 : 50),
        AcquisitionThreadPriority(triggering ? 15 : 0) {}

  bool Scanning;
  bool Triggering;
  ULONG PollingInterval_ms;
  USHORT AcquisitionThreadPriority;  // percent
  // Held by the older versions only; the driver uses the connection settings' values.
  bool UseFastMode = false;
  BYTE Button1Function = 1;
  BYTE Button2Function = 0;
  BYTE Button3Function = 1;
  ULONG ButtonDebounceDelay_ms = 100;
  ULONG ProbeDebounceDelay_ms = 100;
  // Not in the document: set by the driver.
  MTriggerSettingsForLocaliser TriggerSettingsFromScanner;
  bool TriggerActiveState = true;
  ULONG ResetRetryLimit = 3;

  static void RegisterSettings(Registrar& r);
};

// Nested as "Triggering" in the static settings; version 2 (version 1 held periods).
class MCimcoreTriggeringSettings
    : public MTaggedSettingsListWithVer<MCimcoreTriggeringSettings, 2> {
 public:
  bool TriggerActiveState = true;
  double MaxTriggerFrequency = 60.0;
  double MinTriggerFrequency = 20.0;
  ULONG MinAssertTime_us = 1000;
  ULONG MaxReconstructedPositions = 1;
  // Only while a version 1 document is read.
  ULONG MinTriggerPeriod_us = 0;
  ULONG MaxTriggerPeriod_us = 0;

  static void RegisterSettings(Registrar& r);
  // Version 1 gives the frequencies from the periods; a period that is 0 or missing fails the
  // read (and leaves the frequencies as they were).
  bool ReadVersion(MFilerTagged& filer, const MCimcoreTriggeringSettings& source,
                   ULONG version) override;
};

// The file "CimcoreStaticSettings.mxml", group "QuorinCimcoreStaticSettings", version 1.
class MCimcoreStaticSettings : public MTaggedSettingsListWithVer<MCimcoreStaticSettings, 1>,
                               public MStaticSettingsBase<MCimcoreStaticSettings> {
 public:
  static constexpr const TCHAR* kStaticSettingsFolder = kCimcoreSettingsFolder;
  static constexpr const TCHAR* kStaticSettingsFile = _T("CimcoreStaticSettings.mxml");
  static constexpr const TCHAR* kStaticSettingsGroup = _T("QuorinCimcoreStaticSettings");

  MCimcoreTriggeringSettings Triggering;

  static void RegisterSettings(Registrar& r);
};

// The file "CimcoreProbeSettings.xml", group "MCimcoreProbeSettings", version 1.
class MCimcoreProbeSettings : public MTaggedSettingsListWithVer<MCimcoreProbeSettings, 1>,
                              public MStaticSettingsBase<MCimcoreProbeSettings> {
 public:
  static constexpr const TCHAR* kStaticSettingsFolder = kCimcoreSettingsFolder;
  static constexpr const TCHAR* kStaticSettingsFile = _T("CimcoreProbeSettings.xml");
  static constexpr const TCHAR* kStaticSettingsGroup = _T("MCimcoreProbeSettings");

  bool AutodetectProbe = true;
  LONG ManualProbeNumber = 0;

  static void RegisterSettings(Registrar& r);
};
