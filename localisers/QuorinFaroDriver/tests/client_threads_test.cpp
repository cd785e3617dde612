// The FARO arm client against the arm server stand-in: connecting (the control-panel settings
// sent, the serial number chosen, readiness, the retry rule, the refused remote server, the
// ownership lock held until the arm is closed, the settings folder made, the arms of a wrong
// joint count, the model by the serial number, a probe that cannot be read), measuring (the
// time-stamp numbering and SyncError, the quiet-period count, the trigger frequency checks, an
// Initialise that changes nothing), buttons, lending the arm to the dialogs and single
// positions.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/merrorcom.h"
#include "framework/core/mexception.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/cgloballock.h"
#include "framework/driverfw/tests/support/steppedclock.h"
#include "localisers/QuorinFaroDriver/mfarocp.h"
#include "localisers/QuorinFaroDriver/tests/support/farofixture.h"
#include "platform/files/fileapi.h"

namespace {

using farotest::FaroFixture;

using farotest::Eventually;
// What the client reports, in order.
class Owner : public MFaroOutput {
 public:
  void PostStateChange(LONG state) override { Add([&] { states.push_back(state); }, "state"); }
  void PostSpontaneousError(LONG code) override {
    // The code goes into the name, so a test can tell from order which error came last.
    Add([&] { errors.push_back(code); }, "error" + std::to_string(code));
  }
  void PostStatusMessage(const MString&) override {}
  void OnButtonEventInt(BYTE button, ButtonEvent event) override {
    Add([&] { buttons.emplace_back(button, event); }, "button");
  }
  void OnNewPosCycle(const MFaroCP::stPosData& position) override {
    Add([&] { cycles.push_back(position); }, "cycle");
  }

  // The predicate runs with the mutex held, so it reads the vectors directly and must not lock the
  // mutex itself. Gives false when the predicate still fails after ten seconds.
  template <class P>
  bool WaitFor(P done) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), done);
  }

  // Guards the vectors below; a test holds it to read them while a client can still report.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<LONG> states;
  std::vector<LONG> errors;
  std::vector<std::pair<BYTE, ButtonEvent>> buttons;
  std::vector<MFaroCP::stPosData> cycles;
  // One name for each recorded report of whatever kind, which shows how states, errors, buttons
  // and cycles followed one another.
  std::vector<std::string> order;

 private:
  // Stores the report and its name under one lock, so a waiting test never sees one without the
  // other, then wakes the test to try its predicate again.
  template <class F>
  void Add(F add, const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex);
    add();
    order.push_back(what);
    changed.notify_all();
  }
};

// Joins the names of the error stack, the cause first and the failed outer step after it, each
// closed by a semicolon. Two errors give "cause;step;", one gives "cause;".
MString ErrorNames(const MException& error) {
  MString names;
  for (int i = 0; i < error.GetCount(); ++i) {
    names += error.GetError(i)->GetName();
    names += _T(";");
  }
  return names;
}

// The shared base of the client tests. The owner is a member and each client a local of its test,
// so the owner outlives the client that reports to it.
class FaroClient : public FaroFixture {
 protected:
  // A connected client (its first connection, which is never repeated, made).
  void Connect(MFaroCP& client, const MFaroConnectionSettings& settings = {}) {
    // FAIL and ASSERT_EQ leave this helper only, not the test that called it: after a failed
    // connection the test's next lines still run.
    try {
      client.InternalConnect(settings);
    } catch (const MException& error) {
      FAIL() << testtext::Utf8(ErrorNames(error));
    }
    ASSERT_EQ(client.GetState(), MFaroCP::kIdle);
  }
  // Settings for measuring with the scanner: the first flag selects scanning, the second (off
  // here) the mouse mode. The frequency is that of the scanner's trigger pulses in Hz, from which
  // the client gets the period that numbers the cycles.
  MFaroMeasurementSettings Scanning(double frequency) {
    MFaroMeasurementSettings settings(true, false);
    settings.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(frequency);
    return settings;
  }

  Owner owner_;
};

TEST_F(FaroClient, ConnectingSendsTheControlPanelSettingsAndAnnouncesIdle) {
  MFaroCP client(&owner_);
  MFaroConnectionSettings settings;
  settings.CPSettings.MouseSensitivity = 321;
  settings.CPSettings.UnitScale = 1.0;
  settings.CPSettings.MaxEventUpdatesPerSecond = 250;
  Connect(client, settings);
  const auto calls = Arm().Calls();
  std::vector<std::string> applied;
  // Recording starts with the first EnableMouseMove and ends after SetMaxEventUpdatesPerSecond,
  // which leaves out the calls for opening the arm and whatever follows the settings.
  bool in = false;
  for (const auto& call : calls) {
    if (call.method == "EnableMouseMove") in = true;
    if (in) applied.push_back(call.method);
    if (call.method == "SetMaxEventUpdatesPerSecond") break;
  }
  // The whole list is compared, so a changed order or an extra call between these fails as well as
  // a missing one.
  EXPECT_EQ(applied, (std::vector<std::string>{
                         "EnableMouseMove", "SetMouseParameters", "EnableReferenceDlg",
                         "EnableErrorDlg", "EnableProbe", "SetMachineMode", "SetAuxiliaryProbe",
                         "SetUnitScale", "SetStressStopsEnable", "SetStressStopsMultiplier",
                         "SetMaxEventUpdatesPerSecond"}));
  for (const auto& call : calls) {
    if (call.method == "SetMouseParameters") {
      // 321 is the mouse sensitivity set above; the other two values were not set by this test.
      EXPECT_EQ(call.arguments, (std::vector<double>{321, 0, 0}));
    }
    if (call.method == "SetAuxiliaryProbe") {
      EXPECT_EQ(call.arguments, (std::vector<double>{1, 1, 0.1}));
    }
  }
  EXPECT_EQ(Arm().UnitScale(), 1.0);
  EXPECT_EQ(Arm().EventRate(), 250);
  EXPECT_EQ(Arm().SinkCount(), 1u);
  EXPECT_EQ(client.GetNumberOfJoints(), 7);
  EXPECT_TRUE(client.GetSerialNumber() == MString(_T("U08-05-12-01234")));
  EXPECT_EQ(client.GetModelIndex(), 2);  // "U": FARO Fusion
  EXPECT_EQ(client.GetCalibrationDate(), 20220901);
  // The 6 mm probe's radius in the unit asked for, inches: 3 / 25.4.
  EXPECT_NEAR(client.GetProbeRadius(), 0.118110236, 1e-9);
  std::lock_guard<std::mutex> lock(owner_.mutex);
  // A single entry: the steps of connecting are not announced, only the idle state they end in.
  EXPECT_EQ(owner_.states, std::vector<LONG>{MFaroCP::kIdle});
}

TEST_F(FaroClient, TheFirstSerialNumberNotOfAnMArmOpens) {
  faroarm::ArmScript script;
  // The first number is passed over for its M and the second because it is empty, which leaves the
  // third. Its P makes the model index 0.
  script.serialNumbers = {u"M10-00-00-00001", u"", u"P04-02-99-00042"};
  Arm().Reset(script);
  MFaroCP client(&owner_);
  Connect(client);
  EXPECT_EQ(Arm().OpenSerial(), u"P04-02-99-00042");
  EXPECT_EQ(Arm().CountCalls("Open"), 1u);
  EXPECT_EQ(client.GetModelIndex(), 0);
}

TEST_F(FaroClient, ADriverThatBecomesReadyLateIsWaitedFor) {
  faroarm::ArmScript script;
  script.driverReadyAfterMs = 150;
  script.deviceReadyAfterMs = 300;
  Arm().Reset(script);
  MFaroCP client(&owner_);
  Connect(client);
  // A connection without delays takes two calls, one readiness poll and one read. A third shows
  // that the poll was repeated while the driver was not ready.
  EXPECT_GE(Arm().CountCalls("GetSerialNumbers"), 3u);
}

TEST_F(FaroClient, TheFirstConnectionFailsAtOnceAndLaterOnesAreTriedTwice) {
  MFaroCP client(&owner_);
  faroarm::ArmScript none;
  none.serialNumbers.clear();
  Arm().Reset(none);
  try {
    client.InternalConnect({});
    ADD_FAILURE() << "connected without an arm";
  } catch (const MException& error) {
    // The cause comes first, then the step of InternalConnect in which it occurred.
    EXPECT_EQ(ErrorNames(error),
              MString(_T("MFaroCP.OpenDevice:NoDevice;MFaroCP.InternalConnect:ConnectToArm;")));
  }
  EXPECT_EQ(Arm().CountCalls("GetSerialNumbers"), 2u);  // one readiness poll, one read: once
  EXPECT_EQ(client.GetState(), MFaroCP::kDisconnected);
  // The retry flag is set now: a failure is tried once more.
  Arm().Reset();
  // The second number is how many calls fail. Only the first Open does, so the second try succeeds
  // and Open is counted twice.
  Arm().SetFailure("Open", {E_FAIL, 1});
  Connect(client);
  EXPECT_EQ(Arm().CountCalls("Open"), 2u);
  // The retry rule is tried again from a disconnected client, so the connection must be ended
  // first.
  client.InternalDisconnect(true, true);
  // After a success the next connection is tried twice too, and fails when both fail.
  Arm().SetFailure("Open", {E_FAIL, 2});
  // Both tries meet one of the two failures, and the exception reaches the caller.
  EXPECT_THROW(client.InternalConnect({}), MException);
  Arm().ClearFailures();
  // The same client can connect after a failed connection; nothing of the failure is left in its
  // way.
  Connect(client);
}

TEST_F(FaroClient, ARemoteArmServerIsRefused) {
  MFaroStaticSettings settings = QuickStatic();
  settings.UseDCOM = true;
  // Written before the client is made, so the setting is in place whenever the client reads the
  // file.
  WriteStatic(settings);
  MFaroCP client(&owner_);
  try {
    client.InternalConnect({});
    ADD_FAILURE() << "connected through a remote server";
  } catch (const MException& error) {
    ASSERT_EQ(error.GetCount(), 2) << testtext::Utf8(ErrorNames(error));
    EXPECT_EQ(error.GetError(1)->GetName(), MString(_T("MFaroCP.InternalConnect:ConnectToDriver")));
    // Error 0 is the cause and error 1 the step. The cast checks that the cause kept its COM type,
    // and with it the HRESULT.
    const auto* cause = dynamic_cast<const MErrorCom*>(error.GetError(0));
    ASSERT_NE(cause, nullptr);
    EXPECT_EQ(cause->GetHResult(), E_ACCESSDENIED);
  }
  EXPECT_TRUE(Arm().Calls().empty()) << "no server was created";
}

TEST_F(FaroClient, TheArmIsClosedBeforeTheOwnershipLockGoes) {
  MFaroCP client(&owner_);
  Connect(client);
  // A second lock object of the same name stands for another program that wants the arm.
  cGlobalLock other(_T("FaroDriver"));
  EXPECT_FALSE(other.Lock()) << "the connected client holds the lock";
  bool heldWhileClosing = false;
  Arm().SetCallHook([&](const faroarm::Call& call) {
    if (call.method == "CloseDevice") {
      cGlobalLock probe(_T("FaroDriver"));
      heldWhileClosing = !probe.Lock();
      // Unlocked whatever Lock gave, so that a probe that did get the lock does not keep it from
      // the check below.
      probe.Unlock();
    }
  });
  client.InternalDisconnect(true, true);
  // The hook refers to a local of this test and must be gone before that local is.
  Arm().SetCallHook(nullptr);
  EXPECT_TRUE(heldWhileClosing);
  EXPECT_TRUE(other.Lock()) << "given back after the close";
  other.Unlock();
  std::lock_guard<std::mutex> lock(owner_.mutex);
  EXPECT_EQ(owner_.states.back(), MFaroCP::kDisconnected);
}

TEST_F(FaroClient, ASecondClientIsRefusedTheArm) {
  MFaroCP first(&owner_);
  Connect(first);
  // An owner of its own keeps the second client's reports out of the first one's lists.
  Owner secondOwner;
  MFaroCP second(&secondOwner);
  try {
    second.InternalConnect({});
    ADD_FAILURE() << "two clients on one arm";
  } catch (const MException& error) {
    // One name only, without a ConnectToDriver or ConnectToArm step: the lock is asked for before
    // the driver or the arm is touched.
    EXPECT_EQ(ErrorNames(error), MString(_T("MFaroCP.LockConnectionOwnership:ResourceBusy;")));
  }
  EXPECT_EQ(first.GetState(), MFaroCP::kIdle);
}

TEST_F(FaroClient, AnArmOfFiveOrEightJointsIsRefusedAndTheLockLeftFree) {
  // The refused client is still alive when the other one connects at the end of the round. The
  // failed connection itself must therefore have given the lock back, not the client's destructor.
  for (const LONG joints : {5, 8}) {
    SCOPED_TRACE(joints);
    faroarm::ArmScript script;
    script.joints = joints;
    Arm().Reset(script);
    MFaroCP client(&owner_);
    try {
      client.InternalConnect({});
      ADD_FAILURE() << "connected";
    } catch (const MException& error) {
      const MString names = ErrorNames(error);
      // Searched for rather than compared, because the outer steps add their names to the stack.
      // Find gives -1 when the text is absent.
      EXPECT_NE(names.Find(_T("MFaroCP.PopulateActiveDeviceInfo:NumberOfJointsNotCorrect")), -1)
          << testtext::Utf8(names);
    }
    EXPECT_EQ(client.GetState(), MFaroCP::kDisconnected);
    EXPECT_EQ(Arm().OpenDevice(), 0) << "the arm is closed";
    // Back to the default script, whose arm has an accepted joint count, so that only a lock still
    // held could stop the next client.
    Arm().Reset();
    Owner otherOwner;
    MFaroCP other(&otherOwner);
    Connect(other);
  }
}

// ModelIndex is static and needs neither a client nor an arm, hence no fixture.
TEST(FaroModelIndex, TheSerialNumbersFirstCharacterNamesTheModel) {
  const std::pair<const TCHAR*, LONG> cases[] = {
      {_T("P08-01"), 0}, {_T("N08-01"), 1}, {_T("U08-01"), 2}, {_T("Q08-01"), 3},
      {_T("G08-01"), -1}, {_T("p08-01"), -1}, {_T(""), -1}};
  // The case of the letter counts: "P" gives 0 but "p" gives -1. An empty serial number gives -1
  // like an unknown letter.
  for (const auto& [serial, index] : cases) {
    EXPECT_EQ(MFaroCP::ModelIndex(MString(serial)), index) << testtext::Utf8(MString(serial));
  }
}

TEST_F(FaroClient, AProbeReadThatFailsLeavesAnUnknownProbeAndRaisesNothing) {
  // The call returns S_OK and still counts as a failed read, so the client cannot go by the
  // HRESULT alone. With -1 it keeps failing until ClearFailures.
  Arm().SetFailure("GetProbeDetails", {S_OK, -1});
  MFaroCP client(&owner_);
  // The connection succeeds although the probe cannot be read; the probe is not a condition for
  // being idle.
  Connect(client);
  MFaroCP::ProbeInfo probe = client.GetProbeInfo();
  EXPECT_FALSE(probe.valid);
  EXPECT_EQ(testtext::Utf8(probe.name), "Unknown");
  EXPECT_EQ(probe.radius, -1.0);
  EXPECT_EQ(probe.type, -1);
  // The same again with a failing HRESULT, this time through a direct call of UpdateProbeInfo,
  // which must not throw either.
  Arm().SetFailure("GetProbeDetails", {E_FAIL, -1});
  EXPECT_NO_THROW(client.UpdateProbeInfo());
  EXPECT_EQ(client.GetProbeInfo().radius, -1.0);
  Arm().ClearFailures();
  // Only a new read replaces the unknown probe; clearing the failure alone changes nothing in the
  // client.
  client.UpdateProbeInfo();
  probe = client.GetProbeInfo();
  EXPECT_TRUE(probe.valid);
  EXPECT_EQ(probe.radius, Arm().Script().probe.diameter / 2) << "half the diameter";
}

TEST_F(FaroClient, AnInitialiseWithTheSettingsItRunsWithLeavesTheArmAlone) {
  MFaroCP client(&owner_);
  Connect(client);
  const MFaroMeasurementSettings tactile(false, false);
  client.InternalInitialise(tactile);
  ASSERT_EQ(client.GetState(), MFaroCP::kRunning);
  // Drops the calls of connecting and of the first initialise, so that what is counted below comes
  // from the second.
  Arm().ClearCalls();
  client.InternalInitialise(tactile);
  EXPECT_TRUE(Arm().Calls().empty()) << "nothing to change";
  // Differs from the running settings in the mouse flag only, which is enough for the arm to be
  // prepared again without a disable in between.
  const MFaroMeasurementSettings mouse(false, true);
  client.InternalInitialise(mouse);
  EXPECT_EQ(Arm().CountCalls("EnableProbe"), 1u) << "the arm prepared again";
  EXPECT_EQ(Arm().CountCalls("SetMachineMode"), 1u);
  EXPECT_EQ(client.GetState(), MFaroCP::kRunning);
}

// Takes away the settings file and its folder, so that the client finds neither when it connects.
class FaroClientWithoutFolder : public FaroClient {
 protected:
  void SetUp() override {
    // The base comes first: what it sets up is what is removed here.
    FaroClient::SetUp();
    DeleteFile(static_cast<const TCHAR*>(MFaroStaticSettings::GetDefaultFilePath()));
    const MString folder = MFaroStaticSettings::GetDefaultSettingsFolder();
    // Left cuts off the separator at the end of the folder's path. RemoveDirectory removes only an
    // empty folder, which is why the file is deleted before it.
    RemoveDirectory(static_cast<const TCHAR*>(folder.Left(folder.GetLength() - 1)));
  }
};

TEST_F(FaroClientWithoutFolder, TheStaticSettingsFolderIsMadeAndTheDefaultsWritten) {
  MFaroCP client(&owner_);
  Connect(client);
  EXPECT_NE(GetFileAttributes(static_cast<const TCHAR*>(MFaroStaticSettings::GetDefaultFilePath())),
            INVALID_FILE_ATTRIBUTES);
  MFaroStaticSettings read;
  read.ReadFromFile(MFaroStaticSettings::GetDefaultFilePath());
  EXPECT_EQ(read.OpenRetryTimeout_ms, 3000u);
}

TEST_F(FaroClient, TimeStampsNumberTheCyclesAndAMisfitStopsThem) {
  faroarm::ArmScript script;
  script.secondsPerTick = 2e-4;  // 50 Hz: a period of 100 ticks
  Arm().Reset(script);
  MFaroCP client(&owner_);
  Connect(client);
  ASSERT_NO_THROW(client.InternalInitialise(Scanning(50.0)));
  // For scanning, the arm captures on the external trigger with the auxiliary probe on and its own
  // probe off.
  EXPECT_EQ(Arm().MachineMode(), kFaroExternalCapture);
  EXPECT_TRUE(Arm().AuxiliaryProbeEnabled());
  EXPECT_FALSE(client.IsProbeEnabledOnArm());
  // Stamp 1000 only seeds the numbering as 1 and gives no cycle. 1100 is one period later (index
  // 2), 1300 two periods (index 4, as 3 was missed), and 1395 is 0.95 of a period, near enough to
  // one for index 5.
  for (double ticks : {1000.0, 1100.0, 1300.0, 1395.0}) Arm().Pulse(ticks * 2e-4);
  ASSERT_TRUE(owner_.WaitFor([&] { return owner_.cycles.size() == 3; }));
  // 117 ticks after 1395 is too far from a whole number of periods: it gives error 5 in place of a
  // cycle.
  Arm().Pulse(1512 * 2e-4);  // d = 1.17
  ASSERT_TRUE(owner_.WaitFor([&] { return owner_.errors.size() == 1; }));
  // These lie one and two whole periods after 1395 and would fit the numbering, but after the
  // misfit no position becomes a cycle.
  for (double ticks : {1495.0, 1595.0}) Arm().Pulse(ticks * 2e-4);
  // Both pulses must have been fired before the checks below, or a count of three cycles would
  // prove nothing.
  ASSERT_TRUE(Arm().WaitForEventsFired(10000));
  // A position the thread has woken for after the misfit is handled before the next initialise.
  ASSERT_NO_THROW(client.InternalInitialise(Scanning(40.0)));
  std::lock_guard<std::mutex> lock(owner_.mutex);
  ASSERT_EQ(owner_.cycles.size(), 3u);
  EXPECT_EQ(owner_.cycles[0].index, 2);
  EXPECT_EQ(owner_.cycles[1].index, 4);
  EXPECT_EQ(owner_.cycles[2].index, 5);
  EXPECT_EQ(owner_.cycles[0].timeStamp, 1100);
  EXPECT_EQ(owner_.errors, std::vector<LONG>{5});
}

TEST_F(FaroClient, TimeStampsThatWrapAreNumberedByTheirDifference) {
  faroarm::ArmScript script;
  script.secondsPerTick = 2e-4;
  script.timeStampOffset = 0x7FFFFF00;  // 2147483392: wraps after 255 ticks
  Arm().Reset(script);
  MFaroCP client(&owner_);
  Connect(client);
  ASSERT_NO_THROW(client.InternalInitialise(Scanning(50.0)));
  // Tick 200 still gives 2147483592. Tick 300 would be 2147483692, above the largest LONG of
  // 2147483647, and becomes -2147483604. The difference between the two, taken modulo 2^32, is
  // still 100 ticks, one period.
  for (double ticks : {100.0, 200.0, 300.0, 400.0}) Arm().Pulse(ticks * 2e-4);
  ASSERT_TRUE(owner_.WaitFor([&] { return owner_.cycles.size() == 3; }));
  std::lock_guard<std::mutex> lock(owner_.mutex);
  // Cycle 0 belongs to tick 200, as tick 100 only seeds the numbering, so cycle 1 is the first
  // stamp past the wrap.
  EXPECT_LT(owner_.cycles[1].timeStamp, 0) << "wrapped";
  EXPECT_EQ(owner_.cycles[2].index, 4);
  EXPECT_TRUE(owner_.errors.empty());
}

// The clock is stepped only while the event thread waits for the deadline the step reaches,
// so each step is one quiet period of the thread.
TEST_F(FaroClient, EachPositionStartsTheQuietPeriodCountAfresh) {
  // Declared before the client that uses it, so that it is destroyed after the client.
  drivertest::SteppedClock clock;
  MFaroStaticSettings settings = QuickStatic();
  // The consume of the initialise waits on the stepped clock, which stands still: it gives up
  // after this long, which is also how long the connection waits for its first event.
  settings.GiveUpTimeout_ms = 300;
  WriteStatic(settings);
  MFaroCP client(&owner_, &clock);
  Connect(client);
  // The clock stands still until the first Advance, so the deadlines the client sets during the
  // initialise can be worked out exactly from this value.
  const ULONGLONG start = clock.Now();
  ASSERT_NO_THROW(client.InternalInitialise(Scanning(50.0)));
  const ULONGLONG consume = settings.PosTimeoutInternalTriggering_ms;
  const ULONGLONG quiet = settings.PosTimeoutExternalTriggering_ms;
  // The consume's quiet period ends the consume; then the thread waits for the measurement's.
  ASSERT_TRUE(clock.WaitForWaiter(start + consume));
  clock.Advance(consume);
  // The measurement began while the clock still stood at start, hence start + quiet and not start
  // + consume + quiet.
  ASSERT_TRUE(clock.WaitForWaiter(start + quiet));
  // One position at a time, each handled at its own wake before the clock moves: two close
  // together can be handled at one wake with the second's wake still to come.
  double at = 1.0;
  Arm().Pulse(at);
  // The clock now stands at start + consume, so the position moves the deadline from start + quiet
  // to start + consume + quiet.
  ASSERT_TRUE(clock.WaitForWaiter(clock.Now() + quiet)) << "the first position seeds the numbering";
  auto positionThenPause = [&](size_t cycles) {
    // 0.02 s is one period at 50 Hz, so each position fits the numbering and gives a cycle, never
    // a misfit error.
    at += 0.02;
    Arm().Pulse(at);
    // The cycle shows that the position was handled. Only then is the new deadline awaited, and
    // only then the clock moved, so a step cannot overtake a position.
    ASSERT_TRUE(owner_.WaitFor([&] { return owner_.cycles.size() >= cycles; }));
    ASSERT_TRUE(clock.WaitForWaiter(clock.Now() + quiet)) << "counted from the position";
    clock.Advance(quiet);  // one quiet period
  };
  // Three quiet periods go by in all, but a position lies before each. Were the count not started
  // afresh, the second would already bring error 2.
  positionThenPause(1);
  positionThenPause(2);
  positionThenPause(3);
  // The thread has handled the last period (it waits for the next one).
  ASSERT_TRUE(clock.WaitForWaiter(clock.Now() + quiet));
  {
    std::lock_guard<std::mutex> lock(owner_.mutex);
    EXPECT_TRUE(owner_.errors.empty()) << "single quiet periods between positions";
  }
  // The last pause was the first quiet period since the last position; this one follows with no
  // position between them and brings the error.
  clock.Advance(quiet);  // a second quiet period in a row
  ASSERT_TRUE(owner_.WaitFor([&] { return !owner_.errors.empty(); }));
  std::lock_guard<std::mutex> lock(owner_.mutex);
  EXPECT_EQ(owner_.errors, std::vector<LONG>{2});
  EXPECT_EQ(owner_.order.back(), "error2") << "after every cycle";
}

TEST_F(FaroClient, ExpectedFrequenciesOutsideTheRangeAreRefusedBeforeTheyDivide) {
  MFaroCP client(&owner_);
  Connect(client);
  // 19 and 81 lie just outside the range and 0 would be a divisor. NaN compares false with
  // everything, so a test for "too small or too large" alone would let it through.
  for (double frequency : std::vector<double>{0.0, -5.0, 19.0, 81.0, std::nan(""),
                                             std::numeric_limits<double>::infinity()}) {
    try {
      client.InternalInitialise(Scanning(frequency));
      ADD_FAILURE() << frequency;
    } catch (const MException& error) {
      // Error 0 is the cause. The client stays connected after each refusal, and the same one goes
      // on to the next frequency and to the initialise below.
      EXPECT_EQ(error.GetError(0)->GetName(),
                MString(_T("MFaroCP.InternalInitialise:TriggerFrequencyNotSupported")));
    }
  }
  // Internal capture and mouse mode compute no period: a frequency of 0 is fine there.
  ASSERT_NO_THROW(client.InternalInitialise(MFaroMeasurementSettings(false, false)));
  EXPECT_EQ(client.GetState(), MFaroCP::kRunning);
  EXPECT_EQ(Arm().MachineMode(), kFaroInternalCapture);
  EXPECT_TRUE(client.IsProbeEnabledOnArm());
  ASSERT_NO_THROW(client.InternalDisable(true));
  EXPECT_EQ(client.GetState(), MFaroCP::kIdle);
  // Disabling does more than change the state: the probe that the measurement switched on is off
  // again.
  EXPECT_FALSE(Arm().ProbeEnabled()) << "back to the idle configuration";
}

TEST_F(FaroClient, AClickOfTheMeasureButtonIsACycleAndTheOtherButtonAnEvent) {
  // Atomic because the test changes it while the sample source may be reading it for an event.
  std::atomic<LONG> buttons{0};
  Arm().SetSampleSource([&](double) {
    faroarm::ArmSample sample;
    sample.buttons = buttons.load();
    return sample;
  });
  MFaroCP client(&owner_);
  Connect(client);
  ASSERT_NO_THROW(client.InternalInitialise(MFaroMeasurementSettings(false, false)));
  // Holds the button until five more events have been fired, so the press is seen in several
  // samples, then lets it go. The number is a bit mask as the arm sends it, not the client's
  // button number.
  auto click = [&](LONG button) {
    const ULONG before = Arm().EventsFired();
    buttons = button;
    EXPECT_TRUE(Eventually([&] { return Arm().EventsFired() >= before + 5; }));
    buttons = 0;
  };
  // The arm's mask and the client's numbers run opposite ways: mask 2 is the client's button 0,
  // whose click gives a cycle, and mask 1 is its button 1, which gives events.
  click(2);  // green: the measure button
  ASSERT_TRUE(owner_.WaitFor([&] { return owner_.cycles.size() == 1; }));
  click(1);
  // Other events of the button may come first, so the whole list is searched for the short
  // release.
  ASSERT_TRUE(owner_.WaitFor([&] {
    for (const auto& b : owner_.buttons)
      if (b.first == 1 && b.second == ButtonEvent_ShortUp) return true;
    return false;
  }));
  std::lock_guard<std::mutex> lock(owner_.mutex);
  // A cycle from a click has index 0; the numbering by time stamps belongs to scanning.
  EXPECT_EQ(owner_.cycles[0].index, 0);
  for (const auto& b : owner_.buttons) EXPECT_EQ(b.first, 1) << "button 0 gave a cycle only";
}

TEST_F(FaroClient, LendingTheArmFromIdleAndFromMouseMode) {
  MFaroCP client(&owner_);
  Connect(client);
  // A token other than 0 means the arm was lent, and 0 that it was refused. The borrower needs the
  // token to give the arm back.
  const LONG token = client.OccupyArm();
  EXPECT_NE(token, 0);
  EXPECT_EQ(client.GetState(), MFaroCP::kBusy);
  EXPECT_TRUE(Arm().ProbeEnabled());
  EXPECT_EQ(client.OccupyArm(), 0) << "lent already";
  // A wrong token changes nothing: the arm stays lent and the right token still works on the next
  // line.
  EXPECT_FALSE(client.ReleaseArm(token + 1));
  EXPECT_TRUE(client.ReleaseArm(token));
  EXPECT_EQ(client.GetState(), MFaroCP::kIdle);
  // Measuring as a mouse, the arm goes to a dialog and comes back to the measurement.
  ASSERT_NO_THROW(client.InternalInitialise(MFaroMeasurementSettings(false, true)));
  const LONG mouse = client.OccupyArm();
  // Lent out of a measurement, the state is interrupted rather than busy, and the release leads
  // back to running instead of idle.
  EXPECT_EQ(client.GetState(), MFaroCP::kInterrupted);
  EXPECT_TRUE(client.ReleaseArm(mouse));
  EXPECT_EQ(client.GetState(), MFaroCP::kRunning);
  // Measuring with the scanner, the arm is not lent.
  client.InternalDisable(true);
  ASSERT_NO_THROW(client.InternalInitialise(Scanning(50.0)));
  EXPECT_EQ(client.OccupyArm(), 0);
  std::lock_guard<std::mutex> lock(owner_.mutex);
  // 1 is idle, 2 busy, 3 running and 4 interrupted: connected, lent, returned, mouse mode, lent,
  // returned, disabled, scanning. The refused requests announced no state.
  EXPECT_EQ(owner_.states, (std::vector<LONG>{1, 2, 1, 3, 4, 3, 1, 3}));
}

TEST_F(FaroClient, ACurrentPositionIsTheArmsPoseInTheLocalisersFrame) {
  faroarm::ArmSample sample;
  sample.mountPose = farotest::Pose(30, 20, 100, -50, 25);
  sample.joints = {1, 2, 3, 4, 5, 6, 7};
  // Bit 0 is the homing and bit n belongs to joint n, so the word is 9.
  sample.status = 1 | (1 << 3);  // homed, joint 3 in trouble
  Arm().SetSample(sample);
  MFaroCP client(&owner_);
  Connect(client);
  MFaroCP::Pose pose{};
  LONG status = -1;
  MFaroCP::Joint joints[MFaroCP::kJoints];
  ASSERT_NO_THROW(client.GetCurrentPosition(pose, status, joints));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(pose[i], sample.mountPose[i], 1e-9) << i;
  // The joint in trouble also shows in the status of the whole position, not only in its own
  // entry.
  EXPECT_EQ(status, 2);
  // The array counts from 0, so joint 3 is entry 2.
  EXPECT_EQ(joints[2].value, 3.0);
  EXPECT_EQ(joints[2].status, 2);
  EXPECT_EQ(joints[0].status, 0);
  // One read that returns S_OK and still counts as failed must raise an exception, not hand out a
  // position.
  Arm().SetFailure("ReadDevice", {S_OK, 1});
  EXPECT_THROW(client.GetCurrentPosition(pose, status, nullptr), MException);
}

TEST_F(FaroClient, TheReferenceDialogFollowsTheHoming) {
  // Bit 0 of the status word, the homing, is clear at first. Atomic because the sample source
  // reads it while the test writes it.
  std::atomic<LONG> status{0};
  Arm().SetSampleSource([&](double) {
    faroarm::ArmSample sample;
    sample.status = status.load();
    return sample;
  });
  MFaroCP client(&owner_);
  Connect(client);
  // The client follows the arm's events in its own time, so the setting is polled for rather than
  // checked once.
  auto waitReference = [&](bool on) {
    return Eventually([&] { return Arm().ReferenceDialogEnabled() == on; });
  };
  EXPECT_TRUE(waitReference(true)) << "not homed: shown";
  // Nothing is called on the client here: the changed status in the arm's samples is enough to
  // make it switch the dialog off, even while idle.
  status = 1;
  EXPECT_TRUE(waitReference(false)) << "homed: hidden";
}

}  // namespace
