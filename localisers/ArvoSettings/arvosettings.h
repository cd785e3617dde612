// The Arvo driver's settings lists, as tagged XML: the static settings of the installation
// (file "ArvoStaticSettings.mxml" in the driver's settings folder) with their triggering group,
// and the connection and measurement settings that the client's profile hands to Connect and
// Initialise. Each list writes "Version" first and reads the lists of its older versions.
#pragma once

#include "framework/driverfw/mbuttonsstatehelpersettings.h"
#include "framework/driverfw/mstaticsettingsbase.h"
#include "framework/driverfw/mtaggedsettingslist.h"
#include "framework/driverfw/mtriggersettingsforlocaliser.h"

// Group "ArvoTriggering", version 2. Version 1 held the trigger periods instead of the
// frequencies; reading it converts them (a period of 0 keeps the frequency as it was).
class cArvoTriggering : public MTaggedSettingsListWithVer<cArvoTriggering, 2> {
 public:
  LONG Stripe2PositionDelay = 0;
  ULONG TriggerDelay_us = 0;
  ULONG TriggerWidth_us = 1000;
  bool TriggerActiveState = false;
  double MaxTriggerFrequency = 55.0;  // Hz
  double MinTriggerFrequency = 20.0;  // Hz
  LONG UpdateCounterMethod = 0;
  double MaxCntDev = 0.1;
  USHORT sMaxIndiceDiff = 12;  // slave capture drops a position whose counter step reaches it
  ULONG wSleepDelayCaptureNormal = 10;
  ULONG wSleepDelayCaptureStreaming = 10;  // ms between handler cycles
  ULONG wSleepDelayCaptureSlave = 0;
  LONG ThreadPriorityCaptureNormal = 0;
  LONG ThreadPriorityCaptureStreaming = 1;
  LONG ThreadPriorityCaptureSlave = 2;
  bool UseStreamingMode = true;
  LONG StreamingRate = 25;  // Hz
  ULONG wGSSMDTimeoutFactor = 4000;  // / capture rate = ms of each data read
  // Version 1 only, in memory after reading such a document.
  ULONG MinTriggerPeriod_us = 0;
  ULONG MaxTriggerPeriod_us = 0;

  static void RegisterSettings(Registrar& r);
  bool ReadVersion(MFilerTagged& filer, const cArvoTriggering& source, ULONG version) override;
};

// Group "ArvoStaticSettings", version 1.
class cArvoStaticSettings : public MTaggedSettingsListWithVer<cArvoStaticSettings, 1>,
                            public MStaticSettingsBase<cArvoStaticSettings> {
 public:
  static constexpr const TCHAR* kStaticSettingsFolder = _T("\\Quorin\\Arvo\\");
  static constexpr const TCHAR* kStaticSettingsFile = _T("ArvoStaticSettings.mxml");
  static constexpr const TCHAR* kStaticSettingsGroup = _T("ArvoStaticSettings");

  MString QuorinZeqXMLFileName = _T("QuorinZeq.xml");
  bool InvertProbeOffsetX = true;
  bool InvertProbeOffsetY = false;
  bool InvertProbeOffsetZ = false;
  bool PointCapturedLocationEnable = true;
  ULONG LogLevel = 1;
  ULONG ErrorCountAbortConnect = 2;
  ULONG ErrorCountReport = 3;
  ULONG ErrorCountAbort = 10;
  ULONG ReadDataMaxTimeoutMS = 1000;
  double DefaultDebounce = 0.1;  // s
  bool SkipRedButtonLatchInStreamMode = true;
  ULONG UIOverwind = 3;  // bit 0: the joint-unwinding window may open
  double JointOverwindZone = 0.5;
  // The key of the enciphered raw arm data in the current-position output; the client holds
  // the same key.
  MString OutputKey = _T("tqw");
  cArvoTriggering ArvoTriggering;

  static void RegisterSettings(Registrar& r);
};

// Group "QuorinArvoConnectionSettings", version 1.
class MArvoConnectionSettings : public MTaggedSettingsListWithVer<MArvoConnectionSettings, 1> {
 public:
  MButtonsStateHelperSettings ButtonsStateHelperSettings;

  static constexpr const TCHAR* kGroup = _T("QuorinArvoConnectionSettings");
  static void RegisterSettings(Registrar& r);
};

// Group "QuorinArvoMeasurementSettings", version 3 (version 2 had no trigger settings).
class MArvoMeasurementSettings : public MTaggedSettingsListWithVer<MArvoMeasurementSettings, 3> {
 public:
  MArvoMeasurementSettings() { TriggerSettingsFromScanner.Clear(); }

  MTriggerSettingsForLocaliser TriggerSettingsFromScanner;
  MString TriggerSource = _T("none");  // "external", "button" or "none"
  bool DetectProbeChanges = true;
  bool AllowInterruption = false;

  static constexpr const TCHAR* kGroup = _T("QuorinArvoMeasurementSettings");
  static void RegisterSettings(Registrar& r);
};
