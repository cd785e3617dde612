// The hand-held scanning road on a scene with a FARO arm.
#include "harness/scene/scene_faro_handheld.h"

#include <chrono>
#include <filesystem>

#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "harness/scene/scene_documents.h"
#include "localisers/FaroSettings/farosettings.h"
#include "localisers/interfaces/quorinfarodriver.h"
#include "platform/chars/utf.h"
#include "platform/files/root.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/faroarm/faroarm_model.h"

namespace scene {
namespace {

// The measure button is the green one (bit value 2) with the default connection settings.
constexpr LONG kButtonBits[] = {2, 1};

// Returning false lets a caller write the reason and leave in one statement; a null reason just
// drops the text.
bool Refuse(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

// Row-major 4x4 matrix: rotation element (r, c) goes to index 4r + c, so (1, 2) lands at 6, and
// the translation fills 3, 7 and 11. The bottom row is left at 0 0 0 and gets its 1 below.
faroarm::Matrix MatrixOf(const Rigid& pose) {
  faroarm::Matrix m{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[static_cast<size_t>(4 * r + c)] = pose.rotation[r][c];
    m[static_cast<size_t>(4 * r + 3)] = pose.translation[r];
  }
  m[15] = 1;
  return m;
}

faroarm::ArmServer& Arm() { return faroarm::ArmServer::Instance(); }

}  // namespace

FaroHandheldRoad::FaroHandheldRoad(std::shared_ptr<const Scene> scene, double imagesPerSecond)
    : m_scene(std::move(scene)), m_imagesPerSecond(imagesPerSecond) {}

// The arm's sample source and the controller's frame callbacks hold this road by pointer, so both
// are taken down before its members go.
FaroHandheldRoad::~FaroHandheldRoad() { Stop(); }

bool FaroHandheldRoad::Start(std::string* reason) {
  faroarm::ArmScript script;
  script.serialNumbers = {platform::Utf8ToUtf16(kArmSerial)};
  Arm().Reset(script);
  Arm().SetSampleSource([this](double t) {
    faroarm::ArmSample sample;
    sample.mountPose = MatrixOf(m_scene->Mount(t));
    {
      std::lock_guard lock(m_buttonsLock);
      sample.buttons = m_buttons;
    }
    return sample;
  });
  // Read right after the arm is scripted, so that Now() and the arm count from nearly the same
  // zero.
  m_reset = std::chrono::steady_clock::now();
  m_folder = platform::RootFolder() + "/ProgramData/Quorin/FaroScan/profiles/";
  if (!platform::EnsurePrivateFolder(m_folder)) return Refuse(reason, "no persistence folder");
  scansim::SimulatorOptions options;
  options.imagesPerSecond = m_imagesPerSecond;
  // The image source calls back into Pulse and Now on this road, so the road must outlive the
  // running controller.
  m_controller = std::make_unique<scansim::ScanControllerSimulator>(
      options, std::make_unique<PulsedSceneSource>(
                   m_scene, [this](std::uint32_t number) { return Pulse(number); }, [this] { return Now(); }));
  // The scanner's files come after this because they record the controller's ports, which it has
  // once it is started.
  if (!m_controller->Start(reason)) return false;
  return WriteScannerFiles(*m_controller, *m_scene, m_folder, kArmSerial, reason);
}

void FaroHandheldRoad::Stop() {
  // The controller goes first, since its frames pulse the arm. It is null when Start failed before
  // making it.
  if (m_controller) m_controller->Stop();
  Arm().SetSampleSource(nullptr);
}

CComPtr<IProfile> FaroHandheldRoad::LoadProfile(IQuorinApi* api, std::string* reason) {
  CComPtr<IProfile> profile = StoredProfile(api, m_folder, "faroscan", CLSID_CCoMFaroDriver,
                                            kScannerDriverIdKeskD, reason);
  if (!profile) return nullptr;
  // Ready: the arm streams on its own (its buttons start patches); measuring: the scanner
  // triggers it, and its positions are mount poses.
  const bool set = SetDocuments(
      profile,
      {{LocaliserConnectionSettings, SettingsDocument(MFaroConnectionSettings())},
       {LocaliserReadySettingsForScanning, SettingsDocument(MFaroMeasurementSettings(true, true))},
       {LocaliserMeasurementSettingsForScanning,
        SettingsDocument(MFaroMeasurementSettings(true, false))},
       {ScannerConnectionSettings, ScannerConnectionDocument()},
       {ScannerMeasurementSettings, ScannerMeasurementDocument()}},
      reason);
  // A profile that refused a document is dropped, so the caller gets a fully set one or null.
  return set ? profile : nullptr;
}

double FaroHandheldRoad::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_reset).count();
}

double FaroHandheldRoad::Pulse(std::uint32_t number) {
  // At 100 images per second the period is 0.01 s, so pulse 5 falls 0.04 s after pulse 1. The
  // callback returns the time it was given, which keeps the recorded times on that exact grid.
  return NominalPulse(number, 1.0 / m_imagesPerSecond, [this] { return Now(); }, [](double t) {
    Arm().Pulse(t);
    Arm().WaitForEventsFired(2000);
    return t;
  });
}

std::uint32_t FaroHandheldRoad::SetButton(int button, bool pressed) {
  // The button must be 0 or 1, the indexes of the bit table. Pressing 0 while 1 is held turns the
  // mask from 1 into 3, and releasing it gives 1 again. The road's lock is taken before the
  // buttons' lock, and the sample source takes the latter alone.
  return ChangeButton([&] {
    std::lock_guard buttons(m_buttonsLock);
    const LONG bit = kButtonBits[button];
    m_buttons = pressed ? (m_buttons | bit) : (m_buttons & ~bit);
  });
}

}  // namespace scene
