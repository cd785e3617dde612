// The Romer-Cimcore driver object against the WinRDS stand-in: connecting (the library's
// configuration and the arm lock a second driver meets), a scanning measurement under command
// set 7 (the library's triggered positions as cycles numbered by trigger period with their
// poses, and the two finishes of a measurement), recording at trigger pulses under command
// set 3, the expected frequencies refused, a trigger-properties write that fails after Ready,
// a tactile point's delivery holding off the measurement's replacement, and a sink let go
// during an event. Then the tactile road end to end, through the API's COM interfaces only,
// where the deliverables are built: the QuorinApi library and the driver registered, a profile
// naming the driver, Connect, a tactile facet, and the arm's touches of the scene's sphere as
// tactile cycles; and the API's Connect refused while another client's driver holds the arm.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>
#include <fstream>

#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapicycles.h"
#include "api/interfaces/quorinapifacets.h"
#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/tests/support/eventsink.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "framework/driverfw/tests/support/driverrefusals.h"
#include "localisers/QuorinCimcoreDriver/ccomcimcoredriver.h"
#include "localisers/CimcoreSettings/cimcoresettings.h"
#include "localisers/QuorinCimcoreDriver/cimcorewinrds.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/resources/module.h"
#include "platform/testing/testwait.h"
#include "simulators/scene/scene.h"
#include "simulators/scene/scene_tactile.h"
#include "simulators/winrds/winrds_install.h"

namespace {

using drivertest::EventSink;
using drivertest::FakeConsumer;
using drivertest::FakeTriggerParameters;
using drivertest::FakeTriggerProperties;
using testtext::Utf8;
using apiclient::Document;
using apiclient::Message;
using apiclient::Register;

constexpr HRESULT kFailed = LOCALISER_E_FAILED;  // 0x80040304

// Polls done (yielding between polls) for at most 10 s; whether it came true.
bool Eventually(const std::function<bool()>& done) {
  return testwait::Eventually(done, std::chrono::seconds(10), std::chrono::milliseconds(0));
}

// The arm held still, rotated by 90 degrees about z: its axes x = (0, 1, 0), y = (-1, 0, 0),
// z = (0, 0, 1), in the library's form (the y and z axes reversed).
constexpr double kHeld[12] = {100, 200, 300, 0, 1, 0, 1, 0, 0, 0, 0, -1};
constexpr double kAngles[7] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};

class CimcoreDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    std::string reason;
    ASSERT_TRUE(winrds::Install(winrds::Build::kWhole, &reason)) << reason;
    sim = winrds::Sim::Load(&reason);
    ASSERT_TRUE(sim) << reason;
    sim->Reset();
    sim->HoldPosition(kHeld, kAngles);
    driver = Create();
    ASSERT_TRUE(driver);
    sink = EventSink::Create();
    sink->Advise(driver);
  }
  void TearDown() override {
    if (driver) {
      driver->Disable();
      driver->Disconnect();
    }
    driver.Release();
    Cimcore::WinRds::CloseWinRds();
    sim.reset();
    CoUninitialize();
  }

  static CComPtr<ILocaliserDriverControl> Create() {
    CComObject<CCoMCimcoreDriver>* object = nullptr;
    EXPECT_EQ(CComObject<CCoMCimcoreDriver>::CreateInstance(&object), S_OK);
    CComPtr<ILocaliserDriverControl> control;
    if (object) {
      object->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&control));
    }
    return control;
  }
  static CComBSTR Connection(ULONG commandSet) {
    MCimcoreConnectionSettings settings;
    settings.WinRdsCommandSet = commandSet;
    return Document(settings);
  }
  HRESULT Initialise(ILocaliserCycleConsumer* consumer, double frequency) {
    properties = FakeTriggerProperties::Create();
    return Initialise(consumer, frequency, properties);
  }
  HRESULT Initialise(ILocaliserCycleConsumer* consumer, double frequency,
                     ILocaliserTriggerProperties* triggerProperties) {
    parameters = FakeTriggerParameters::Create(consumer, frequency);
    return driver->Initialise(Document(MCimcoreMeasurementSettings(true, true)), triggerProperties,
                              parameters);
  }
  // A 20 Hz trigger pulse numbered number, its position taken at its nominal time, period
  // periods after first (the stand-in's time): sent once the stand-in's clock has reached it,
  // so that the periods the driver counts do not depend on when the test thread wakes.
  void PulseAtPeriod(std::uint32_t number, unsigned period, double first) {
    using Seconds = std::chrono::duration<double>;
    const double at = first + 0.05 * period;
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + Seconds(at - sim->Now()));
    sim->TriggerAt(number, at);
  }
  LocaliserState State() {
    LocaliserState state = LocaliserState_Busy;
    EXPECT_EQ(driver->GetState(&state), S_OK);
    return state;
  }
  std::string LastChain() {
    auto errors = sink->Events(DISPID_OnError);
    return errors.empty() ? std::string() : Utf8(MString(errors.back().texts[1].c_str()));
  }

  std::unique_ptr<winrds::Sim> sim;
  CComPtr<ILocaliserDriverControl> driver;
  CComPtr<EventSink> sink;
  CComPtr<FakeTriggerProperties> properties;
  CComPtr<FakeTriggerParameters> parameters;
};

TEST_F(CimcoreDriver, ConnectsTheArmWithItsConfigurationAndHoldsItAgainstASecondDriver) {
  ASSERT_EQ(driver->Connect(Connection(7)), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  EXPECT_EQ(sim->Connected(), 1);
  unsigned single = 1;
  ASSERT_EQ(sim->SingleUsbCall(&single), 1);
  EXPECT_EQ(single, 0u);

  CComPtr<ILocaliserDriverControl> second = Create();
  CComPtr<EventSink> secondSink = EventSink::Create();
  secondSink->Advise(second);
  EXPECT_NE(second->Connect(Connection(7)), S_OK);
  auto errors = secondSink->Events(DISPID_OnError);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(Utf8(MString(errors.back().texts[1].c_str())).find("DriverInUse"), std::string::npos);

  ASSERT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(sim->Connected(), 0);
  ASSERT_EQ(second->Disconnect(), S_OK);  // out of the failed connection's Error
  EXPECT_EQ(second->Connect(Connection(7)), S_OK) << "the lock went with the first driver";
  second->Disconnect();
}

TEST_F(CimcoreDriver, NullTextsAreRefusedWithNothingChanged) {
  CComPtr<FakeTriggerProperties> triggerProperties = FakeTriggerProperties::Create();
  CComPtr<FakeTriggerParameters> triggerParameters =
      FakeTriggerParameters::Create(FakeConsumer::Create(), 50.0);
  drivertest::ExpectNullTextsRefused(driver, *sink, triggerProperties, triggerParameters);
  EXPECT_EQ(State(), LocaliserState_Disconnected);
  EXPECT_EQ(sim->Connected(), 0);
  ASSERT_EQ(driver->Connect(Connection(7)), S_OK);
  drivertest::ExpectNullTextsRefused(driver, *sink, triggerProperties, triggerParameters);
  EXPECT_EQ(State(), LocaliserState_Idle);
}

TEST_F(CimcoreDriver, TheLocaleGivesTheLibraryItsLanguageBeforeItConnects) {
  ASSERT_EQ(driver->SetLocale(CComBSTR(u"en-US")), S_OK) << LastChain();
  ASSERT_EQ(driver->Connect(Connection(7)), S_OK);
  char language[32] = {};
  ASSERT_GT(sim->Language(language, sizeof language), 0) << "written before the connection";
  EXPECT_STREQ(language, "English");
}

// Idle polls the arm: the current position is the held pose, the probe's tip radius and the
// joint angles, valid once three positions have settled.
TEST_F(CimcoreDriver, IdlePollsThePositionWithItsJointAnglesOnceSettled) {
  ASSERT_EQ(driver->Connect(Connection(7)), S_OK);
  CComQIPtr<ILocaliserDriverData> data(driver.p);
  ASSERT_TRUE(data);
  Item6D tool{}, mount{};
  Item1D radius{};
  Item1D angles[7] = {};
  ULONG count = 0;
  ASSERT_TRUE(Eventually([&] {
    EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 7, &count, angles), S_OK);
    return tool.status == 0;
  }));
  const double axisX[3] = {0, 1, 0}, axisY[3] = {-1, 0, 0}, axisZ[3] = {0, 0, 1};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(tool.position[k], kHeld[k]);
    EXPECT_EQ(tool.axisX[k], axisX[k]);
    EXPECT_EQ(tool.axisY[k], axisY[k]);
    EXPECT_EQ(tool.axisZ[k], axisZ[k]);
  }
  EXPECT_EQ(mount.status, 0xF00B0000u) << "not measured while polling";
  EXPECT_EQ(radius.value, 3.0) << "the stand-in's 6 mm ball";
  EXPECT_EQ(radius.status, 0u);
  ASSERT_EQ(count, 7u);
  for (int j = 0; j < 7; ++j) {
    EXPECT_EQ(angles[j].value, kAngles[j]) << j;
    EXPECT_EQ(angles[j].status, 0u) << j;
  }
}

TEST_F(CimcoreDriver, UnderCommandSetSevenAnInfiniteArmNeedsRunCodeEightyFive) {
  sim->SetSerialNumber("5000sc42");
  const unsigned char runCodes[4] = {90, 84, 88, 91};  // the smallest counts
  sim->SetArmDetails(runCodes, 4);
  EXPECT_EQ(driver->Connect(Connection(7)), kFailed);
  const std::string chain = LastChain();
  EXPECT_NE(chain.find("FirmwareUpgradeRequired"), std::string::npos) << chain;
  EXPECT_NE(chain.find(">84<"), std::string::npos) << chain;
  EXPECT_NE(chain.find(">85<"), std::string::npos) << chain;
  ASSERT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(driver->Connect(Connection(3)), S_OK) << "no firmware check under command set 3";
}

TEST_F(CimcoreDriver, AScanDeliversTheLibrarysTriggeredPositionsAsNumberedCycles) {
  ASSERT_EQ(driver->Connect(Connection(7)), S_OK);
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(consumer, 20.0), S_OK);
  EXPECT_EQ(State(), LocaliserState_Running);
  // The static settings' defaults.
  EXPECT_EQ(properties->minimum, 20.0);
  EXPECT_EQ(properties->maximum, 60.0);
  EXPECT_EQ(properties->positions, 1u);
  ASSERT_TRUE(Eventually([&] { return sim->ScanMode() != 0; }));

  // The scanner's sync pulses at 20 Hz, one missed after the sixth; the cycle numbers count the
  // periods between the positions' times.
  constexpr unsigned kPulses = 12;
  std::vector<LONG> expected;
  const double first = sim->Now();
  for (unsigned n = 1; n <= kPulses; ++n) {
    const unsigned period = n <= 6 ? n - 1 : n;
    PulseAtPeriod(period + 1, period, first);
    expected.push_back(static_cast<LONG>(period + 1));
  }
  ASSERT_TRUE(Eventually([&] { return consumer->Cycles().size() >= kPulses; }))
      << consumer->Cycles().size();
  ASSERT_EQ(driver->Disable(), S_OK);

  const std::vector<LocaliserCycle> cycles = consumer->Cycles();
  ASSERT_EQ(cycles.size(), kPulses) << "none lost or duplicated";
  for (unsigned i = 0; i < kPulses; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cycles[i].index, expected[i]);
    const Item6D& mount = cycles[i].mountPose;
    if (mount.status != 0) {
      EXPECT_EQ(mount.status, 0xF0212000u) << "settling";
      continue;
    }
    const double axisX[3] = {0, 1, 0}, axisY[3] = {-1, 0, 0}, axisZ[3] = {0, 0, 1};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(mount.position[k], kHeld[k]);
      EXPECT_EQ(mount.axisX[k], axisX[k]);
      EXPECT_EQ(mount.axisY[k], axisY[k]);
      EXPECT_EQ(mount.axisZ[k], axisZ[k]);
    }
    EXPECT_TRUE(std::isnan(cycles[i].toolPose.position[0]));
  }
  EXPECT_EQ(cycles.back().mountPose.status, 0u) << "settled by the end";
  EXPECT_EQ(consumer->Starts(), 1);
  EXPECT_EQ(consumer->Finishes(), 2) << "at the measurement's end and as Ready is left";
  EXPECT_EQ(sim->ScanMode(), 0);
}

// A gap in the library's trigger counter does not move the cycle numbers off the trigger
// periods; a scan error ends the scan and reaches the client as an error.
TEST_F(CimcoreDriver, ACounterGapKeepsTheCycleNumbersAndAScanErrorEndsTheScan) {
  ASSERT_EQ(driver->Connect(Connection(7)), S_OK);
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(consumer, 20.0), S_OK);
  ASSERT_TRUE(Eventually([&] { return sim->ScanMode() != 0; }));
  std::vector<LONG> expected;
  const double first = sim->Now();
  for (unsigned n = 1; n <= 6; ++n) {
    if (n == 4) sim->SkipCounter(5);  // the library's counter jumps from 3 to 9
    PulseAtPeriod(n, n - 1, first);
    expected.push_back(static_cast<LONG>(n));
  }
  ASSERT_TRUE(Eventually([&] { return consumer->Cycles().size() >= 6; }));
  const std::vector<LocaliserCycle> cycles = consumer->Cycles();
  ASSERT_EQ(cycles.size(), 6u);
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(cycles[i].index, expected[i]) << i;

  const size_t errors = sink->Events(DISPID_OnError).size();
  sim->ScanError();
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, errors + 1));
  EXPECT_NE(LastChain().find("WinRdsScanError"), std::string::npos) << LastChain();
  EXPECT_TRUE(Eventually([&] { return sim->ScanMode() == 0; })) << "the scan stopped";
  EXPECT_EQ(consumer->Cycles().size(), 6u) << "no cycle of the failed record";
}

// Under command set 3 the library has no scan: the driver records at each trigger pulse, one
// recording after another, with the communication time-out set from the expected frequency.
TEST_F(CimcoreDriver, UnderCommandSetThreeEachRecordingWaitsForATriggerPulse) {
  ASSERT_EQ(driver->Connect(Connection(3)), S_OK);
  const int timeouts = sim->Calls("RDS_SetCommunicationTimeout");  // the connection's
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(consumer, 20.0), S_OK) << LastChain();
  EXPECT_EQ(State(), LocaliserState_Running);
  const auto recordings = [&] { return sim->Calls("RDS_WaitAndRecordOnProbeFunctionEx"); };

  constexpr unsigned kPulses = 8;
  std::vector<LONG> expected;
  double first = 0;
  unsigned period = 0;
  int atPulse = 0;  // the recordings begun by the last pulse
  for (unsigned n = 1; n <= kPulses; ++n) {
    // A recording has begun since the last pulse, so it takes this one.
    ASSERT_TRUE(Eventually([&] { return recordings() > atPulse; }));
    atPulse = recordings();
    if (n == 1) first = sim->Now();
    // A recording that began late takes the next period's pulse.
    while (first + 0.05 * period < sim->Now() - 0.02) ++period;
    PulseAtPeriod(n, period, first);
    expected.push_back(static_cast<LONG>(period + 1));
    ++period;
    ASSERT_TRUE(Eventually([&] { return consumer->Cycles().size() >= n; })) << n;
  }
  ASSERT_EQ(driver->Disable(), S_OK);

  const std::vector<LocaliserCycle> cycles = consumer->Cycles();
  ASSERT_EQ(cycles.size(), kPulses) << "none lost or duplicated";
  for (unsigned i = 0; i < kPulses; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cycles[i].index, expected[i]);
    const Item6D& mount = cycles[i].mountPose;
    if (mount.status != 0) {
      EXPECT_EQ(mount.status, 0xF0212000u) << "settling";
      continue;
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mount.position[k], kHeld[k]);
  }
  EXPECT_EQ(cycles.back().mountPose.status, 0u) << "settled by the end";
  EXPECT_EQ(sim->Calls("RDS_SetCommunicationTimeout"), timeouts + 1);
  EXPECT_EQ(sim->CommunicationTimeout(), 20.0) << "the measurement's";
  EXPECT_EQ(sim->Calls("RDS_Scan"), 0) << "no scan under command set 3";
}

TEST_F(CimcoreDriver, AnExpectedFrequencyOutsideTheRangeOrNotAPositiveNumberIsRefused) {
  ASSERT_EQ(driver->Connect(Connection(7)), S_OK);
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInfinity = std::numeric_limits<double>::infinity();
  for (double frequency : {kNaN, kInfinity, -kInfinity, 0.0, -50.0, 19.0, 61.0}) {
    SCOPED_TRACE(frequency);
    CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
    EXPECT_EQ(Initialise(consumer, frequency), kFailed);
    EXPECT_NE(LastChain().find("TriggerFrequencyNotSupported"), std::string::npos) << LastChain();
    EXPECT_NE(State(), LocaliserState_Running);
    EXPECT_EQ(sim->ScanMode(), 0);
    driver->Resume();
  }
}

TEST_F(CimcoreDriver, ATriggerPropertiesWriteThatFailsAfterReadyDisablesAndReportsTheError) {
  ASSERT_EQ(driver->Connect(Connection(7)), S_OK);
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  CComPtr<FakeTriggerProperties> failing = FakeTriggerProperties::Create();
  failing->putResult = E_FAIL;
  const size_t before = sink->Events(DISPID_OnError).size();
  EXPECT_EQ(Initialise(consumer, 50.0, failing), kFailed);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, before + 1));
  EXPECT_TRUE(drivertest::LastErrorHolds(
      *sink, "CCoMCimcoreDriver.ExecuteInitialise:put_MinimumTriggerFrequency"))
      << LastChain();
  ASSERT_TRUE(Eventually([&] { return State() == LocaliserState_Error; }));
  EXPECT_EQ(sim->ScanMode(), 0) << "no scan runs on";
  EXPECT_EQ(consumer->Starts() > 0, consumer->Finishes() > 0) << "a consumer started is finished";
}

// A consumer whose first cycle waits for the test's release; it notes whether it went while
// that cycle was being added.
class HoldingConsumer : public CComObjectRootEx<CComMultiThreadModel>,
                        public ILocaliserCycleConsumer {
 public:
  BEGIN_COM_MAP(HoldingConsumer)
    COM_INTERFACE_ENTRY(ILocaliserCycleConsumer)
  END_COM_MAP()

  static CComPtr<HoldingConsumer> Create(std::atomic<bool>* wentWhileAdding) {
    CComObject<HoldingConsumer>* object = nullptr;
    CComObject<HoldingConsumer>::CreateInstance(&object);
    object->m_wentWhileAdding = wentWhileAdding;
    return CComPtr<HoldingConsumer>(object);
  }
  void FinalRelease() {
    if (adding) *m_wentWhileAdding = true;
  }

  HRESULT SignalStartAdding() override { return S_OK; }
  HRESULT SignalFinishAdding() override { return S_OK; }
  HRESULT AddCycle(LocaliserCycle) override {
    if (cycles++ > 0) return S_OK;
    adding = true;
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [&] { return m_release; });
    adding = false;
    return S_OK;
  }
  void Release_() {
    std::lock_guard lock(m_mutex);
    m_release = true;
    m_released.notify_all();
  }

  std::atomic<bool> adding{false};
  std::atomic<int> cycles{0};

 private:
  std::atomic<bool>* m_wentWhileAdding = nullptr;
  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_release = false;
};

// A tactile point is delivered from the buttons' own thread; a Disable that replaces the
// measurement meanwhile waits for the delivery, so the consumer does not go under it.
TEST_F(CimcoreDriver, ATactilePointBeingDeliveredHoldsOffTheMeasurementsReplacement) {
  ASSERT_EQ(driver->Connect(Connection(7)), S_OK);
  std::atomic<bool> wentWhileAdding{false};
  CComPtr<HoldingConsumer> consumer = HoldingConsumer::Create(&wentWhileAdding);
  parameters = FakeTriggerParameters::Create(consumer, 50.0);
  properties = FakeTriggerProperties::Create();
  ASSERT_EQ(driver->Initialise(Document(MCimcoreMeasurementSettings(false, true)), properties,
                               parameters),
            S_OK)
      << LastChain();
  parameters.Release();  // the driver holds the only other reference

  // The probe button (the arm's second, the driver's button 0) pressed briefly.
  ASSERT_TRUE(Eventually([&] { return sim->Calls("RDS_WaitAndRecordOnProbeFunctionEx") > 0; }));
  sim->SetButton(2, 1);
  const int polls = sim->Calls("RDS_WaitAndRecordOnProbeFunctionEx");
  ASSERT_TRUE(Eventually([&] { return sim->Calls("RDS_WaitAndRecordOnProbeFunctionEx") > polls; }));
  sim->SetButton(2, 0);
  ASSERT_TRUE(Eventually([&] { return consumer->adding.load(); })) << "the point is delivered";

  HoldingConsumer* held = consumer.p;
  consumer.Release();
  std::thread disabling([&] { EXPECT_EQ(driver->Disable(), S_OK); });
  // A moment for the Disable to reach the measurement it replaces, which the delivery holds.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  held->Release_();
  disabling.join();
  EXPECT_FALSE(wentWhileAdding.load()) << "the consumer went while it added the point";
}

// A sink that counts the error events it gets and notes its going; the first one advised
// unadvises the second at its first and drops the only reference to it.
class NotingSink : public EventSink {
 public:
  BEGIN_COM_MAP(NotingSink)
    COM_INTERFACE_ENTRY(_ILocaliserDriverEvents)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  static CComPtr<NotingSink> Create(std::atomic<int>* events, std::atomic<bool>* gone) {
    CComObject<NotingSink>* object = nullptr;
    CComObject<NotingSink>::CreateInstance(&object);
    object->m_events = events;
    object->m_gone = gone;
    return CComPtr<NotingSink>(object);
  }
  void FinalRelease() { *m_gone = true; }

  HRESULT Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argument) override {
    if (dispid == DISPID_OnError && point) {
      point->Unadvise(cookie);
      point.Release();
      other.Release();
    }
    const HRESULT hr =
        EventSink::Invoke(dispid, iid, lcid, flags, params, result, exception, argument);
    if (dispid == DISPID_OnError) ++*m_events;
    return hr;
  }

  CComPtr<IConnectionPoint> point;  // the second sink's connection
  DWORD cookie = 0;
  CComPtr<NotingSink> other;

 private:
  std::atomic<int>* m_events = nullptr;
  std::atomic<bool>* m_gone = nullptr;
};

// An event goes to the sinks advised when it fires, each held while it is called: a sink that
// another unadvises and lets go during the event still gets it, and then goes.
TEST_F(CimcoreDriver, ASinkUnadvisedAndReleasedDuringAnEventStillGetsItAndThenGoes) {
  std::atomic<int> firstEvents{0}, secondEvents{0};
  std::atomic<bool> firstGone{false}, secondGone{false};
  CComPtr<NotingSink> first = NotingSink::Create(&firstEvents, &firstGone);
  ASSERT_NE(first->Advise(driver), 0u);
  {
    CComPtr<NotingSink> second = NotingSink::Create(&secondEvents, &secondGone);
    first->cookie = second->Advise(driver);
    ASSERT_NE(first->cookie, 0u);
    CComQIPtr<IConnectionPointContainer> container(driver.p);
    ASSERT_EQ(container->FindConnectionPoint(DIID__ILocaliserDriverEvents, &first->point), S_OK);
    first->other = second;
  }
  ASSERT_FALSE(secondGone.load()) << "the first sink holds the second";
  sim->SetSerialNumber("5000sc42");  // an arm whose firmware is refused: an error event
  const unsigned char runCodes[4] = {90, 84, 88, 91};
  sim->SetArmDetails(runCodes, 4);
  EXPECT_EQ(driver->Connect(Connection(7)), kFailed);
  ASSERT_TRUE(Eventually([&] { return firstEvents > 0 && secondGone; }));
  EXPECT_EQ(secondEvents.load(), 1) << "the error it was advised for when it fired";
  EXPECT_FALSE(firstGone.load());
}

// The deliverables are not built in every tree.
#if defined(QUORIN_API_LIBRARY) && defined(QUORIN_CIMCORE_DRIVER)

class CimcoreEndToEnd : public CimcoreDriver {
 protected:
  void SetUp() override {
    CimcoreDriver::SetUp();
    ASSERT_EQ(Register(QUORIN_API_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_CIMCORE_DRIVER), S_OK);
    controls = std::make_unique<controlsstandin::ControlsStandIn>();
    ASSERT_TRUE(controls->Served());
    persistence = platform::MapPath(u"C:\\profiles\\");
    std::filesystem::create_directories(persistence);
  }
  void TearDown() override {
    controls.reset();
    CimcoreDriver::TearDown();
  }

  CComPtr<IQuorinApi> Api() {
    CComPtr<IQuorinApi> api;
    apiclient::StartApi(persistence, api);
    return api;
  }
  // The client's stored profile "name": the Romer-Cimcore driver under command set 7, no
  // scanner; tactile measuring records at the probe button's presses.
  CComPtr<IProfile> Profile(IQuorinApi* api, const std::string& name) {
    apiclient::WriteProfile(persistence + name + ".profile",
                            "{B8F758E6-1DE2-4F1F-84C4-568443C9F3AC}", apiclient::kNoScanner);
    CComPtr<IProfileStore> store;
    EXPECT_EQ(api->GetProfileStore(&store, nullptr), S_OK);
    CComPtr<IProfile> profile;
    EXPECT_EQ(store->LoadProfile(CComBSTR(std::u16string(name.begin(), name.end()).c_str()),
                                 &profile, nullptr),
              S_OK);
    if (!profile) return profile;
    EXPECT_EQ(profile->SetXmlInfo(LocaliserConnectionSettings, Connection(7), nullptr), S_OK);
    EXPECT_EQ(profile->SetXmlInfo(LocaliserReadySettingsForTactile,
                                  Document(MCimcoreMeasurementSettings(false, false)), nullptr),
              S_OK);
    EXPECT_EQ(profile->SetXmlInfo(LocaliserMeasurementSettingsForTactile,
                                  Document(MCimcoreMeasurementSettings(false, true)), nullptr),
              S_OK);
    return profile;
  }

  std::unique_ptr<controlsstandin::ControlsStandIn> controls;
  std::string persistence;
};

TEST_F(CimcoreEndToEnd, TheArmsTouchesOfTheSphereBecomeTactileCyclesAtTheTipRadius) {
  driver->Disconnect();  // the driver the API makes holds the arm
  driver.Release();
  CComPtr<IQuorinApi> api = Api();
  ASSERT_TRUE(api);
  CComPtr<IProfile> profile = Profile(api, "cimcore");
  ASSERT_TRUE(profile);
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(api->Connect(profile, &error), S_OK) << Message(error);

  CComQIPtr<IMeasurementFacetHandheldTactile> facet;
  ASSERT_NO_FATAL_FAILURE(apiclient::StartTactileFacet(api, facet));

  // The scene's touches of the sphere, the probe button the driver's button 0 (the connection
  // settings map the arm's second button to it).
  constexpr int kTouches = 5;
  const std::optional<scene::Scene> sphere = scene::Scene::Named("sphere");
  ASSERT_TRUE(sphere);
  scene::TactilePlan plan;
  plan.touches = kTouches;
  const std::optional<scene::TactilePath> path = scene::TactilePath::Make(*sphere, plan);
  ASSERT_TRUE(path);
  ASSERT_EQ(sim->PlayTactile("sphere", kTouches, 2), 1);

  std::vector<CComPtr<ICycleTactile>> cycles;
  for (int i = 0; i < kTouches; ++i) {
    CComPtr<ICycleTactile> cycle;
    ASSERT_EQ(facet->RetrieveTriggerCycle(10000, &cycle, nullptr), S_OK);
    ASSERT_TRUE(cycle) << "touch " << i;
    cycles.push_back(cycle);
  }
  error.Release();
  ASSERT_EQ(facet->Stop(&error), S_OK) << Message(error);
  CComPtr<ICycleTactile> extra;
  ASSERT_EQ(facet->RetrieveTriggerCycle(0, &extra, nullptr), S_OK);
  EXPECT_FALSE(extra) << "one cycle a touch";

  for (int i = 0; i < kTouches; ++i) {
    SCOPED_TRACE(i);
    const scene::Touch& touch = path->touches()[static_cast<size_t>(i)];
    CycleItem6D tip{};
    CycleItem1D radius{};
    ASSERT_EQ(cycles[i]->GetProbeTipPose(&tip), S_OK);
    ASSERT_EQ(cycles[i]->GetProbeTipRadius(&radius), S_OK);
    EXPECT_EQ(tip.status, 0u);
    EXPECT_EQ(radius.value, plan.radius);
    double off = 0;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(tip.position[k], touch.centre[k], 1e-3) << "within 1 um";
      off += (tip.position[k] - touch.surface[k]) * (tip.position[k] - touch.surface[k]);
    }
    EXPECT_NEAR(std::sqrt(off), plan.radius, 1e-3) << "the tip radius off the surface";
  }
  // The driver finishes the measurement twice, as it ends and as Ready is left.
  error.Release();
  EXPECT_EQ(facet->Disable(&error), S_OK) << Message(error);
  DeviceState state = DeviceStateError;
  EXPECT_EQ(facet->GetState(&state, nullptr), S_OK);
  EXPECT_EQ(state, DeviceStateIdle) << "the API absorbs the second finish";
  ConnectionState connection = ConnectionStateError;
  EXPECT_EQ(api->GetConnectionState(&connection, nullptr), S_OK);
  EXPECT_EQ(connection, ConnectionStateConnected);
  facet.Release();
  EXPECT_EQ(api->Disconnect(nullptr), S_OK);
  EXPECT_EQ(api->ReleaseApi(nullptr), S_OK);
}

TEST_F(CimcoreEndToEnd, TheApisConnectGetsDriverInUseWhileAnotherClientHoldsTheArm) {
  ASSERT_EQ(driver->Connect(Connection(7)), S_OK);  // another client's driver holds the arm
  CComPtr<IQuorinApi> api = Api();
  ASSERT_TRUE(api);
  CComPtr<IProfile> profile = Profile(api, "cimcore");
  ASSERT_TRUE(profile);
  CComPtr<IQuorinApiError> error;
  EXPECT_NE(api->Connect(profile, &error), S_OK);
  EXPECT_NE(Message(error).find("DriverInUse"), std::string::npos) << Message(error);
  ConnectionState connection = ConnectionStateConnected;
  EXPECT_EQ(api->GetConnectionState(&connection, nullptr), S_OK);
  EXPECT_NE(connection, ConnectionStateConnected);
  EXPECT_EQ(sim->Calls("RDS_InitializeAndConnect"), 1) << "the API's driver left the arm alone";

  ASSERT_EQ(driver->Disconnect(), S_OK);
  error.Release();
  api->Disconnect(nullptr);
  EXPECT_EQ(api->Connect(profile, &error), S_OK) << "once the arm is free: " << Message(error);
  EXPECT_EQ(api->Disconnect(nullptr), S_OK);
  EXPECT_EQ(api->ReleaseApi(nullptr), S_OK);
}

#endif

}  // namespace
