// The hand-held scanning road on a scene with the optical CMM.
#include "harness/scene/scene_ocmm_handheld.h"

#include <chrono>

#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "localisers/interfaces/quorinocmmdriver.h"
#include "platform/com/objbase.h"
#include "platform/files/root.h"
#include "platform/oleaut/ccombstr.h"

namespace scene {
namespace {

// The server's report of its hardware: one camera and the line scanner as its active probe.
std::string HardwareReport() {
  return std::string(
             "<KArchiveXML version=\"2.0\">\n<MaxScanningRateInHz>500</MaxScanningRateInHz>\n"
             "<TotalNumberOfLeds>24</TotalNumberOfLeds>\n<ActiveCameraSerialNumber>C-1"
             "</ActiveCameraSerialNumber>\n<ActiveProbeSerialNumber>") +
         OcmmHandheldRoad::kProbeSerial +
         "</ActiveProbeSerialNumber>\n<VexscanCameraSerialNumber/>\n"
         "<ConnectedCameraSerialNumbers>\n<value0>C-1</value0>\n</ConnectedCameraSerialNumbers>\n"
         "<ConnectedHalcyList/>\n<ConnectedVexscanProbeList>\n<value0>" +
         OcmmHandheldRoad::kProbeSerial + "</value0>\n</ConnectedVexscanProbeList>\n</KArchiveXML>";
}

// The server's button index of each driver button's press; its release is the next index.
constexpr int kButtonPress[] = {24, 20};

bool Refused(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

std::uint64_t SteadyUs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

OcmmHandheldRoad::OcmmHandheldRoad(std::shared_ptr<const Scene> scene, double imagesPerSecond)
    : m_scene(std::move(scene)), m_imagesPerSecond(imagesPerSecond) {}

OcmmHandheldRoad::~OcmmHandheldRoad() { Stop(); }

bool OcmmHandheldRoad::Start(std::string* reason) {
  m_server = std::make_unique<OcmmServer>(HardwareReport());
  if (!m_server->Start(reason)) return false;
  m_resetUs = SteadyUs();
  m_folder = platform::RootFolder() + "/ProgramData/Quorin/OcmmScan/profiles/";
  if (!platform::EnsurePrivateFolder(m_folder)) return Refused(reason, "no persistence folder");
  scansim::SimulatorOptions options;
  options.imagesPerSecond = m_imagesPerSecond;
  m_controller = std::make_unique<scansim::ScanControllerSimulator>(
      options, std::make_unique<PulsedSceneSource>(
                   m_scene, [this](std::uint32_t number) { return Pulse(number); }, [this] { return Now(); }));
  if (!m_controller->Start(reason)) return false;
  return WriteScannerFiles(*m_controller, *m_scene, m_folder, kProbeSerial, reason);
}

void OcmmHandheldRoad::Stop() {
  if (m_controller) m_controller->Stop();
  m_controller.reset();
  m_server.reset();
}

CComPtr<IProfile> OcmmHandheldRoad::LoadProfile(IQuorinApi* api, std::string* reason) {
  CLSID driver{};
  if (CLSIDFromProgID(kOcmmDriverIndependentProgId, &driver) != S_OK) {
    Refused(reason, "the driver's ProgID is not registered");
    return nullptr;
  }
  CComPtr<IProfile> profile =
      StoredProfile(api, m_folder, "ocmmscan", driver, kScannerDriverIdKeskD, reason);
  if (!profile) return nullptr;
  // Ready: the server scans untriggered (the probe's buttons start patches); measuring: the
  // scanner triggers it, and its positions are mount poses.
  const bool set = SetDocuments(
      profile,
      {{LocaliserConnectionSettings, OcmmServer::ConnectionDocument()},
       {LocaliserReadySettingsForScanning, OcmmServer::MeasurementDocument(true, false)},
       {LocaliserMeasurementSettingsForScanning, OcmmServer::MeasurementDocument(true, true)},
       {ScannerConnectionSettings, ScannerConnectionDocument()},
       {ScannerMeasurementSettings, ScannerMeasurementDocument()}},
      reason);
  return set ? profile : nullptr;
}

double OcmmHandheldRoad::Now() const { return static_cast<double>(SteadyUs() - m_resetUs) * 1e-6; }

// The trigger cycle of pulse n carries the server's trigger count n - 1 as its time stamp.
double OcmmHandheldRoad::Pulse(std::uint32_t number) {
  return NominalPulse(number, 1.0 / m_imagesPerSecond, [this] { return Now(); }, [&](double t) {
    const Rigid pose = m_scene->Mount(t);
    ocmmsim::CycleItem item;
    item.values = {pose.translation[0], pose.translation[1], pose.translation[2]};
    for (int column = 0; column < 3; ++column) {
      for (int row = 0; row < 3; ++row) item.values.push_back(pose.rotation[row][column]);
    }
    item.timestamp = number - 1;
    m_server->simulator().SendCycle(0, 13, {item});
    return t;
  });
}

// The server's button events travel beside its cycles, so a release of the stop button holds
// the next pulse until the driver has stopped the measurement: the patch ends with the pulse
// before the release whatever the two links' delays.
std::uint32_t OcmmHandheldRoad::SetButton(int button, bool pressed) {
  return ChangeButton([&] {
           ocmmsim::Simulator& server = m_server->simulator();
           const std::size_t stops = server.Count(ocmmsim::Channel::kCommand, ocmmsim::kQueueStop);
           server.SendButtonEvent(static_cast<std::uint32_t>(kButtonPress[button] + !pressed));
           if (button == kStopButton && !pressed) {
             server.WaitFor(ocmmsim::Channel::kCommand, ocmmsim::kQueueStop, 5000, stops + 1);
           }
         }) -
         1;
}

}  // namespace scene
