// The communication against the server simulator on loopback: connecting
// through the installed program and the settings document exchange, the
// hardware report as device properties, a tactile and a hand-held scanning
// measurement delivering their cycles, the settings document saved at
// disconnection, and the refusals of the state machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/tests/support/testtext.h"
#include "localisers/QuorinOcmmDriver/mocmmcommunication.h"
#include "localisers/QuorinOcmmDriver/orbis/tests/support/orbis_fixture.h"
#include "platform/files/path.h"
#include "platform/registry/registry.h"
#include "platform/testing/testwait.h"

namespace ocmm_communication_test {

using testtext::Utf8;

// Tip number left out: the server has not reported one (12).
const char kHardwareDocument[] =
    "<KArchiveXML "
    "version=\"2.0\">\n<MaxScanningRateInHz>500</MaxScanningRateInHz>\n"
    "<TotalNumberOfLeds>24</TotalNumberOfLeds>\n<ActiveCameraSerialNumber>C-1"
    "</ActiveCameraSerialNumber>\n<ActiveProbeSerialNumber>H-17</"
    "ActiveProbeSerialNumber>\n"
    "<VexscanCameraSerialNumber/"
    ">\n<ConnectedCameraSerialNumbers>\n<value0>C-1</value0>\n"
    "</ConnectedCameraSerialNumbers>\n<ConnectedHalcyList>\n<value0>H-17</"
    "value0>\n"
    "</ConnectedHalcyList>\n<ConnectedVexscanProbeList/>\n</KArchiveXML>";

// The hardware report with tip 2 of the active probe, of the radius given (null: not reported).
std::string WithTip(const std::string &report, const char *radius) {
  // The tip elements go in just before VexscanCameraSerialNumber, so the report must contain that
  // element: with npos from find, insert would throw std::out_of_range.
  std::string text = report;
  // The conditionals put an empty string in place of a null radius, so null does not reach the
  // concatenation. Null gives the tip number element alone; "1.5" gives the radius element
  // followed by the number element.
  const std::string tip = std::string(radius ? "<ActiveProbeTipRadius>" : "") +
                          (radius ? radius : "") + (radius ? "</ActiveProbeTipRadius>\n" : "") +
                          "<ActiveProbeTipNumber>2</ActiveProbeTipNumber>\n";
  return text.insert(text.find("<VexscanCameraSerialNumber/"), tip);
}

void SetValue(HKEY key, const char16_t *name, const std::u16string &value) {
  // The size is in bytes and includes the terminator that REG_SZ data carries: "7.1" has 3
  // characters, so (3 + 1) * 2 = 8 bytes are passed.
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
}

// The installation: a program that ends at once (the simulator is the server).
void Install() {
  HKEY key = nullptr;
  // If the key cannot be created the assertion returns from Install here, before SetValue would be
  // given the null handle.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarvik\\Orbis", 0, nullptr, 0,
                            KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  SetValue(key, u"InstallPath", u"/bin/true");
  SetValue(key, u"Version", u"7.1");
  SetValue(key, u"BuildNumber", u"7.1.2044");
  RegCloseKey(key);
}

// One object plays the error handler, device event and cycle consumer roles, so a test finds what
// was delivered in one place. Callbacks that keep something do so under m_mutex, and a test looks
// at it through Read, which takes the same lock, usually polled by WaitUntil. Counters and vectors
// grow for the whole test because nothing clears them, so a later phase has to count on from the
// entries of an earlier one; last holds just the newest device properties.
class Recorder : public IThreadErrorHandler,
                 public IRecoverableErrorHandler,
                 public IDeviceEventConsumer,
                 public ICycleConsumerSamplingTool {
 public:
  void OnSpontaneousError(const MException &) override { Add(spontaneous); }
  void OnUnhandledException(EXCEPTION_POINTERS *) override { Add(spontaneous); }
  void OnBenignAsynchronousError(const MException &) override { Add(benign); }
  void OnButtonEvent(BYTE button, ButtonEvent event) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    buttons.push_back({button, event});
  }
  void OnDeviceChangeEvent(const MCommonDeviceProperties &properties) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The properties are stored and the count raised under one lock, so a test that sees
    // deviceChanges rise also sees the properties of that report. Properties of another type raise
    // the count but leave last as it was.
    if (auto *ocmm = dynamic_cast<const MOcmmDeviceProperties *>(&properties)) last = *ocmm;
    ++deviceChanges;
  }
  void OnMeasurementStart() override {}
  void OnMeasurementEnd() override {}
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}
  void OnCycleSamplingTool(const MCycleSamplingTool &sample) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    cycles.push_back(sample);
  }

  // Runs f with the lock held and returns its result by value. The mutex is not recursive, so f
  // must not call Read again or wait for a callback, which would need the same lock.
  template <class F>
  auto Read(F f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return f();
  }

  int spontaneous = 0, benign = 0, deviceChanges = 0;
  MOcmmDeviceProperties last;
  std::vector<MCycleSamplingTool> cycles;
  std::vector<std::pair<BYTE, ButtonEvent>> buttons;

 private:
  // Takes the counter by reference, so the callback merely names it and the value is first touched
  // here, with the lock held.
  void Add(int &count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++count;
  }
  std::mutex m_mutex;
};

// Gives a condition 10 seconds to come true. The condition has to do its own locking, which is why
// those on recorder data go through Recorder::Read. Callers assert the result, so an event that
// does not come fails the test instead of hanging it.
bool WaitUntil(const std::function<bool()> &done) {
  return testwait::Eventually(done, std::chrono::seconds(10), std::chrono::milliseconds(2));
}

// A usable pose at (1, 2, 3) with the identity axes.
ocmmsim::CycleItem Pose() {
  ocmmsim::CycleItem pose;
  // The position takes the first three places and the axes the other nine. The axes let a test
  // tell a copied pose from a turned one: axisX[0] is 1 when unchanged and -1 after the half turn
  // of the tactile case.
  pose.values = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  pose.timestamp = 41;
  return pose;
}

// Runs work; a raised error fails the test with its chain.
template <class Work>
void Checked(Work work) {
  // An ASSERT inside work returns from that lambda alone and the test would go on after Checked,
  // so steps that depend on one another belong in the same lambda. The names are joined from index
  // 0, the root cause, outwards.
  try {
    work();
  } catch (const MException &error) {
    std::string chain;
    for (int i = 0; i < error.GetCount(); ++i) chain += Utf8(error.GetError(i)->GetName()) + "\n";
    FAIL() << chain;
  }
}

std::string LastName(const MException &error) {
  // The chain counts from the root cause at 0, so the last index is the outermost error. The chain
  // must not be empty, since a count of 0 would ask for index -1.
  return Utf8(error.GetError(error.GetCount() - 1)->GetName());
}

// Gives a test its own simulator, recorder and a communication object that is not connected yet.
// The recorder is declared first and so destroyed last, because the communication is handed
// pointers to it. A test that needs another simulator configuration drops the communication, then
// the simulator, and builds both again in the opposite order.
class OcmmCommunicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Install();
    ocmmsim::Config config;
    config.reportStates = true;
    simulator = std::make_unique<ocmmsim::Simulator>(config);
    // The simulator has to be running before LoopbackSettings takes the connection settings from
    // it. If it does not start, the assertion ends SetUp and gtest skips the test body.
    ASSERT_TRUE(simulator->Start());
    communication = std::make_unique<MOcmmCommunication>(&recorder, &recorder,
                                                         orbistest::LoopbackSettings(*simulator));
    // Two tests lower this before they connect: to 1000 for the server that keeps refusing and to
    // 0 for the case without an attempt.
    staticSettings.ConnectionTimeoutMs = 5000;
  }
  void TearDown() override {
    // The client goes before the server, so it is not left talking to a simulator that has been
    // destroyed.
    communication.reset();
    simulator.reset();
  }

  Recorder recorder;
  std::unique_ptr<ocmmsim::Simulator> simulator;
  std::unique_ptr<MOcmmCommunication> communication;
  MOcmmStaticSettings staticSettings;
};

TEST_F(OcmmCommunicationTest, MeasuresTactileThenHandHeldAndSavesTheDocumentAtDisconnection) {
  const std::string file = platform::MapPath(Utf8(MOcmmStaticSettings::GetOrbisSettingsFilePath()));
  // The folder is tested and not just the file, so the successful read of the saved file further
  // down also shows that the folder gets created on the way.
  ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(file).parent_path()))
      << "neither the settings file nor its folder: the server's document serves";
  Checked([&] {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    EXPECT_EQ(communication->GetState(), kOcmmInactive);
    // These are lower bounds: the test requires that Connect fetches the document and sends one
    // back, but leaves open how often it does so.
    EXPECT_GE(simulator->Count(ocmmsim::Channel::kCommand, ocmmsim::kGetSettings), 1u);
    EXPECT_GE(simulator->Count(ocmmsim::Channel::kCommand, ocmmsim::kSetSettings), 1u);
    // The serial number is present in the document the server keeps and must be absent from the
    // saved file below. The two checks together show that it is dropped for the file and not
    // already in the exchange.
    EXPECT_NE(simulator->KeptSettings().find("H-17"), std::string::npos);

    simulator->SendHardwareConfigChanged(kHardwareDocument);
    // The report is handled asynchronously, so the frequency is polled until the 500 of the report
    // shows.
    ASSERT_TRUE(WaitUntil([&] { return communication->GetMaxScanningFrequency() == 500.0; }));
    EXPECT_EQ(communication->GetTotalNumberOfLEDs(), 24);
    // Waited for separately, because the new frequency does not prove that the recorder has been
    // called yet.
    ASSERT_TRUE(
        WaitUntil([&] { return recorder.Read([&] { return recorder.deviceChanges > 0; }); }));
    recorder.Read([&] {
      EXPECT_EQ(Utf8(recorder.last.ConnectedHalcySerial), "H-17");
      EXPECT_EQ(Utf8(recorder.last.ActiveProbeSerial), "H-17");
      // A serial is followed by a space, the last one too: one camera gives "C-1 ", and two give
      // "C-1 C-2 " in the test without an active probe.
      EXPECT_EQ(Utf8(recorder.last.ConnectedCameras), "C-1 ");
      EXPECT_EQ(Utf8(recorder.last.ORBISversion), "7.1.2044");
      EXPECT_EQ(recorder.last.NumberOfLEDs, 24);
      EXPECT_EQ(recorder.last.HalcyTipNumber, 12);
      return 0;
    });

    // The Halcy is the active probe: the tactile table. Index 5 is button 0, kind 1; an index
    // outside the table is dropped.
    simulator->SendButtonEvent(99);
    // The valid index goes second on purpose. With events handled in the order sent, a recorded
    // press for 5 means that 99 has been dealt with, so a size of 1 shows it was dropped and is
    // not just late.
    simulator->SendButtonEvent(5);
    ASSERT_TRUE(
        WaitUntil([&] { return recorder.Read([&] { return !recorder.buttons.empty(); }); }));
    recorder.Read([&] {
      EXPECT_EQ(recorder.buttons.size(), 1u);
      EXPECT_EQ(recorder.buttons[0].first, 0);
      EXPECT_EQ(recorder.buttons[0].second, ButtonEvent_ShortUp);
      return 0;
    });

    // Tactile: trigger cycles (group 0) numbered from 1, tracking cycles (group
    // 2) numbered 0, the tool's pose turned half a turn about Y. The tip is known, its radius
    // not.
    simulator->SendHardwareConfigChanged(WithTip(kHardwareDocument, nullptr));
    // No wait for the report is needed before this call, since a tactile start itself holds until
    // the tip is known.
    communication->StartMeasurement(MOcmmMeasurementSettings(false, true), &recorder, &recorder);
    EXPECT_EQ(communication->GetState(), kOcmmActiveTactile);
    EXPECT_EQ(simulator->Subscriptions(), (std::set<std::uint32_t>{0, 2}));
    simulator->SendCycle(0, 13, {Pose()});
    simulator->SendCycle(2, 13, {Pose()});
    ASSERT_TRUE(
        WaitUntil([&] { return recorder.Read([&] { return recorder.cycles.size() == 2; }); }));
    recorder.Read([&] {
      // The cycles stand in the order they were sent, so the trigger cycle is the first entry and
      // the tracking cycle the second.
      const MCycleSamplingTool &trigger = recorder.cycles[0];
      EXPECT_EQ(trigger.index, 1);
      EXPECT_EQ(trigger.toolPose.status, 0u);
      EXPECT_EQ(trigger.toolPose.position[0], 1.0);
      EXPECT_EQ(trigger.toolPose.position[2], 3.0);
      // Half a turn about Y negates X and Z: axis X (1, 0, 0) becomes (-1, 0, 0) and axis Z (0, 0,
      // 1) becomes (0, 0, -1). The position is not turned and keeps its 1 and 3.
      EXPECT_EQ(trigger.toolPose.axisX[0], -1.0);
      EXPECT_EQ(trigger.toolPose.axisZ[2], -1.0);
      // A status of 0 marks a usable value. The report named tip 2 without a radius, so the cycle
      // is delivered all the same but its radius must be marked as unusable.
      EXPECT_NE(trigger.toolTipRadius.status, 0u) << "no tip radius reported";
      EXPECT_EQ(recorder.cycles[1].index, 0);
      return 0;
    });
    communication->StopMeasurement();
    EXPECT_EQ(communication->GetState(), kOcmmInactive);
    EXPECT_TRUE(simulator->Subscriptions().empty());

    // Hand-held scanning: the mount's pose unchanged, no tool.
    communication->StartMeasurement(MOcmmMeasurementSettings(true, false), nullptr, &recorder);
    EXPECT_EQ(communication->GetState(), kOcmmActiveScanning);
    // The comparison is with the exact set, so a group 0 subscription left over from the tactile
    // measurement would fail here.
    EXPECT_EQ(simulator->Subscriptions(), std::set<std::uint32_t>{2});
    simulator->SendCycle(2, 13, {Pose()});
    // The two tactile cycles are still in the vector, so the scanning cycle is the third, at index
    // 2.
    ASSERT_TRUE(
        WaitUntil([&] { return recorder.Read([&] { return recorder.cycles.size() == 3; }); }));
    recorder.Read([&] {
      const MCycleSamplingTool &cycle = recorder.cycles[2];
      EXPECT_EQ(cycle.index, 0);
      EXPECT_EQ(cycle.mountPose.status, 0u);
      EXPECT_EQ(cycle.mountPose.axisX[0], 1.0);
      EXPECT_EQ(cycle.mountPose.position[1], 2.0);
      EXPECT_NE(cycle.toolPose.status, 0u);
      return 0;
    });
    communication->StopMeasurement();

    // The measurement has to be stopped first, because a disconnection while measuring is refused.
    communication->Disconnect();
    EXPECT_EQ(communication->GetState(), kOcmmDisconnected);
    const MString path = MOcmmStaticSettings::GetOrbisSettingsFilePath();
    std::ifstream saved(platform::MapPath(Utf8(path)));
    ASSERT_TRUE(saved) << Utf8(path);
    const std::string text{std::istreambuf_iterator<char>(saved), {}};
    // The file's form: the probe selection without its serial numbers.
    EXPECT_EQ(text.rfind("<KArchiveXML version=\"2.0\">", 0), 0u);
    EXPECT_NE(text.find("<ProbeSelection type=\"KProbeSelectionRedux\""), std::string::npos);
    EXPECT_EQ(text.find("H-17"), std::string::npos);
    // The next connection starts from the saved file.
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    EXPECT_EQ(communication->GetState(), kOcmmInactive);
    communication->Disconnect();
    recorder.Read([&] {
      // The counters run from the start of the test, so they cover both connections and both
      // measurements.
      EXPECT_EQ(recorder.spontaneous, 0);
      EXPECT_EQ(recorder.benign, 0);
      return 0;
    });
  });
}

// The Halcy's tip, once known, is what a tactile start waits for: a tip reported before the
// start lets it through at once, its radius on the first trigger cycle.
TEST_F(OcmmCommunicationTest, ATipReportedBeforeATactileStartLetsItThroughWithItsRadius) {
  Checked([&] {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    simulator->SendHardwareConfigChanged(WithTip(kHardwareDocument, "1.5"));
    ASSERT_TRUE(WaitUntil(
        [&] { return recorder.Read([&] { return recorder.last.HalcyTipNumber == 2; }); }));
    communication->StartMeasurement(MOcmmMeasurementSettings(false, true), &recorder, &recorder);
    EXPECT_EQ(communication->GetState(), kOcmmActiveTactile);
    // Read without a wait: the start command must have reached the server by the time
    // StartMeasurement returns.
    EXPECT_EQ(simulator->Count(ocmmsim::Channel::kCommand, ocmmsim::kQueueStart), 1u);
    simulator->SendCycle(0, 13, {Pose()});
    ASSERT_TRUE(
        WaitUntil([&] { return recorder.Read([&] { return recorder.cycles.size() == 1; }); }));
    recorder.Read([&] {
      EXPECT_EQ(recorder.cycles[0].index, 1);
      EXPECT_EQ(recorder.cycles[0].toolTipRadius.status, 0u);
      // The text "1.5" of the report arrives as 1.5, with no change of scale between the report
      // and the cycle.
      EXPECT_EQ(recorder.cycles[0].toolTipRadius.value, 1.5);
      return 0;
    });
    communication->StopMeasurement();
    communication->Disconnect();
  });
}

// A Halcy without a reported tip holds the start until the server reports one.
TEST_F(OcmmCommunicationTest, ATactileStartWaitsUntilTheHalcysTipIsReported) {
  Checked([&] {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    simulator->SendHardwareConfigChanged(kHardwareDocument);
    ASSERT_TRUE(WaitUntil([&] { return communication->GetMaxScanningFrequency() == 500.0; }));
    // Written by the start thread and read after join, which orders the two accesses without a
    // lock.
    std::string failure;
    // The start blocks until a tip is reported, so it runs on its own thread while this one sends
    // the report. The error is caught inside because an exception leaving a thread's function ends
    // the program through std::terminate.
    std::thread start([&] {
      try {
        communication->StartMeasurement(MOcmmMeasurementSettings(false, true), &recorder,
                                        &recorder);
      } catch (const MException &error) {
        failure = LastName(error);
      }
    });
    // From here to the join the checks are EXPECT and not ASSERT: returning early would destroy a
    // std::thread that is still joinable, which also calls std::terminate.
    EXPECT_TRUE(WaitUntil([&] { return simulator->Subscriptions().size() == 2; }))
        << "the start has begun";
    // The subscriptions are made before the start command, so the two seen above show that the
    // thread has come that far. The command must then stay away for 500 ms.
    EXPECT_FALSE(simulator->WaitFor(ocmmsim::Channel::kCommand, ocmmsim::kQueueStart, 500))
        << "no start before the tip";
    simulator->SendHardwareConfigChanged(WithTip(kHardwareDocument, "1.5"));
    EXPECT_TRUE(simulator->WaitFor(ocmmsim::Channel::kCommand, ocmmsim::kQueueStart, 10000));
    start.join();
    // Empty means that the start returned normally; otherwise the message shows the name of the
    // outermost error.
    EXPECT_EQ(failure, "");
    EXPECT_EQ(communication->GetState(), kOcmmActiveTactile);
    communication->StopMeasurement();
    communication->Disconnect();
  });
}

// The refusal comes as a chain with the command's failed precondition at index 0 and the command's
// own error last. It must leave the state as it was. Fail then leads to Error even though no
// connection was ever made.
TEST_F(OcmmCommunicationTest, RefusesAMeasurementWhileDisconnectedAndFailsToTheErrorState) {
  Checked([&] {
    try {
      communication->StartMeasurement(MOcmmMeasurementSettings(), &recorder, &recorder);
      FAIL() << "started while disconnected";
    } catch (const MException &error) {
      EXPECT_EQ(LastName(error),
                "MOcmmCommunication.CommandStartMeasurement:CommandStartMeasurement");
      EXPECT_EQ(Utf8(error.GetError(0)->GetName()),
                "MOcmmCommunicationCommandStartMeasurement.Execute:Precondition");
    }
    EXPECT_EQ(communication->GetState(), kOcmmDisconnected);
    communication->Fail();
    EXPECT_EQ(communication->GetState(), kOcmmError);
    // From Error a connection is taken again.
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    EXPECT_EQ(communication->GetState(), kOcmmInactive);
    communication->Disconnect();
    EXPECT_EQ(communication->GetState(), kOcmmDisconnected);
  });
}

// Error entered while measuring ends the measurement at the server, so a disconnection (and a
// new connection) follows.
TEST_F(OcmmCommunicationTest, AFailureWhileMeasuringStopsTheMeasurement) {
  Checked([&] {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    simulator->SendHardwareConfigChanged(WithTip(kHardwareDocument, "1.5"));
    ASSERT_TRUE(WaitUntil(
        [&] { return recorder.Read([&] { return recorder.last.HalcyTipNumber == 2; }); }));
    communication->StartMeasurement(MOcmmMeasurementSettings(false, true), &recorder, &recorder);
    ASSERT_EQ(communication->GetState(), kOcmmActiveTactile);
    ASSERT_EQ(simulator->Subscriptions().size(), 2u);
    // Taken after the start and compared as a difference, so stops sent before this point do not
    // matter and Fail has to add exactly one.
    const std::size_t stops = simulator->Count(ocmmsim::Channel::kCommand, ocmmsim::kQueueStop);
    communication->Fail();
    EXPECT_EQ(communication->GetState(), kOcmmError);
    // Checked directly after Fail, without polling, so Fail must have cancelled the subscriptions
    // before it returns.
    EXPECT_TRUE(simulator->Subscriptions().empty());
    EXPECT_EQ(simulator->Count(ocmmsim::Channel::kCommand, ocmmsim::kQueueStop), stops + 1);
    communication->Disconnect();
    EXPECT_EQ(communication->GetState(), kOcmmDisconnected);
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    EXPECT_EQ(communication->GetState(), kOcmmInactive);
    communication->Disconnect();
  });
}

// The toolbar is switched off on entering Error; when the server's document cannot be had,
// nothing is sent back in its place.
TEST_F(OcmmCommunicationTest, AFailedSettingsFetchSendsNothingBack) {
  Checked([&] {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    const auto sets = [&] {
      return simulator->Count(ocmmsim::Channel::kCommand, ocmmsim::kSetSettings);
    };
    const auto gets = [&] {
      return simulator->Count(ocmmsim::Channel::kCommand, ocmmsim::kGetSettings);
    };
    // The totals run for the life of the simulator and already contain the exchange made by
    // Connect, so the checks below compare with these figures.
    const std::size_t setsBefore = sets(), getsBefore = gets();
    // Armed after Connect, so that the fault meets the fetch made by Fail and not the one made
    // while connecting.
    simulator->ArmRequestFault(ocmmsim::RequestFault::kNoResult, 1);
    communication->Fail();
    EXPECT_EQ(communication->GetState(), kOcmmError);
    // Shows that Fail did ask for the document. Without this check, the unchanged number of sets
    // would also fit a Fail that asked for nothing.
    EXPECT_EQ(gets(), getsBefore + 1);
    EXPECT_EQ(sets(), setsBefore) << "no document sent back";

    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    // Counted anew because the second Connect sends a document itself. This is the counterpart
    // without a fault: the fetch succeeds, so one document goes back.
    const std::size_t setsConnected = sets();
    communication->Fail();
    EXPECT_EQ(sets(), setsConnected + 1) << "the toolbar switched off";
    communication->Disconnect();
  });
}

// A server that keeps answering "already connected" does not hold the connection past its
// time-out.
TEST_F(OcmmCommunicationTest, AnAlreadyConnectedServerEndsTheAttemptAtItsTimeOut) {
  // The fixture's pair is replaced because the refusal is part of the configuration a simulator is
  // built with.
  communication.reset();
  simulator.reset();
  ocmmsim::Config config;
  // This status is the refusal that comes back below as Z540ErrorCode.153615.
  config.refusalStatus = 1;
  simulator = std::make_unique<ocmmsim::Simulator>(config);
  ASSERT_TRUE(simulator->Start());
  communication = std::make_unique<MOcmmCommunication>(&recorder, &recorder,
                                                       orbistest::LoopbackSettings(*simulator));
  staticSettings.ConnectionTimeoutMs = 1000;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> names;
  // An error is expected, so it is caught here and not through Checked. If the connection
  // succeeds, names stays empty and the assertion below reports it.
  try {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
  } catch (const MException &error) {
    for (int i = 0; i < error.GetCount(); ++i) names.push_back(Utf8(error.GetError(i)->GetName()));
  }
  // Ten times the time-out of 1000 ms: loose enough for a slow machine, yet it fails an attempt
  // that runs far past its limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_FALSE(names.empty()) << "connected";
  EXPECT_EQ(names.front(), "Z540ErrorCode.153615") << "the server's answer is the cause";
  EXPECT_NE(std::find(names.begin(), names.end(), "MOcmmCommunication.ConnectToOrBis"),
            names.end())
      << ::testing::PrintToString(names);
  EXPECT_EQ(communication->GetState(), kOcmmDisconnected);
}

// A server that stays busy (state 4) holds a start only until its deadline: the start ends in
// its named error, and the clean-up stop (which meets the same server) leaves no handler behind.
TEST_F(OcmmCommunicationTest, AServerThatStaysBusyEndsTheStartAtItsDeadline) {
  Checked([&] {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    simulator->SendStateChange(4);
    std::vector<std::string> names;
    try {
      // A scanning start does not wait for a tip, so the busy state alone is what holds it.
      communication->StartMeasurement(MOcmmMeasurementSettings(true, false), &recorder,
                                      &recorder);
    } catch (const MException &error) {
      for (int i = 0; i < error.GetCount(); ++i) {
        names.push_back(Utf8(error.GetError(i)->GetName()));
      }
    }
    ASSERT_FALSE(names.empty()) << "started on a busy server";
    EXPECT_EQ(names.front(), "MOcmmCommunication.StartMeasurement:StartTimeout")
        << ::testing::PrintToString(names);
    // The start command is held back while the server is busy; it is not sent and then left
    // without an answer.
    EXPECT_EQ(simulator->Count(ocmmsim::Channel::kCommand, ocmmsim::kQueueStart), 0u);
    // The failed start must be undone completely: no subscription left, and the state back at
    // Inactive.
    EXPECT_TRUE(simulator->Subscriptions().empty());
    EXPECT_EQ(communication->GetState(), kOcmmInactive);
  });
}

// From a tactile measurement a scanning start is refused, naming both states; the tactile
// measurement runs on.
TEST_F(OcmmCommunicationTest, AScanningStartWhileTactileIsForbiddenAndTheMeasurementRunsOn) {
  Checked([&] {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    simulator->SendHardwareConfigChanged(WithTip(kHardwareDocument, "1.5"));
    ASSERT_TRUE(WaitUntil(
        [&] { return recorder.Read([&] { return recorder.last.HalcyTipNumber == 2; }); }));
    communication->StartMeasurement(MOcmmMeasurementSettings(false, true), &recorder, &recorder);
    ASSERT_EQ(communication->GetState(), kOcmmActiveTactile);
    // The checks in the catch block do not run if nothing is raised, so the flag is needed to
    // notice a start that was accepted.
    bool refused = false;
    try {
      communication->StartMeasurement(MOcmmMeasurementSettings(true, false), &recorder,
                                      &recorder);
    } catch (const MException &error) {
      const MError &root = *error.GetError(0);
      refused = true;
      EXPECT_EQ(Utf8(root.GetName()), "MOcmmCommunicationState.TransitionTo:Forbidden");
      EXPECT_EQ(Utf8(root.GetParameters().at(MString(u"from"))), "ActiveTactile");
      EXPECT_EQ(Utf8(root.GetParameters().at(MString(u"to"))), "ActiveScanning");
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(communication->GetState(), kOcmmActiveTactile);
    // The refusal must come without touching the running measurement's subscriptions; the trigger
    // cycle sent next shows that delivery still works.
    EXPECT_EQ(simulator->Subscriptions(), (std::set<std::uint32_t>{0, 2}));
    simulator->SendCycle(0, 13, {Pose()});
    ASSERT_TRUE(
        WaitUntil([&] { return recorder.Read([&] { return recorder.cycles.size() == 1; }); }));
    EXPECT_EQ(recorder.Read([&] { return recorder.cycles[0].index; }), 1);
    communication->StopMeasurement();
    communication->Disconnect();
  });
}

// Reports of hardware without an active probe: with no probe at all the properties say so (and
// a scanning rate of 1 Hz or less is not taken); with a scanner alone its serial stands in, and
// its buttons go by the mode that the first press sets (scanner), switched by index 1.
TEST_F(OcmmCommunicationTest, WithoutAnActiveProbeThePropertiesAndButtonsGoByTheConnectedProbes) {
  Checked([&] {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    simulator->SendHardwareConfigChanged(
        "<KArchiveXML version=\"2.0\">\n<MaxScanningRateInHz>0.5</MaxScanningRateInHz>\n"
        "<TotalNumberOfLeds>8</TotalNumberOfLeds>\n<ActiveCameraSerialNumber>C-1"
        "</ActiveCameraSerialNumber>\n<ActiveProbeSerialNumber/>\n<VexscanCameraSerialNumber/>\n"
        "<ConnectedCameraSerialNumbers>\n<value0>C-1</value0>\n</ConnectedCameraSerialNumbers>\n"
        "<ConnectedHalcyList/>\n<ConnectedVexscanProbeList/>\n</KArchiveXML>");
    ASSERT_TRUE(
        WaitUntil([&] { return recorder.Read([&] { return recorder.deviceChanges > 0; }); }));
    recorder.Read([&] {
      EXPECT_EQ(Utf8(recorder.last.ActiveProbeSerial), "No probe connected.");
      EXPECT_EQ(recorder.last.HalcyTipNumber, 12);
      // NaN is not equal to itself, so the unknown radius needs isnan and cannot be compared with
      // EXPECT_EQ.
      EXPECT_TRUE(std::isnan(recorder.last.HalcyTipRadius));
      // The report names 8 LEDs, but without a probe the count is given as 0, here and by
      // GetTotalNumberOfLEDs.
      EXPECT_EQ(recorder.last.NumberOfLEDs, 0);
      return 0;
    });
    // The reported 0.5 Hz is not taken, so the value is 0.0 until the next report brings 300.
    EXPECT_EQ(communication->GetMaxScanningFrequency(), 0.0);
    EXPECT_EQ(communication->GetTotalNumberOfLEDs(), 0);

    simulator->SendHardwareConfigChanged(
        "<KArchiveXML version=\"2.0\">\n<MaxScanningRateInHz>300</MaxScanningRateInHz>\n"
        "<TotalNumberOfLeds>30</TotalNumberOfLeds>\n<ActiveCameraSerialNumber>C-1"
        "</ActiveCameraSerialNumber>\n<ActiveProbeSerialNumber/>\n<VexscanCameraSerialNumber/>\n"
        "<ConnectedCameraSerialNumbers>\n<value0>C-1</value0>\n<value1>C-2</value1>\n"
        "</ConnectedCameraSerialNumbers>\n<ConnectedHalcyList/>\n<ConnectedVexscanProbeList>\n"
        "<value0>V-9</value0>\n</ConnectedVexscanProbeList>\n</KArchiveXML>");
    // deviceChanges is above 0 since the first report, so the wait is for a serial number that
    // just the second report contains.
    ASSERT_TRUE(WaitUntil([&] {
      return recorder.Read([&] { return Utf8(recorder.last.ConnectedVexscanProbeSerial) == "V-9"; });
    }));
    recorder.Read([&] {
      EXPECT_EQ(Utf8(recorder.last.ActiveProbeSerial), "V-9");
      EXPECT_EQ(recorder.last.MaxScanningFrequency, 300.0);
      EXPECT_EQ(Utf8(recorder.last.ConnectedCameras), "C-1 C-2 ");
      EXPECT_EQ(recorder.last.NumberOfLEDs, 30);
      EXPECT_TRUE(recorder.last.ConnectedHalcySerial.IsEmpty());
      return 0;
    });
    EXPECT_EQ(communication->GetMaxScanningFrequency(), 300.0);

    // Four indices lead to two recorded presses. Index 5 is sent on both sides of the switching
    // index 1 to show the two modes: the last one gives button 0, as index 5 does in the tactile
    // table of the first test.
    for (std::uint32_t index : {0u, 5u, 1u, 5u}) simulator->SendButtonEvent(index);
    // Waiting for at least 2 lets a surplus press show up in the comparison below, where waiting
    // for exactly 2 might just time out.
    ASSERT_TRUE(
        WaitUntil([&] { return recorder.Read([&] { return recorder.buttons.size() >= 2; }); }));
    recorder.Read([&] {
      using Press = std::pair<BYTE, ButtonEvent>;
      EXPECT_EQ(recorder.buttons,
                (std::vector<Press>{{2, ButtonEvent_ShortUp}, {0, ButtonEvent_ShortUp}}));
      return 0;
    });
    communication->Disconnect();
  });
}

// The probe's tip going back to none (12) turns "AlwaysReuse" off in the server's settings
// once; staying at none changes nothing more.
TEST_F(OcmmCommunicationTest, ATipGoneSwitchesAlwaysReuseOffOnce) {
  // A server whose own document reuses.
  communication.reset();
  simulator.reset();
  ocmmsim::Config config;
  config.reportStates = true;
  const std::string off = "<AlwaysReuse>false</AlwaysReuse>";
  const std::size_t at = config.settingsDocument.find(off);
  // The replacement depends on the simulator's default document containing this element. Without
  // the assertion, replace at npos would throw std::out_of_range.
  ASSERT_NE(at, std::string::npos);
  config.settingsDocument.replace(at, off.size(), "<AlwaysReuse>true</AlwaysReuse>");
  simulator = std::make_unique<ocmmsim::Simulator>(config);
  ASSERT_TRUE(simulator->Start());
  communication = std::make_unique<MOcmmCommunication>(&recorder, &recorder,
                                                       orbistest::LoopbackSettings(*simulator));
  Checked([&] {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    // The connection's own exchange must leave the setting on, so that the "false" found later can
    // be put down to the lost tip.
    EXPECT_NE(simulator->KeptSettings().find("<AlwaysReuse>true</AlwaysReuse>"),
              std::string::npos);
    const auto sets = [&] {
      return simulator->Count(ocmmsim::Channel::kCommand, ocmmsim::kSetSettings);
    };
    const auto changes = [&] { return recorder.Read([&] { return recorder.deviceChanges; }); };
    simulator->SendHardwareConfigChanged(WithTip(kHardwareDocument, "1.5"));
    ASSERT_TRUE(WaitUntil(
        [&] { return recorder.Read([&] { return recorder.last.HalcyTipNumber == 2; }); }));
    // Taken once tip 2 is known, so the sets made while connecting are already part of the base
    // figure.
    const std::size_t before = sets();
    int seen = changes();
    // This report has no tip number, so the tip goes from 2 to 12, the change that has to send the
    // settings once.
    simulator->SendHardwareConfigChanged(kHardwareDocument);
    ASSERT_TRUE(WaitUntil([&] { return changes() > seen; }));
    EXPECT_EQ(recorder.Read([&] { return recorder.last.HalcyTipNumber; }), 12);
    // Read without a further wait, so the settings must have gone out by the time the device event
    // reaches the recorder.
    EXPECT_EQ(sets(), before + 1);
    EXPECT_NE(simulator->KeptSettings().find("<AlwaysReuse>false</AlwaysReuse>"),
              std::string::npos);
    // Refreshed before the second report. With the old figure the wait would be met at once by the
    // previous event, and the number of sets would be checked too early.
    seen = changes();
    simulator->SendHardwareConfigChanged(kHardwareDocument);
    ASSERT_TRUE(WaitUntil([&] { return changes() > seen; }));
    EXPECT_EQ(sets(), before + 1) << "nothing more to change";
    communication->Disconnect();
  });
}

// A server already measuring (1) is joined without a start request; one in its error state
// (7) refuses the start, and the clean-up stop leaves no handler. A stop while not measuring
// does nothing; a disconnection while measuring is refused.
TEST_F(OcmmCommunicationTest, TheServersStateDecidesTheStart) {
  Checked([&] {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
    // The base figure for the stop below, which must return without an error and without sending
    // anything to the server.
    const std::size_t stops = simulator->Count(ocmmsim::Channel::kCommand, ocmmsim::kQueueStop);
    communication->StopMeasurement();
    EXPECT_EQ(simulator->Count(ocmmsim::Channel::kCommand, ocmmsim::kQueueStop), stops);
    EXPECT_EQ(communication->GetState(), kOcmmInactive);

    simulator->SendStateChange(1);
    communication->StartMeasurement(MOcmmMeasurementSettings(true, false), nullptr, &recorder);
    EXPECT_EQ(communication->GetState(), kOcmmActiveScanning);
    EXPECT_EQ(simulator->Count(ocmmsim::Channel::kCommand, ocmmsim::kQueueStart), 0u);
    EXPECT_EQ(simulator->Subscriptions(), std::set<std::uint32_t>{2});
    std::string refused;
    try {
      communication->Disconnect();
    } catch (const MException &error) {
      refused = Utf8(error.GetError(0)->GetName());
    }
    // A disconnection that goes through leaves the string empty and fails here too, so no separate
    // flag is needed.
    EXPECT_EQ(refused, "MOcmmCommunicationCommandDisconnect.Execute:Precondition");
    communication->StopMeasurement();
    EXPECT_EQ(communication->GetState(), kOcmmInactive);

    // Sent after the client is back at Inactive, so the next start is refused because of the
    // server's state and not by the client's own state machine.
    simulator->SendStateChange(7);
    std::string failure;
    try {
      communication->StartMeasurement(MOcmmMeasurementSettings(true, false), nullptr,
                                      &recorder);
    } catch (const MException &error) {
      failure = Utf8(error.GetError(0)->GetName());
    }
    // Index 0 is the root cause. Its name differs from the StartTimeout that a busy server leads
    // to, so the two reasons for a failed start can be told apart.
    EXPECT_EQ(failure, "MOcmmCommunication.StartMeasurement:SecondaryError");
    EXPECT_TRUE(simulator->Subscriptions().empty());
    EXPECT_EQ(communication->GetState(), kOcmmInactive);
  });
}

// A connection time-out of 0 gives up before any attempt, with no cause below its error.
TEST_F(OcmmCommunicationTest, AZeroTimeOutMakesNoConnectionAttempt) {
  staticSettings.ConnectionTimeoutMs = 0;
  std::vector<std::string> names;
  try {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &recorder);
  } catch (const MException &error) {
    for (int i = 0; i < error.GetCount(); ++i) names.push_back(Utf8(error.GetError(i)->GetName()));
  }
  ASSERT_FALSE(names.empty()) << "connected";
  // With no attempt there is no answer from a server to stand beneath this error, so it is itself
  // the root at index 0, where the refusing server's answer stood in the other time-out test.
  EXPECT_EQ(names.front(), "MOcmmCommunication.ConnectToOrBis") << ::testing::PrintToString(names);
  // The simulator is running and could have taken a connection, so an empty log means that the
  // client did not try.
  EXPECT_TRUE(simulator->Log().empty()) << "nothing reached the server";
  EXPECT_EQ(communication->GetState(), kOcmmDisconnected);
}

}  // namespace ocmm_communication_test
