// ORBISSettings (class 900): the settings document of the Orbis server program: one member
// settings object per area (tactile and scanner probe, user probe, probe selection,
// temperatures, dynamic reference, image mode, script, toolbar, camera setup) and values of its
// own, each with its access level. It travels in two forms, both keyed elements directly under
// the root of a KArchiveXML document:
//   - the settings form (WriteSettings, ReadSettings), the driver's file "OrbisSettings.xml": the
//     reduced probe selection, no toolbar, and "DiagnosticMode" always "0";
//   - the whole-object form (WriteObject, ReadObject), exchanged with the server: the settings
//     form with "ProbeSelection" rewritten in place as the full selection (class 926), then
//     "ToolbarConfiguration" and its access level; "DiagnosticMode" carries the diagnostic
//     access word while the mode is on.
// A read tries every key and keeps what was present. Missing "ParvoIpMask" (with its access
// level) and "ShutDownOnTCPDisconnect" (with its access level; the value then becomes false)
// are no failure, nor the reduced selection's class while the whole object is read. The mode
// is on exactly when "DiagnosticMode" holds the access word.
#pragma once

#include "localisers/QuorinOcmmDriver/orbis/ctoolbarconfig.h"
#include "localisers/QuorinOcmmDriver/orbis/kcamerasetup.h"
#include "localisers/QuorinOcmmDriver/orbis/kdynrefsettings.h"
#include "localisers/QuorinOcmmDriver/orbis/kimagemodesettings.h"
#include "localisers/QuorinOcmmDriver/orbis/kprobeselection.h"
#include "localisers/QuorinOcmmDriver/orbis/kprobesettings.h"
#include "localisers/QuorinOcmmDriver/orbis/kscriptsettings.h"
#include "localisers/QuorinOcmmDriver/orbis/ktemperaturesettings.h"
#include "localisers/QuorinOcmmDriver/orbis/kuserprobesettings.h"
#include "localisers/QuorinOcmmDriver/orbis/vexscanprobesettings.h"

class ORBISSettings : public KMemberSettings {
  K_DECLARE_CLASS(ORBISSettings)

 public:
  enum Row {
    kParvoIpAddress, kParvoIpMask, kDiagnosticMode, kDiagnosticLevel, kTriggerAveraging,
    kTriggerPointDelay, kMeasurementFrequency, kOptimizeNbrMarkers, kAutoStart,
    kSendInvisiblesAsOrigin, kWindowsBeepOnTrigger, kShutDownOnTCPDisconnect, kCameraSetup,
    kHalcy, kVexscanProbe, kUserDefProbe, kProbeSelection, kDynamicReference, kImageMode,
    kScript, kTemperatures, kTipDatabase, kLanguageSelection,
  };

  ORBISSettings();
  ORBISSettings(const ORBISSettings&) = default;
  ORBISSettings& operator=(const ORBISSettings&) = default;
  void Assign(const ORBISSettings& other) { *this = other; }

  // Codes: 90000 (ReadObject), 90001 (WriteObject), 90002 (ReadSettings), 90003
  // (WriteSettings), appended to the calling thread's error chain.
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;
  int ReadSettings(KArchive& archive);
  int WriteSettings(KArchive& archive);

  // The members, changeable in place; their access levels through level when it is not null.
  KCameraSetup& GetCameraSetup(int* level = nullptr) { return Member(m_cameraSetup, kCameraSetup, level); }
  KProbeSettings& GetHalcy(int* level = nullptr) { return Member(m_halcy, kHalcy, level); }
  VexscanProbeSettings& GetVexscanProbe(int* level = nullptr) {
    return Member(m_vexscanProbe, kVexscanProbe, level);
  }
  CToolbarConfig& GetToolbarConfiguration(int* level = nullptr) {
    if (level) *level = m_toolbarLevel;
    return m_toolbar;
  }
  KProbeSelection& GetProbeSelection(int* level = nullptr) {
    return Member(m_probeSelection, kProbeSelection, level);
  }
  // Copies the setup (list, count, access level); the document's "CameraSetup_AL" becomes
  // *level when level is not null.
  void SetCameraSetup(const KCameraSetup& setup, const int* level = nullptr);

  bool GetDiagnosticMode() const { return Get<bool>(kDiagnosticMode); }

 protected:
  int WriteCustom(int row, KArchive& archive, const std::string& key) override;
  int ReadCustom(int row, KArchive& archive, const std::string& key) override;

 private:
  template <class T>
  T& Member(T& member, Row row, int* level) {
    if (level) *level = Level(row);
    return member;
  }
  KAnyObject* ObjectOf(int row);
  bool WriteSettingsForm(KArchive& archive, bool withAccessWord);

  KProbeSettings m_halcy;
  VexscanProbeSettings m_vexscanProbe;
  KTemperatureSettings m_temperatures;
  KDynRefSettings m_dynamicReference;
  KImageModeSettings m_imageMode;
  KScriptSettings m_script;
  CToolbarConfig m_toolbar;
  int m_toolbarLevel = 32;
  KProbeSelection m_probeSelection;
  KUserProbeSettings m_userDefProbe;
  KCameraSetup m_cameraSetup;
  // Set only while a call runs.
  bool m_readingAsObject = false;
  bool m_withAccessWord = false;
};
