// The optical-CMM driver's settings lists: the machine's static settings (how to start and reach
// the server program, with the triggering limits nested), the profile's measurement settings and
// its connection settings (which hold nothing but their version). Each is a version 1 tagged
// settings list read from and written to a settings document.
#pragma once

#include <vector>

#include "framework/driverfw/mstaticsettingsbase.h"
#include "framework/driverfw/mtaggedsettingslist.h"

inline constexpr TCHAR kOcmmSettingsFolder[] = _T("\\Quorin\\OCMM\\");

// Nested as "Triggering" in the static settings.
class MOcmmTriggeringSettings : public MTaggedSettingsListWithVer<MOcmmTriggeringSettings, 1> {
 public:
  double MinTriggerFrequency = 25.0;  // Hz

  static void RegisterSettings(Registrar& r);
};

// The file "OcmmStaticSettings.mxml", group "QuorinOcmmStaticSettings". Copies and assignments
// carry the four plain values and the language argument: a copy has the default triggering
// limits, an assignment keeps the target's.
class MOcmmStaticSettings : public MTaggedSettingsListWithVer<MOcmmStaticSettings, 1>,
                            public MStaticSettingsBase<MOcmmStaticSettings> {
 public:
  static constexpr const TCHAR* kStaticSettingsFolder = kOcmmSettingsFolder;
  static constexpr const TCHAR* kStaticSettingsFile = _T("OcmmStaticSettings.mxml");
  static constexpr const TCHAR* kStaticSettingsGroup = _T("QuorinOcmmStaticSettings");

  MOcmmStaticSettings();
  MOcmmStaticSettings(const MOcmmStaticSettings& other);
  MOcmmStaticSettings& operator=(const MOcmmStaticSettings& other);

  static const TCHAR* GetRootTag() { return kStaticSettingsGroup; }
  static const TCHAR* GetFileName() { return kStaticSettingsFile; }
  // The server's settings document beside this file: "<folder>OrbisSettings.xml".
  static MString GetOrbisSettingsFilePath();

  // The file's parameters followed by the language argument of the last locale set, when the
  // language table knows it (" -LANG=" and its language name).
  MString GetOrbisCommandLineParameters() const;
  // GetOrbisCommandLineParameters split into words at blanks, as the program receives them.
  std::vector<MString> GetOrbisCommandLineWords() const;
  const MString& GetOrbisIPAddress() const { return OrbisIPAddress; }
  ULONG GetConnectionTimeoutMs() const { return ConnectionTimeoutMs; }
  // The language argument for locale replaces the previous one; an unknown locale removes it.
  void AppendLanguageArgument(const MString& locale);

  MOcmmTriggeringSettings Triggering;
  MString OrbisPath = _T("C:\\Orbis\\bin\\Orbis.exe");
  MString OrbisCommandLineParameters = _T("-nosplash -CTRL=tcpserver");
  MString OrbisIPAddress = _T("127.0.0.1");
  ULONG ConnectionTimeoutMs = 15000;

  static void RegisterSettings(Registrar& r);

 private:
  MString m_language;  // the server's name of the last known locale; empty for none
};

// Group "QuorinOcmmMeasurementSettings".
class MOcmmMeasurementSettings : public MTaggedSettingsListWithVer<MOcmmMeasurementSettings, 1> {
 public:
  static constexpr const TCHAR* kGroup = _T("QuorinOcmmMeasurementSettings");
  static constexpr double kUntriggeredFrequency = 25.0;  // Hz

  explicit MOcmmMeasurementSettings(bool scanning = false, bool triggering = false)
      : Scanning(scanning), Triggering(triggering) {}

  bool IsScanning() const { return Scanning; }
  bool IsTriggering() const { return Triggering; }
  double GetUntriggeredFrequency() const { return kUntriggeredFrequency; }
  double GetExpectedTriggerFrequency() const { return m_expectedTriggerFrequency; }
  void SetExpectedTriggerFrequency(double frequency) { m_expectedTriggerFrequency = frequency; }

  bool Scanning;
  bool Triggering;

  static void RegisterSettings(Registrar& r);

 private:
  double m_expectedTriggerFrequency = 0.0;  // Hz; not in the document
};

// Group "QuorinOcmmConnectionSettings": "Version" only.
class MOcmmConnectionSettings : public MTaggedSettingsListWithVer<MOcmmConnectionSettings, 1> {
 public:
  static constexpr const TCHAR* kGroup = _T("QuorinOcmmConnectionSettings");

  static void RegisterSettings(Registrar&) {}
};
