// The hand-held scanning road on a scene with a Romer-Cimcore arm.
#include "harness/scene/scene_cimcore_handheld.h"

#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "harness/scene/scene_documents.h"
#include "localisers/CimcoreSettings/cimcoresettings.h"
#include "localisers/interfaces/quorincimcoredriver.h"
#include "platform/files/root.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"

namespace scene {
namespace {

// The arm's physical button (1 to 3) of each of the driver's buttons, by the connection
// settings' default functions.
constexpr int kPhysicalButtons[] = {2, 1};
// The stand-in's serial number: an Arvo II (7) arm, whose firmware the driver accepts.
constexpr const char kArmIdentity[] = "Cimcore_5100scn0042";

bool Refused(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

}  // namespace

CimcoreHandheldRoad::CimcoreHandheldRoad(const std::string& name, double imagesPerSecond)
    : m_name(name),
      m_scene(std::make_shared<Scene>(*Scene::Named(name))),
      m_imagesPerSecond(imagesPerSecond) {}

CimcoreHandheldRoad::~CimcoreHandheldRoad() { Stop(); }

bool CimcoreHandheldRoad::Start(std::string* reason) {
  if (!winrds::Install(winrds::Build::kWhole, reason)) return false;
  m_sim = winrds::Sim::Load(reason);
  if (!m_sim) return false;
  m_sim->Reset();
  if (m_sim->PlayScene(m_name.c_str()) != 1) {
    return Refused(reason, "the stand-in plays no " + m_name);
  }
  m_folder = platform::RootFolder() + "/ProgramData/Quorin/CimcoreScan/profiles/";
  if (!platform::EnsurePrivateFolder(m_folder)) return Refused(reason, "no persistence folder");
  scansim::SimulatorOptions options;
  options.imagesPerSecond = m_imagesPerSecond;
  m_controller = std::make_unique<scansim::ScanControllerSimulator>(
      options, std::make_unique<PulsedSceneSource>(
                   m_scene, [this](std::uint32_t number) { return Pulse(number); }, [this] { return m_sim->Now(); }));
  if (!m_controller->Start(reason)) return false;
  return WriteScannerFiles(*m_controller, *m_scene, m_folder, kArmIdentity, reason);
}

void CimcoreHandheldRoad::Stop() {
  if (m_controller) m_controller->Stop();
  m_controller.reset();
  m_sim.reset();
}

CComPtr<IProfile> CimcoreHandheldRoad::LoadProfile(IQuorinApi* api, std::string* reason) {
  CComPtr<IProfile> profile = StoredProfile(api, m_folder, "cimcorescan", CLSID_CCoMCimcoreDriver,
                                            kScannerDriverIdKeskD, reason);
  if (!profile) return nullptr;
  MCimcoreConnectionSettings connection;
  connection.WinRdsCommandSet = 7;
  // Ready: the driver polls the arm (its buttons start patches); measuring: the library scans
  // on the scanner's trigger, and its positions are mount poses.
  const bool set = SetDocuments(
      profile,
      {{LocaliserConnectionSettings, SettingsDocument(connection)},
       {LocaliserReadySettingsForScanning,
        SettingsDocument(MCimcoreMeasurementSettings(false, false))},
       {LocaliserMeasurementSettingsForScanning,
        SettingsDocument(MCimcoreMeasurementSettings(true, true))},
       {ScannerConnectionSettings, ScannerConnectionDocument()},
       {ScannerMeasurementSettings, ScannerMeasurementDocument()}},
      reason);
  return set ? profile : nullptr;
}

double CimcoreHandheldRoad::Pulse(std::uint32_t number) {
  return NominalPulse(
      number, 1.0 / m_imagesPerSecond, [this] { return m_sim->Now(); },
      [&](double t) { return m_sim->TriggerAt(number, t); });
}

std::uint32_t CimcoreHandheldRoad::SetButton(int button, bool pressed) {
  return ChangeButton([&] { m_sim->SetButton(kPhysicalButtons[button], pressed ? 1 : 0); });
}

}  // namespace scene
