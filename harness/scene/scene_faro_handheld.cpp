// The hand-held scanning road on a scene with a FARO arm.
#include "harness/scene/scene_faro_handheld.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/scandata/mdevicemeasurementsettings.h"
#include "framework/scandata/mkeskdconnectionsettings.h"
#include "localisers/QuorinFaroDriver/farosettings.h"
#include "localisers/QuorinFaroDriver/quorinfarodriver.h"
#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/files/root.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/faroarm/faroarm_model.h"
#include "simulators/scene/scene_image_source.h"

namespace scene {
namespace {

// The measure button is the green one (bit value 2) with the default connection settings.
constexpr LONG kButtonBits[] = {2, 1};

bool Refuse(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

std::string GuidString(const GUID& guid) {
  char16_t text[39];
  StringFromGUID2(guid, text, 39);
  return platform::Utf16ToUtf8(text);
}

std::string ApiMessage(IQuorinApiError* error) {
  if (!error) return "no error object";
  CComBSTR message, details;
  error->GetDetails(&message, &details);
  message += details;
  return platform::Utf16ToUtf8(
      std::u16string(message ? static_cast<const char16_t*>(message) : u""));
}

template <class T>
CComBSTR SettingsDocument(const T& settings) {
  MString text;
  settings.WriteXML(text, T::kGroup);
  CComBSTR document;
  document.Attach(text.AllocSysString());
  return document;
}

// One tagged group as a document of the framework's XML filer.
template <class T>
CComBSTR TaggedDocument(const T& value, const TCHAR* tag) {
  MOutFilerTaggedXml writer(_T("MFilerTaggedXml"));
  MFilerTagged filer(nullptr, &writer);
  value.Write(filer, tag);
  MString text;
  writer.GetDocument(&text);
  CComBSTR document;
  document.Attach(text.AllocSysString());
  return document;
}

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

// A frame that pulses the sync output first has the arm fire the pulse's position and shows the
// line at the pulse's time; any other shows it at the arm's present time.
class FaroHandheldRoad::SyncedSource : public scansim::ImageSource {
 public:
  SyncedSource(FaroHandheldRoad* road, std::shared_ptr<const Scene> scene)
      : m_road(road), m_source(std::move(scene), [this] { return m_time; }) {}
  void Render(const scansim::FrameInfo& frame, std::vector<std::uint8_t>& block) override {
    m_time = frame.triggerNumber > 0 ? m_road->Pulse(frame.triggerNumber) : m_road->Now();
    m_source.Render(frame, block);
  }

 private:
  FaroHandheldRoad* m_road;
  SceneImageSource m_source;
  double m_time = 0;  // the frame being rendered
};

FaroHandheldRoad::FaroHandheldRoad(std::shared_ptr<const Scene> scene, double imagesPerSecond)
    : m_scene(std::move(scene)), m_imagesPerSecond(imagesPerSecond) {}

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
  m_reset = std::chrono::steady_clock::now();
  m_folder = platform::RootFolder() + "/ProgramData/Quorin/FaroScan/profiles/";
  if (!platform::EnsurePrivateFolder(m_folder)) return Refuse(reason, "no persistence folder");
  scansim::SimulatorOptions options;
  options.imagesPerSecond = m_imagesPerSecond;
  m_controller = std::make_unique<scansim::ScanControllerSimulator>(
      options, std::make_unique<SyncedSource>(this, m_scene));
  if (!m_controller->Start(reason)) return false;
  return WriteScannerFiles(*m_controller, *m_scene, m_folder, kArmSerial, reason);
}

void FaroHandheldRoad::Stop() {
  if (m_controller) m_controller->Stop();
  Arm().SetSampleSource(nullptr);
}

CComPtr<IProfile> FaroHandheldRoad::LoadProfile(IQuorinApi* api, std::string* reason) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><Quorin_API_Profile>"
      "<Version type=\"int\">1</Version><Localiser type=\"string\">" +
      GuidString(CLSID_CCoMFaroDriver) + "</Localiser><Scanner type=\"string\">" +
      GuidString(kScannerDriverIdKeskD) + "</Scanner>";
  for (const char* tag : {"LocaliserConnectionSettings", "ScannerConnectionSettings",
                          "LocaliserReadySettingsForScanning", "LocaliserReadySettingsForTactile",
                          "LocaliserMeasurementSettingsForScanning",
                          "LocaliserMeasurementSettingsForTactile", "ScannerMeasurementSettings"}) {
    text += std::string("<") + tag + "/>";
  }
  text += "</Quorin_API_Profile></MFilerTaggedXml>";
  std::ofstream(m_folder + "faroscan.profile") << text;
  CComPtr<IProfileStore> store;
  CComPtr<IProfile> profile;
  CComPtr<IQuorinApiError> error;
  if (api->GetProfileStore(&store, nullptr) != S_OK ||
      store->LoadProfile(CComBSTR(u"faroscan"), &profile, &error) != S_OK || !profile) {
    Refuse(reason, "the profile does not load: " + ApiMessage(error));
    return nullptr;
  }
  MKeskDConnectionSettings scanner;
  scanner.SetServerIP(_T("127.0.0.1"));
  // Ready: the arm streams on its own (its buttons start patches); measuring: the scanner
  // triggers it, and its positions are mount poses.
  const std::pair<ProfileSettingsType, CComBSTR> documents[] = {
      {LocaliserConnectionSettings, SettingsDocument(MFaroConnectionSettings())},
      {LocaliserReadySettingsForScanning, SettingsDocument(MFaroMeasurementSettings(true, true))},
      {LocaliserMeasurementSettingsForScanning,
       SettingsDocument(MFaroMeasurementSettings(true, false))},
      {ScannerConnectionSettings, TaggedDocument(scanner, _T("KeskDConnectionSettings"))},
      {ScannerMeasurementSettings,
       TaggedDocument(MScanningMeasurementFacetSettings(), _T("ScanningMeasurementFacetSettings"))},
  };
  for (const auto& [type, document] : documents) {
    error.Release();
    if (profile->SetXmlInfo(type, document, &error) != S_OK) {
      Refuse(reason, "the profile refuses a document: " + ApiMessage(error));
      return nullptr;
    }
  }
  return profile;
}

double FaroHandheldRoad::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_reset).count();
}

// Under the lock from the pulse until the arm has fired its position, so a button changes
// between two pulses' positions.
double FaroHandheldRoad::Pulse(std::uint32_t number) {
  std::lock_guard lock(m_lock);
  const double period = 1.0 / m_imagesPerSecond;
  if (number == 1) {
    ++m_runs;
    m_firstPulseTime = std::max(Now(), m_lastPulseTime + period);
  }
  const double t = m_firstPulseTime + (number - 1) * period;
  Arm().Pulse(t);
  Arm().WaitForEventsFired(2000);
  m_pulses = number;
  m_lastPulseTime = t;
  m_pulsed.notify_all();
  return t;
}

std::uint32_t FaroHandheldRoad::SetButton(int button, bool pressed) {
  std::lock_guard lock(m_lock);
  {
    std::lock_guard buttons(m_buttonsLock);
    const LONG bit = kButtonBits[button];
    m_buttons = pressed ? (m_buttons | bit) : (m_buttons & ~bit);
  }
  return m_pulses + 1;
}

std::uint32_t FaroHandheldRoad::Runs() {
  std::lock_guard lock(m_lock);
  return m_runs;
}

std::uint32_t FaroHandheldRoad::Pulses() {
  std::lock_guard lock(m_lock);
  return m_pulses;
}

double FaroHandheldRoad::PulseSpan() {
  std::lock_guard lock(m_lock);
  return m_lastPulseTime - m_firstPulseTime;
}

bool FaroHandheldRoad::WaitForPulses(std::uint32_t n, double seconds) {
  std::unique_lock lock(m_lock);
  return m_pulsed.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return m_pulses >= n; });
}

}  // namespace scene
