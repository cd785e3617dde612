// The hand-held scan of the scene end to end, through the API's COM interfaces only: the
// QuorinApi library and the Arvo server registered, a profile of the Arvo driver and the line
// scanner, Connect to the arm simulator playing the scene's path on loopback, the hand-held
// scanning facet against the qualification the scene wrote, patches started and stopped with
// the arm's buttons, and every scanner frame triggering the arm as the scanner's sync output
// does. The scanner service is its in-process stand-in, whose capture run gets, for each frame,
// the scene's laser line at the time of the arm frame that frame triggered, through the
// calibration the scene wrote. The points must lie on the sphere.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "api/QuorinApi/mvelocityinfo.h"
#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapicycles.h"
#include "api/interfaces/quorinapifacets.h"
#include "api/interfaces/quorinctrls.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/scandata/mcalibrationevaluatorset.h"
#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mscanstripepixel.h"
#include "localisers/QuorinArvoServer/arm/tests/support/arm_fixture.h"
#include "localisers/QuorinArvoServer/arvosettings.h"
#include "localisers/QuorinArvoServer/tests/support/probedatabase.h"
#include "platform/files/path.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/resources/module.h"
#include "simulators/scene/scene_files.h"
#include "simulators/scene/scene_fit.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// These two ids belong to the in-process classes below; the fixture registers them under the
// ProgIDs of the controls library's initialiser and window factory.
constexpr CLSID kInitialiserClsid = {0x5CE0E001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kGuiFactoryClsid = {0x5CE0E002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kArvoDriver = {0x73218772, 0xAF6A, 0x4769, {0x83, 0x5E, 0xB9, 0x6F, 0x73, 0x5D, 0x43, 0x27}};
constexpr int kStartButton = 0;
constexpr int kStopButton = 1;

// Loads the library and runs its own COM registration. A library that does not load and one
// without the entry point both give E_FAIL, so the assertions in SetUp stop the test in either
// case. The module stays loaded afterwards.
HRESULT Register(const char* library) {
  HMODULE module = LoadLibraryA(library);
  if (!module) return E_FAIL;
  auto reg = reinterpret_cast<HRESULT (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
  return reg ? reg() : E_FAIL;
}

// The controls library's initialiser and window factory, as far as InitialiseApi uses them.
class ControlsInitialiser : public CComObjectRootEx<CComMultiThreadModel>,
                            public IQuorinCtrlsInitialiser {
 public:
  BEGIN_COM_MAP(ControlsInitialiser)
    COM_INTERFACE_ENTRY(IQuorinCtrlsInitialiser)
  END_COM_MAP()
  HRESULT Initialise(IQuorinApi*, BSTR, BSTR*) override { return S_OK; }
  HRESULT Deinitialise() override { return S_OK; }
  // Clears the out parameter before failing, so a caller that looks at the pointer finds null and
  // not an uninitialised value.
  HRESULT GetQuorinApi(IQuorinApi** api) override {
    *api = nullptr;
    return E_FAIL;
  }
};

class GuiFactory : public CComObjectRootEx<CComMultiThreadModel>, public IGuiFactory {
 public:
  BEGIN_COM_MAP(GuiFactory)
    COM_INTERFACE_ENTRY(IGuiFactory)
  END_COM_MAP()
  HRESULT ShowProfileConfigurationDialog(IProfile*, ULONG, ProfileConfigurationFolder) override {
    return S_OK;
  }
};

// Builds the factory function a ClassRegistration calls to create a T. CreateInstance hands back
// an object with a reference count of zero, and the QueryInterface that follows takes the first
// reference, which the caller then owns.
template <class T>
devicetest::Maker MakerOf() {
  return [](REFIID riid, void** object) {
    CComObject<T>* made = nullptr;
    const HRESULT hr = CComObject<T>::CreateInstance(&made);
    return FAILED(hr) ? hr : made->QueryInterface(riid, object);
  };
}

std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

std::string GuidText(const GUID& guid) {
  // The text form of a GUID is 38 characters with its braces and hyphens; the 39th element holds
  // the terminator.
  char16_t text[39];
  StringFromGUID2(guid, text, 39);
  return Utf8(text);
}

// Flattens an API error into one string for the assertion messages. A call may fail without giving
// an error object, and both texts may be empty, so each case yields printable text.
std::string Message(IQuorinApiError* error) {
  if (!error) return "<no error object>";
  CComBSTR message, details;
  error->GetDetails(&message, &details);
  message += details;
  return Utf8(std::u16string(message ? static_cast<const char16_t*>(message) : u""));
}

// Serialises a settings object to the XML string SetXmlInfo takes. T must offer WriteXML and the
// static kGroup.
template <class T>
CComBSTR Document(const T& settings) {
  MString text;
  EXPECT_TRUE(settings.WriteXML(text, T::kGroup));
  CComBSTR document;
  // Attach takes over the string AllocSysString allocated, without copying it, so it is freed
  // once, by the CComBSTR that is returned.
  document.Attach(text.AllocSysString());
  return document;
}

MString Native(const std::string& path) { return MString(platform::Utf8ToUtf16(path).c_str()); }

class HandheldScan : public arvo::testing::ArmFixture {
 protected:
  HandheldScan() : m_scene(std::make_shared<scene::Scene>(*scene::Scene::Named("sphere"))) {}

  // Registers the servers, then writes the arm's settings, link and probe files and the scene's
  // files before creating the API, so that whatever the API and the driver read later is already
  // on disk. The arm must be running by then too, as the tests connect to it straight after SetUp.
  void SetUp() override {
    ASSERT_EQ(Register(QUORIN_API_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_ARVO_SERVER), S_OK);
    const MString settingsFolder = cArvoStaticSettings::GetDefaultSettingsFolder();
    const std::string mapped =
        platform::MapPath(std::u16string_view(settingsFolder, settingsFolder.GetLength()));
    std::filesystem::create_directories(mapped);
    cArvoStaticSettings settings;
    settings.ReadDataMaxTimeoutMS = 10000;  // slow machines: no spurious no-data errors
    settings.ArvoTriggering.StreamingRate = 50;
    settings.ArvoTriggering.MinTriggerFrequency = 1;
    settings.ArvoTriggering.MaxTriggerFrequency = 1000;  // the arm takes every scanner frame
    settings.WriteToFile(cArvoStaticSettings::GetDefaultFilePath());
    StartArm(m_scene->arm(), "", true, m_scene->path());
    ASSERT_TRUE(arvosim::WriteArmFiles(m_scene->arm(), mapped + "/"));
    ASSERT_TRUE(arvosim::WriteLinkConfiguration(mapped + "/", 3, 115200, 0, 500, 1));
    // The scanner on the arm is no probe the arm identifies: the probes are not detected.
    cXMLStorage<MArvoProbeSettings> probes = arvotest::ProbeDatabase(m_scene->arm().probeSerial);
    probes.SetAutodetect(false);
    ASSERT_TRUE(probes.SaveToFile(ProbeDatabaseFileName(settingsFolder, m_scene->arm().serial,
                                                        _T("mpdb"))));

    m_folder = mapped + "/profiles/";
    std::filesystem::create_directories(m_folder);
    WriteSceneFiles();
    m_api = CreateApi();
    ASSERT_TRUE(m_api);
  }
  // The API is shut down and its last reference here dropped before the base fixture cleans up, so
  // no connection outlives the fixture's part. The pointer is null when SetUp stopped early.
  void TearDown() override {
    if (m_api) m_api->ReleaseApi(nullptr);
    m_api.Release();
    ArmFixture::TearDown();
  }

  // The scene's calibration, and its qualification with a velocity file beside it, under the
  // names the facet looks for: "<arm>-<scanner>-<stamp>".
  void WriteSceneFiles() {
    // The qualification (.qlf) and the velocity file (.svc) must share this stem, including the
    // arm's serial number; the two differ by extension alone.
    const std::string stem = m_folder + "Arvo-" + std::to_string(m_scene->arm().serial) +
                             "-Kesk D100_4711-202401011200";
    const MString calibration = Native(m_folder + "scene.cal");
    ASSERT_TRUE(scene::WriteSceneFiles(*m_scene, calibration, Native(stem + ".qlf")));
    // The calibration is read back from the file just written, and the evaluators that convert
    // each laser line use that copy, so the test's stripes pass through the calibration as stored
    // on disk.
    ASSERT_TRUE(m_calibration.ReadFile(calibration));
    m_evaluators.SetScanner(m_calibration);
    IOutFilerTaggedAscii out(Native(stem + ".svc"));
    MFilerTagged filer(nullptr, &out);
    MVelocityInfoVinta velocity;
    ASSERT_TRUE(WriteVelocityInfo(filer, &velocity));
  }

  // The checks here are non-fatal because a function that returns a value cannot use the ASSERT
  // macros. A null result is caught by SetUp, which asserts on the returned pointer.
  CComPtr<IQuorinApi> CreateApi() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid), S_OK);
    CComPtr<IQuorinApi> api;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                               reinterpret_cast<void**>(&api.p)),
              S_OK);
    if (!api) return api;
    CComPtr<IQuorinApiSettings> settings;
    EXPECT_EQ(api->CreateApiSettings(&settings), S_OK);
    settings->put_Locale(CComBSTR(u"en-US"));
    // The same folder in which WriteSceneFiles puts the qualification and Profile writes
    // scan.profile.
    settings->put_PersistencePath(CComBSTR(platform::Utf8ToUtf16(m_folder).c_str()));
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(api->InitialiseApi(settings, &error), S_OK) << Message(error);
    return api;
  }

  // The profile "scan": the Arvo driver streaming when ready and triggered by the scanner when
  // measuring, and the line scanner with its default measurement settings.
  CComPtr<IProfile> Profile() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><Quorin_API_Profile>"
        "<Version type=\"int\">1</Version><Localiser type=\"string\">" +
        GuidText(kArvoDriver) + "</Localiser><Scanner type=\"string\">" +
        GuidText(kScannerDriverIdKeskD) + "</Scanner>";
    // The file starts with seven empty settings elements. SetXmlInfo fills four of them below; the
    // scanner's connection settings and the two tactile ones stay empty.
    for (const char* tag : {"LocaliserConnectionSettings", "ScannerConnectionSettings",
                            "LocaliserReadySettingsForScanning", "LocaliserReadySettingsForTactile",
                            "LocaliserMeasurementSettingsForScanning",
                            "LocaliserMeasurementSettingsForTactile", "ScannerMeasurementSettings"}) {
      text += std::string("<") + tag + "/>";
    }
    text += "</Quorin_API_Profile></MFilerTaggedXml>";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before LoadProfile reads it.
    std::ofstream(m_folder + "scan.profile") << text;
    CComPtr<IProfileStore> store;
    EXPECT_EQ(m_api->GetProfileStore(&store, nullptr), S_OK);
    CComPtr<IProfile> profile;
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(store->LoadProfile(CComBSTR(u"scan"), &profile, &error), S_OK) << Message(error);
    if (!profile) return profile;
    EXPECT_EQ(profile->SetXmlInfo(LocaliserConnectionSettings, Document(MArvoConnectionSettings()),
                                  nullptr),
              S_OK);
    EXPECT_EQ(profile->SetXmlInfo(LocaliserReadySettingsForScanning,
                                  Document(MArvoMeasurementSettings()), nullptr),
              S_OK);
    MArvoMeasurementSettings measuring;
    // Only the measuring settings name an external trigger; the ready settings keep their
    // defaults. The arm therefore changes mode when a patch starts, and Patch waits for that
    // change before it sends triggers.
    measuring.TriggerSource = _T("external");
    EXPECT_EQ(profile->SetXmlInfo(LocaliserMeasurementSettingsForScanning, Document(measuring),
                                  nullptr),
              S_OK);
    EXPECT_EQ(profile->SetXmlInfo(ScannerMeasurementSettings,
                                  CComBSTR(devicetest::MeasurementSettingsDocument()), nullptr),
              S_OK);
    return profile;
  }

  void Connect(IProfile* profile) {
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(m_api->Connect(profile, &error), S_OK) << Message(error);
  }

  // The hand-held scanning facet, patches on the buttons, armed.
  CComPtr<IMeasurementFacetHandheldScanning> ArmedFacet() {
    CComPtr<IUnknown> made;
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(m_api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldScanning, &made, &error),
              S_OK)
        << Message(error);
    CComQIPtr<IMeasurementFacetHandheldScanning> facet(made);
    if (!facet) return facet;
    CComQIPtr<IMeasurementFacetConfiguration> configuration(made);
    // Both triggers use the ShortUp event, which comes with the button's release, not its press. A
    // patch therefore starts and stops only after the button has gone down and up again.
    const std::string settings =
        "<Settings><HandheldScanning>"
        "<AllowUnqualifiedMeasurement type=\"bool\">0</AllowUnqualifiedMeasurement>"
        "<PatchStartTrigger><Button type=\"uint\">" + std::to_string(kStartButton) +
        "</Button><Event type=\"string\">ShortUp</Event></PatchStartTrigger>"
        "<PatchStopTrigger><Button type=\"uint\">" + std::to_string(kStopButton) +
        "</Button><Event type=\"string\">ShortUp</Event></PatchStopTrigger>"
        "</HandheldScanning></Settings>";
    // The pointer is emptied before its address is passed again, so an error object left by the
    // previous call is not overwritten without being released.
    error.Release();
    EXPECT_EQ(configuration->Configure(CComBSTR(platform::Utf8ToUtf16(settings).c_str()), &error),
              S_OK)
        << Message(error);
    Channel channels[] = {ScanningTrigger};
    error.Release();
    EXPECT_EQ(facet->Initialise(1, channels, &error), S_OK) << Message(error);
    error.Release();
    EXPECT_EQ(facet->Arm(&error), S_OK) << Message(error);
    return facet;
  }

  static DeviceState State(IMeasurementFacet* facet) {
    // Starts as the error state, so a GetState that fails without writing a value cannot pass for
    // one of the states the tests wait for.
    DeviceState state = DeviceStateError;
    EXPECT_EQ(facet->GetState(&state, nullptr), S_OK);
    return state;
  }

  // Waits (bounded) until the arm has sent n more frames.
  void WaitForFrames(std::uint64_t n) {
    // The target is relative to the frames sent so far: at 120 frames, n = 3 waits for 123. The
    // loop ends at the target or after ten seconds, and the assertion below then tells the two
    // apart.
    const std::uint64_t until = simulator->model().streamFrames() + n;
    const auto deadline = Clock::now() + 10s;
    while (simulator->model().streamFrames() < until && Clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(simulator->model().streamFrames(), until);
  }

  // A short press of the button while the arm streams on its own.
  void PressWhileStreaming(int button) {
    // Each button state is held for at least three frames. This works only while the arm sends
    // frames unprompted; once it waits for triggers, WaitForFrames would run into its deadline, so
    // Patch presses the stop button around ScannerFrame calls instead.
    ASSERT_TRUE(simulator->model().SetButton(button, true));
    WaitForFrames(3);
    simulator->model().SetButton(button, false);
    WaitForFrames(3);
  }

  // The scanner takes its next frame: its sync output triggers the arm, the arm sends the
  // frame's pose, and the frame's line goes to the capture run under the frame's number.
  void ScannerFrame(pipelinetest::FakeCaptureRun* run) {
    // Read before the trigger goes out. Read afterwards, it could already include the arm's
    // answer, and the loop would wait for a second frame that never comes.
    const std::uint64_t before = simulator->model().streamFrames();
    simulator->model().Trigger();
    const auto deadline = Clock::now() + 10s;
    while (simulator->model().streamFrames() == before && Clock::now() < deadline) {
      std::this_thread::sleep_for(200us);
    }
    ASSERT_GT(simulator->model().streamFrames(), before) << "the arm answers the trigger";
    ++m_frame;
    // Scanner frames are numbered from 1 and the arm's from 0, so frame 1 asks for the time of arm
    // frame 0. The index has 16 bits; Patch sends at most 5004 frames, well below the wrap at
    // 65536.
    const auto t = simulator->model().TimeOfFrame(static_cast<std::uint16_t>(m_frame - 1));
    ASSERT_TRUE(t);
    if (m_frame == 1) m_firstTime = *t;
    m_lastTime = *t;
    MScanStripePixel pixels;
    for (const scene::LinePoint& p : m_scene->LaserLine(*t)) {
      MScanPixel pixel;
      pixel.SetCoordinate(MPoint2D(p.column, p.row));
      pixels.GetPixels().Add(pixel);
    }
    MScanStripe2D stripe;
    m_evaluators.ConvertStripe(pixels, stripe, kFovCheckNone);
    // The stripe, the run's currentFrame and AddLine get the same number. It must rise by one from
    // 1 within a patch, because the tests compare the retrieved cycle numbers with exactly that
    // sequence.
    stripe.SetTriggerNumber(static_cast<LONG>(m_frame));
    stripe.SetFrequency(m_scanner.frameRate);
    run->currentFrame = static_cast<LONG>(m_frame);
    run->AddLine(static_cast<LONG>(m_frame), stripe);
  }

  // One patch: the start button, the scanner's frames for `seconds` of the arm's path (a
  // frame every few milliseconds), the stop button pressed in the last frames and released in
  // the very last.
  // Returns the number of frames.
  ULONG Patch(IMeasurementFacetHandheldScanning* facet, double seconds) {
    m_frame = 0;
    // Counted before the button is pressed, so that a higher count later proves the run belongs to
    // this patch and not to an earlier one.
    const int runs = m_captureRuns.Made();
    PressWhileStreaming(kStartButton);
    EXPECT_TRUE(pipelinetest::Eventually([&] { return State(facet) == DeviceStateMeasuring; }));
    // Both conditions must hold before the first trigger. Without the run there is nowhere to put
    // the lines, and while the arm still streams on its own, ScannerFrame would take an unprompted
    // frame for the answer to its trigger.
    EXPECT_TRUE(pipelinetest::Eventually([&] {
      return m_captureRuns.Made() > runs && simulator->model().mode() == arvosim::Mode::kSlave;
    })) << "the patch's capture run, the arm waiting for triggers";
    CComPtr<pipelinetest::FakeCaptureRun> run = m_captureRuns.Last();
    // The length is measured on the arm's path, not on the wall clock: with 2.1 seconds and a
    // first frame at 4.0, the loop ends at the first frame at 6.1 or later. Demanding two frames
    // first keeps times left from an earlier patch out of the comparison, and the cap of 5000
    // bounds the loop if the path time stalls.
    for (int i = 0; i < 5000 && (m_frame < 2 || m_lastTime - m_firstTime < seconds); ++i) {
      ScannerFrame(run);
      std::this_thread::sleep_for(4ms);
    }
    // The arm now sends a frame only when triggered, so a button change needs a ScannerFrame after
    // it to be reported. The three frames with the button down and the one after its release count
    // as part of the patch: 500 frames from the loop make a result of 504.
    EXPECT_TRUE(simulator->model().SetButton(kStopButton, true));
    for (int i = 0; i < 3; ++i) ScannerFrame(run);
    simulator->model().SetButton(kStopButton, false);
    ScannerFrame(run);  // the release: the patch ends with this frame
    EXPECT_TRUE(pipelinetest::Eventually([&] { return State(facet) == DeviceStateReady; }))
        << "the stop button ends the patch";
    return m_frame;
  }

  // One number for each cycle, in the order retrieved, while the points of the cycles are joined
  // into a single list.
  struct Retrieved {
    std::vector<ULONG> numbers;
    std::vector<scene::Vec3> points;
  };
  static Retrieved RetrieveAll(IMeasurementFacetHandheldScanning* facet) {
    Retrieved got;
    std::vector<ScanPoint3D> points(2048);
    // Takes cycles until a call succeeds but gives none, which marks the end. Callers should let
    // the patch finish or the connection close first, otherwise a cycle still on its way could be
    // missed.
    for (;;) {
      CComPtr<ICycleScanning> cycle;
      EXPECT_EQ(facet->RetrieveTriggerCycle(0, 1, &cycle, nullptr), S_OK);
      if (!cycle) return got;
      ULONG number = 0, length = 0, required = 0;
      EXPECT_EQ(cycle->GetCycleNumber(&number), S_OK);
      got.numbers.push_back(number);
      EXPECT_EQ(cycle->GetPoints(static_cast<ULONG>(points.size()), &length, points.data(),
                                 &required),
                S_OK);
      for (ULONG i = 0; i < length; ++i) {
        got.points.push_back({points[i].position[0], points[i].position[1], points[i].position[2]});
      }
    }
  }

  // Both ends are included: Range(1, 3) is 1, 2, 3. Range(1, 0) is empty, which the disconnection
  // test relies on when no cycle was delivered.
  static std::vector<ULONG> Range(ULONG first, ULONG last) {
    std::vector<ULONG> range;
    for (ULONG i = first; i <= last; ++i) range.push_back(i);
    return range;
  }

  // The points lie on the scene's sphere.
  void ExpectOnTheSphere(const std::vector<scene::Vec3>& points) {
    // Stops here on too few points, which also keeps the fit and the division by the number of
    // points below meaningful.
    ASSERT_GT(points.size(), 1000u) << "the patch crossed the sphere";
    const scene::SphereFit fit = scene::FitSphere(points, m_scene->object().point());
    EXPECT_NEAR(fit.radius, m_scene->object().radius(), 0.02);
    double sum = 0;
    for (const scene::Vec3& p : points) {
      // Distances are taken from the fitted centre, not the scene's, so this checks the shape and
      // size of the surface, not its position. Squaring keeps deviations of opposite sign from
      // cancelling: +0.01 and -0.01 give an RMS of 0.01, not 0.
      const double d = std::hypot(p[0] - fit.centre[0], p[1] - fit.centre[1], p[2] - fit.centre[2]);
      sum += (d - fit.radius) * (d - fit.radius);
    }
    EXPECT_LT(std::sqrt(sum / static_cast<double>(points.size())), 0.02) << "RMS distance";
  }

  // Declared first, so the apartment is built before the class registrations and destroyed after
  // them and after the API pointer, since members are destroyed in reverse order.
  devicetest::Apartment m_apartment;
  devicetest::ClassRegistration m_initialiserClass{
      kInitialiserClsid, MakerOf<ControlsInitialiser>(), kQuorinCtrlsInitialiserProgId};
  devicetest::ClassRegistration m_guiFactoryClass{kGuiFactoryClsid, MakerOf<GuiFactory>(),
                                                  kQuorinCtrlsGuiFactoryProgId};
  facettest::CaptureRuns m_captureRuns;
  devicetest::FakeScanner m_scanner;
  std::shared_ptr<const scene::Scene> m_scene;
  MQuorinScanner m_calibration;
  MCalibrationEvaluatorSet m_evaluators;
  std::string m_folder;
  CComPtr<IQuorinApi> m_api;
  // The number of the last scanner frame, counted from 1 within the current patch; 0 before the
  // first.
  ULONG m_frame = 0;
  double m_firstTime = 0, m_lastTime = 0;
};

TEST_F(HandheldScan, APatchOverTheSphereByTheButtonsLiesOnTheSphereNoCycleLostOrDuplicated) {
  Connect(Profile());
  CComPtr<IMeasurementFacetHandheldScanning> facet = ArmedFacet();
  ASSERT_TRUE(facet);
  const ULONG frames = Patch(facet, 2.1);  // longer than one sweep: it crosses the sphere
  // Patch has already waited for the facet to return to the ready state, so the cycles are read
  // after the patch has ended.
  const Retrieved got = RetrieveAll(facet);
  EXPECT_EQ(got.numbers, Range(1, frames)) << "every frame of the patch once, in order";
  ExpectOnTheSphere(got.points);
  facet.Release();
  EXPECT_EQ(m_api->Disconnect(nullptr), S_OK);
}

TEST_F(HandheldScan, ADisconnectionInTheMiddleOfAPatchEndsItAndAReconnectionScansAgain) {
  CComPtr<IProfile> profile = Profile();
  Connect(profile);
  CComPtr<IMeasurementFacetHandheldScanning> facet = ArmedFacet();
  ASSERT_TRUE(facet);
  // Starts a patch as Patch does, but without the stop button, so that the disconnection finds it
  // still measuring.
  const int runs = m_captureRuns.Made();
  PressWhileStreaming(kStartButton);
  ASSERT_TRUE(pipelinetest::Eventually([&] {
    return State(facet) == DeviceStateMeasuring && m_captureRuns.Made() > runs &&
           simulator->model().mode() == arvosim::Mode::kSlave;
  }));
  m_frame = 0;
  for (int i = 0; i < 30; ++i) ScannerFrame(m_captureRuns.Last());
  // The facet is kept across the disconnection: its state and the cycles it already holds are read
  // afterwards through the same pointer.
  ASSERT_EQ(m_api->Disconnect(nullptr), S_OK);
  EXPECT_EQ(State(facet), DeviceStateDisconnected) << "the patch ended with the connection";
  const std::vector<ULONG> before = RetrieveAll(facet).numbers;
  // Frames still being processed when the connection closes may be lost, so fewer than 30 is
  // accepted, but only from the end: 27 cycles must be numbered 1 to 27, with no gap.
  EXPECT_LE(before.size(), 30u);
  EXPECT_EQ(before, Range(1, static_cast<ULONG>(before.size())))
      << "what the patch delivered stays in order, nothing twice";

  Connect(profile);
  // The facet is initialised and armed again but not configured again, so the button triggers set
  // in ArmedFacet have to survive the reconnection.
  Channel channels[] = {ScanningTrigger};
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(facet->Initialise(1, channels, &error), S_OK) << Message(error);
  ASSERT_EQ(facet->Arm(&error), S_OK) << Message(error);
  // Numbering starts again from 1. The first patch's cycles were drained above, so any cycle of it
  // that turned up now would break the comparison with Range.
  const ULONG frames = Patch(facet, 2.1);
  const Retrieved got = RetrieveAll(facet);
  EXPECT_EQ(got.numbers, Range(1, frames)) << "the new patch whole, in order";
  ExpectOnTheSphere(got.points);
  facet.Release();
  EXPECT_EQ(m_api->Disconnect(nullptr), S_OK);
}

}  // namespace
