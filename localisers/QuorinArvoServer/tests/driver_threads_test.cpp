// The Arvo driver object against the simulated arm on loopback: its states and their events,
// argument and state checks, the connection ownership, measuring with external triggers into
// the consumer (poses from the simulator's path), the current position, the calibration
// handles' probe lock, and the loss of the client.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "framework/core/exceptionchain.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/tests/support/eventsink.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "framework/driverfw/tests/support/steppedclock.h"
#include "localisers/QuorinArvoServer/arm/tests/support/arm_fixture.h"
#include "localisers/QuorinArvoServer/arvowindows.h"
#include "localisers/QuorinArvoServer/carvowindows.h"
#include "localisers/QuorinArvoServer/cskycontrol.h"
#include "localisers/QuorinArvoServer/cunwindjointdlg.h"
#include "localisers/QuorinArvoServer/ccomarvodriver.h"
#include "localisers/QuorinArvoServer/ctextlogger.h"
#include "localisers/QuorinArvoServer/tests/support/fakeprobecontrol.h"
#include "localisers/QuorinArvoServer/tests/support/fakewizard.h"
#include "localisers/QuorinArvoServer/tests/support/probedatabase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/ui/render.h"
#include "platform/ui/sound.h"
#include "platform/ui/testing/driver.h"
#include "simulators/arvo/arm_conditions.h"
#include "simulators/arvo/sim_pose.h"

namespace {

using namespace std::chrono_literals;
using drivertest::EventSink;
using drivertest::FakeConsumer;
using drivertest::FakeTriggerParameters;
using drivertest::FakeTriggerProperties;

// The one description of the simulated arm. StartSimulator starts the arm and writes its parameter
// files from it, and ExpectPosesOfItsFrame computes the expected poses from it, so a changed
// length or angle moves both sides together. The serials do not follow along: 4321 and 77 are
// repeated in the probe database, the database file name and the expected property texts and probe
// numbers.
arvosim::ArmDescription Arm() {
  arvosim::ArmDescription arm;
  arm.serial = 4321;
  for (int j = 0; j < 6; ++j) {
    arm.blocks[j][1] = 50.0 + j;
    // Odd j gets 90, even j gets 0, so the six blocks alternate 0, 90, 0, 90, 0, 90, while the
    // value beside it runs from 50 to 55.
    arm.blocks[j][2] = j % 2 ? 90 : 0;
  }
  // Set after the loop, which fills entries 1 and 2 of each block and leaves entry 0 alone.
  arm.blocks[3][0] = 400;
  arm.probes[0] = {0.25, -0.5, 120, 3};
  arm.probeType = kProbeHard;  // the mounted probe the arm reports
  arm.probeSerial = 77;
  return arm;
}

using arvotest::kTipOffset;

// Both numbers must equal serial and probeSerial in Arm(), otherwise the mounted probe is not the
// one in the database. The tests that need a known probe call this before they connect.
void WriteProbeDatabase() { ASSERT_TRUE(arvotest::WriteProbeDatabase(4321, 77)); }

// The driver with its lifetick on a clock the test steps.
class SteppedArvoDriver : public CCoMArvoDriver {
 public:
  // The clock is a function-local static, so it exists before the base constructor gets its
  // address and outlives every driver of a test. All drivers of this class share it and its time
  // carries over from test to test, so tests may only reckon in steps from the present time, not
  // in absolute times.
  SteppedArvoDriver() : CCoMArvoDriver(&Clock()) {}
  static drivertest::SteppedClock& Clock() {
    static drivertest::SteppedClock clock;
    return clock;
  }
};

// CreateInstance hands out an object with a reference count of zero. The QueryInterface takes the
// first reference, which the returned pointer owns, so releasing that pointer destroys the driver.
// If creation fails the result is null, which the callers in SetUp and UseSteppedLifetick assert
// on.
template <class Driver = CCoMArvoDriver>
CComPtr<ILocaliserDriverControl> MakeDriver() {
  CComObject<Driver>* made = nullptr;
  EXPECT_EQ(CComObject<Driver>::CreateInstance(&made), S_OK);
  CComPtr<ILocaliserDriverControl> driver;
  if (made) made->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&driver));
  return driver;
}

// Turns a settings object into the XML text that Connect and Initialise take. T has to offer
// WriteXML and its group name kGroup. Attach takes over the string that AllocSysString allocated,
// so it is freed with the result and must not be freed here.
template <class T>
CComBSTR Document(const T& settings) {
  MString text;
  EXPECT_TRUE(settings.WriteXML(text, T::kGroup));
  CComBSTR document;
  document.Attach(text.AllocSysString());
  return document;
}

// With detectProbeChanges alone an unknown probe opens no dialog in Initialise. The probe settings
// come up when allowInterruption is set as well, as the test with ProbeFixingWindows shows for
// both combinations.
CComBSTR Measurement(const TCHAR* source, bool detectProbeChanges = false,
                     bool allowInterruption = false) {
  MArvoMeasurementSettings settings;
  settings.TriggerSource = source;
  settings.DetectProbeChanges = detectProbeChanges;
  settings.AllowInterruption = allowInterruption;
  return Document(settings);
}

// A consumer whose next stream start or end throws an exception that is no framework error.
class ThrowingConsumer : public FakeConsumer {
 public:
  // The CComPtr built from the raw pointer holds the reference that keeps the consumer alive for
  // the test, whatever references the driver takes and gives back.
  static CComPtr<ThrowingConsumer> Create() {
    CComObjectNoLock<ThrowingConsumer>* made = nullptr;
    CComObjectNoLock<ThrowingConsumer>::CreateInstance(&made);
    return CComPtr<ThrowingConsumer>(made);
  }
  HRESULT SignalStartAdding() override {
    // exchange reads and clears the flag in one step, so one call throws and the next goes through
    // to the base class. The throwing call does not reach FakeConsumer and is therefore not
    // counted by Starts().
    if (throwOnStart.exchange(false)) throw std::runtime_error("start");
    return FakeConsumer::SignalStartAdding();
  }
  HRESULT SignalFinishAdding() override {
    // Cleared by the throw as well, so that closing a stream later, in the next case or in
    // TearDown, works normally again.
    if (throwOnFinish.exchange(false)) throw std::runtime_error("finish");
    return FakeConsumer::SignalFinishAdding();
  }

  std::atomic<bool> throwOnStart{false};
  std::atomic<bool> throwOnFinish{false};
};

// The probe-settings dialog as a user who fixes the probes: it takes the probe lock, puts the
// mounted probe, calibrated and active, into the database and gives the lock back.
class ProbeFixingWindows : public IArvoWindows {
 public:
  // A null dialog means that nothing is shown for an overwound joint. The test that installs these
  // windows leaves the joints unwound.
  std::unique_ptr<IUIThreadDialog> CreateUnwindDialog(cArmHandler*, double) override {
    return nullptr;
  }
  int RunRedatum(cArmHandler*, UINT, int* armError) override {
    *armError = 0;
    return 0;
  }
  // Records what the driver passed and then acts as a client of the probe manager. When an
  // interface or the lock is not to be had it returns early, and updated and stateWhileLocked keep
  // their start values, which the test does not accept.
  void RunProbeSettings(IUnknown* probeManager, DWORD flags, DWORD autodetected,
                        const MString& localeName) override {
    ++runs;
    this->flags = flags;
    this->autodetected = autodetected;
    locale = localeName;
    // Both interfaces are asked of the same object: one locks and updates the probes, the other
    // reports the driver's state.
    CComQIPtr<IArvoProbeManager> manager(probeManager);
    CComQIPtr<ILocaliserCalibrationHandle> handle(probeManager);
    if (!manager || !handle || manager->LockProbeDB(VARIANT_TRUE, nullptr) != S_OK) return;
    // Read between taking and giving back the lock. The test expects Interrupted here, because the
    // driver is inside Initialise. A lock taken by a client of an idle driver gives Busy instead.
    handle->GetDriverState(&stateWhileLocked);
    MString text;
    // 77 is the serial of the probe mounted in Arm(), so after the update the mounted probe is in
    // the database.
    arvotest::ProbeDatabase(77).SaveToXml(text);
    CComBSTR document;
    document.Attach(text.AllocSysString());
    updated = manager->UpdateDB(document, nullptr);
    // Given back explicitly. The caller still holds its own reference to the probe manager, so the
    // release of the two local pointers at the end is not the last one and would not end the lock.
    manager->LockProbeDB(VARIANT_FALSE, nullptr);
  }

  int runs = 0;
  DWORD flags = 0;
  DWORD autodetected = 0;
  MString locale;
  LocaliserState stateWhileLocked = LocaliserState_Error;
  // Starts as a failure, so that S_OK in the test proves UpdateDB was reached and succeeded.
  HRESULT updated = E_FAIL;
};

// The driver's windows for one test, uninstalled at its end.
struct InstalledArvoWindows {
  // SetArvoWindows gets a plain pointer. Declare the windows object before this one, so that it is
  // uninstalled first and destroyed after. Both are gone when TearDown runs, so the final
  // Disconnect finds no windows installed.
  explicit InstalledArvoWindows(IArvoWindows* windows) { SetArvoWindows(windows); }
  ~InstalledArvoWindows() { SetArvoWindows(nullptr); }
};

// The common ground of the driver tests: a settings file, an unconnected driver and a sink that
// records its events. A test starts the simulator, sets the arm's conditions if it needs any, and
// then connects. The Connect helper does the first and last in one go. Probe database and
// simulated conditions have to be in place before the driver connects. TearDown disconnects,
// releases the driver and then lets the base fixture take down the arm.
class ArvoDriver : public arvo::testing::ArmFixture {
 protected:
  // Writes the settings before the driver is made. A test can still replace the file before it
  // connects, as the log test does, but it then has to repeat the values set here that it needs.
  void SetUp() override {
    // Slow machines: no spurious no-data errors while the tests wait for triggers.
    cArvoStaticSettings settings;
    settings.ReadDataMaxTimeoutMS = 10000;
    settings.ArvoTriggering.StreamingRate = 50;
    const MString folder = cArvoStaticSettings::GetDefaultSettingsFolder();
    // An existing folder is no error for create_directories, so this works for the first test of a
    // run and for all later ones.
    std::filesystem::create_directories(
        platform::MapPath(std::u16string_view(folder, folder.GetLength())));
    settings.WriteToFile(cArvoStaticSettings::GetDefaultFilePath());
    driver = MakeDriver();
    ASSERT_TRUE(driver);
    sink = EventSink::Create();
    // The sink listens before the first operation, so events fired during Connect are recorded
    // too. Tests count on that when they compare the whole list of states.
    sink->Advise(driver);
  }
  // The arm's files go where every driver finds them: its settings folder.
  void StartSimulator(std::shared_ptr<const arvosim::ArmPath> path = nullptr) {
    // A null path leaves the movement of the arm to the fixture. A test that wants to move a joint
    // passes its own path and keeps a second shared pointer to it, to change the angles while the
    // arm runs.
    StartArm(Arm(), "", true, std::move(path));
    const MString folder = cArvoStaticSettings::GetDefaultSettingsFolder();
    const std::string mapped = platform::MapPath(std::u16string_view(folder, folder.GetLength()));
    // The files are written from the same Arm() that the simulator was started with, so that the
    // driver's geometry and the simulated arm agree. They have to be there before the driver
    // connects.
    ASSERT_TRUE(arvosim::WriteArmFiles(Arm(), mapped + "/"));
    ASSERT_TRUE(arvosim::WriteLinkConfiguration(mapped + "/", 3, 115200, 0, 500, 1));
    arvo::SetParameterFolder(folder);
  }
  // An ASSERT here ends this helper and not the calling test. After a failed connection the test
  // carries on with a driver that is not Idle, so the first reported failure is the one to look
  // at.
  void Connect() {
    StartSimulator();
    ASSERT_EQ(driver->Connect(Document(MArvoConnectionSettings())), S_OK);
    ASSERT_EQ(State(), LocaliserState_Idle);
  }
  // Keeps the trigger properties in the fixture, where a test can read the limits the driver has
  // put into them, and makes fresh ones for each call. A test that needs properties of its own,
  // such as failing ones, calls the driver directly. Interruption is not allowed, so no dialog
  // opens from here.
  HRESULT Initialise(const TCHAR* source, double frequency, FakeConsumer* consumer,
                     bool detectProbeChanges = false) {
    properties = FakeTriggerProperties::Create();
    return driver->Initialise(Measurement(source, detectProbeChanges), properties,
                              FakeTriggerParameters::Create(consumer, frequency));
  }
  // Waits (bounded) until n further positions have streamed in: the probe detector accepts
  // the mounted probe after 8 equal positions, and the cycles have poses from then on.
  void WaitForPositions(int n) {
    CComQIPtr<ILocaliserDriverData> data(driver.p);
    Item6D tool, mount;
    Item1D radius;
    // Exactly the needed room: six joints and 22 words. With 27 the driver refuses the call.
    Item1D items[28];
    ULONG count = 0;
    double last = 0;
    int seen = 0;
    // Each round counts, both the ones that find a position and the ones that sleep 5 ms. A
    // thousand rounds give about five seconds at most, and n has to stay well below a thousand.
    for (int wait = 0; wait < 1000 && seen < n; ++wait) {
      // A position counts as new when its word differs from the last one seen. last starts at 0,
      // so a position that is already there at the first call counts as the first of the n. With n
      // = 10 that still leaves more than the 8 the probe detector wants.
      if (data->GetCurrentPosition(&tool, &radius, &mount, 28, &count, items) == S_OK &&
          count == 28 && items[6].value != last) {
        last = items[6].value;  // a word of the enciphered capture time
        ++seen;
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    // A stream that stalls fails here, with the number of positions seen, and not later in a check
    // that needs the probe.
    ASSERT_GE(seen, n);
  }
  // The start of triggered capture has no reply: a trigger before the arm switched would not
  // count.
  void WaitForSlaveMode() {
    // Gives up after about a second (500 times 2 ms) without a failure of its own. If the arm did
    // not switch, the test fails on the cycles it then waits for in vain.
    for (int i = 0; i < 500 && simulator->model().mode() != arvosim::Mode::kSlave; ++i) {
      std::this_thread::sleep_for(2ms);
    }
  }
  // Waits (bounded) until the arm has streamed n more frames.
  void WaitForStreamFrames(std::uint64_t n) {
    // The goal is fixed at the start: with 120 frames streamed and n = 3 the wait ends at 123. It
    // counts frames sent by the simulator, not positions the driver has handled.
    const std::uint64_t until = simulator->model().streamFrames() + n;
    for (int i = 0; i < 1000 && simulator->model().streamFrames() < until; ++i) {
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_GE(simulator->model().streamFrames(), until);
  }
  // A short press: frames stream with the button down, then with it up.
  void Press(int button) {
    // Three frames in each position make sure that the press and the release both appear in the
    // stream. Setting the button down and up without the waits could fall between two frames and
    // go unseen.
    ASSERT_TRUE(simulator->model().SetButton(button, true));
    WaitForStreamFrames(3);
    simulator->model().SetButton(button, false);
    WaitForStreamFrames(3);
  }
  // The cycle's poses are those of the simulator's frame with the cycle's counter: the mount
  // pose and, with the probe database's tip offset, the tool pose, within 1 um.
  void ExpectPosesOfItsFrame(const LocaliserCycle& cycle) {
    // The cycle index is the arm's counter plus 1, and the cast brings it back to 16 bits: index
    // 42 asks for frame 41, and index 65537 asks for frame 0.
    auto angles = simulator->model().AnglesOfFrame(static_cast<std::uint16_t>(cycle.index - 1));
    // The next line dereferences the result, so a frame the simulator does not know has to end the
    // check here.
    ASSERT_TRUE(angles) << "the index is the arm's counter + 1";
    arvosim::JointAngles sent = *angles;
    // Rounds a copy of the angles to hundredths, as the arm sends them: 12.3456 becomes 1234.56,
    // then 1235, then 12.35. Without this the expected poses would come from angles the driver did
    // not get, and the narrow tolerances below would not hold.
    for (double& a : sent) a = std::llround(a * 100) / 100.0;  // the arm's resolution
    // No tip offset, so the origin of this pose is compared with the mount pose. The second pose
    // differs in nothing but the offset and supplies the tip.
    const arvosim::SimPose pose = arvosim::PoseOf(Arm(), sent, 20, 20, {0, 0, 0});
    // The first component of the tip offset changes its sign between the probe database and the
    // simulator's frame. The other two are taken as they are.
    const arvosim::SimPose tipPose =
        arvosim::PoseOf(Arm(), sent, 20, 20, {-kTipOffset[0], kTipOffset[1], kTipOffset[2]});
    EXPECT_EQ(cycle.mountPose.status, 0u);
    EXPECT_EQ(cycle.toolPose.status, 0u);
    // Compared exactly, as the radius is passed on and not computed. It holds only when the probe
    // has been applied, so a test has to see to that before it takes the cycles it checks here.
    EXPECT_EQ(cycle.toolTipRadius.value, 3.0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(cycle.mountPose.position[k], pose.origin[k], 1e-3) << "within 1 um";
      EXPECT_NEAR(cycle.mountPose.axisX[k], pose.u1[k], 1e-9);
      EXPECT_NEAR(cycle.mountPose.axisY[k], -pose.u2[k], 1e-9) << "axis Y negated";
      EXPECT_NEAR(cycle.mountPose.axisZ[k], pose.u3[k], 1e-9);
      EXPECT_NEAR(cycle.toolPose.position[k], tipPose.tip[k], 1e-3) << "within 1 um";
      // Exact equality: the tool pose takes over the mount's axis Y, while its position is moved
      // to the tip.
      EXPECT_EQ(cycle.toolPose.axisY[k], cycle.mountPose.axisY[k]);
    }
  }
  // Starts from Error, so a failed call cannot pass for Idle. The failed call is itself a test
  // failure, which is why the tests that expect GetState to be refused call the driver directly.
  LocaliserState State() {
    LocaliserState state = LocaliserState_Error;
    EXPECT_EQ(driver->GetState(&state), S_OK);
    return state;
  }
  // The states in the order in which their events arrived. The lifetick sends the current state
  // again as the same kind of event, so equal neighbours are possible and a comparison of the
  // whole list assumes a test that is done before the next tick.
  std::vector<LONG> States() {
    std::vector<LONG> states;
    for (const auto& event : sink->Events(DISPID_OnStateChange)) states.push_back(event.numbers[0]);
    return states;
  }
  // Text 0 of an error event is the message for the user and text 1 the exception chain. The last
  // error counts, so check it before another operation can report one.
  std::u16string LastError() {
    auto errors = sink->Events(DISPID_OnError);
    return errors.empty() ? std::u16string() : errors.back().texts[0];
  }
  // The driver replaced by one whose lifetick the test steps.
  void UseSteppedLifetick() {
    // Meant for the start of a test, before Connect: the old driver is released without a
    // Disconnect. The new driver gets a new sink, so the events start from zero.
    driver.Release();
    driver = MakeDriver<SteppedArvoDriver>();
    ASSERT_TRUE(driver);
    sink = EventSink::Create();
    sink->Advise(driver);
  }
  size_t StateEvents() { return sink->Events(DISPID_OnStateChange).size(); }
  // Steps the lifetick clock by ms and expects no state event from it.
  void ExpectNoTickWithin(ULONGLONG ms) {
    // Only the stepped clock moves, and steps add up: 999 ms here and one more from the test make
    // the full second. The short real sleep gives a wrong tick the time to arrive.
    const size_t before = StateEvents();
    SteppedArvoDriver::Clock().Advance(ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(StateEvents(), before);
  }
  void TearDown() override {
    // The result is not checked. A test may end while the driver is still Running, where
    // Disconnect is refused, or already disconnected. The null check is for a SetUp that failed
    // before there was a driver, since TearDown runs then too.
    if (driver) driver->Disconnect();
    // The driver has to go before the base fixture takes down the arm it may still be connected
    // to.
    driver.Release();
    ArmFixture::TearDown();
  }

  CComPtr<ILocaliserDriverControl> driver;
  CComPtr<EventSink> sink;
  // Those of the latest call of the Initialise helper, or the ones a test has put here itself.
  CComPtr<FakeTriggerProperties> properties;
};

// Without a simulator the driver stays Disconnected. Calls with proper arguments get the
// precondition error, calls with bad arguments the argument error, and none of them changes the
// state or fires an event.
TEST_F(ArvoDriver, DisconnectedRefusesWhatNeedsAnArm) {
  EXPECT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(driver->Connect(nullptr), LOCALISER_E_INVALIDARG);
  EXPECT_EQ(driver->Connect(CComBSTR(u"")), LOCALISER_E_INVALIDARG);
  EXPECT_EQ(driver->Connect(CComBSTR(u"<not a document")), LOCALISER_E_INVALIDARG);
  BSTR properties = nullptr;
  EXPECT_EQ(driver->GetProperties(&properties), LOCALISER_E_PRECONDITION);
  // A null argument is reported as such although the state would refuse the call as well: the
  // arguments are checked before the state.
  EXPECT_EQ(driver->GetProperties(nullptr), LOCALISER_E_INVALIDARG);
  CComPtr<IUnknown> handle;
  EXPECT_EQ(driver->CreateCalibrationHandle(&handle), LOCALISER_E_PRECONDITION);
  EXPECT_EQ(driver->Initialise(Measurement(_T("none")), FakeTriggerProperties::Create(),
                               FakeTriggerParameters::Create(nullptr, 30)),
            LOCALISER_E_PRECONDITION);
  EXPECT_EQ(driver->Disable(), LOCALISER_E_PRECONDITION);
  EXPECT_EQ(driver->Resume(), LOCALISER_E_PRECONDITION);
  EXPECT_EQ(driver->GetState(nullptr), LOCALISER_E_INVALIDARG);
  CComQIPtr<ILocaliserDriverData> data(driver.p);
  Item6D tool, mount;
  Item1D radius;
  // Zero items with null pointers is a permitted call, and a connected driver answers it with
  // S_OK, so the refusal here is due to the state alone.
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr),
            LOCALISER_E_PRECONDITION);
  EXPECT_TRUE(sink->Events(DISPID_OnStateChange).empty()) << "nothing changed, nothing fired";
  EXPECT_TRUE(sink->Events(DISPID_OnError).empty());
}

TEST_F(ArvoDriver, ConnectsReportsItsArmAndDisconnects) {
  Connect();
  EXPECT_EQ(States(), std::vector<LONG>{LocaliserState_Idle}) << "fired before Connect returned";
  // Connecting twice is refused and leaves the connection as it was: the list of states at the end
  // has no entry for it.
  EXPECT_EQ(driver->Connect(Document(MArvoConnectionSettings())), LOCALISER_E_PRECONDITION);
  BSTR text = nullptr;
  ASSERT_EQ(driver->GetProperties(&text), S_OK);
  // Copies the text by its length, since the string is freed on the next line and belongs to the
  // caller.
  const std::u16string document(text, SysStringLen(text));
  SysFreeString(text);
  for (const char16_t* expected : {u"Quorin Arvo driver", u"Arvo K40 6 axis", u"Arvo_K58_6",
                                   u"Arvo K58 6 axis", u"Arvo-4321", u"3.4.5"}) {
    // The failure message gives the length of the text looked for, as a hint to the row: 18 is the
    // driver's description, 9 the serial number, and 15 fits two of them.
    EXPECT_NE(document.find(expected), std::u16string::npos) << MString(expected).GetLength();
  }
  EXPECT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Disconnected);
  EXPECT_EQ(States(), (std::vector<LONG>{LocaliserState_Idle, LocaliserState_Disconnected}));
}

// With a log level the driver opens its default text log; the arm library writes its lines into
// it and, connecting, turns on the log's copy to the debugger output.
TEST_F(ArvoDriver, TheArmLibrarysLinesGoToTheDefaultLogAndToTheDebuggerOutput) {
  // Replaces the file from SetUp before the driver connects. The long read timeout is repeated
  // because this object starts from the defaults again.
  cArvoStaticSettings settings;
  settings.ReadDataMaxTimeoutMS = 10000;
  settings.LogLevel = 1;
  settings.WriteToFile(cArvoStaticSettings::GetDefaultFilePath());
  // Has to be set before Connect, which turns the copy on. It stays set for the rest of the
  // program.
  setenv("QUORIN_DEBUG_OUTPUT", "1", 1);  // a debugger listens
  testing::internal::CaptureStderr();
  Connect();
  // Flushed before both the captured output and the log files are read, so that lines still on
  // their way are in them.
  cTextLogger::GetInstance().Flush();
  const std::string debuggerOutput = testing::internal::GetCapturedStderr();
  const char kLine[] = "Connect() succeeded on port COM";
  EXPECT_NE(debuggerOutput.find(kLine), std::string::npos) << debuggerOutput;
  const MString folder = localiser_driver_detail::LogFolder() + _T("QuorinArvo");
  std::string text;
  // Joins the text of all files in the log folder, so the test does not depend on how the log file
  // is called.
  for (const auto& entry : std::filesystem::directory_iterator(
           platform::MapPath(std::u16string_view(folder, folder.GetLength())))) {
    std::ifstream in(entry.path());
    std::stringstream read;
    read << in.rdbuf();
    text += read.str();
  }
  EXPECT_NE(text.find(kLine), std::string::npos) << text;
  cTextLogger::GetInstance().Close(0);
}

TEST_F(ArvoDriver, PropertyTextsComeFromTheLocalesSatelliteElseTheModule) {
  StartSimulator();
  const struct {
    const char16_t* locale;
    const char16_t* description;  // 3000
    const char16_t* supported;    // 103
    const char16_t* displayName;  // 106, missing from the de-DE satellite
  } rows[] = {
      {u"de-DE", u"Quorin Arvo-Treiber", u"Arvo K40 6 Achsen", u"Arvo K58 6 axis"},
      // An unknown locale has en-US (the module's locale is process-wide: the last row leaves
      // en-US for the other tests' messages).
      {u"xx-YY", u"Quorin Arvo driver", u"Arvo K40 6 axis", u"Arvo K58 6 axis"},
  };
  for (const auto& row : rows) {
    // The locale is set while the driver is disconnected, and each row ends with a Disconnect so
    // that the next one can set its own and connect again.
    ASSERT_EQ(driver->SetLocale(CComBSTR(row.locale)), S_OK);
    ASSERT_EQ(driver->Connect(Document(MArvoConnectionSettings())), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(driver->GetProperties(&text), S_OK);
    const std::u16string document(text, SysStringLen(text));
    SysFreeString(text);
    // For de-DE the first two texts are German and the third is English: a text the satellite
    // lacks comes from the module, one by one and not for the whole locale.
    for (const char16_t* expected : {row.description, row.supported, row.displayName}) {
      EXPECT_NE(document.find(expected), std::u16string::npos)
          << MString(row.locale).GetLength() << " " << MString(expected).GetLength();
    }
    ASSERT_EQ(driver->Disconnect(), S_OK);
  }
}

TEST_F(ArvoDriver, ASecondInstanceFindsTheArmBusy) {
  Connect();
  CComPtr<ILocaliserDriverControl> second = MakeDriver();
  CComPtr<EventSink> secondSink = EventSink::Create();
  secondSink->Advise(second);
  // The first driver holds the arm, so the second connection fails with one error that has a
  // message and an exception chain, and the second driver goes to Error.
  EXPECT_EQ(second->Connect(Document(MArvoConnectionSettings())), LOCALISER_E_FAILED);
  auto errors = secondSink->Events(DISPID_OnError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].texts[0], u"Driver is busy. It may be in use by another application.");
  EXPECT_NE(errors[0].texts[1].find(u"ExceptionChain"), std::u16string::npos);
  // The change to Error reaches the sink on its own and not necessarily before Connect returns, so
  // it is awaited before the state is read.
  ASSERT_TRUE(secondSink->WaitFor(DISPID_OnStateChange, 1));
  LocaliserState state;
  second->GetState(&state);
  EXPECT_EQ(state, LocaliserState_Error);
  BSTR text = nullptr;
  EXPECT_EQ(second->GetProperties(&text), LOCALISER_E_FAILED) << "the error state is reported";
  EXPECT_EQ(second->Disconnect(), S_OK);
  // Disconnecting the driver that did not get the arm must not take it from the one that has it.
  EXPECT_EQ(State(), LocaliserState_Idle) << "the first keeps its arm";
}

TEST_F(ArvoDriver, ACycleTheConsumerRefusesIsReportedOnce) {
  WriteProbeDatabase();
  Connect();
  ASSERT_EQ(driver->Resume(), S_OK);
  // Ten positions are more than the eight equal ones the detector needs, so the GetProperties
  // below finds the probe identified.
  WaitForPositions(10);
  BSTR text = nullptr;
  // Called for its effect, which is to check and apply the mounted probe. The text is freed
  // unread.
  ASSERT_EQ(driver->GetProperties(&text), S_OK);
  SysFreeString(text);
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(_T("external"), 55, consumer), S_OK);
  WaitForSlaveMode();
  // Set after Initialise, so that the start of the stream succeeds and the cycles are what is
  // refused.
  consumer->result = E_OUTOFMEMORY;
  // Three triggers, any of which could be refused, so that the check for exactly one error below
  // means something.
  for (int i = 0; i < 3; ++i) simulator->model().Trigger();
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 1)) << "the refusal is reported";
  // The error event comes first and the state follows, so the state gets its own bounded wait of
  // about five seconds.
  for (int wait = 0; wait < 500 && State() != LocaliserState_Error; ++wait) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(State(), LocaliserState_Error);
  const auto errors = sink->Events(DISPID_OnError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].texts[1].find(u"AddCycle"), std::u16string::npos);
}

TEST_F(ArvoDriver, ExternalTriggersBecomeCyclesWithTheSimulatorsPoses) {
  WriteProbeDatabase();
  Connect();
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  // 56 Hz is one above the upper limit. The call fails before the consumer hears of a stream, so
  // Starts() stays 0.
  EXPECT_EQ(Initialise(_T("external"), 56, consumer), LOCALISER_E_FAILED);
  EXPECT_EQ(LastError(), u"Trigger frequency of 56Hz is not supported. The frequency should be  "
                         u"between 20 and 55Hz.");
  EXPECT_EQ(consumer->Starts(), 0);
  // Follows the failed Initialise, as in the test of the failing ones, where the driver refuses
  // another Initialise until it has been resumed.
  ASSERT_EQ(driver->Resume(), S_OK);
  WaitForPositions(10);
  BSTR text = nullptr;
  ASSERT_EQ(driver->GetProperties(&text), S_OK) << "checks and applies the mounted probe";
  const std::u16string document(text, SysStringLen(text));
  SysFreeString(text);
  EXPECT_NE(document.find(u"Tip 6 mm"), std::u16string::npos);
  EXPECT_NE(document.find(u"Sphere"), std::u16string::npos);
  // 55 Hz is the upper limit itself and is accepted. The limits the driver writes into the
  // properties, 20 and 55, are the same as in the error message above.
  ASSERT_EQ(Initialise(_T("external"), 55, consumer), S_OK);
  EXPECT_EQ(State(), LocaliserState_Running);
  EXPECT_EQ(properties->minimum, 20.0);
  EXPECT_EQ(properties->maximum, 55.0);
  EXPECT_EQ(properties->positions, 0u);
  EXPECT_EQ(consumer->Starts(), 1);

  constexpr int kTriggers = 12;
  // The arm switches to triggered capture some time after Initialise returns. A trigger sent
  // earlier would be lost and the count of cycles would be one short.
  WaitForSlaveMode();
  for (int i = 0; i < kTriggers; ++i) {
    simulator->model().Trigger();
    // Waits for the cycle of each trigger before sending the next, up to about five seconds, so
    // triggers cannot pile up at the simulator.
    for (int wait = 0; wait < 500 && consumer->Cycles().size() < size_t(i + 1); ++wait) {
      std::this_thread::sleep_for(10ms);
    }
  }
  const std::vector<LocaliserCycle> cycles = consumer->Cycles();
  ASSERT_EQ(cycles.size(), size_t(kTriggers)) << "none lost";
  for (size_t i = 0; i < cycles.size(); ++i) {
    if (i > 0) {
      // One trigger makes one frame in this mode, so the counters follow each other without a gap.
      // A step of two would be a lost frame.
      EXPECT_EQ(cycles[i].index, cycles[i - 1].index + 1);
    }
    ExpectPosesOfItsFrame(cycles[i]);
  }
  EXPECT_EQ(driver->Disable(), S_OK);
  // Disable closes the stream exactly once. TearDown disconnects an Idle driver afterwards.
  EXPECT_EQ(consumer->Finishes(), 1);
  EXPECT_EQ(State(), LocaliserState_Idle);
  const std::vector<LONG> states = States();
  EXPECT_EQ(states.back(), LocaliserState_Idle);
}

TEST_F(ArvoDriver, InitialiseWhileRunningClosesTheOldStreamFirst) {
  Connect();
  CComPtr<FakeConsumer> first = FakeConsumer::Create();
  CComPtr<FakeConsumer> second = FakeConsumer::Create();
  ASSERT_EQ(Initialise(_T("external"), 30, first), S_OK);
  // A second Initialise is allowed while Running and needs no Disable. The old consumer gets its
  // end and the new one its start.
  ASSERT_EQ(Initialise(_T("none"), 30, second), S_OK);
  EXPECT_EQ(first->Finishes(), 1);
  EXPECT_EQ(second->Starts(), 1);
  EXPECT_EQ(second->Finishes(), 0);
  // The refused Disconnect leaves the stream open: the second consumer gets its end from the
  // Disable that follows.
  ASSERT_EQ(driver->Disconnect(), LOCALISER_E_PRECONDITION) << "not while Running";
  ASSERT_EQ(driver->Disable(), S_OK);
  EXPECT_EQ(second->Finishes(), 1);
}

TEST_F(ArvoDriver, AFailingInitialiseReportsAndLeavesNoStreamOpen) {
  Connect();
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  // No such trigger source exists. The call fails before the consumer is started, which the count
  // of one start at the end confirms.
  EXPECT_EQ(Initialise(_T("sideways"), 30, consumer), LOCALISER_E_FAILED);
  EXPECT_EQ(LastError(), u"An unspecified internal error occurred.");
  // The first of the two events is the Idle of the connection, the second the Error of the failed
  // call.
  ASSERT_TRUE(sink->WaitFor(DISPID_OnStateChange, 2));
  EXPECT_EQ(State(), LocaliserState_Error);
  EXPECT_EQ(Initialise(_T("none"), 30, consumer), LOCALISER_E_PRECONDITION);
  // Error refuses Initialise, and Resume is the way out of it.
  ASSERT_EQ(driver->Resume(), S_OK);
  properties = FakeTriggerProperties::Create();
  // Makes the driver fail when it stores the trigger limits. The driver is called directly because
  // the helper would replace these properties with working ones.
  properties->putResult = E_FAIL;
  EXPECT_EQ(driver->Initialise(Measurement(_T("none")), properties,
                               FakeTriggerParameters::Create(consumer, 30)),
            LOCALISER_E_FAILED);
  EXPECT_EQ(consumer->Starts(), 1);
  // One start and one end over both calls: the first failed before the start, the second after it
  // and closed what it had opened.
  EXPECT_EQ(consumer->Finishes(), 1) << "the stream it was given is closed again";
}

TEST_F(ArvoDriver, TheCurrentPositionHasJointsAndTheEncipheredBlock) {
  Connect();
  CComQIPtr<ILocaliserDriverData> data(driver.p);
  Item6D tool, mount;
  Item1D radius;
  // Two entries more than the driver fills, to see what becomes of the rest.
  Item1D items[30];
  ULONG count = 0;
  HRESULT hr = S_OK;
  // Until a position has arrived the call succeeds with a count of 0, so the count and not the
  // result ends the wait.
  for (int wait = 0; wait < 500; ++wait) {  // the first streamed position
    hr = data->GetCurrentPosition(&tool, &radius, &mount, 30, &count, items);
    if (count != 0) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(count, 28u) << "6 joints and 22 words";
  EXPECT_EQ(mount.status, 0u);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(items[j].status, 0u);
  // Entries beyond the 28 are written too: they get a status of their own and do not keep what was
  // in the array.
  EXPECT_EQ(items[28].status, 0xF00B0000u);
  EXPECT_EQ(items[29].status, 0xF00B0000u);
  // One entry too few is refused, but the count still tells the caller how many are needed.
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 27, &count, items),
            LOCALISER_E_INVALIDARG);
  EXPECT_EQ(count, 28u);
  // The count pointer may be null only when no items are asked for.
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 30, nullptr, items),
            LOCALISER_E_INVALIDARG);
}

TEST_F(ArvoDriver, OneCalibrationHandleAtATimeHoldsTheProbes) {
  Connect();
  CComPtr<IUnknown> first;
  CComPtr<IUnknown> second;
  // Both handles can be created side by side. What is exclusive is the lock on the probes, which
  // one of them can hold at a time.
  ASSERT_EQ(driver->CreateCalibrationHandle(&first), S_OK);
  ASSERT_EQ(driver->CreateCalibrationHandle(&second), S_OK);
  CComQIPtr<IArvoProbeManager> a(first.p);
  CComQIPtr<IArvoProbeManager> b(second.p);
  CComQIPtr<ILocaliserCalibrationHandle> handle(first.p);
  ASSERT_TRUE(a && b && handle);
  BSTR db = nullptr;
  EXPECT_EQ(a->GetProbeDB(&db, nullptr), E_UNEXPECTED) << "not without the lock";
  ASSERT_EQ(a->LockProbeDB(VARIANT_TRUE, nullptr), S_OK);
  EXPECT_EQ(State(), LocaliserState_Busy);
  // The lock does not nest. A second request by its holder is a wrong call (E_UNEXPECTED), while a
  // request by the other handle is a refusal with a message for the user (E_FAIL).
  EXPECT_EQ(a->LockProbeDB(VARIANT_TRUE, nullptr), E_UNEXPECTED);
  BSTR error = nullptr;
  EXPECT_EQ(b->LockProbeDB(VARIANT_TRUE, &error), E_FAIL);
  EXPECT_EQ(std::u16string(error, SysStringLen(error)),
            u"Cannot perform this operation because the arm driver is busy. Try again later.");
  // The error text belongs to the caller, as do the document and the property texts in the other
  // tests.
  SysFreeString(error);
  LONG active = 0;
  EXPECT_EQ(handle->IsActive(&active), S_OK);
  EXPECT_EQ(active, 1);
  LocaliserState state;
  EXPECT_EQ(handle->GetDriverState(&state), S_OK);
  EXPECT_EQ(state, LocaliserState_Busy);
  ASSERT_EQ(a->GetProbeDB(&db, nullptr), S_OK);
  EXPECT_NE(std::u16string(db, SysStringLen(db)).find(u"Probes"), std::u16string::npos);
  SysFreeString(db);
  // a, handle and first all refer to the same object. The lock goes back when the third of them is
  // released, without a call to unlock.
  a.Release();
  handle.Release();
  first.Release();  // the last reference gives the lock back
  EXPECT_EQ(State(), LocaliserState_Idle);
  ASSERT_EQ(b->LockProbeDB(VARIANT_TRUE, nullptr), S_OK);
  EXPECT_EQ(b->LockProbeDB(VARIANT_FALSE, nullptr), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  // Giving back a lock that is not held is a wrong call too, also for the handle that held it a
  // moment ago.
  EXPECT_EQ(b->LockProbeDB(VARIANT_FALSE, nullptr), E_UNEXPECTED);
}

TEST_F(ArvoDriver, ReleasingTheCalibrationHandleEndsItsRun) {
  WriteProbeDatabase();
  Connect();
  ASSERT_EQ(driver->Resume(), S_OK);  // streaming: a run can be prepared
  WaitForPositions(10);
  CComPtr<IUnknown> handle;
  ASSERT_EQ(driver->CreateCalibrationHandle(&handle), S_OK);
  CComQIPtr<IArvoProbeManager> probes(handle.p);
  ASSERT_TRUE(probes);
  ASSERT_EQ(probes->LockProbeDB(VARIANT_TRUE, nullptr), S_OK);
  arvotest::FakeWizard wizard;
  ASSERT_EQ(probes->PrepareProbeForCalibration(0, &wizard, nullptr), S_OK);
  // The run works on its own while the test waits, so the count of positions is polled for up to
  // about five seconds.
  for (int i = 0; i < 500 && wizard.positions.load() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(wizard.positions.load(), 0) << "the run takes the positions";
  // Both references to the handle have to go. The lock is still held and the run still active at
  // this point, and the last release has to end both.
  probes.Release();
  handle.Release();  // the client goes without ending the run
  // The one reference left is the test's own. The wizard lives on the stack, so a run that still
  // held a pointer to it would use a dead object after the test.
  EXPECT_EQ(wizard.references.load(), 1u) << "the run ended with the hold";
  EXPECT_EQ(State(), LocaliserState_Idle);
}

TEST_F(ArvoDriver, ButtonGesturesBecomeEventsWhileIdleOrRunning) {
  Connect();
  // Bit 8 of the inputs is button 1. The button is held until its Down event has arrived, so that
  // the release makes a second, separate event.
  simulator->model().SetInputs(1u << 8);  // button 1
  ASSERT_TRUE(sink->WaitFor(DISPID_OnButtonEvent, 1)) << "fired while Idle";
  simulator->model().SetInputs(0);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnButtonEvent, 2));
  auto events = sink->Events(DISPID_OnButtonEvent);
  // An event carries the button number and then the kind of gesture.
  EXPECT_EQ(events[0].numbers, (std::vector<LONG>{1, ButtonEvent_Down}));
  EXPECT_EQ(events[1].numbers, (std::vector<LONG>{1, ButtonEvent_ShortUp}));

  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(_T("button"), 30, consumer), S_OK);
  simulator->model().SetInputs(1u << 8);
  // With the trigger source "button" only button 0 triggers. Button 1 keeps its events while
  // Running, which brings the total to four, and makes no cycle.
  ASSERT_TRUE(sink->WaitFor(DISPID_OnButtonEvent, 3)) << "button 1 is no trigger";
  simulator->model().SetInputs(0);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnButtonEvent, 4));
  EXPECT_TRUE(consumer->Cycles().empty());
}

TEST_F(ArvoDriver, ButtonZeroTriggersCyclesWithThePosesOfThePress) {
  WriteProbeDatabase();
  Connect();
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  // Initialise waits for the mounted probe's identity, then checks and applies it.
  ASSERT_EQ(Initialise(_T("button"), 30, consumer, true), S_OK);
  constexpr size_t kPresses = 5;
  for (size_t i = 0; i < kPresses; ++i) {
    Press(0);
    // The gesture ends (ShortUp) when the double-click time has passed after the release.
    for (int wait = 0; wait < 500 && consumer->Cycles().size() < i + 1; ++wait) {
      std::this_thread::sleep_for(10ms);
    }
    // Exactly one more cycle for each press: a press held over several frames must not give
    // several cycles.
    ASSERT_EQ(consumer->Cycles().size(), i + 1) << "press " << i;
  }
  for (const LocaliserCycle& cycle : consumer->Cycles()) ExpectPosesOfItsFrame(cycle);
  EXPECT_TRUE(sink->Events(DISPID_OnButtonEvent).empty()) << "a trigger press is no event";
  EXPECT_EQ(driver->Disable(), S_OK);
  // After Disable the same button gives its two events, Down and ShortUp, and the number of cycles
  // stays at five.
  Press(0);  // Idle: an event again
  ASSERT_TRUE(sink->WaitFor(DISPID_OnButtonEvent, 2));
  EXPECT_EQ(sink->Events(DISPID_OnButtonEvent)[1].numbers, (std::vector<LONG>{0, ButtonEvent_ShortUp}));
  EXPECT_EQ(consumer->Cycles().size(), kPresses);
}

TEST_F(ArvoDriver, TheCurrentPositionBeforeTheFirstHasNoData) {
  StartSimulator();
  // Held before the connection is made, so that no position can slip in before the first call.
  simulator->model().HoldStream(true);
  ASSERT_EQ(driver->Connect(Document(MArvoConnectionSettings())), S_OK);
  CComQIPtr<ILocaliserDriverData> data(driver.p);
  Item6D tool, mount;
  Item1D radius;
  Item1D items[30];
  // Starts at a value the driver would not return, so that the 0 below is known to have been
  // written.
  ULONG count = 99;
  ASSERT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 30, &count, items), S_OK);
  EXPECT_EQ(count, 0u);
  // The status of a pose or value without data. The numbers that go with it are NaN, checked at
  // the first and last entry of each pose.
  constexpr ULONG kNoData = 0xF00FFFFF;
  for (const Item6D* pose : {&tool, &mount}) {
    EXPECT_EQ(pose->status, kNoData);
    EXPECT_TRUE(std::isnan(pose->position[0]) && std::isnan(pose->axisZ[2]));
  }
  EXPECT_EQ(radius.status, kNoData);
  EXPECT_TRUE(std::isnan(radius.value));
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr), S_OK);
  simulator->model().HoldStream(false);
  // The first position after the stream is let go replaces the no-data answer. From then on there
  // are 28 items again.
  WaitForPositions(1);
  ASSERT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 30, &count, items), S_OK);
  EXPECT_EQ(count, 28u);
  EXPECT_EQ(mount.status, 0u);
}

TEST_F(ArvoDriver, AnUnknownMountedProbeIsFixedInTheProbeSettingsWhenInterruptionIsAllowed) {
  ProbeFixingWindows windows;
  const InstalledArvoWindows installed(&windows);
  const MString database =
      ProbeDatabaseFileName(cArvoStaticSettings::GetDefaultSettingsFolder(), 4321, _T("mpdb"));
  // A file that is not there is no error for remove. It has to be gone before Connect, or the
  // mounted probe would be known and no dialog would open.
  std::filesystem::remove(platform::MapPath(std::u16string_view(database, database.GetLength())));
  // (one that an earlier test of this program wrote)
  ASSERT_EQ(driver->SetLocale(CComBSTR(u"en-US")), S_OK);
  Connect();  // no database: the arm's probe table gives one probe, none active
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  properties = FakeTriggerProperties::Create();
  // The same measurement twice, first without and then with permission to interrupt, so that the
  // permission alone makes the difference.
  ASSERT_EQ(driver->Initialise(Measurement(_T("none"), true, false), properties,
                               FakeTriggerParameters::Create(consumer, 30)),
            S_OK);
  EXPECT_EQ(windows.runs, 0) << "no dialog without interruption";
  ASSERT_EQ(driver->Disable(), S_OK);

  ASSERT_EQ(driver->Initialise(Measurement(_T("none"), true, true), properties,
                               FakeTriggerParameters::Create(consumer, 30)),
            S_OK);
  ASSERT_EQ(windows.runs, 1);
  // The two findings are added as bits: 7 is 0111, 8 is 1000, together 1111 or 15.
  EXPECT_EQ(windows.flags, 15u) << "not in the database (7), no active probe (8)";
  // The probe type is in the upper 16 bits and the serial in the lower 16, so the dialog can tell
  // which probe is mounted.
  EXPECT_EQ(windows.autodetected, DWORD(kProbeHard) << 16 | 77);
  EXPECT_EQ(std::u16string(windows.locale), u"en-US");
  EXPECT_EQ(windows.stateWhileLocked, LocaliserState_Interrupted);
  EXPECT_EQ(windows.updated, S_OK);
  EXPECT_EQ(State(), LocaliserState_Running);
  const std::vector<LONG> states = States();
  ASSERT_GE(states.size(), 2u);
  // Only the last two events are compared. The ones before them come from the connection and the
  // first measurement.
  EXPECT_EQ(std::vector<LONG>(states.end() - 2, states.end()),
            (std::vector<LONG>{LocaliserState_Interrupted, LocaliserState_Running}));
  // The fixed database is applied to the arm (the positions from then on have its tip) and saved.
  CComQIPtr<ILocaliserDriverData> data(driver.p);
  Item6D tool, mount;
  // Set to zero, as the loop below reads the value before the driver has written it.
  Item1D radius{};
  // Positions taken before the probe was applied may still arrive, so the wait goes on until one
  // has the tip radius of the new probe, for about two and a half seconds at most.
  for (int wait = 0; wait < 500 && radius.value != 3.0; ++wait) {
    ASSERT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr), S_OK);
    if (radius.value != 3.0) std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(tool.status, 0u);
  EXPECT_EQ(radius.value, 3.0);
  ASSERT_EQ(driver->Disable(), S_OK);
  ASSERT_EQ(driver->Disconnect(), S_OK);
  cXMLStorage<MArvoProbeSettings> saved;
  // Read after Disconnect, and from the same name that was removed at the start, so what is found
  // was saved by this driver.
  ASSERT_TRUE(saved.LoadFromFile(database));
  ASSERT_EQ(saved.ProbeInfo.size(), 1u);
  EXPECT_EQ(std::u16string(saved.ProbeInfo[0].Name), u"Tip 6 mm");
}

TEST_F(ArvoDriver, TheProbeCheckOpensTheProbeManagerWindowOverTheDriversProbeManager) {
  namespace ui = platform::ui::testing;
  cArvoWindows windows;
  const InstalledArvoWindows installed(&windows);
  arvotest::FakeProbeControl control;
  // Has to live as long as the window can ask for the control, so it is declared ahead of the
  // Initialise that opens it.
  arvotest::FakeProbeControlRegistration registration(control);
  ui::UiDriver user;
  bool managerAttached = false;
  // The handler runs while Initialise is held up by the modal window. It has to close the window
  // with a click on control 205, otherwise Initialise would not return.
  user.OnModal([&](HWND window) {
    ui::Pump();
    EXPECT_EQ(ui::TextOf(window), "Probe manager");
    EXPECT_FALSE(IsWindowVisible(ui::Find(window, 200)));
    // Noted here while the window is open, because the control has been detached again when
    // Initialise is back.
    managerAttached = CComQIPtr<IArvoProbeManager>(control.attached.p) != nullptr;
    ui::Click(ui::Find(window, 205));
  });
  const MString database =
      ProbeDatabaseFileName(cArvoStaticSettings::GetDefaultSettingsFolder(), 4321, _T("mpdb"));
  std::filesystem::remove(platform::MapPath(std::u16string_view(database, database.GetLength())));
  Connect();  // no database: the mounted probe is not in it, and none is active
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  properties = FakeTriggerProperties::Create();
  // The window is closed without a change to the probes. The test is about the calls the window
  // made and leaves the result of the measurement aside.
  driver->Initialise(Measurement(_T("none"), true, true), properties, FakeTriggerParameters::Create(consumer, 30));
  EXPECT_TRUE(managerAttached);
  const LONG probe = LONG(kProbeHard) << 16 | 77;
  const std::vector<arvotest::FakeProbeControl::Call> calls = control.Calls();
  ASSERT_EQ(calls.size(), 8u);
  // Only the last four of the eight calls are compared. Three of them carry the mounted probe,
  // type in the upper and serial 77 in the lower 16 bits.
  EXPECT_EQ(std::vector<arvotest::FakeProbeControl::Call>(calls.begin() + 4, calls.end()),
            (std::vector<arvotest::FakeProbeControl::Call>{
                {6, {probe, VARIANT_FALSE}}, {8, {probe}}, {7, {probe}}, {4, {}}}));
  EXPECT_EQ(control.attached.p, nullptr) << "detached on close";
}

TEST_F(ArvoDriver, ConnectingAnArmWithUnreferencedJointsRunsTheRedatumWindow) {
  namespace ui = platform::ui::testing;
  cArvoWindows windows(_T(QUORIN_ARVO_TEST_BUNDLE));
  const InstalledArvoWindows installed(&windows);
  StartSimulator();
  // Bit 0 stands for joint 1, so 0x12, binary 010010, has the bits of joints 2 and 5.
  simulator->model().SetReferenceBits(0x12, 0x00);  // joints 2 and 5 referenced
  // The log of sounds is shared by the whole program. Sounds of earlier tests would spoil the
  // counts below.
  platform::ui::ClearSoundLog();
  ui::UiDriver user;
  user.OnModal([&](HWND window) {
    EXPECT_EQ(ui::TextOf(window), "Please rotate the marked joints");
    // The picture control that subclasses control 201.
    auto* picture = static_cast<cSkyControl*>(CWnd::FromHandle(ui::Find(window, 201)));
    const auto visible = [&](int joint) { return picture->IsItemVisible(joint); };
    for (int joint : {1, 3, 4, 6}) EXPECT_TRUE(visible(joint)) << joint;
    for (int joint : {2, 5}) EXPECT_FALSE(visible(joint)) << joint;
    EXPECT_TRUE(platform::ui::SoundLog().empty()) << "no sound for the joints referenced at start";
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(window, "arvo_redatum", &reason)) << reason;
    // 0x13 is 0x12 with bit 0 added: joint 1 has just been referenced. Its marker goes and the
    // window plays three beeps for it.
    simulator->model().SetReferenceBits(0x13, 0x00);
    EXPECT_TRUE(ui::PumpUntil([&] { return !visible(1); }));
    const auto beeps = platform::ui::SoundLog();
    ASSERT_EQ(beeps.size(), 3u);
    EXPECT_EQ(beeps[0].frequency, 440u);
    EXPECT_EQ(beeps[1].frequency, 660u);
    EXPECT_EQ(beeps[2].frequency, 880u);
    // All six bits set, so nothing is left to do and Connect can go on to Idle.
    simulator->model().SetReferenceBits(0x3F, 0x00);  // the window ends by itself after the chime
  });
  ASSERT_EQ(driver->Connect(Document(MArvoConnectionSettings())), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  const auto sounds = platform::ui::SoundLog();
  ASSERT_GE(sounds.size(), 2u);
  // Counted from the end, because the chime comes after the beeps for the joints, whose number
  // depends on how the window polls.
  EXPECT_EQ(sounds[sounds.size() - 2].frequency, 522u);
  EXPECT_EQ(sounds.back().frequency, 1046u);
  EXPECT_EQ(sounds.back().duration, 300u);
}

TEST_F(ArvoDriver, WithoutTheArmLibraryTheRedatumShowsNoPictureAndStillEndsWithTheChime) {
  namespace ui = platform::ui::testing;
  // A library that cannot be loaded. The window has to do its work without a picture, since the
  // connection depends on the joints and not on the markers.
  cArvoWindows windows(_T("/nonexistent/QuorinArvoRes.dll"));
  const InstalledArvoWindows installed(&windows);
  StartSimulator();
  simulator->model().SetReferenceBits(0x00, 0x00);
  platform::ui::ClearSoundLog();
  ui::UiDriver user;
  user.OnModal([&](HWND window) {
    auto* picture = static_cast<cSkyControl*>(CWnd::FromHandle(ui::Find(window, 201)));
    // A width of zero means that no background was loaded. The items of the joints are absent for
    // the same reason, although none of the joints is referenced.
    EXPECT_EQ(picture->GetBackgroundSize().cx, 0);
    for (int joint = 1; joint <= 6; ++joint) EXPECT_FALSE(picture->IsItemVisible(joint)) << joint;
    simulator->model().SetReferenceBits(0x3F, 0x00);
  });
  ASSERT_EQ(driver->Connect(Document(MArvoConnectionSettings())), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  const auto sounds = platform::ui::SoundLog();
  ASSERT_EQ(sounds.size(), 2u) << "no marker to hide, so no beep: only the chime";
  EXPECT_EQ(sounds[0].frequency, 522u);
  EXPECT_EQ(sounds[0].duration, 100u);
  EXPECT_EQ(sounds[1].frequency, 1046u);
  EXPECT_EQ(sounds[1].duration, 300u);
}

TEST_F(ArvoDriver, AnArmThatStopsAnsweringDuringTheRedatumEndsTheConnectWithItsError) {
  namespace ui = platform::ui::testing;
  cArvoWindows windows(_T(QUORIN_ARVO_TEST_BUNDLE));
  const InstalledArvoWindows installed(&windows);
  StartSimulator();
  simulator->model().SetReferenceBits(0x01, 0x00);  // joint 1 referenced
  ui::UiDriver user;
  user.OnModal([&](HWND window) {
    auto* picture = static_cast<cSkyControl*>(CWnd::FromHandle(ui::Find(window, 201)));
    EXPECT_TRUE(picture->IsItemVisible(2));
    // Set while the window is open, so the first query succeeds and a later poll fails. The window
    // closes on that and Connect returns the failure.
    simulator->model().Refuse('A');  // the joint redatum query is refused from now on
    // The window ends by itself at its next poll.
  });
  EXPECT_EQ(driver->Connect(Document(MArvoConnectionSettings())), LOCALISER_E_FAILED);
  const auto errors = sink->Events(DISPID_OnError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].texts[0], u"The arm reported a data problem. Make sure there is no loose cable connection.");
  // The chain has to name the layer where the error arose, so that the arm's own message reaches
  // the user.
  EXPECT_NE(errors[0].texts[1].find(u"Arvo_LowLevel"), std::u16string::npos) << "the arm's error, not the redatum's";
}

// The arm at rest but for joint 1, which the test winds: whole turns of it count on the arm.
class WindingPath : public arvosim::ArmPath {
 public:
  // The time is ignored, so the arm stands still until the test stores another angle. The
  // simulator reads joint1 while the test's handler writes it, hence the atomic.
  arvosim::JointAngles At(double) const override { return {joint1.load(), 10, 20, 30, 40, 50, 0}; }
  // 19 turns and 30 degrees, 6870 in all. The 30 is the resting angle that remains when the whole
  // turns are taken away.
  std::atomic<double> joint1{19 * 360 + 30};
};

TEST_F(ArvoDriver, AnOverwoundJointOpensTheUnwindWindowWhichAButtonReleaseClosesOnceInRange) {
  namespace ui = platform::ui::testing;
  cArvoWindows windows(_T(QUORIN_ARVO_TEST_BUNDLE));
  const InstalledArvoWindows installed(&windows);
  auto path = std::make_shared<WindingPath>();
  StartSimulator(path);
  // Written by the window's handler and read by the loop at the end of the test. The unwind window
  // does not hold up Connect, so both can be active at once.
  std::atomic<HWND> shown{nullptr};
  std::atomic<bool> scripted{false};
  ui::UiDriver user;
  // The 6-axis library of the test: joint 1's markers at (15, 15) and, the other way round,
  // (15, 55); its direction flag 0; the prompt at (25, 75). The arm reports 19 turns as joint
  // 1's limit.
  user.OnModal([&](HWND window) {
    shown = window;
    EXPECT_EQ(ui::TextOf(window), "Joints overwound");
    auto* picture = static_cast<cSkyControl*>(CWnd::FromHandle(ui::Find(window, 201)));
    const auto at = [&](int id) {
      // Starts outside the picture, so an item without a position cannot agree with one of the
      // expected places by chance.
      POINT p{-1, -1};
      picture->GetItemPosition(id, &p);
      return std::pair<int, int>(p.x, p.y);
    };
    // 19 turns forward, against flag 0, at the limit: joint 1, second direction, severity 3.
    EXPECT_TRUE(ui::PumpUntil([&] { return picture->IsItemVisible(113); }, 20000));
    EXPECT_TRUE(picture->IsItemVisible(1011)) << "the count";
    EXPECT_EQ(at(113), std::make_pair(15, 55));
    EXPECT_EQ(at(1011), std::make_pair(15, 55));
    EXPECT_FALSE(picture->IsItemVisible(CUnwindJointDlg::kPromptItem));
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(window, "arvo_unwind_on_the_arm", &reason)) << reason;
    // 12 turns: beyond half the limit, severity 2.
    path->joint1 = 12 * 360 + 30;
    EXPECT_TRUE(ui::PumpUntil([&] { return picture->IsItemVisible(112); }, 20000));
    EXPECT_FALSE(picture->IsItemVisible(113));
    EXPECT_FALSE(picture->IsItemVisible(CUnwindJointDlg::kPromptItem));
    // 5 turns backwards, with flag 0: the first direction, severity 1, in range.
    path->joint1 = -(5 * 360 + 30);
    EXPECT_TRUE(ui::PumpUntil([&] { return picture->IsItemVisible(101); }, 20000));
    EXPECT_EQ(at(101), std::make_pair(15, 15));
    EXPECT_TRUE(picture->IsItemVisible(1010));
    EXPECT_FALSE(picture->IsItemVisible(112));
    EXPECT_TRUE(picture->IsItemVisible(CUnwindJointDlg::kPromptItem));
    EXPECT_EQ(at(CUnwindJointDlg::kPromptItem), std::make_pair(25, 75));
    // Unwound: no marker, no count; the prompt stays.
    path->joint1 = 30;
    EXPECT_TRUE(ui::PumpUntil([&] { return !picture->IsItemVisible(101); }, 20000));
    EXPECT_FALSE(picture->IsItemVisible(1010));
    EXPECT_TRUE(picture->IsItemVisible(CUnwindJointDlg::kPromptItem));
    EXPECT_TRUE(platform::ui::SnapshotWindow(window, "arvo_unwind_on_the_arm_in_range", &reason)) << reason;
    // A press and release of the arm's button closes it.
    ASSERT_TRUE(simulator->model().SetButton(0, true));
    // Read after the press, so that three further frames are sure to carry the button as down. The
    // release counts only if the press was seen.
    const std::uint64_t pressed = simulator->model().streamFrames();
    EXPECT_TRUE(ui::PumpUntil([&] { return simulator->model().streamFrames() >= pressed + 3; }, 20000));
    simulator->model().SetButton(0, false);
    // Last step of the handler: a test that ends without it did not get through the script.
    scripted = true;
  });
  ASSERT_EQ(driver->Connect(Document(MArvoConnectionSettings())), S_OK);
  // Waits up to a minute for both: the script done and the window gone. The window handle alone
  // would not do, since IsWindow is also false for the null it starts with.
  for (int wait = 0; wait < 6000 && !(scripted && !IsWindow(shown.load())); ++wait) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(scripted);
  EXPECT_FALSE(IsWindow(shown.load())) << "closed by the button release";
  EXPECT_EQ(State(), LocaliserState_Idle);
  EXPECT_TRUE(sink->Events(DISPID_OnButtonEvent).empty()) << "the window took the button";
}

// The simulator programs' arm conditions, taken from their command line as a person gives them.
arvosim::ArmConditions Conditions(std::vector<std::string> words) {
  std::vector<char*> argv{const_cast<char*>("arvo-simulator")};
  // The pointers go into the strings of words, which must not be changed or moved while argv is in
  // use.
  for (std::string& word : words) argv.push_back(word.data());
  arvosim::ArmConditions conditions;
  // i is passed by address, so an option that has a value can move it past that value. Each word
  // left over has to be an option of its own, and every one must be taken.
  for (int i = 1; i < static_cast<int>(argv.size()); ++i) {
    EXPECT_EQ(arvosim::TakeArmCondition(static_cast<int>(argv.size()), argv.data(), &i, &conditions), 1)
        << argv[static_cast<size_t>(i)];
  }
  return conditions;
}

TEST(ArvoArmConditions, MalformedValuesAndOtherOptionsAreNotTaken) {
  struct Case {
    std::vector<std::string> words;
    // 1 is an option that was taken, -1 a known option with a bad or absent value, 0 an option
    // that belongs to somebody else.
    int taken;
  };
  // In turn: no value, no number, a negative number, a number with a letter behind it, and an
  // option of another kind. The last must give 0, so that the caller can still try it elsewhere.
  const Case cases[] = {{{"--overwound"}, -1}, {{"--overwound", "x"}, -1}, {{"--probe-change", "-1"}, -1},
                        {{"--probe-change", "2s"}, -1}, {{"--scene", "plane"}, 0}};
  // Taken by value, because argv needs strings that can be written to and the table is const.
  for (Case c : cases) {
    std::vector<char*> argv{const_cast<char*>("arvo-simulator")};
    for (std::string& word : c.words) argv.push_back(word.data());
    arvosim::ArmConditions conditions;
    int i = 1;
    EXPECT_EQ(arvosim::TakeArmCondition(static_cast<int>(argv.size()), argv.data(), &i, &conditions), c.taken)
        << c.words[0];
  }
}

TEST_F(ArvoDriver, TheNotHomedConditionOpensTheRedatumWindowAtConnectWithEveryJointMarked) {
  namespace ui = platform::ui::testing;
  cArvoWindows windows(_T(QUORIN_ARVO_TEST_BUNDLE));
  const InstalledArvoWindows installed(&windows);
  StartSimulator();
  // Applied to the running simulator but before Connect, which is where the driver looks at the
  // joints.
  arvosim::ApplyArmConditions(Conditions({"--not-homed"}), simulator->model());
  ui::UiDriver user;
  bool shown = false;
  user.OnModal([&](HWND window) {
    shown = true;
    EXPECT_EQ(ui::TextOf(window), "Please rotate the marked joints");
    auto* picture = static_cast<cSkyControl*>(CWnd::FromHandle(ui::Find(window, 201)));
    for (int joint = 1; joint <= 6; ++joint) EXPECT_TRUE(picture->IsItemVisible(joint)) << joint;
    ui::Key(VK_ESCAPE, false, window);
  });
  // Escape cancels the redatum and with it the connection. The flag checked next shows that the
  // failure came from the window and not from something before it.
  EXPECT_NE(driver->Connect(Document(MArvoConnectionSettings())), S_OK) << "the person cancelled the redatum";
  EXPECT_TRUE(shown);
}

TEST_F(ArvoDriver, TheOverwoundConditionOpensTheJointUnwindingWindowWithJointOnesMarker) {
  namespace ui = platform::ui::testing;
  cArvoWindows windows(_T(QUORIN_ARVO_TEST_BUNDLE));
  const InstalledArvoWindows installed(&windows);
  StartSimulator();
  // 19 turns are the limit the arm reports for joint 1, so this gives the highest severity, marker
  // 113.
  arvosim::ApplyArmConditions(Conditions({"--overwound", "19"}), simulator->model());
  std::atomic<HWND> shown{nullptr};
  ui::UiDriver user;
  user.OnModal([&](HWND window) {
    EXPECT_EQ(ui::TextOf(window), "Joints overwound");
    auto* picture = static_cast<cSkyControl*>(CWnd::FromHandle(ui::Find(window, 201)));
    // 19 turns forward, at the arm's limit: joint 1's marker of the second direction.
    EXPECT_TRUE(ui::PumpUntil([&] { return picture->IsItemVisible(113); }, 20000));
    // Stored once the marker has been seen, so the check at the end proves more than that a window
    // came up.
    shown = window;
    // Unwound before the window is dismissed, so that the driver does not open it again.
    simulator->model().WindJoint(0, 0);
    // Waits until the window shows the joint as unwound before it is dismissed, so the driver has
    // the new angle by then.
    EXPECT_TRUE(ui::PumpUntil([&] { return !picture->IsItemVisible(113); }, 20000));
    ui::Key(VK_ESCAPE, false, window);
  });
  ASSERT_EQ(driver->Connect(Document(MArvoConnectionSettings())), S_OK);
  for (int wait = 0; wait < 2000 && !(shown && !IsWindow(shown.load())); ++wait) std::this_thread::sleep_for(10ms);
  // Checked ahead of the next line, which a window that was never shown would pass as well.
  EXPECT_NE(shown.load(), nullptr) << "the window opened and showed the overwound joint";
  EXPECT_FALSE(IsWindow(shown.load())) << "closed by Escape";
}

TEST_F(ArvoDriver, TheProbeChangeConditionOpensTheProbeManagerWindowForTheNewProbe) {
  namespace ui = platform::ui::testing;
  cArvoWindows windows;
  const InstalledArvoWindows installed(&windows);
  arvotest::FakeProbeControl control;
  arvotest::FakeProbeControlRegistration registration(control);
  WriteProbeDatabase();  // the arm's own probe is known: only the changed one is not
  StartSimulator();
  // The arm starts with probe 77 and changes to 78, which the database written above does not
  // have.
  arvosim::ApplyArmConditions(Conditions({"--probe-change", "0"}), simulator->model());
  ui::UiDriver user;
  bool shown = false;
  user.OnModal([&](HWND window) {
    ui::Pump();
    shown = true;
    EXPECT_EQ(ui::TextOf(window), "Probe manager");
    ui::Click(ui::Find(window, 205));
  });
  ASSERT_EQ(driver->Connect(Document(MArvoConnectionSettings())), S_OK);
  WaitForPositions(10);  // the detector has accepted the mounted probe
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  properties = FakeTriggerProperties::Create();
  driver->Initialise(Measurement(_T("none"), true, true), properties, FakeTriggerParameters::Create(consumer, 30));
  EXPECT_TRUE(shown);
  const std::vector<arvotest::FakeProbeControl::Call> calls = control.Calls();
  const LONG changed = LONG(kProbeHard) << 16 | 78;
  // Looked for anywhere among the calls, as the order of the calls is the matter of the other
  // probe manager test.
  EXPECT_NE(std::find(calls.begin(), calls.end(), arvotest::FakeProbeControl::Call{8, {changed}}), calls.end())
      << "the window is about the changed probe, serial 78";
}

TEST_F(ArvoDriver, TheLifetickRepeatsTheStateEverySecondWhileConnected) {
  UseSteppedLifetick();
  drivertest::SteppedClock& clock = SteppedArvoDriver::Clock();
  Connect();
  // The Idle event of the connection is the first one and starts the second that the next step
  // measures.
  ASSERT_EQ(StateEvents(), 1u);
  ExpectNoTickWithin(999);  // one a second, not faster
  // 999 + 1 makes the full 1000 ms, and the tick has to come exactly then.
  clock.Advance(1);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnStateChange, 2));
  ExpectNoTickWithin(999);
  clock.Advance(1);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnStateChange, 3)) << "two lifeticks after the change";
  EXPECT_EQ(States(), (std::vector<LONG>(3, LocaliserState_Idle)));
  ASSERT_EQ(driver->Disconnect(), S_OK);
  // Counted after Disconnect, so its own Disconnected event is included and the next one must be a
  // tick.
  const size_t fired = StateEvents();
  ExpectNoTickWithin(9999);  // ten seconds apart while Disconnected
  // 9999 + 1 makes the ten seconds. The tick repeats the state Disconnected.
  clock.Advance(1);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnStateChange, fired + 1));
  EXPECT_EQ(States().back(), LocaliserState_Disconnected);
}

TEST_F(ArvoDriver, APositionWhoseIndexOverflowsMakesNoCycle) {
  // OnNewPos is not part of the driver's interface, so the test makes the object itself and keeps
  // the class pointer.
  CComObject<CCoMArvoDriver>* made = nullptr;
  ASSERT_EQ(CComObject<CCoMArvoDriver>::CreateInstance(&made), S_OK);
  // Holds a reference of its own, because made is a plain pointer and is used after the driver
  // pointer has been set up from it.
  CComPtr<IUnknown> keep(made->GetUnknown());
  driver.Release();
  made->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&driver));
  sink = EventSink::Create();
  sink->Advise(driver);
  Connect();
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(_T("external"), 30, consumer), S_OK);
  stArvoPos position{};
  position.captureTime = 1;
  position.triggerEvent = true;
  // The largest 32-bit signed number. The cycle index is the counter plus 1, which no longer fits.
  position.frameCounter = 0x7FFFFFFF;
  made->OnNewPos(position);
  EXPECT_TRUE(consumer->Cycles().empty());
  EXPECT_EQ(LastError(), u"An unspecified internal error occurred.");
  for (int wait = 0; wait < 500 && State() != LocaliserState_Error; ++wait) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(State(), LocaliserState_Error);
  // This counter would give index 42 without trouble, so it is the Error state that keeps the
  // cycle back.
  position.frameCounter = 41;
  made->OnNewPos(position);  // no cycles in Error
  EXPECT_TRUE(consumer->Cycles().empty());
}

TEST_F(ArvoDriver, ALostClientDisconnectsTheDriver) {
  UseSteppedLifetick();
  Connect();
  // From now on the sink answers each event with the error of a client that is gone. The driver
  // notices at its next event, which the step of one second brings about.
  sink->result = platform::kServerUnavailable;  // the next lifetick fails
  SteppedArvoDriver::Clock().Advance(1000);
  for (int wait = 0; wait < 500 && State() != LocaliserState_Disconnected; ++wait) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(State(), LocaliserState_Disconnected);
  HRESULT hr = S_OK;
  // The loss shows in two stages: first the state becomes Disconnected, then the interface itself
  // is cut off and each call returns RPC_E_DISCONNECTED. The driver is asked directly because
  // State() would count that as a failure.
  for (int wait = 0; wait < 500 && hr == S_OK; ++wait) {  // the disconnection thread's cut
    LocaliserState state;
    hr = driver->GetState(&state);
    if (hr == S_OK) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(hr, RPC_E_DISCONNECTED);
  // A new driver can take the arm: the lost one let go of it.
  CComPtr<ILocaliserDriverControl> next = MakeDriver();
  CComPtr<EventSink> nextSink = EventSink::Create();
  nextSink->Advise(next);
  EXPECT_EQ(next->Connect(Document(MArvoConnectionSettings())), S_OK);
  EXPECT_EQ(next->Disconnect(), S_OK);
}

// An exception other than a framework error in a control operation goes to the driver's crash
// handling: the client's error event, the module's dump in the log folder, the Error state;
// and then on to the caller.
TEST_F(ArvoDriver, AnExceptionOfAnOperationReachesTheClientAndTheDumpAndGoesOn) {
  const MString dump = localiser_driver_detail::LogFolder() + _T("QuorinArvoDriver.dmp");
  const std::string dumpPath =
      platform::MapPath(std::basic_string_view<TCHAR>(dump, static_cast<size_t>(dump.GetLength())));
  struct Case {
    const char* operation;
    std::function<void(ThrowingConsumer*)> run;
  };
  // The three places where the consumer is called inside a control operation: the start of a
  // stream, its end in Disable, and its end when another Initialise replaces it.
  const Case cases[] = {
      {"Initialise",
       [&](ThrowingConsumer* consumer) {
         consumer->throwOnStart = true;
         Initialise(_T("none"), 30, consumer);
       }},
      {"Disable",
       [&](ThrowingConsumer* consumer) {
         ASSERT_EQ(Initialise(_T("none"), 30, consumer), S_OK);
         // Armed after the stream has started, so that the preparation goes through and the throw
         // comes from the operation under test.
         consumer->throwOnFinish = true;
         driver->Disable();
       }},
      {"Initialise while running",
       [&](ThrowingConsumer* consumer) {
         ASSERT_EQ(Initialise(_T("none"), 30, consumer), S_OK);
         consumer->throwOnFinish = true;
         // The new consumer is an ordinary one. The throw comes from closing the stream of the old
         // one.
         Initialise(_T("none"), 30, FakeConsumer::Create());
       }},
  };
  Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Removed before each case, so that a dump found afterwards was written by this case.
    std::filesystem::remove(dumpPath);
    // The number of errors so far is also the index of the next one, which is the one read below.
    const size_t errors = sink->Events(DISPID_OnError).size();
    CComPtr<ThrowingConsumer> consumer = ThrowingConsumer::Create();
    // The driver reports the exception and still lets it through to the caller unchanged. A case
    // whose preparation fails returns without a throw and so fails here too.
    EXPECT_THROW(c.run(consumer), std::runtime_error);
    ASSERT_TRUE(sink->WaitFor(DISPID_OnError, errors + 1));
    const auto error = sink->Events(DISPID_OnError)[errors];
    EXPECT_EQ(error.texts[0], u"An unspecified internal error occurred.");
    MException chain;
    ASSERT_TRUE(ReadExceptionChain(MString::FromBSTR(error.texts[1].c_str()), chain));
    // The chain is read back from the second text of the event. Its first entry names the crash
    // handling and not the operation that threw.
    EXPECT_EQ(testtext::Utf8(chain.GetError(0)->GetName()), "CCoMArvoDriver.OnUnhandledException");
    EXPECT_TRUE(std::filesystem::exists(dumpPath)) << dumpPath;
    for (int wait = 0; wait < 500 && State() != LocaliserState_Error; ++wait) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(State(), LocaliserState_Error);
    // Brings the driver out of Error, where the Initialise of the next case would be refused
    // before it reached the consumer.
    ASSERT_EQ(driver->Resume(), S_OK);
  }
}

}  // namespace
