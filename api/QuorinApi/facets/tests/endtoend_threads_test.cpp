// The API as a client drives it, through its COM interfaces only: the root object created by its
// ProgID from the registered QuorinApi library, InitialiseApi, a profile of the test localiser
// driver loaded from the profile store, Connect, facets made through the root object; tactile
// cycles with exactly the poses the driver pushed, none lost or duplicated for a slow client;
// raw, hand-held and passive scanning with the scanner service's stand-in; the calibration
// facets; a driver error and a lost driver in the middle of a run; disconnection and
// reconnection.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>

#include "api/interfaces/quorinapi.h"
#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "framework/core/tests/support/testtext.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/resources/module.h"
#include "simulators/testlocaliser/testlocaliser.h"

namespace {

using pipelinetest::Eventually;
using pipelinetest::Pose;
using ApiSink = facettest::EventSink<&DIID__IQuorinApiEvents>;
using testtext::Utf8;

using facettest::kWaitMs;

// The test localiser driver's server, already running: every driver the API creates is made by
// the driver's own class object, and the newest one can be scripted.
class TestLocaliserServer {
 public:
  // Order matters: m_factory is fetched before this object registers its own class object for the
  // same CLSID. The callback creates drivers through m_factory, so it has to be the driver's own
  // factory and not this registration.
  TestLocaliserServer() {
    EXPECT_EQ(devicetest::RegisterTestLocaliser(), S_OK);
    EXPECT_EQ(CoGetClassObject(CLSID_TestLocaliser, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&m_factory)),
              S_OK);
    m_registration = std::make_unique<devicetest::ClassRegistration>(
        CLSID_TestLocaliser, [this](REFIID riid, void** object) {
          // The driver is created before the lock is taken. On failure the HRESULT goes straight
          // back, and neither the newest driver nor the count changes.
          CComPtr<ITestLocaliserControl> driver;
          HRESULT hr = m_factory->CreateInstance(nullptr, IID_ITestLocaliserControl,
                                                 reinterpret_cast<void**>(&driver));
          if (FAILED(hr)) return hr;
          // m_newest and m_made change together under m_mutex, because the API may create a driver
          // on another thread than the one on which the test calls Newest or Made.
          std::lock_guard lock(m_mutex);
          m_newest = driver;
          ++m_made;
          return driver->QueryInterface(riid, object);
        });
  }
  // Returns a counted reference copied under the lock, so the caller's driver stays alive when a
  // reconnection replaces m_newest. It is null until the first driver is made.
  CComPtr<ITestLocaliserControl> Newest() {
    std::lock_guard lock(m_mutex);
    return m_newest;
  }
  int Made() {
    std::lock_guard lock(m_mutex);
    return m_made;
  }

 private:
  std::mutex m_mutex;
  CComPtr<IClassFactory> m_factory;
  CComPtr<ITestLocaliserControl> m_newest;
  int m_made = 0;
  // Declared last and so destroyed first: its callback uses the mutex, the factory and the other
  // members above, which have to outlive it.
  std::unique_ptr<devicetest::ClassRegistration> m_registration;
};

std::string GuidText(const GUID& guid) {
  // 39 characters hold the braced text form: 32 hex digits, 4 hyphens, 2 braces and the
  // terminating null.
  char16_t text[39];
  StringFromGUID2(guid, text, 39);
  return Utf8(MString(text));
}

// Text for assertion messages. A null error gives a fixed text, so it can be streamed after calls
// that made no error object.
std::string MessageOf(IQuorinApiError* error) {
  if (!error) return "<no error object>";
  CComBSTR message;
  error->GetErrorMessage(&message);
  return Utf8(MString::FromBSTR(message));
}

// Encodes the index in all three items, so that a retrieved cycle shows which push it came from
// and whether its items belong together. Index 7 gives the mount pose x = 7, the probe tip pose y
// = 7 and the radius 3.5; RetrieveAll checks these against each other.
LocaliserCycle ClientCycle(LONG index) {
  return LocaliserCycle{index, Pose(index, 0, 0), Pose(0, index, 0), Item1D{0.5 * index, 0}};
}

// Fixture that brings up the API as a client process would and tears it down through ReleaseApi.
// Tests connect a profile, create facets, feed the newest driver with Push or a script and read
// the cycles back with RetrieveAll or RetrievePatch. Tests with a scanner call ReleaseApi
// themselves, since their scanner is a local that is destroyed before this fixture.
class EndToEnd : public testing::Test {
 protected:
  EndToEnd() {
    EXPECT_TRUE(controls.Served());
    module = LoadLibraryA(QUORIN_API_LIBRARY);
    EXPECT_NE(module, nullptr);
    // The cast goes through void (*)() because a direct cast between unrelated function pointer
    // types draws a compiler warning. The library is registered first, as the ProgID lookup below
    // reads what the registration wrote.
    const auto reg = reinterpret_cast<HRESULT (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
    EXPECT_EQ(reg(), S_OK);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid), S_OK);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                               reinterpret_cast<void**>(&api.p)),
              S_OK);
    // Advised before InitialiseApi and the first Connect, so that ConnectionStates sees the
    // sequence from its start.
    apiEvents = ApiSink::AdviseOn(api);
    std::string path = std::string(testing::TempDir()) + "endtoendXXXXXX";
    // mkdtemp replaces the six X in place, which is why path is a writable string. The folder gets
    // a trailing slash because Profile appends the file name directly.
    EXPECT_NE(mkdtemp(path.data()), nullptr);
    folder = path + "/";
    CComPtr<IQuorinApiSettings> settings;
    EXPECT_EQ(api->CreateApiSettings(&settings), S_OK);
    settings->put_Locale(CComBSTR(u"en-US"));
    settings->put_PersistencePath(CComBSTR(static_cast<const TCHAR*>(testtext::T(folder))));
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(api->InitialiseApi(settings, &error), S_OK) << MessageOf(error);
  }
  ~EndToEnd() override { ReleaseApi(); }

  // The last ReleaseApi, and the root object goes with its device.
  void ReleaseApi() {
    // Can be called twice: Release leaves api null, so the destructor's call does nothing after a
    // test has made its own. The API is shut down while the sink is still advised, then the sink
    // and the root object are let go.
    if (api) api->ReleaseApi(nullptr);
    apiEvents.Release();
    api.Release();
  }

  // The profile "name" of the test localiser and the scanner, saved in the persistence path
  // and loaded from the profile store as a client would.
  CComPtr<IProfile> Profile(const GUID& scanner = kScannerDriverIdNone) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><Quorin_API_Profile>"
        "<Version type=\"int\">1</Version><Localiser type=\"string\">" +
        GuidText(CLSID_TestLocaliser) + "</Localiser><Scanner type=\"string\">" +
        GuidText(scanner) + "</Scanner>";
    // Each of the seven settings sections gets the same small content. ConnectWithScanner replaces
    // the scanner's measurement settings in the loaded profile afterwards.
    for (const char* tag :
         {"LocaliserConnectionSettings", "ScannerConnectionSettings",
          "LocaliserReadySettingsForScanning", "LocaliserReadySettingsForTactile",
          "LocaliserMeasurementSettingsForScanning", "LocaliserMeasurementSettingsForTactile",
          "ScannerMeasurementSettings"}) {
      text += std::string("<") + tag + "><B type=\"int\">2</B></" + tag + ">";
    }
    text += "</Quorin_API_Profile></MFilerTaggedXml>";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before LoadProfile reads it. The file's base name has to match the name passed to
    // LoadProfile; a second call overwrites the file.
    std::ofstream(folder + "Bench.profile") << text;
    CComPtr<IProfileStore> store;
    EXPECT_EQ(api->GetProfileStore(&store, nullptr), S_OK);
    CComPtr<IProfile> profile;
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(store->LoadProfile(CComBSTR(u"Bench"), &profile, &error), S_OK) << MessageOf(error);
    return profile;
  }
  // The state is read straight after the call, without waiting: Connect is expected to return with
  // the connection made. A failed ASSERT here leaves this helper, not the test that called it.
  void Connect(IProfile* profile) {
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(api->Connect(profile, &error), S_OK) << MessageOf(error);
    ASSERT_EQ(Connection(), ConnectionStateConnected);
  }
  // Connects a profile of the test localiser and the fake service's KeskD scanner, with valid
  // scanner measurement settings.
  void ConnectWithScanner() {
    // The settings are changed in the loaded profile object, not in the file, and before Connect,
    // which takes them from the profile.
    CComPtr<IProfile> profile = Profile(kScannerDriverIdKeskD);
    const MString settings = devicetest::MeasurementSettingsDocument();
    ASSERT_EQ(profile->SetXmlInfo(ScannerMeasurementSettings, CComBSTR(settings), nullptr), S_OK);
    Connect(profile);
  }
  // The facet's Configure with the settings document.
  static void Configure(IUnknown* facet, const char* document) {
    // Configuration is a separate interface of the facet, hence the query. The tests call this
    // before Initialise, whose search for a qualification depends on the settings given here.
    CComPtr<IMeasurementFacetConfiguration> configuration;
    ASSERT_EQ(facet->QueryInterface(IID_IMeasurementFacetConfiguration,
                                    reinterpret_cast<void**>(&configuration)),
              S_OK);
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(configuration->Configure(CComBSTR(testtext::T(document)), &error), S_OK)
        << MessageOf(error);
  }
  ConnectionState Connection() {
    // Preset to the error state, so that a call which writes nothing cannot pass for a connection.
    ConnectionState state = ConnectionStateError;
    EXPECT_EQ(api->GetConnectionState(&state, nullptr), S_OK);
    return state;
  }
  template <class I>
  CComPtr<I> CreateFacet(const GUID& facetId) {
    CComPtr<IUnknown> made;
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(api->CreateMeasurementFacet(facetId, &made, &error), S_OK) << MessageOf(error);
    CComPtr<I> facet;
    // When the creation failed there is nothing to query; the failure is already recorded and the
    // caller gets a null facet.
    if (made) {
      EXPECT_EQ(made.QueryInterface(&facet), S_OK);
    }
    return facet;
  }
  // The list is taken by value because the facet wants a writable array. An empty list is passed
  // on as count 0, which TheCalibrationFacets uses.
  static HRESULT Initialise(IMeasurementFacet* facet, std::vector<Channel> channels) {
    CComPtr<IQuorinApiError> error;
    const HRESULT hr =
        facet->Initialise(static_cast<ULONG>(channels.size()), channels.data(), &error);
    EXPECT_TRUE(SUCCEEDED(hr) || error) << "a failure comes with an error object";
    return hr;
  }
  static DeviceState State(IMeasurementFacet* facet) {
    DeviceState state = DeviceStateError;
    EXPECT_EQ(facet->GetState(&state, nullptr), S_OK);
    return state;
  }
  // Pushes the cycles first to last, both included, and returns once the driver reports them
  // delivered, so that a test can stop the run right after. The driver is looked up on each call:
  // after a reconnection the cycles go to the new one.
  void Push(LONG first, LONG last) {
    CComPtr<ITestLocaliserControl> script = driver.Newest();
    ASSERT_TRUE(script);
    ASSERT_EQ(script->SignalStartAdding(), S_OK);
    std::vector<LocaliserCycle> cycles;
    for (LONG i = first; i <= last; ++i) cycles.push_back(ClientCycle(i));
    ASSERT_EQ(script->AddCycles(static_cast<ULONG>(cycles.size()), cycles.data()), S_OK);
    ASSERT_EQ(script->WaitUntilDelivered(kWaitMs), S_OK);
  }
  // The trigger cycles' probe tip y values, retrieved until none comes within waitMs.
  static std::vector<LONG> RetrieveAll(IMeasurementFacetHandheldTactile* facet, ULONG waitMs) {
    std::vector<LONG> indices;
    for (;;) {
      CComPtr<ICycleTactile> cycle;
      EXPECT_EQ(facet->RetrieveTriggerCycle(waitMs, &cycle, nullptr), S_OK);
      // Running out of cycles is no failure: the call returns S_OK with a null cycle, and that
      // ends the loop. With waitMs 0 the cycles therefore have to be waiting already.
      if (!cycle) return indices;
      CycleItem6D tip{}, mount{};
      CycleItem1D radius{};
      EXPECT_EQ(cycle->GetProbeTipPose(&tip), S_OK);
      EXPECT_EQ(cycle->GetMountPose(&mount), S_OK);
      EXPECT_EQ(cycle->GetProbeTipRadius(&radius), S_OK);
      // Mount, tip and radius were pushed as one cycle. For index 7 the mount's x and the tip's y
      // are both 7 and the radius is 3.5, so items mixed from two cycles would show here.
      EXPECT_EQ(mount.position[0], tip.position[1]) << "the pose pushed with the same index";
      EXPECT_EQ(radius.value, 0.5 * tip.position[1]);
      indices.push_back(static_cast<LONG>(tip.position[1]));
    }
  }
  // The numbers of patch's trigger cycles, retrieved until none waits; withPoints counts those
  // with 3D points (four each), whose first point check sees.
  static std::vector<ULONG> RetrievePatch(
      IMeasurementFacetHandheldScanning* facet, ULONG patch, ULONG* withPoints,
      const std::function<void(ICycleScanning*, const ScanPoint3D&)>& check = {}) {
    std::vector<ULONG> numbers;
    for (;;) {
      CComPtr<ICycleScanning> cycle;
      // Does not wait, so the patch has to have delivered its cycles before this is called;
      // otherwise the list comes out short.
      EXPECT_EQ(facet->RetrieveTriggerCycle(0, patch, &cycle, nullptr), S_OK);
      if (!cycle) return numbers;
      ULONG number = 0, length = 0, required = 0;
      EXPECT_EQ(cycle->GetCycleNumber(&number), S_OK);
      // The number is recorded before the points are looked at, so cycles without points are in
      // the result as well.
      numbers.push_back(number);
      std::vector<ScanPoint3D> points(4);
      EXPECT_EQ(cycle->GetPoints(4, &length, points.data(), &required), S_OK);
      if (length == 0) continue;
      // Only incremented, so the caller has to set the counter to 0 first.
      ++*withPoints;
      EXPECT_EQ(length, 4u);
      if (check) check(cycle, points[0]);
    }
  }
  // The connection states the root object reported so far.
  std::vector<LONG> ConnectionStates() {
    // Events may arrive after the call that caused them, so a test waits for the expected count
    // before it compares the list.
    std::vector<LONG> states;
    for (const auto& [dispid, value] : apiEvents->events.Values()) {
      if (dispid == DISPID_QuorinApi_OnConnectionStateChange) states.push_back(value);
    }
    return states;
  }

  // Declared first, so it exists before the constructor's COM calls and is destroyed after the
  // interface pointers and the driver's server below.
  devicetest::Apartment apartment;
  controlsstandin::ControlsStandIn controls;
  TestLocaliserServer driver;
  HMODULE module = nullptr;
  std::string folder;
  CComPtr<IQuorinApi> api;
  CComPtr<ApiSink> apiEvents;
};

// Both ends are included: Range(7, 9) is 7, 8, 9.
std::vector<LONG> Range(LONG first, LONG last) {
  std::vector<LONG> range;
  for (LONG i = first; i <= last; ++i) range.push_back(i);
  return range;
}

}  // namespace

// Trigger cycles queue up for the client, while the tracking cycle shows just the current
// position. The test checks both from the same 500 poses.
TEST_F(EndToEnd, TactileCyclesCarryExactlyThePosesTheDriverPushedNoneLostForASlowClient) {
  Connect(Profile());
  auto facet = CreateFacet<IMeasurementFacetHandheldTactile>(IID_IMeasurementFacetHandheldTactile);
  ASSERT_EQ(Initialise(facet, {TactileTrigger, TactileTracking}), S_OK);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  EXPECT_EQ(State(facet), DeviceStateMeasuring);
  // The client retrieves nothing while 500 probe points arrive in five bursts.
  for (LONG burst = 0; burst < 5; ++burst) Push(burst * 100 + 1, burst * 100 + 100);
  // Burst 4 ends with index 4 * 100 + 100 = 500. Seeing it as the tracking position shows that the
  // last pose has come through to the facet before the run is stopped.
  ASSERT_TRUE(Eventually([&] {
    CComPtr<ICycleTactile> tracking;
    CycleItem6D tip{};
    return facet->RetrieveTrackingCycle(&tracking, nullptr) == S_OK && tracking &&
           tracking->GetProbeTipPose(&tip) == S_OK && tip.position[1] == 500;
  })) << "the tracking cycle is the current position, the last cycle pushed";
  ASSERT_EQ(facet->Stop(nullptr), S_OK);
  // Wait 0 is enough: the run has ended, so what has not been queued by now would be missing.
  EXPECT_EQ(RetrieveAll(facet, 0), Range(1, 500)) << "in order, none lost or duplicated";
  EXPECT_EQ(facet->Disable(nullptr), S_OK);
  EXPECT_EQ(State(facet), DeviceStateIdle);
}

TEST_F(EndToEnd, DisconnectAndReconnect) {
  CComPtr<IProfile> profile = Profile();
  Connect(profile);
  auto facet = CreateFacet<IMeasurementFacetHandheldTactile>(IID_IMeasurementFacetHandheldTactile);
  ASSERT_EQ(Initialise(facet, {TactileTrigger}), S_OK);
  ASSERT_EQ(api->Disconnect(nullptr), S_OK);
  EXPECT_EQ(Connection(), ConnectionStateDisconnected);
  EXPECT_EQ(State(facet), DeviceStateDisconnected) << "the run ended with the connection";
  // The facet object outlives the connection but refuses a new run until the API is connected
  // again.
  EXPECT_EQ(Initialise(facet, {TactileTrigger}), E_FAIL);

  Connect(profile);
  ASSERT_EQ(Initialise(facet, {TactileTrigger}), S_OK) << "the same facet measures again";
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  Push(1, 3);
  ASSERT_EQ(facet->Stop(nullptr), S_OK);
  EXPECT_EQ(RetrieveAll(facet, 0), Range(1, 3));
  // Waits for at least three events rather than exactly three, so that a surplus event that has
  // arrived fails the comparison below instead of going unnoticed.
  ASSERT_TRUE(Eventually([&] { return ConnectionStates().size() >= 3; }));
  EXPECT_EQ(ConnectionStates(), (std::vector<LONG>{ConnectionStateConnected,
                                                   ConnectionStateDisconnected,
                                                   ConnectionStateConnected}));
}

TEST_F(EndToEnd, ADriverErrorInTheMiddleOfARunEndsItAndResumeRecovers) {
  Connect(Profile());
  auto facet = CreateFacet<IMeasurementFacetHandheldTactile>(IID_IMeasurementFacetHandheldTactile);
  ASSERT_EQ(Initialise(facet, {TactileTrigger}), S_OK);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  Push(1, 4);
  ASSERT_EQ(driver.Newest()->RaiseError(CComBSTR(u"Overheated"), FALSE), S_OK);
  // The error reaches the facet's state and the connection's state on their own paths, after
  // RaiseError has returned, so each is waited for.
  ASSERT_TRUE(Eventually([&] { return State(facet) == DeviceStateError; }));
  ASSERT_TRUE(Eventually([&] { return Connection() == ConnectionStateError; }));
  EXPECT_EQ(RetrieveAll(facet, 0), Range(1, 4)) << "the run's cycles stay retrievable";
  CComPtr<IQuorinApiError> error;
  // Resume takes the device back to Idle, not to Ready: the facet has to be initialised again
  // before it can measure.
  ASSERT_EQ(api->Resume(&error), S_OK) << MessageOf(error);
  EXPECT_EQ(State(facet), DeviceStateIdle);
  ASSERT_EQ(Initialise(facet, {TactileTrigger}), S_OK);
  EXPECT_EQ(State(facet), DeviceStateReady);
}

TEST_F(EndToEnd, ALostDriverInTheMiddleOfARunFailsTheStopAndAReconnectionMeasuresAgain) {
  CComPtr<IProfile> profile = Profile();
  Connect(profile);
  auto facet = CreateFacet<IMeasurementFacetHandheldTactile>(IID_IMeasurementFacetHandheldTactile);
  ASSERT_EQ(Initialise(facet, {TactileTrigger}), S_OK);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  Push(1, 2);
  ASSERT_EQ(driver.Newest()->LoseConnection(TRUE), S_OK);
  CComPtr<IQuorinApiError> error;
  // The Stop itself has to talk to the driver and so reports the loss. That is why the two states
  // below are read at once, without waiting as after a raised error.
  EXPECT_EQ(facet->Stop(&error), E_FAIL) << "the stop finds the driver gone";
  EXPECT_TRUE(error);
  EXPECT_EQ(State(facet), DeviceStateError);
  EXPECT_EQ(Connection(), ConnectionStateError);
  EXPECT_EQ(RetrieveAll(facet, 0), Range(1, 2));

  // The count before the reconnection. The check below asks for more, not for exactly one more, so
  // it holds however many drivers the API makes to connect.
  const int drivers = driver.Made();
  ASSERT_EQ(api->Disconnect(nullptr), S_OK);
  Connect(profile);
  EXPECT_GT(driver.Made(), drivers) << "a new driver replaces the lost one";
  ASSERT_EQ(Initialise(facet, {TactileTrigger}), S_OK);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  // Indices other than the first run's 1 and 2, so a cycle left over from that run would show in
  // the list.
  Push(7, 9);
  ASSERT_EQ(facet->Stop(nullptr), S_OK);
  EXPECT_EQ(RetrieveAll(facet, 0), Range(7, 9));
}

TEST_F(EndToEnd, RawScanningWithTheScannerService) {
  facettest::CaptureRuns captureRuns;
  devicetest::FakeScanner scanner;
  ConnectWithScanner();
  auto facet = CreateFacet<IMeasurementFacetScanningRaw>(IID_IMeasurementFacetScanningRaw);
  ASSERT_EQ(Initialise(facet, {ScanningTrigger, ScanningTracking}), S_OK);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  // Fetched after Start, so that the lines go into the capture run that this measurement uses.
  CComPtr<pipelinetest::FakeCaptureRun> run = captureRuns.Last();
  for (LONG frame = 1; frame <= 50; ++frame) {
    std::unique_ptr<MScanStripe2D> stripe(pipelinetest::Stripe(frame, 100.0, 0, 5));
    run->AddLine(frame, *stripe);
  }
  ASSERT_EQ(facet->Stop(nullptr), S_OK);
  for (ULONG frame = 1; frame <= 50; ++frame) {
    CComPtr<ICycleScanningRaw> cycle;
    // Waits up to kWaitMs for each line, so the test does not depend on all 50 having been
    // processed when Stop returned.
    ASSERT_EQ(facet->RetrieveTriggerCycle(kWaitMs, 1, &cycle, nullptr), S_OK);
    ASSERT_TRUE(cycle);
    ULONG number = 0, length = 0, required = 0;
    EXPECT_EQ(cycle->GetCycleNumber(&number), S_OK);
    EXPECT_EQ(number, frame) << "every line once, in order";
    std::vector<ScanPointRaw> points(5);
    EXPECT_EQ(cycle->GetScannerPointsRaw(5, &length, points.data(), &required), S_OK);
    EXPECT_EQ(length, 5u);
  }
  CComPtr<ICycleScanningRaw> none;
  // After the fiftieth line the queue is empty, which gives S_OK and a null cycle; a duplicated
  // line would turn up here.
  EXPECT_EQ(facet->RetrieveTriggerCycle(0, 0, &none, nullptr), S_OK);
  EXPECT_FALSE(none);
  EXPECT_EQ(facet->Disable(nullptr), S_OK);
  // The facet goes before the API. ReleaseApi is called here because scanner and captureRuns are
  // locals: they are destroyed at the end of this body, before the fixture's destructor would
  // release the API.
  facet.Release();
  ReleaseApi();  // before the scanner service goes
}

TEST_F(EndToEnd, HandheldScanningByPatchWithTheButtonsAgainstTheNewestQualification) {
  facettest::CaptureRuns captureRuns;
  devicetest::FakeScanner scanner;
  // Written before the facet is initialised. As the settings below do not allow unqualified
  // measurement, the success of Initialise shows that this file was found.
  facettest::WriteQualification(folder, "202401011200");
  ConnectWithScanner();
  // One localiser cycle per scanner frame.
  ASSERT_EQ(driver.Newest()->SetTriggerProperties(1.0, 1000.0, 0), S_OK);
  auto facet = CreateFacet<IMeasurementFacetHandheldScanning>(IID_IMeasurementFacetHandheldScanning);
  auto events = facettest::EventSink<&DIID__IMeasurementFacetHandheldScanningEvents>::AdviseOn(facet);
  const char kSettings[] =
      "<Settings><HandheldScanning>"
      "<AllowUnqualifiedMeasurement type=\"bool\">0</AllowUnqualifiedMeasurement>"
      "<PatchStartTrigger><Button type=\"uint\">1</Button><Event type=\"string\">ShortUp</Event>"
      "</PatchStartTrigger><PatchStopTrigger><Button type=\"uint\">2</Button>"
      "<Event type=\"string\">ShortUp</Event></PatchStopTrigger></HandheldScanning></Settings>";
  Configure(facet, kSettings);
  ASSERT_EQ(Initialise(facet, {ScanningTrigger}), S_OK) << "the qualification was found";
  ASSERT_EQ(facet->Arm(nullptr), S_OK);

  CComPtr<ITestLocaliserControl> script = driver.Newest();
  ASSERT_EQ(script->FireButtonEvent(1, ButtonEvent_ShortUp), S_OK);
  // The button event takes effect some time after FireButtonEvent returns. Waiting for Measuring
  // makes sure that the patch runs before its capture run is fetched and fed.
  ASSERT_TRUE(Eventually([&] { return State(facet) == DeviceStateMeasuring; }));
  CComPtr<pipelinetest::FakeCaptureRun> run = captureRuns.Last();
  ASSERT_EQ(script->SignalStartAdding(), S_OK);
  std::vector<LocaliserCycle> cycles;
  // The localiser's poses bracket every line of the patch.
  for (LONG i = 1; i <= 41; ++i) cycles.push_back(ClientCycle(i));
  ASSERT_EQ(script->AddCycles(static_cast<ULONG>(cycles.size()), cycles.data()), S_OK);
  ASSERT_EQ(script->WaitUntilDelivered(kWaitMs), S_OK);
  for (LONG frame = 1; frame <= 40; ++frame) {
    std::unique_ptr<MScanStripe2D> stripe(pipelinetest::Stripe(frame, 200.0, 0, 4));
    run->AddLine(frame, *stripe);
  }
  run->currentFrame = 40;  // the scanner's frame when the patch ends
  // The patch stops right after its last line. The device is Ready before the patch has
  // delivered its last lines: OnPatchStopped tells the client that they all wait.
  ASSERT_EQ(script->FireButtonEvent(2, ButtonEvent_ShortUp), S_OK);
  ASSERT_TRUE(Eventually([&] {
    for (const auto& [dispid, value] : events->events.Values()) {
      // The event's value is the patch number. The first stop event decides: one with another
      // number than 1 keeps the condition false until the wait runs out.
      if (dispid == DISPID_Scanning_OnPatchStopped) return value == 1;
    }
    return false;
  }));
  EXPECT_EQ(State(facet), DeviceStateReady);

  ULONG withPoints = 0;
  const std::vector<ULONG> numbers =
      RetrievePatch(facet, 1, &withPoints, [](ICycleScanning* cycle, const ScanPoint3D& point) {
        EXPECT_TRUE(std::isnan(point.normal[0])) << "normals are not computed";
        EXPECT_GE(point.intensity, 0.0);
        EXPECT_LE(point.intensity, 1.0);
        FieldOfView view{};
        EXPECT_EQ(cycle->GetFieldOfView(&view), S_OK);
      });
  std::vector<ULONG> frames;
  for (ULONG frame = 1; frame <= 40; ++frame) frames.push_back(frame);
  // The lone last pose has no scanner line, and its cycle number reads as -1 cast to ULONG. The
  // expected list is thus 1 to 40 and then that value, 41 cycles in all.
  frames.push_back(static_cast<ULONG>(-1));
  EXPECT_EQ(numbers, frames)
      << "every line of the patch once, in order; then the pose after the last line, alone";
  EXPECT_EQ(withPoints, 39u)
      << "every line but the first, whose pose has no predecessor, has 3D points";
  facet.Release();
  events.Release();
  ReleaseApi();  // before the scanner service goes
}

// The newest qualification's velocity compensation reaches the client's points: each point of a
// trigger cycle lies where the tool pose put it at the point's delay after the line. The mount
// moves 1 along x per pose and the poses come at the lines' 200 Hz, 200 mm/s; formula 4 gives
// point i of a line (capture time 0.25 i) the delay 0.002 + 0.004 * 0.25 i s, so the point lies
// (0.4 + 0.2 i, 0, 0) from where the cycle's tool pose puts it.
TEST_F(EndToEnd, HandheldScanningPointsAreVelocityCompensatedAsTheQualificationSays) {
  facettest::CaptureRuns captureRuns;
  devicetest::FakeScanner scanner;
  // These values go into the qualification file, not to the facet, so the compensation can reach
  // the points only by way of the file that Initialise finds.
  MParametersCompensatorVelocity set;
  set.Formula = 4;
  set.Delay = 0.002;
  set.Slope = 0.004;
  facettest::WriteQualification(folder, "202401011200", true, true, set);
  ConnectWithScanner();
  ASSERT_EQ(driver.Newest()->SetTriggerProperties(1.0, 1000.0, 0), S_OK);
  auto facet = CreateFacet<IMeasurementFacetHandheldScanning>(IID_IMeasurementFacetHandheldScanning);
  auto events = facettest::EventSink<&DIID__IMeasurementFacetHandheldScanningEvents>::AdviseOn(facet);
  Configure(facet,
            "<Settings><HandheldScanning>"
            "<AllowUnqualifiedMeasurement type=\"bool\">0</AllowUnqualifiedMeasurement>"
            "<PatchStartTrigger><Button type=\"uint\">1</Button><Event type=\"string\">ShortUp"
            "</Event></PatchStartTrigger><PatchStopTrigger><Button type=\"uint\">2</Button>"
            "<Event type=\"string\">ShortUp</Event></PatchStopTrigger></HandheldScanning></Settings>");
  ASSERT_EQ(Initialise(facet, {ScanningTrigger}), S_OK);
  ASSERT_EQ(facet->Arm(nullptr), S_OK);
  CComPtr<ITestLocaliserControl> script = driver.Newest();
  ASSERT_EQ(script->FireButtonEvent(1, ButtonEvent_ShortUp), S_OK);
  ASSERT_TRUE(Eventually([&] { return State(facet) == DeviceStateMeasuring; }));
  CComPtr<pipelinetest::FakeCaptureRun> run = captureRuns.Last();
  // One pose more than the 20 lines, so the last line too lies between two poses.
  Push(1, 21);
  for (LONG frame = 1; frame <= 20; ++frame) {
    MScanStripe2D stripe;
    stripe.SetTriggerNumber(frame);
    stripe.SetFrequency(200.0);
    for (int i = 0; i < 4; ++i) {
      // The last argument is the capture time that the delay depends on: 0, 0.25, 0.5 and 0.75 for
      // the four points. Distinct times give each point a shift of its own.
      stripe.AddPoint(MScanPoint2D(MPoint3D(i, 0.5, 100.0), 255.0f, 0.75f, 0, 0, 0.25 * i));
    }
    run->AddLine(frame, stripe);
  }
  run->currentFrame = 20;
  ASSERT_EQ(script->FireButtonEvent(2, ButtonEvent_ShortUp), S_OK);
  ASSERT_TRUE(Eventually([&] {
    for (const auto& [dispid, value] : events->events.Values()) {
      if (dispid == DISPID_Scanning_OnPatchStopped) return value == 1;
    }
    return false;
  }));
  int checked = 0;
  for (;;) {
    CComPtr<ICycleScanning> cycle;
    ASSERT_EQ(facet->RetrieveTriggerCycle(0, 1, &cycle, nullptr), S_OK);
    if (!cycle) break;
    ScanPoint3D points[4];
    ULONG length = 0;
    ASSERT_EQ(cycle->GetPoints(4, &length, points, nullptr), S_OK);
    // The first line has no points; such cycles are skipped and not counted in checked.
    if (length == 0) continue;
    ASSERT_EQ(length, 4u);
    CycleItem6D tool{};
    ASSERT_EQ(cycle->GetToolPose(&tool), S_OK);
    for (int i = 0; i < 4; ++i) {
      const double p[3] = {static_cast<double>(i), 0.5, 100.0};
      for (int k = 0; k < 3; ++k) {
        // The uncompensated position: the tool pose applied to the scanner point, as origin plus
        // x, y and z along the pose's axes.
        const double posed = tool.position[k] + p[0] * tool.axisX[k] + p[1] * tool.axisY[k] +
                             p[2] * tool.axisZ[k];
        // The mount moves along x alone, so y and z stay unshifted. Point 2 is captured at 0.5:
        // its delay is 0.002 + 0.004 * 0.5 = 0.004 s, and at 200 mm/s that is 0.8 mm, the same as
        // 0.4 + 0.2 * 2.
        const double moved = k == 0 ? 0.4 + 0.2 * i : 0.0;
        EXPECT_NEAR(points[i].position[k], posed + moved, 1e-9) << "point " << i << " axis " << k;
      }
    }
    ++checked;
  }
  // Without this count the loop would also pass if no cycle with points had come at all.
  EXPECT_EQ(checked, 19) << "every line but the first has 3D points";
  facet.Release();
  events.Release();
  ReleaseApi();
}

TEST_F(EndToEnd, PassiveScanningByPatchesTheClientStartsAndStops) {
  facettest::CaptureRuns captureRuns;
  devicetest::FakeScanner scanner;
  facettest::WriteQualification(folder, "202401011200");
  ConnectWithScanner();
  ASSERT_EQ(driver.Newest()->SetTriggerProperties(1.0, 1000.0, 0), S_OK);
  auto facet = CreateFacet<IMeasurementFacetPassiveScanning>(IID_IMeasurementFacetPassiveScanning);
  const char kSettings[] =
      "<Settings><PassiveScanning>"
      "<AllowUnqualifiedMeasurement type=\"bool\">0</AllowUnqualifiedMeasurement>"
      "</PassiveScanning></Settings>";
  Configure(facet, kSettings);
  ASSERT_EQ(Initialise(facet, {ScanningTrigger}), S_OK) << "the qualification was found";

  for (ULONG patch = 1; patch <= 2; ++patch) {
    ASSERT_EQ(facet->Start(nullptr), S_OK);
    EXPECT_EQ(State(facet), DeviceStateMeasuring);
    // Fetched anew for each patch, after its Start, so that the lines reach the run of the current
    // patch.
    CComPtr<pipelinetest::FakeCaptureRun> run = captureRuns.Last();
    const LONG first = static_cast<LONG>(patch - 1) * 20 + 1;
    Push(first, first + 20);
    for (LONG frame = first; frame < first + 20; ++frame) {
      std::unique_ptr<MScanStripe2D> stripe(pipelinetest::Stripe(frame, 200.0, 0, 4));
      run->AddLine(frame, *stripe);
    }
    run->currentFrame = first + 19;
    ASSERT_EQ(facet->Stop(nullptr), S_OK);
    EXPECT_EQ(State(facet), DeviceStateReady);
  }

  // Patch 2 is asked for first: the cycles of patch 1 are discarded on the way.
  ULONG withPoints = 0;
  const std::vector<ULONG> numbers = RetrievePatch(facet, 2, &withPoints);
  // At least 20 and not exactly 20, since a pose after the last line may come as a further cycle.
  // The loop below therefore compares just the first 20 numbers, 21 to 40.
  ASSERT_GE(numbers.size(), 20u);
  for (ULONG i = 0; i < 20; ++i) EXPECT_EQ(numbers[i], 21 + i) << "patch 2's lines in order";
  EXPECT_GE(withPoints, 19u) << "the lines between two poses have 3D points";
  // Preset to 1, so that a call which writes nothing fails the check for 0.
  ULONG remaining = 1;
  EXPECT_EQ(facet->GetNumberOfRemainingTriggerCycles(&remaining), S_OK);
  EXPECT_EQ(remaining, 0u) << "patch 1 was discarded";
  EXPECT_EQ(facet->Disable(nullptr), S_OK);
  facet.Release();
  ReleaseApi();  // before the scanner service goes
}

TEST_F(EndToEnd, TheCalibrationFacets) {
  facettest::CaptureRuns captureRuns;
  devicetest::FakeScanner scanner;
  ConnectWithScanner();

  auto localiser = CreateFacet<IMeasurementFacetLocaliserCalibration>(
      IID_IMeasurementFacetLocaliserCalibration);
  // This facet refuses to be initialised, yet its properties can be read without a run, as the
  // next call shows.
  EXPECT_EQ(Initialise(localiser, {}), E_FAIL) << "never initialised";
  CComBSTR properties;
  EXPECT_EQ(localiser->GetLocaliserProperties(&properties, nullptr), S_OK);
  EXPECT_GT(properties.Length(), 0u);

  auto calibration = CreateFacet<IMeasurementFacetScannerCalibration>(
      IID_IMeasurementFacetScannerCalibration);
  CComPtr<IUnknown> control;
  CComPtr<IQuorinApiError> error;
  EXPECT_EQ(calibration->GetControl(&control, &error), E_FAIL) << "not before its run";
  EXPECT_TRUE(error);
  ASSERT_EQ(Initialise(calibration, {ScanningTracking}), S_OK);
  // During a calibration run the device is Interrupted where other facets' runs show Ready.
  EXPECT_EQ(State(calibration), DeviceStateInterrupted) << "the scanner is held for the run";
  ASSERT_EQ(calibration->GetControl(&control, nullptr), S_OK);
  EXPECT_TRUE(control);
  // The call can succeed with a null cycle while no position has come yet, so both the result and
  // the cycle are checked until one arrives.
  ASSERT_TRUE(Eventually([&] {
    CComPtr<ICycleScanning> cycle;
    return calibration->RetrieveTrackingCycle(&cycle, nullptr) == S_OK && cycle;
  })) << "tracking goes on while the scanner is held";
  EXPECT_EQ(calibration->Disable(nullptr), S_OK);
  EXPECT_EQ(State(calibration), DeviceStateIdle);
  // Emptied before its address is passed again: GetControl would otherwise overwrite a held
  // reference, and a non-null pointer could be mistaken for a new result.
  control.Release();
  EXPECT_EQ(calibration->GetControl(&control, nullptr), E_FAIL) << "its run has ended";
  calibration.Release();
  localiser.Release();
  ReleaseApi();  // before the scanner service goes
}
