// The hand-held scanning road on a scene with a Romer-Cimcore arm.
#include "harness/scene/scene_cimcore_handheld.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/scandata/mdevicemeasurementsettings.h"
#include "framework/scandata/mkeskdconnectionsettings.h"
#include "localisers/CimcoreSettings/cimcoresettings.h"
#include "localisers/interfaces/quorincimcoredriver.h"
#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/files/root.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/scene/scene_image_source.h"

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

std::string GuidOf(const GUID& guid) {
  char16_t text[39];
  StringFromGUID2(guid, text, 39);
  return platform::Utf16ToUtf8(text);
}

std::string TextOf(IQuorinApiError* error) {
  if (!error) return "no error object";
  CComBSTR message, details;
  error->GetDetails(&message, &details);
  message += details;
  const char16_t* text = message ? static_cast<const char16_t*>(message) : u"";
  return platform::Utf16ToUtf8(std::u16string(text));
}

template <class T>
CComBSTR ListDocument(const T& settings) {
  MString text;
  settings.WriteXML(text, T::kGroup);
  CComBSTR document;
  document.Attach(text.AllocSysString());
  return document;
}

// One tagged group as a document of the framework's XML filer.
template <class T>
CComBSTR GroupOf(const T& value, const TCHAR* tag) {
  MOutFilerTaggedXml writer(_T("MFilerTaggedXml"));
  MFilerTagged filer(nullptr, &writer);
  value.Write(filer, tag);
  MString text;
  writer.GetDocument(&text);
  CComBSTR document;
  document.Attach(text.AllocSysString());
  return document;
}

}  // namespace

// A frame that pulses the sync output first has the arm take the pulse's position and shows
// the line at the pulse's time; any other shows it at the arm's present time.
class CimcoreHandheldRoad::SyncedSource : public scansim::ImageSource {
 public:
  SyncedSource(CimcoreHandheldRoad* road, std::shared_ptr<const Scene> scene)
      : m_road(road), m_source(std::move(scene), [this] { return m_time; }) {}
  void Render(const scansim::FrameInfo& frame, std::vector<std::uint8_t>& block) override {
    m_time = frame.triggerNumber > 0 ? m_road->Pulse(frame.triggerNumber) : m_road->m_sim->Now();
    m_source.Render(frame, block);
  }

 private:
  CimcoreHandheldRoad* m_road;
  SceneImageSource m_source;
  double m_time = 0;  // the frame being rendered
};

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
      options, std::make_unique<SyncedSource>(this, m_scene));
  if (!m_controller->Start(reason)) return false;
  return WriteScannerFiles(*m_controller, *m_scene, m_folder, kArmIdentity, reason);
}

void CimcoreHandheldRoad::Stop() {
  if (m_controller) m_controller->Stop();
  m_controller.reset();
  m_sim.reset();
}

CComPtr<IProfile> CimcoreHandheldRoad::LoadProfile(IQuorinApi* api, std::string* reason) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><Quorin_API_Profile>"
      "<Version type=\"int\">1</Version><Localiser type=\"string\">" +
      GuidOf(CLSID_CCoMCimcoreDriver) + "</Localiser><Scanner type=\"string\">" +
      GuidOf(kScannerDriverIdKeskD) + "</Scanner>";
  for (const char* tag :
       {"LocaliserConnectionSettings", "ScannerConnectionSettings",
        "LocaliserReadySettingsForScanning", "LocaliserReadySettingsForTactile",
        "LocaliserMeasurementSettingsForScanning", "LocaliserMeasurementSettingsForTactile",
        "ScannerMeasurementSettings"}) {
    text += std::string("<") + tag + "/>";
  }
  text += "</Quorin_API_Profile></MFilerTaggedXml>";
  std::ofstream(m_folder + "cimcorescan.profile") << text;
  CComPtr<IProfileStore> store;
  CComPtr<IProfile> profile;
  CComPtr<IQuorinApiError> error;
  if (api->GetProfileStore(&store, nullptr) != S_OK ||
      store->LoadProfile(CComBSTR(u"cimcorescan"), &profile, &error) != S_OK || !profile) {
    Refused(reason, "the profile does not load: " + TextOf(error));
    return nullptr;
  }
  MCimcoreConnectionSettings connection;
  connection.WinRdsCommandSet = 7;
  MKeskDConnectionSettings scanner;
  scanner.SetServerIP(_T("127.0.0.1"));
  // Ready: the driver polls the arm (its buttons start patches); measuring: the library scans
  // on the scanner's trigger, and its positions are mount poses.
  const std::pair<ProfileSettingsType, CComBSTR> documents[] = {
      {LocaliserConnectionSettings, ListDocument(connection)},
      {LocaliserReadySettingsForScanning, ListDocument(MCimcoreMeasurementSettings(false, false))},
      {LocaliserMeasurementSettingsForScanning,
       ListDocument(MCimcoreMeasurementSettings(true, true))},
      {ScannerConnectionSettings, GroupOf(scanner, _T("KeskDConnectionSettings"))},
      {ScannerMeasurementSettings,
       GroupOf(MScanningMeasurementFacetSettings(), _T("ScanningMeasurementFacetSettings"))},
  };
  for (const auto& [type, document] : documents) {
    error.Release();
    if (profile->SetXmlInfo(type, document, &error) != S_OK) {
      Refused(reason, "the profile refuses a document: " + TextOf(error));
      return nullptr;
    }
  }
  return profile;
}

// Under the lock from the pulse until the stand-in has taken its position, so a button changes
// between two pulses' positions.
double CimcoreHandheldRoad::Pulse(std::uint32_t number) {
  std::lock_guard lock(m_lock);
  const double period = 1.0 / m_imagesPerSecond;
  if (number == 1) {
    ++m_runs;
    m_firstPulseTime = std::max(m_sim->Now(), m_lastPulseTime + period);
  }
  const double t = m_sim->TriggerAt(number, m_firstPulseTime + (number - 1) * period);
  m_pulses = number;
  m_lastPulseTime = t;
  m_pulsed.notify_all();
  return t;
}

std::uint32_t CimcoreHandheldRoad::SetButton(int button, bool pressed) {
  std::lock_guard lock(m_lock);
  m_sim->SetButton(kPhysicalButtons[button], pressed ? 1 : 0);
  return m_pulses + 1;
}

std::uint32_t CimcoreHandheldRoad::Runs() {
  std::lock_guard lock(m_lock);
  return m_runs;
}

std::uint32_t CimcoreHandheldRoad::Pulses() {
  std::lock_guard lock(m_lock);
  return m_pulses;
}

double CimcoreHandheldRoad::PulseSpan() {
  std::lock_guard lock(m_lock);
  return m_lastPulseTime - m_firstPulseTime;
}

bool CimcoreHandheldRoad::WaitForPulses(std::uint32_t n, double seconds) {
  std::unique_lock lock(m_lock);
  return m_pulsed.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return m_pulses >= n; });
}

}  // namespace scene
