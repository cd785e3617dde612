// The FARO driver's settings lists, as tagged XML: the measurement settings that Initialise is
// handed, the connection settings that Connect is handed (the arm's control-panel settings, the
// server connection settings and the button timings), and the static settings of the
// installation (file "FAROStaticSettings.mxml" in "\Quorin\FAROUSB\" of the common application
// data folder). Each list writes "Version" first and reads the lists of its older versions.
#pragma once

#include "framework/driverfw/mbuttonsstatehelpersettings.h"
#include "framework/driverfw/mstaticsettingsbase.h"
#include "framework/driverfw/mtaggedsettingslist.h"
#include "framework/driverfw/mtriggersettingsforlocaliser.h"

// Group "QuorinFaroMeasurementSettings", version 3. Versions 1 and 2 also held the expected
// trigger timing, which version 3 takes from the API's Initialise instead; version 1 had no
// MouseMode.
class MFaroMeasurementSettings : public MTaggedSettingsListWithVer<MFaroMeasurementSettings, 3> {
 public:
  static constexpr const TCHAR* kGroup = _T("QuorinFaroMeasurementSettings");

  // The defaults: ScanningMode = scanningMode, EnableProbe = !scanningMode, MouseMode = mouseMode.
  MFaroMeasurementSettings(bool scanningMode, bool mouseMode)
      : ScanningMode(scanningMode), EnableProbe(!scanningMode), MouseMode(mouseMode) {
    TriggerSettingsFromScanner.Clear();
  }
  // A new settings object's values.
  MFaroMeasurementSettings() : MFaroMeasurementSettings(false, true) {}

  MTriggerSettingsForLocaliser TriggerSettingsFromScanner;
  // The scanner triggers the arm (unless MouseMode).
  bool ScanningMode;
  // Positions are tool poses of the arm's probe, else mount poses.
  bool EnableProbe;
  // The arm is a mouse: no cycle consumer needed, no external triggering.
  bool MouseMode;

  static void RegisterSettings(Registrar& r);
};

// Group "QuorinFaroServerConnectionSettings", version 2; version 1's other values moved to the
// static settings.
class MFaroServerConnectionSettings
    : public MTaggedSettingsListWithVer<MFaroServerConnectionSettings, 2> {
 public:
  // The green button (bit value 2) measures, else the other one (1).
  bool GreenBtnMeasure = true;

  static void RegisterSettings(Registrar& r);
};

// Group "QuorinFaroCPSettings", version 1: the arm's control-panel settings, sent by ApplyToArm.
// The last three members are not part of the document.
class MFaroCPSettings : public MTaggedSettingsListWithVer<MFaroCPSettings, 1> {
 public:
  bool EnableMouseMove = false;
  LONG MouseSensitivity = 500;
  LONG MouseFlipAxis = 0;
  LONG MouseBackButtonMode = 0;
  double UnitScale = 25.4;
  bool EnableReferenceDlg = false;
  bool EnableErrorDlg = true;
  LONG AuxProbeDebounce = 1;
  double AuxProbeMinAssertTime = 0.1;
  bool StressStopEnable = false;
  double StressStopMultiplier = 0.2;
  LONG MaxEventUpdatesPerSecond = 1000;
  bool ProbeEnabled = false;
  bool AuxProbeEnabled = true;
  LONG MachineMode = 0;

  static void RegisterSettings(Registrar& r);
};

// Group "QuorinFaroConnectionSettings", version 1.
class MFaroConnectionSettings : public MTaggedSettingsListWithVer<MFaroConnectionSettings, 1> {
 public:
  static constexpr const TCHAR* kGroup = _T("QuorinFaroConnectionSettings");

  MFaroCPSettings CPSettings;
  MFaroServerConnectionSettings ServerConnectionSettings;
  MButtonsStateHelperSettings ButtonsStateHelperSettings;

  static void RegisterSettings(Registrar& r);
};

// Group "QuorinFaroStaticSettings", version 2. Version 1 held the trigger periods instead of the
// frequencies (MaxTriggerFrequency = 1e6 / MinTriggerPeriod_us, MinTriggerFrequency = 1e6 /
// MaxTriggerPeriod_us; a period of 0 makes the group unreadable).
class MFaroStaticSettings : public MTaggedSettingsListWithVer<MFaroStaticSettings, 2>,
                            public MStaticSettingsBase<MFaroStaticSettings> {
 public:
  static constexpr const TCHAR* kStaticSettingsFolder = _T("\\Quorin\\FAROUSB\\");
  static constexpr const TCHAR* kStaticSettingsFile = _T("FAROStaticSettings.mxml");
  static constexpr const TCHAR* kStaticSettingsGroup = _T("QuorinFaroStaticSettings");

  // Refused: there are no network peers to activate FARO's server on.
  bool UseDCOM = false;
  bool UseOpenFirstDetected = false;
  ULONG OpenRetryTimeout_ms = 3000;
  bool ShowReferenceDlgOnlyDuringHoming = true;
  ULONG GiveUpTimeout_ms = 5000;
  ULONG PosTimeoutInternalTriggering_ms = 200;
  ULONG PosTimeoutExternalTriggering_ms = 500;
  bool TriggerActiveState = false;
  double MaxTriggerFrequency = 80.0;  // Hz
  double MinTriggerFrequency = 20.0;  // Hz
  ULONG MinAssertTime_us = 1000;
  // Version 1 only, in memory after reading such a file: the periods of the default frequencies.
  ULONG MinTriggerPeriod_us = 12500;
  ULONG MaxTriggerPeriod_us = 50000;

  static void RegisterSettings(Registrar& r);
  bool ReadVersion(MFilerTagged& filer, const MFaroStaticSettings& source, ULONG version) override;
};
