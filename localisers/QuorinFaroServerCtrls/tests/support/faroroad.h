// The FARO road of the control library's tests: FARO's arm server stand-in scripted with a
// known arm and probe, the driver's static file with a quick retry, the API initialised on a
// persistence folder, and a stored profile naming the FARO driver and no scanner.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/interfaces/quorinapi.h"
#include "localisers/FaroSettings/farosettings.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/files/fileapi.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/ui/gdi/font_engine.h"
#include "simulators/faroarm/faroarm_model.h"

extern "C" CAtlModule* FaroArmSimulatorModule();

namespace faroroad {

inline faroarm::ArmServer& Arm() { return faroarm::ArmServer::Instance(); }

// An arm whose serial number names a FARO Fusion ('U'), its dates seconds since 1970: the
// calibration on 14 November 2023, the certification after 2038 (3000000000, 24 January
// 2065); a 4 mm hard probe calibrated at 2^31 seconds (19 January 2038, 03:14:08).
inline faroarm::ArmScript KnownArm() {
  faroarm::ArmScript script;
  script.serialNumbers = {u"U08-05-12-01234"};
  script.joints = 7;
  script.calibrationDate = 1700000000;
  script.certificationDate = static_cast<LONG>(3000000000u);
  script.probe.name = u"4mm ruby";
  script.probe.diameter = 4.0;
  script.probe.type = 0;
  script.probe.calibrationDate = static_cast<LONG>(0x80000000u);
  script.probe.twoSigma = 0.01234;
  script.probe.maxError = 0.021;
  return script;
}

// The driver's file with a quick retry, in its folder.
inline void WriteStaticSettings() {
  const MString quorin = static_settings_detail::DefaultFolder(_T("\\Quorin"));
  CreateDirectory(static_cast<const TCHAR*>(quorin), nullptr);
  const MString folder = MFaroStaticSettings::GetDefaultSettingsFolder();
  CreateDirectory(static_cast<const TCHAR*>(folder.Left(folder.GetLength() - 1)), nullptr);
  MFaroStaticSettings settings;
  settings.OpenRetryTimeout_ms = 10;
  settings.GiveUpTimeout_ms = 2000;
  settings.WriteToFile(MFaroStaticSettings::GetDefaultFilePath());
}

// The stored profile "faro": the FARO driver, no scanner, a document for each of the arm's
// settings types.
inline void LoadProfile(IQuorinApi* api, const std::string& persistence,
                        CComPtr<IProfile>& profile) {
  apiclient::WriteProfile(persistence + "faro.profile", "{339BFD9F-821B-4E97-A851-3347FDFB4C25}",
                          apiclient::kNoScanner);
  CComPtr<IProfileStore> store;
  ASSERT_EQ(api->GetProfileStore(&store, nullptr), S_OK);
  ASSERT_EQ(store->LoadProfile(CComBSTR(u"faro"), &profile, nullptr), S_OK);
  const std::pair<ProfileSettingsType, CComBSTR> documents[] = {
      {LocaliserConnectionSettings, apiclient::Document(MFaroConnectionSettings())},
      {LocaliserReadySettingsForScanning,
       apiclient::Document(MFaroMeasurementSettings(true, true))},
      {LocaliserMeasurementSettingsForScanning,
       apiclient::Document(MFaroMeasurementSettings(true, false))},
      {LocaliserReadySettingsForTactile,
       apiclient::Document(MFaroMeasurementSettings(false, true))},
      {LocaliserMeasurementSettingsForTactile,
       apiclient::Document(MFaroMeasurementSettings(false, false))},
  };
  for (const auto& [type, document] : documents) {
    ASSERT_EQ(profile->SetXmlInfo(type, document, nullptr), S_OK);
  }
}

// The dialogs' road on the test's thread, in a single-threaded apartment: the libraries
// registered, FARO's arm server stand-in with the known arm, the driver's file and the
// persistence folder; the test starts the API.
class DialogRoad : public ::testing::Test {
 protected:
  void Prepare(std::initializer_list<const char*> libraries) {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    for (const char* library : libraries) {
      ASSERT_EQ(apiclient::Register(library), S_OK) << library;
    }
    ASSERT_EQ(FaroArmSimulatorModule()->RegisterServer(platform::ServerKind::LocalServer), S_OK);
    Arm().Reset(KnownArm());
    WriteStaticSettings();
    persistence = platform::MapPath(u"C:\\profiles\\");
    std::filesystem::create_directories(persistence);
  }
  void TearDown() override {
    if (api) {
      api->Disconnect(nullptr);
      api->ReleaseApi(nullptr);
      api.Release();
    }
    Arm().Reset();
    CoUninitialize();
  }

  std::string persistence;
  CComPtr<IQuorinApi> api;
};

}  // namespace faroroad
