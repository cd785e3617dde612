// The hand-held scanning road on a scene.
#include "harness/scene/scene_handheld.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "api/QuorinApi/mvelocityinfo.h"
#include "api/interfaces/quorinapi.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/scandata/mdevicemeasurementsettings.h"
#include "framework/scandata/mkeskdconnectionsettings.h"
#include "harness/scene/scene_documents.h"
#include "localisers/ArvoSettings/arvosettings.h"
#include "localisers/QuorinArvoServer/tests/support/probedatabase.h"
#include "platform/chars/utf.h"
#include "platform/com/classfactory.h"
#include "platform/com/comobject.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/com/registrar.h"
#include "platform/files/path.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "scanserver/interfaces/scannerservice.h"
#include "simulators/scene/scene_calibration.h"
#include "simulators/scene/scene_files.h"
#include "simulators/scene/scene_image_source.h"

namespace scene {
namespace {

// The localiser named in both of this road's profiles, "scan" and "touch".
constexpr CLSID kArvoDriver = {
    0x73218772, 0xAF6A, 0x4769, {0x83, 0x5E, 0xB9, 0x6F, 0x73, 0x5D, 0x43, 0x27}};
// What the simulated controller says it is: the scanner in the qualification file's name.
constexpr const char kSensorType[] = "Kesk D100";
constexpr std::uint32_t kSensorSerial = 4711;

MString Native(const std::string& path) { return MString(platform::Utf8ToUtf16(path).c_str()); }

// The text form with braces and dashes is 38 characters, and the terminator makes 39;
// StringFromGUID2 writes nothing into a smaller buffer.
std::string GuidText(const GUID& guid) {
  char16_t text[39];
  StringFromGUID2(guid, text, 39);
  return platform::Utf16ToUtf8(text);
}

// Joins the message and its details into one text. A call that failed without giving an error
// object still yields words for the reason.
std::string Message(IQuorinApiError* error) {
  if (!error) return "no error object";
  CComBSTR message, details;
  error->GetDetails(&message, &details);
  message += details;
  return platform::Utf16ToUtf8(std::u16string(message ? static_cast<const char16_t*>(message) : u""));
}

// The port is the one the arm simulator listens on, so this can run only once the simulator is
// started.
bool SetArmAddress(DWORD port) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorin\\Arvo", 0, nullptr, 0, KEY_WRITE,
                      nullptr, &opened, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // An array and not a pointer, so that sizeof below gives the bytes with the terminator, as
  // REG_SZ wants: 10 characters of 2 bytes, 20 in all.
  const char16_t address[] = u"127.0.0.1";
  bool ok = RegSetValueExW(opened, u"ArmAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address),
                           sizeof(address)) == ERROR_SUCCESS;
  // The write stands before "&& ok", so the port is attempted even when the address failed, and
  // the key is closed on both outcomes.
  ok = RegSetValueExW(opened, u"ArmPort", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port),
                      sizeof(port)) == ERROR_SUCCESS && ok;
  RegCloseKey(opened);
  return ok;
}

// The client's lifetick responder: the scanner service follows the client's liveness through
// it; a client in this process is alive while the object is.
constexpr CLSID kLifetickResponderClsid = {
    0x5CE0E0A1, 0x3B7D, 0x4E19, {0x8F, 0x21, 0x6D, 0x40, 0x9A, 0x17, 0xC2, 0x55}};
// The multi-threaded model counts references atomically, which fits the "free" threading it is
// registered with: calls may come on threads other than the one that made it.
class LifetickResponder : public CComObjectRootEx<CComMultiThreadModel>, public ILifetick {
 public:
  BEGIN_COM_MAP(LifetickResponder)
    COM_INTERFACE_ENTRY_IID(IID_Lifetick, ILifetick)
  END_COM_MAP()
  HRESULT Lifetick() override { return S_OK; }
};
const platform::ClassRegistration kLifetickEntry{&kLifetickResponderClsid, kLifetickResponderProgId,
                                                nullptr, u"Lifetick responder", u"free"};

bool Fail(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

}  // namespace

// Serves the class first and enters it in the registry second. A failure of either leaves
// registered() false, which the road's Start turns into its reason. COM keeps its own reference to
// the factory, so the local pointer may go.
LifetickClass::LifetickClass() {
  CComPtr<IUnknown> factory;
  CComClassFactory::Create(&platform::ThisModule(),
                           &CComCreator<CComObject<LifetickResponder>>::CreateInstance,
                           IID_IUnknown, reinterpret_cast<void**>(&factory));
  if (!factory ||
      CoRegisterClassObject(kLifetickResponderClsid, factory, CLSCTX_INPROC_SERVER,
                            REGCLS_MULTIPLEUSE, &m_cookie) != S_OK) {
    return;
  }
  m_registered = platform::RegisterClassEntries(kLifetickEntry, platform::ThisModule(),
                                                platform::ServerKind::InprocServer) == S_OK;
}

// Each step is undone by its own mark, because the class may be served while its registry entries
// failed; a zero cookie means it was not served.
LifetickClass::~LifetickClass() {
  if (m_cookie) CoRevokeClassObject(m_cookie);
  if (m_registered) {
    platform::UnregisterClassEntries(kLifetickEntry, platform::ThisModule(),
                                     platform::ServerKind::InprocServer);
  }
}

// The library stays loaded after it has registered itself. One without the entry point counts as a
// failure, like one that does not load. The cast goes through a plain function pointer because
// GetProcAddress returns a different function type.
bool RegisterDeliverable(const std::string& library) {
  HMODULE module = LoadLibraryA(library.c_str());
  if (!module) return false;
  auto reg = reinterpret_cast<HRESULT (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
  return reg && reg() == S_OK;
}

// The scene's frames as the controller renders them: a frame that pulses the sync output first
// triggers the arm and shows the line at the time of the arm frame it triggered; any other
// shows it at the arm's present time.
class HandheldRoad::SyncedSource : public scansim::ImageSource {
 public:
  // The inner source asks for its time through the lambda, so whatever Render has put in m_time
  // just before is the moment of the path that gets drawn.
  SyncedSource(HandheldRoad* road, std::shared_ptr<const Scene> scene)
      : m_road(road), m_source(std::move(scene), [this] { return m_time; }) {}
  void Render(const scansim::FrameInfo& frame, std::vector<std::uint8_t>& block) override {
    // The present time is set first as the fallback: Pulse overwrites it only when the arm has a
    // frame for this trigger.
    m_time = m_road->m_arm->Now();
    if (frame.triggerNumber > 0) m_road->Pulse(frame.triggerNumber, &m_time);
    m_source.Render(frame, block);
  }

 private:
  HandheldRoad* m_road;
  SceneImageSource m_source;
  double m_time = 0;  // the frame being rendered
};

HandheldRoad::HandheldRoad(std::shared_ptr<const Scene> scene, double imagesPerSecond)
    : m_scene(std::move(scene)), m_imagesPerSecond(imagesPerSecond) {}

// The controller's image source keeps a plain pointer to this road, so rendering has to end before
// the members are destroyed.
HandheldRoad::~HandheldRoad() { Stop(); }

// The order matters: the arm must listen before its port can be written, writing the arm's files
// sets m_folder for the scanner's files, and the controller's frames use m_arm. A failure returns
// at once and leaves what was started to Stop.
bool HandheldRoad::Start(std::string* reason) {
  if (!m_lifetick.registered()) return Fail(reason, "cannot serve the lifetick responder");
  arvosim::SimulatorOptions armOptions;
  armOptions.pty = false;
  m_arm = std::make_unique<arvosim::ArvoSimulator>(m_scene->arm(), m_scene->path(), armOptions);
  if (!m_arm->Start(reason)) return false;
  if (!WriteArmFiles(reason)) return false;
  scansim::SimulatorOptions options;
  options.imagesPerSecond = m_imagesPerSecond;
  m_controller = std::make_unique<scansim::ScanControllerSimulator>(
      options, std::make_unique<SyncedSource>(this, m_scene));
  if (!m_controller->Start(reason)) return false;
  // The identity begins the qualification's file name: an arm with serial 12 gives "Arvo-12-Kesk
  // D100_4711-202401011200.qlf".
  return WriteScannerFiles(*m_controller, *m_scene, m_folder,
                           "Arvo-" + std::to_string(m_scene->arm().serial), reason);
}

// The controller stops first because its frames trigger the arm. Either may be null after a Start
// that failed early.
void HandheldRoad::Stop() {
  if (m_controller) m_controller->Stop();
  if (m_arm) m_arm->Stop();
}

namespace {

// The arm's static settings: it takes every scanner frame, and reports no data after the
// road's limit.
cArvoStaticSettings ArmSettings(DWORD noDataLimitMs) {
  cArvoStaticSettings settings;
  settings.ReadDataMaxTimeoutMS = noDataLimitMs;
  // The trigger range set here, 1 to 1000, holds the road's default rate of 200 images per second.
  settings.ArvoTriggering.StreamingRate = 50;
  settings.ArvoTriggering.MinTriggerFrequency = 1;
  settings.ArvoTriggering.MaxTriggerFrequency = 1000;
  return settings;
}

}  // namespace

// The arm's static settings, its address, parameter and link files, and its probe database, in
// which the scanner is no probe the arm identifies.
bool HandheldRoad::WriteArmFiles(std::string* reason) {
  const MString settingsFolder = cArvoStaticSettings::GetDefaultSettingsFolder();
  // The folder with one separator at its end.
  std::string mapped = platform::MapPath(std::u16string_view(settingsFolder, settingsFolder.GetLength()));
  while (!mapped.empty() && mapped.back() == '/') mapped.pop_back();
  mapped += '/';
  // Made before the files, which are written straight into it.
  std::filesystem::create_directories(mapped);
  ArmSettings(m_noDataLimitMs).WriteToFile(cArvoStaticSettings::GetDefaultFilePath());
  if (!SetArmAddress(m_arm->tcpPort())) {
    return Fail(reason, "cannot set the arm's address");
  }
  if (!arvosim::WriteArmFiles(m_scene->arm(), mapped) ||
      !arvosim::WriteLinkConfiguration(mapped, 3, 115200, 0, 500, 1)) {
    return Fail(reason, "cannot write the arm's files");
  }
  // The database is built for the probe serial of the scene's arm, and its file name carries the
  // arm's own serial.
  cXMLStorage<MArvoProbeSettings> probes = arvotest::ProbeDatabase(m_scene->arm().probeSerial);
  probes.SetAutodetect(false);
  if (!probes.SaveToFile(ProbeDatabaseFileName(settingsFolder, m_scene->arm().serial, _T("mpdb")))) {
    return Fail(reason, "cannot write the probe database");
  }
  // The persistence folder lies inside the arm's settings folder. It is set only here, so it stays
  // empty if an earlier step failed.
  m_folder = mapped + "profiles/";
  std::filesystem::create_directories(m_folder);
  return true;
}

// Both roads call this after their controller has started. It stops at the first failure and
// leaves the files and registry values written until then.
bool WriteScannerFiles(scansim::ScanControllerSimulator& controller, const Scene& scene,
                       const std::string& folder, const std::string& localiserIdentity,
                       std::string* reason) {
  // The type and serial given to the model are the same constants that make up the file names
  // below; changing one side alone would part the scanner from its qualification.
  controller.WithModel([](scansim::ControllerModel& model) {
    model.Sensor().sensorType = kSensorType;
    model.Sensor().serialNo = kSensorSerial;
  });
  IOutFilerTaggedRegistry ports(_T("KeskDscanner"));
  ports.SetRootKey(1);
  if (!ports.WriteUShort(_T("ControllerControlPort"), controller.ControlPort()) ||
      !ports.WriteUShort(_T("ControllerDataPort"), controller.DataPort())) {
    return Fail(reason, "cannot set the controller's ports");
  }
  const std::string configuration = folder + "scanner/";
  std::filesystem::create_directories(configuration);
  // The qualification and the velocity file share this stem and differ in their endings, ".qlf"
  // and ".svc". With the FARO arm's serial it ends in "U08-05-12-01234-Kesk
  // D100_4711-202401011200".
  const std::string stem = folder + localiserIdentity + "-" + kSensorType + "_" +
                           std::to_string(kSensorSerial) + "-202401011200";
  // The calibration is written together with the qualification before the configuration that names
  // it, and a failure of the first skips the second.
  if (!WriteSceneFiles(scene, Native(configuration + "scene.cal"), Native(stem + ".qlf")) ||
      !WriteServiceConfiguration(Native(configuration + "ScannerService.cfg"),
                                 Native(configuration + "scene.cal"))) {
    return Fail(reason, "cannot write the scene's calibration and qualification");
  }
  // The controller keeps the calibration map; the driver downloads it over the local copy.
  std::ifstream calibration(configuration + "scene.cal", std::ios::binary);
  // The extra parentheses keep this a variable; without them C++ would read the line as a function
  // declaration.
  scansim::Bytes map((std::istreambuf_iterator<char>(calibration)), std::istreambuf_iterator<char>());
  // A stream that could not be opened yields no bytes, so this catches a missing file as well as
  // an empty one.
  if (map.empty()) return Fail(reason, "cannot read the scene's calibration");
  // The bytes are moved into the model, so map is not to be used after this.
  controller.WithModel([&](scansim::ControllerModel& model) {
    model.PutFile("/settings/calmap.scm", std::move(map));
  });
  // The value holds the full path of the configuration written above, which in turn names the
  // calibration.
  IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + kConfigurationSubKey);
  registry.SetRootKey(1);
  if (!registry.WriteString(kConfigurationFileValue, Native(configuration + "ScannerService.cfg"))) {
    return Fail(reason, "cannot name the scanner service's configuration");
  }
  // The scene's scanner exposes its line its exposure delay after the trigger: a constant delay.
  MParametersCompensatorVelocity delay;
  delay.Formula = 4;
  delay.Delay = scene.exposureDelay();
  IOutFilerTaggedAscii out(Native(stem + ".svc"));
  // No input filer is given, as this one only writes.
  MFilerTagged filer(nullptr, &out);
  MVelocityInfoVinta velocity(delay);
  if (!WriteVelocityInfo(filer, &velocity)) return Fail(reason, "cannot write the velocity file");
  return true;
}

// Writes a minimal profile file and then asks the API to load it by name, so the folder has to be
// the one the API's store reads. An existing file of that name is replaced.
CComPtr<IProfile> StoredProfile(IQuorinApi* api, const std::string& folder, const std::string& name,
                                const GUID& localiser, const GUID& scanner, std::string* reason) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><Quorin_API_Profile>"
      "<Version type=\"int\">1</Version><Localiser type=\"string\">" +
      GuidText(localiser) + "</Localiser><Scanner type=\"string\">" + GuidText(scanner) +
      "</Scanner>";
  // Every settings element is present but empty. The callers fill those they need with
  // SetDocuments, and a tactile profile leaves the scanning ones as they are.
  for (const char* tag : {"LocaliserConnectionSettings", "ScannerConnectionSettings",
                          "LocaliserReadySettingsForScanning", "LocaliserReadySettingsForTactile",
                          "LocaliserMeasurementSettingsForScanning",
                          "LocaliserMeasurementSettingsForTactile", "ScannerMeasurementSettings"}) {
    text += std::string("<") + tag + "/>";
  }
  text += "</Quorin_API_Profile></MFilerTaggedXml>";
  // The stream is a temporary, closed and flushed at the end of this statement, so the file is
  // complete before the store opens it.
  std::ofstream(folder + name + ".profile") << text;
  CComPtr<IProfileStore> store;
  CComPtr<IProfile> profile;
  CComPtr<IQuorinApiError> error;
  // The order of the tests matters: the store is used only once it was obtained. When that first
  // call fails, error is still null and the reason says "no error object".
  if (api->GetProfileStore(&store, nullptr) != S_OK ||
      store->LoadProfile(CComBSTR(platform::Utf8ToUtf16(name).c_str()), &profile, &error) != S_OK ||
      !profile) {
    Fail(reason, "the profile does not load: " + Message(error));
    return nullptr;
  }
  return profile;
}

bool SetDocuments(IProfile* profile,
                  std::initializer_list<std::pair<ProfileSettingsType, CComBSTR>> documents,
                  std::string* reason) {
  // Documents set before a refusal stay in the profile; the loaders then return null and let the
  // profile go.
  for (const auto& [type, document] : documents) {
    CComPtr<IQuorinApiError> error;
    if (profile->SetXmlInfo(type, document, &error) != S_OK) {
      return Fail(reason, "the profile refuses a document: " + Message(error));
    }
  }
  return true;
}

CComPtr<IProfile> HandheldRoad::LoadProfile(IQuorinApi* api, std::string* reason) {
  CComPtr<IProfile> profile =
      StoredProfile(api, m_folder, "scan", kArvoDriver, kScannerDriverIdKeskD, reason);
  if (!profile) return nullptr;
  // Differs from the ready settings only in the trigger source: in the ready state the defaults
  // apply, and when measuring each position waits for the scanner's pulse.
  MArvoMeasurementSettings measuring;
  measuring.TriggerSource = _T("external");
  // The scanner's trigger as the arm's configuration page sets it from the arm's static settings,
  // as on a machine whose profile has been saved from the hardware configuration dialog.
  const cArvoTriggering trigger = ArmSettings(m_noDataLimitMs).ArvoTriggering;
  const bool set = SetDocuments(
      profile,
      {{LocaliserConnectionSettings, SettingsDocument(MArvoConnectionSettings())},
       {LocaliserReadySettingsForScanning, SettingsDocument(MArvoMeasurementSettings())},
       {LocaliserMeasurementSettingsForScanning, SettingsDocument(measuring)},
       {ScannerConnectionSettings, ScannerConnectionDocument()},
       {ScannerMeasurementSettings, ScannerMeasurementDocument(trigger.TriggerActiveState, trigger.TriggerWidth_us)}},
      reason);
  // The profile is handed out only when it took all five documents.
  return set ? profile : nullptr;
}

// With no scanner driver in the profile, only the arm's three documents are set; the scanner's
// elements stay empty.
CComPtr<IProfile> HandheldRoad::LoadTactileProfile(IQuorinApi* api, std::string* reason) {
  CComPtr<IProfile> profile =
      StoredProfile(api, m_folder, "touch", kArvoDriver, kScannerDriverIdNone, reason);
  if (!profile) return nullptr;
  MArvoMeasurementSettings measuring;
  // The one change from the defaults used in the ready state.
  measuring.TriggerSource = _T("button");
  const bool set = SetDocuments(
      profile,
      {{LocaliserConnectionSettings, SettingsDocument(MArvoConnectionSettings())},
       {LocaliserReadySettingsForTactile, SettingsDocument(MArvoMeasurementSettings())},
       {LocaliserMeasurementSettingsForTactile, SettingsDocument(measuring)}},
      reason);
  return set ? profile : nullptr;
}

// The button numbers come from the constants of PulsedRoad, so a caller that presses kStartButton
// (0) and then kStopButton (1) through SetButton hits the triggers named here. The event is
// ShortUp, so each press needs its release too.
std::u16string HandheldRoad::FacetSettings() {
  const std::string settings =
      "<Settings><HandheldScanning>"
      "<AllowUnqualifiedMeasurement type=\"bool\">0</AllowUnqualifiedMeasurement>"
      "<PatchStartTrigger><Button type=\"uint\">" + std::to_string(kStartButton) +
      "</Button><Event type=\"string\">ShortUp</Event></PatchStartTrigger>"
      "<PatchStopTrigger><Button type=\"uint\">" + std::to_string(kStopButton) +
      "</Button><Event type=\"string\">ShortUp</Event></PatchStopTrigger>"
      "</HandheldScanning></Settings>";
  return platform::Utf8ToUtf16(settings);
}

// Under the lock from the trigger until the arm has sent the frame it triggered, so a button
// changes between two pulses' arm frames.
void HandheldRoad::Pulse(std::uint32_t number, double* time) {
  std::lock_guard lock(m_lock);
  arvosim::ArmModel& model = m_arm->model();
  // Counted before the arm is triggered, but SetButton cannot see it until the lock is free. After
  // pulse 7 it therefore returns 8, the first frame that can show the change.
  m_pulses = number;
  // Number 1 marks a new run. Both times start equal, so the span is 0 until a second pulse comes.
  if (number == 1) {
    ++m_runs;
    m_firstPulseTime = m_lastPulseTime = *time;
  }
  // Runs with m_lock held, so the listener must not call Pulses, SetButton or another method that
  // takes the lock: the mutex is not recursive and the thread would block on itself.
  if (m_pulseListener) m_pulseListener(number);
  // The waiters wake here but need the lock to go on, so they see the pulse only after its time is
  // recorded.
  m_pulsed.notify_all();
  // An arm that is not in slave mode is not triggered. The pulse still counts and keeps the
  // present time the caller passed in.
  if (model.mode() != arvosim::Mode::kSlave) {
    RecordPulse(number, *time);
    return;
  }
  // Read before the trigger; read after it, the count could already hold the new frame, and the
  // wait would then run for one more until its 2 s are over.
  const std::uint64_t before = model.streamFrames();
  model.Trigger();
  model.WaitForStreamFrames(before + 1, std::chrono::seconds(2));
  // Pulses count from 1 and the arm's frames from 0, in 16 bits: pulse 1 asks for frame 0, and
  // pulse 65537 for frame 0 again. Without a frame of that number the present time stands.
  if (const auto t = model.TimeOfFrame(static_cast<std::uint16_t>(number - 1))) *time = *t;
  // Replaces the provisional start with the arm frame's time, so that the span runs between two
  // arm frames.
  if (number == 1) m_firstPulseTime = *time;
  m_lastPulseTime = *time;
  RecordPulse(number, *time);
}

void HandheldRoad::SetPulseListener(std::function<void(std::uint32_t)> listener) {
  // Under the lock, so the listener is not swapped while a pulse is calling it.
  std::lock_guard lock(m_lock);
  m_pulseListener = std::move(listener);
}

std::uint32_t HandheldRoad::SetButton(int button, bool pressed) {
  // The change reaches the arm's model under the road's lock, and so falls between two triggered
  // frames.
  return ChangeButton([&] { m_arm->model().SetButton(button, pressed); });
}

CComBSTR ScannerConnectionDocument() {
  MKeskDConnectionSettings scanner;
  scanner.SetServerIP(_T("127.0.0.1"));
  return GroupDocument(scanner, _T("KeskDConnectionSettings"));
}

// The settings start from their defaults, and only the trigger's polarity and shortest assert time
// are changed, through a reference into them. The Arvo road passes the arm's own trigger values,
// so both ends agree on the signal.
CComBSTR ScannerMeasurementDocument(bool triggerActiveHigh, ULONG minimumAssertTime_us) {
  MScanningMeasurementFacetSettings settings;
  MTriggerSettingsForScanner& trigger = settings.GetMeasurementSettings().GetTriggerSettings();
  trigger.SetPolarityActiveHigh(triggerActiveHigh);
  trigger.SetMinTriggerAssertTime_us(minimumAssertTime_us);
  return GroupDocument(settings, _T("ScanningMeasurementFacetSettings"));
}

// The time lambda holds this object's address, so a copy would draw at the original's time.
PulsedSceneSource::PulsedSceneSource(std::shared_ptr<const Scene> scene,
                                     std::function<double(std::uint32_t)> pulse,
                                     std::function<double()> now)
    : m_pulse(std::move(pulse)),
      m_now(std::move(now)),
      m_source(std::move(scene), [this] { return m_time; }) {}

// A trigger number of 0 means a frame without a sync pulse. Otherwise the pulse callback returns
// before the image is drawn, so the line shows the position the arm took for it.
void PulsedSceneSource::Render(const scansim::FrameInfo& frame, std::vector<std::uint8_t>& block) {
  m_time = frame.triggerNumber > 0 ? m_pulse(frame.triggerNumber) : m_now();
  m_source.Render(frame, block);
}

// The lock keeps a pulse from slipping in between the change and the count. With 12 pulses so far
// the answer is 13; if a new run begins next, its numbering starts again at 1.
std::uint32_t PulsedRoad::ChangeButton(const std::function<void()>& change) {
  std::lock_guard lock(m_lock);
  change();
  return m_pulses + 1;
}

double PulsedRoad::NominalPulse(std::uint32_t number, double period,
                                const std::function<double()>& now,
                                const std::function<double(double)>& take) {
  std::lock_guard lock(m_lock);
  if (number == 1) {
    ++m_runs;
    m_firstPulseTime = std::max(now(), m_lastPulseTime + period);
  }
  const double t = take(m_firstPulseTime + (number - 1) * period);
  // Counted only after take has returned, still under the lock, so a waiter that sees the number
  // also finds its time recorded.
  m_pulses = number;
  m_lastPulseTime = t;
  RecordPulse(number, t);
  m_pulsed.notify_all();
  return t;
}

// The resize fills skipped numbers with NaN: after pulses 1 and 2, pulse 5 makes the list five
// long with NaN at indexes 2 and 3. The number must be at least 1.
void PulsedRoad::RecordPulse(std::uint32_t number, double time) {
  if (number == 1) m_pulseTimes.clear();
  m_pulseTimes.resize(number, std::numeric_limits<double>::quiet_NaN());
  m_pulseTimes[number - 1] = time;
}

// Returns a copy made under the lock, which the caller can read while pulses go on.
std::vector<double> PulsedRoad::PulseTimes() {
  std::lock_guard lock(m_lock);
  return m_pulseTimes;
}

std::uint32_t PulsedRoad::Runs() {
  std::lock_guard lock(m_lock);
  return m_runs;
}

std::uint32_t PulsedRoad::Pulses() {
  std::lock_guard lock(m_lock);
  return m_pulses;
}

// The span has one period fewer than there are pulses: 401 pulses at a steady 200 per second span
// 2 s. It is 0 before the first pulse.
double PulsedRoad::PulseSpan() {
  std::lock_guard lock(m_lock);
  return m_lastPulseTime - m_firstPulseTime;
}

// The count is that of the latest run, so a finished run that reached n satisfies the wait at
// once; to wait for a new run, compare Runs() as well. The lock is released while waiting, which
// lets the pulses go on.
bool PulsedRoad::WaitForPulses(std::uint32_t n, double seconds) {
  std::unique_lock lock(m_lock);
  return m_pulsed.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return m_pulses >= n; });
}

}  // namespace scene
