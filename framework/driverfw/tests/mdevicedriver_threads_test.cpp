// MDeviceDriver: every cell of the command table and of the transition table, the statuses and
// error events, commands serialised on the processor thread, abort, spontaneous errors and
// shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/mcommandprocessor.h"
#include "framework/driverfw/mdevicedriverstatushelper.h"
#include "framework/driverfw/tests/support/testdriver.h"
#include "platform/process/server_link.h"

namespace {

using drivertest::RecordingSender;
using drivertest::TestDriver;
using S = DeviceDriverState;
using testtext::T;
using testtext::Utf8;

// A chain without a first error gives an empty string, so a comparison fails with readable text
// instead of following a null pointer.
std::string FirstError(const MException& chain) {
  const MError* error = chain.GetError(0);
  return error ? Utf8(error->GetName()) : std::string();
}

// Searches the whole chain. Contexts added on the way up, such as "MCommandConnect.Execute", stand
// behind the original error, where FirstError does not see them.
bool ChainHas(const MException& chain, const std::string& name) {
  for (int i = 0; i < chain.GetCount(); ++i) {
    if (chain.GetError(i) && Utf8(chain.GetError(i)->GetName()) == name) return true;
  }
  return false;
}

// The hooks among the calls (entries and exits left out).
std::vector<std::string> Hooks(TestDriver& driver) {
  std::vector<std::string> hooks;
  for (const std::string& call : driver.Calls()) {
    // rfind with position 0 tests for a prefix: "enter Error" and "exit Idle" are left out,
    // "Connect c2" stays. The space in the prefix keeps a hook whose name merely began with the
    // same letters.
    if (call.rfind("enter ", 0) != 0 && call.rfind("exit ", 0) != 0) hooks.push_back(call);
  }
  return hooks;
}

// Holds a driver with a recording sender and no COM identity. Each test starts in Disconnected and
// goes to its starting state with Reach.
class DriverTest : public testing::Test {
 protected:
  // Brings the driver to state through commands (Interrupted and Measuring directly).
  void Reach(S state) {
    // Later states are built on earlier ones: Ready first reaches Idle by Connect and then
    // initialises. The nested calls also clear the records, so just the last step's traces are
    // left for the clearing at the end.
    switch (state) {
      case S::Disconnected:
        break;
      case S::Idle:
        ASSERT_EQ(driver.Connect(_T("c")), 0);
        break;
      case S::Busy:
        Reach(S::Idle);
        ASSERT_EQ(driver.Block(), 0);
        break;
      case S::Ready:
        Reach(S::Idle);
        ASSERT_EQ(Initialise(), 0);
        break;
      case S::Interrupted:
      case S::Measuring:
        Reach(S::Ready);
        // The command table has no command that ends in either of these two states from another
        // one, so the state is changed directly. The transition from Ready to Interrupted runs no
        // hook and needs no parameters.
        driver.ChangeState(state, nullptr);
        break;
      case S::Error:
        // Error is reached through a Connect whose hook fails, which gives status 4. The failure
        // is switched off again so that hooks called by the test itself succeed.
        driver.failing = "Connect";
        ASSERT_EQ(driver.Connect(_T("c")), 4);
        driver.failing.clear();
        break;
    }
    ASSERT_EQ(driver.GetState(), state);
    // Calls and events from the preparation are dropped, so a test compares nothing but what its
    // own command caused.
    driver.ClearCalls();
    sender.Clear();
  }

  int Initialise() {
    MTriggerProperties properties;
    return driver.Initialise(_T("m"), 50.0, properties, nullptr);
  }

  // The sender is declared before the driver and so destroyed after it. The driver can still send
  // while its destructor runs.
  RecordingSender sender;
  TestDriver driver{&sender};
};

// One cell of the command table: the command in a starting state, its status, the state afterwards
// and the hooks run. The status numbers are those of ConvertStatus: 0 is success, 1 blocked, 2 a
// failed precondition, 3 an invalid argument and 4 a failure.
struct CommandCase {
  const char* command;
  S from;
  int status;
  S to;
  std::vector<std::string> hooks;
};

class CommandTable : public DriverTest, public testing::WithParamInterface<CommandCase> {};

// Turns the name in a case into the call. The texts "c2" and "m2" differ from the "c" and "m" used
// by Reach, so a recorded hook shows which call it belongs to.
int RunCommand(TestDriver& driver, const std::string& command) {
  if (command == "SetLocale") return driver.SetLocale(_T("en-US"));
  if (command == "Connect") return driver.Connect(_T("c2"));
  if (command == "Disconnect") return driver.Disconnect();
  if (command == "Block") return driver.Block();
  if (command == "Unblock") return driver.Unblock();
  if (command == "GetProperties") {
    MString xml;
    return driver.GetProperties(&driver, xml);
  }
  if (command == "Initialise") {
    MTriggerProperties properties;
    return driver.Initialise(_T("m2"), 50.0, properties, nullptr);
  }
  if (command == "Disable") return driver.Disable();
  if (command == "Resume") return driver.Resume();
  ADD_FAILURE() << "unknown command " << command;
  // No command returns -1, so a misspelt name in the table also fails the status comparison.
  return -1;
}

TEST_P(CommandTable, StatusStateAndHooks) {
  const CommandCase& c = GetParam();
  Reach(c.from);
  EXPECT_EQ(RunCommand(driver, c.command), c.status);
  EXPECT_EQ(driver.GetState(), c.to);
  EXPECT_EQ(Hooks(driver), c.hooks);
  const std::vector<MException> errors = sender.Errors();
  // Statuses 1 and 2 are plain refusals without an event. Status 4 in this table comes from the
  // Error state, so the single event must say that an error occurred earlier.
  ASSERT_EQ(errors.size(), c.status == 4 ? 1u : 0u) << "an error event only for status 4";
  if (c.status == 4) {
    EXPECT_EQ(FirstError(errors[0]),
              "MDeviceDriverStatusHelper.RaiseFailedPreviously:ErrorOccurredEarlier");
  }
  const std::vector<LocaliserState> states = sender.States();
  // No state event is sent when the state stays the same, even where hooks ran, as with Initialise
  // in Ready.
  if (c.from == c.to) {
    EXPECT_TRUE(states.empty());
  } else {
    // A change sends exactly one event, with the state in the client's terms. Connect from
    // Disconnected, for example, gives one LocaliserState_Idle.
    EXPECT_EQ(states,
              std::vector<LocaliserState>{MDeviceDriver::DeviceDriverStateToLocaliserState(c.to)});
  }
}

// Builds names such as "ConnectInIdle". They must be unique within the suite and made of letters,
// digits and underscores, so a cell entered twice would be rejected.
std::string CaseName(const testing::TestParamInfo<CommandCase>& info) {
  return std::string(info.param.command) + "In" + Utf8(DeviceDriverStateName(info.param.from));
}

// Stands in the refused cells and also in accepted ones that run no hook, such as Block in Idle or
// Unblock in Busy.
const std::vector<std::string> kNone;

// Nine commands in seven states give 63 cells, and a new command or state needs its full row or
// column. Disconnect and Resume are the two commands that lead out of Error. Some commands are
// accepted without any work, such as Disable in Idle or Resume in Idle, while Disconnect in Ready
// is refused until Disable has been called.
INSTANTIATE_TEST_SUITE_P(
    Cells, CommandTable,
    testing::Values(
        CommandCase{"SetLocale", S::Disconnected, 0, S::Disconnected, kNone},
        CommandCase{"SetLocale", S::Idle, 2, S::Idle, kNone},
        CommandCase{"SetLocale", S::Busy, 2, S::Busy, kNone},
        CommandCase{"SetLocale", S::Ready, 2, S::Ready, kNone},
        CommandCase{"SetLocale", S::Interrupted, 2, S::Interrupted, kNone},
        CommandCase{"SetLocale", S::Measuring, 2, S::Measuring, kNone},
        CommandCase{"SetLocale", S::Error, 4, S::Error, kNone},
        CommandCase{"Connect", S::Disconnected, 0, S::Idle, {"Connect c2"}},
        CommandCase{"Connect", S::Idle, 2, S::Idle, kNone},
        CommandCase{"Connect", S::Busy, 2, S::Busy, kNone},
        CommandCase{"Connect", S::Ready, 2, S::Ready, kNone},
        CommandCase{"Connect", S::Interrupted, 2, S::Interrupted, kNone},
        CommandCase{"Connect", S::Measuring, 2, S::Measuring, kNone},
        CommandCase{"Connect", S::Error, 4, S::Error, kNone},
        CommandCase{"Disconnect", S::Disconnected, 0, S::Disconnected, kNone},
        CommandCase{"Disconnect", S::Idle, 0, S::Disconnected, {"Disconnect"}},
        CommandCase{"Disconnect", S::Busy, 1, S::Busy, kNone},
        CommandCase{"Disconnect", S::Ready, 2, S::Ready, kNone},
        CommandCase{"Disconnect", S::Interrupted, 2, S::Interrupted, kNone},
        CommandCase{"Disconnect", S::Measuring, 2, S::Measuring, kNone},
        CommandCase{"Disconnect", S::Error, 0, S::Disconnected, {"Disconnect"}},
        CommandCase{"Block", S::Disconnected, 2, S::Disconnected, kNone},
        CommandCase{"Block", S::Idle, 0, S::Busy, kNone},
        CommandCase{"Block", S::Busy, 1, S::Busy, kNone},
        CommandCase{"Block", S::Ready, 2, S::Ready, kNone},
        CommandCase{"Block", S::Interrupted, 2, S::Interrupted, kNone},
        CommandCase{"Block", S::Measuring, 2, S::Measuring, kNone},
        CommandCase{"Block", S::Error, 2, S::Error, kNone},
        CommandCase{"Unblock", S::Disconnected, 0, S::Disconnected, kNone},
        CommandCase{"Unblock", S::Idle, 0, S::Idle, kNone},
        CommandCase{"Unblock", S::Busy, 0, S::Idle, kNone},
        CommandCase{"Unblock", S::Ready, 2, S::Ready, kNone},
        CommandCase{"Unblock", S::Interrupted, 2, S::Interrupted, kNone},
        CommandCase{"Unblock", S::Measuring, 2, S::Measuring, kNone},
        CommandCase{"Unblock", S::Error, 0, S::Error, kNone},
        CommandCase{"GetProperties", S::Disconnected, 2, S::Disconnected, kNone},
        CommandCase{"GetProperties", S::Idle, 0, S::Idle, kNone},
        CommandCase{"GetProperties", S::Busy, 0, S::Busy, kNone},
        CommandCase{"GetProperties", S::Ready, 0, S::Ready, kNone},
        CommandCase{"GetProperties", S::Interrupted, 0, S::Interrupted, kNone},
        CommandCase{"GetProperties", S::Measuring, 0, S::Measuring, kNone},
        CommandCase{"GetProperties", S::Error, 4, S::Error, kNone},
        CommandCase{"Initialise", S::Disconnected, 2, S::Disconnected, kNone},
        CommandCase{"Initialise", S::Idle, 0, S::Ready, {"Initialise m2"}},
        CommandCase{"Initialise", S::Busy, 1, S::Busy, kNone},
        CommandCase{
            "Initialise", S::Ready, 0, S::Ready, {"Reinitialise", "Disable", "Initialise m2"}},
        CommandCase{"Initialise", S::Interrupted, 2, S::Interrupted, kNone},
        CommandCase{"Initialise", S::Measuring, 2, S::Measuring, kNone},
        CommandCase{"Initialise", S::Error, 4, S::Error, kNone},
        CommandCase{"Disable", S::Disconnected, 2, S::Disconnected, kNone},
        CommandCase{"Disable", S::Idle, 0, S::Idle, kNone},
        CommandCase{"Disable", S::Busy, 1, S::Busy, kNone},
        CommandCase{"Disable", S::Ready, 0, S::Idle, {"Disable"}},
        CommandCase{"Disable", S::Interrupted, 1, S::Interrupted, kNone},
        CommandCase{"Disable", S::Measuring, 0, S::Idle, {"Disable"}},
        CommandCase{"Disable", S::Error, 4, S::Error, kNone},
        CommandCase{"Resume", S::Disconnected, 2, S::Disconnected, kNone},
        CommandCase{"Resume", S::Idle, 0, S::Idle, kNone},
        CommandCase{"Resume", S::Busy, 2, S::Busy, kNone},
        CommandCase{"Resume", S::Ready, 2, S::Ready, kNone},
        CommandCase{"Resume", S::Interrupted, 2, S::Interrupted, kNone},
        CommandCase{"Resume", S::Measuring, 2, S::Measuring, kNone},
        CommandCase{"Resume", S::Error, 0, S::Idle, {"Connect -"}}),
    CaseName);

// Transitions between the six framework states, run with ChangeState: the hook, nothing, or
// "Forbidden" with "from" and "to".
struct TransitionCase {
  S from;
  S to;
  const char* outcome;  // the hook called, "" for allowed, "Forbidden"
};

class TransitionTable : public DriverTest, public testing::WithParamInterface<TransitionCase> {};

// Calls ChangeState directly and so passes by the commands' own checks. Busy to Disconnected is
// allowed here, although the Disconnect command answers 1 in Busy.
TEST_P(TransitionTable, HookAllowedOrForbidden) {
  const TransitionCase& c = GetParam();
  Reach(c.from);
  // Every transition gets the same parameters. A hook that uses them is recorded with the "p", as
  // in "Connect p".
  MDeviceDriverConnectionParameters parameters(T("p"));
  const std::string outcome = c.outcome;
  if (outcome == "Forbidden") {
    try {
      driver.ChangeState(c.to, &parameters);
      // ADD_FAILURE records the failure without throwing, so the handler below is not entered when
      // the error is missing.
      ADD_FAILURE() << "no error";
    } catch (const MException& error) {
      const MError* e = error.GetError(0);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(Utf8(e->GetName()), "MDeviceDriverState.TransitionTo:Forbidden");
      EXPECT_EQ(Utf8(e->GetParameters().at(T("from"))), Utf8(DeviceDriverStateName(c.from)));
      EXPECT_EQ(Utf8(e->GetParameters().at(T("to"))), Utf8(DeviceDriverStateName(c.to)));
    }
    // The exit step runs before the transition is checked. After a forbidden change the calls
    // therefore hold one "exit", no "enter" and no hook, and the state is the old one. An exit
    // step must not assume that the state will really be left.
    EXPECT_EQ(driver.GetState(), c.from);
    EXPECT_EQ(driver.Calls(),
              std::vector<std::string>{"exit " + Utf8(DeviceDriverStateName(c.from))})
        << "the exit has run, the state kept its value";
    return;
  }
  driver.ChangeState(c.to, &parameters);
  EXPECT_EQ(driver.GetState(), c.to);
  std::vector<std::string> expected;
  // One table word stands for three recorded calls here, because the default re-initialisation
  // disables and initialises again.
  if (outcome == "Reinitialise") {
    expected = {"Reinitialise", "Disable", "Initialise p"};  // the default re-initialisation
  } else if (!outcome.empty()) {
    expected = {outcome};
  }
  EXPECT_EQ(Hooks(driver), expected);
}

// Gives names such as "IdleToReady".
std::string TransitionName(const testing::TestParamInfo<TransitionCase>& info) {
  return Utf8(DeviceDriverStateName(info.param.from)) + "To" +
         Utf8(DeviceDriverStateName(info.param.to));
}

constexpr const char* F = "Forbidden";

// Six states make 36 pairs; Measuring is left out. Every one of the six can go to Disconnected and
// to Error, which lets a failure or a shutdown proceed from anywhere. Staying in the same state is
// allowed except for Busy and Interrupted.
INSTANTIATE_TEST_SUITE_P(
    Cells, TransitionTable,
    testing::Values(
        TransitionCase{S::Disconnected, S::Disconnected, ""},
        TransitionCase{S::Disconnected, S::Idle, "Connect p"},
        TransitionCase{S::Disconnected, S::Busy, F}, TransitionCase{S::Disconnected, S::Ready, F},
        TransitionCase{S::Disconnected, S::Interrupted, F},
        TransitionCase{S::Disconnected, S::Error, ""},
        TransitionCase{S::Idle, S::Disconnected, "Disconnect"},
        TransitionCase{S::Idle, S::Idle, ""}, TransitionCase{S::Idle, S::Busy, ""},
        TransitionCase{S::Idle, S::Ready, "Initialise p"},
        TransitionCase{S::Idle, S::Interrupted, F}, TransitionCase{S::Idle, S::Error, ""},
        TransitionCase{S::Busy, S::Disconnected, "Disconnect"},
        TransitionCase{S::Busy, S::Idle, ""}, TransitionCase{S::Busy, S::Busy, F},
        TransitionCase{S::Busy, S::Ready, F}, TransitionCase{S::Busy, S::Interrupted, F},
        TransitionCase{S::Busy, S::Error, ""},
        TransitionCase{S::Ready, S::Disconnected, "Disconnect"},
        TransitionCase{S::Ready, S::Idle, "Disable"}, TransitionCase{S::Ready, S::Busy, F},
        TransitionCase{S::Ready, S::Ready, "Reinitialise"},
        TransitionCase{S::Ready, S::Interrupted, ""}, TransitionCase{S::Ready, S::Error, ""},
        TransitionCase{S::Interrupted, S::Disconnected, "Disconnect"},
        TransitionCase{S::Interrupted, S::Idle, F}, TransitionCase{S::Interrupted, S::Busy, F},
        TransitionCase{S::Interrupted, S::Ready, ""},
        TransitionCase{S::Interrupted, S::Interrupted, F},
        TransitionCase{S::Interrupted, S::Error, ""},
        TransitionCase{S::Error, S::Disconnected, "Disconnect"},
        TransitionCase{S::Error, S::Idle, "Connect p"}, TransitionCase{S::Error, S::Busy, F},
        TransitionCase{S::Error, S::Ready, F}, TransitionCase{S::Error, S::Interrupted, F},
        TransitionCase{S::Error, S::Error, ""}),
    TransitionName);

TEST_F(DriverTest, FailingHookEndsInErrorWithOneEvent) {
  driver.failing = "Connect";
  EXPECT_EQ(driver.Connect(_T("c")), 4);
  EXPECT_EQ(driver.GetState(), S::Error);
  // The Idle state was not reached, so no event announces it. The client sees Error alone.
  EXPECT_EQ(sender.States(), std::vector<LocaliserState>{LocaliserState_Error});
  const std::vector<MException> errors = sender.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(FirstError(errors[0]), "TestDriver.Connect:Failed");
  // The first error is the origin in the hook, and the command adds its own context further along
  // the same chain.
  EXPECT_TRUE(ChainHas(errors[0], "MCommandConnect.Execute"));
  // "exit Disconnected" appears twice. The first belongs to the attempt to reach Idle, whose hook
  // throws while the state is still Disconnected. The second belongs to the change from there to
  // Error.
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"exit Disconnected", "Connect c",
                                                      "exit Disconnected", "enter Error"}));
  driver.failing.clear();
  EXPECT_EQ(driver.Resume(), 0) << "Resume reconnects with the kept settings";
  EXPECT_EQ(driver.GetState(), S::Idle);
  EXPECT_EQ(sender.States().back(), LocaliserState_Idle);
}

TEST_F(DriverTest, ReinitialiseRunsExitHookAndEntryOfReady) {
  Reach(S::Ready);
  EXPECT_EQ(Initialise(), 0);
  // Re-initialising counts as a full transition from Ready to Ready: the exit and entry steps run
  // around the three hook calls, though the client hears of no change.
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"exit Ready", "Reinitialise", "Disable",
                                                      "Initialise m", "enter Ready"}));
  EXPECT_TRUE(sender.States().empty());
}

TEST_F(DriverTest, InitialiseReportsTheTriggerPropertiesOnlyOnSuccess) {
  Reach(S::Idle);
  // These starting values differ from the driver's own 10, 55 and 3, so an unwanted write after
  // the failed call would show.
  MTriggerProperties properties{1.0, 2.0, 9};
  driver.failing = "Initialise";
  EXPECT_EQ(driver.Initialise(_T("m"), 50.0, properties, nullptr), 4);
  EXPECT_EQ(properties.minimumTriggerFrequency, 1.0);
  EXPECT_EQ(properties.maximumReconstructedPositions, 9u);
  // The failure left the driver in Error, where Initialise answers 4 whatever the hook does.
  // Disconnecting and connecting again brings it back to Idle for the successful attempt.
  ASSERT_EQ(driver.Disconnect(), 0);
  driver.failing.clear();
  ASSERT_EQ(driver.Connect(_T("c")), 0);
  EXPECT_EQ(driver.Initialise(_T("m"), 50.0, properties, nullptr), 0);
  EXPECT_EQ(properties.minimumTriggerFrequency, 10.0);
  EXPECT_EQ(properties.maximumTriggerFrequency, 55.0);
  EXPECT_EQ(properties.maximumReconstructedPositions, 3u);
}

TEST_F(DriverTest, GetPropertiesGivesTheDocument) {
  Reach(S::Idle);
  MString xml;
  // The driver is also passed as the first argument.
  ASSERT_EQ(driver.GetProperties(&driver, xml), 0);
  const std::string text = Utf8(xml);
  EXPECT_NE(text.find("<Description type=\"string\">Test driver</Description>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<DeviceList>"), std::string::npos) << text;
}

TEST_F(DriverTest, CommandsOfTwoCallersRunOneAfterTheOther) {
  // The Connect hook will stop at the gate until the test opens it, which keeps the processor
  // thread busy for as long as needed.
  driver.gated = "Connect";
  auto first = std::async(std::launch::async, [&] { return driver.Connect(_T("c")); });
  // Waits until the first command is inside its hook. Without this the second Connect could run
  // first and the two results would be exchanged.
  ASSERT_TRUE(driver.gate.WaitForArrival());
  auto second = std::async(std::launch::async, [&] { return driver.Connect(_T("again")); });
  // A timeout is the expected result: after 50 ms the second caller is still blocked, because the
  // first command has not finished.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
      << "the second waits while the first runs";
  driver.gate.Open();
  ASSERT_EQ(first.wait_for(drivertest::kWait), std::future_status::ready);
  ASSERT_EQ(second.wait_for(drivertest::kWait), std::future_status::ready);
  EXPECT_EQ(first.get(), 0);
  // By the time the second Connect runs, the first has made the driver Idle, and Connect in Idle
  // gives 2.
  EXPECT_EQ(second.get(), 2) << "each receives its own result";
}

TEST_F(DriverTest, SpontaneousErrorStopsEveryLaterCommand) {
  Reach(S::Idle);
  // Such an error stops the command processor for good. It is reported at once on the calling
  // thread's way, so the event can be read without waiting.
  driver.OnSpontaneousError(MException(MError(_T("Worker"), _T("Run"), _T("Broke"))));
  ASSERT_EQ(sender.Errors().size(), 1u);
  EXPECT_EQ(FirstError(sender.Errors()[0]), "Worker.Run:Broke");
  EXPECT_EQ(driver.GetState(), S::Idle) << "the refused failure command changes nothing";
  // Disconnect in Idle would normally return 0. It gives 4 here because the processor no longer
  // takes commands, and the refusal sends a second error event.
  EXPECT_EQ(driver.Disconnect(), 4);
  const std::vector<MException> errors = sender.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(FirstError(errors[1]), "MCommandProcessor.ExecuteSynchronously:ProcessorStopped");
  // The refused Disconnect ran no transition, so the state is still Idle and a client cannot tell
  // from it that the processor has stopped.
  EXPECT_EQ(driver.GetState(), S::Idle);
}

TEST_F(DriverTest, AbortReleasesAWaitingCaller) {
  driver.gated = "Connect";
  auto first = std::async(std::launch::async, [&] { return driver.Connect(_T("c")); });
  ASSERT_TRUE(driver.gate.WaitForArrival());
  // This caller blocks until its command is finished or aborted. The count of 1 awaited below is
  // this command alone, as the running Connect is no longer in the queue.
  auto waiting = std::async(std::launch::async, [&] { return driver.Disconnect(); });
  // The Disconnect waits in the queue behind the running Connect before the error comes.
  ASSERT_TRUE(drivertest::Eventually(
      [&] { return driver.GetCommandProcessor().GetQueuedCount() == 1; }));
  driver.OnSpontaneousError(MException(MError(_T("Worker"), _T("Run"), _T("Broke"))));
  // The gate is still closed, so the waiting caller must be released without the running command
  // having ended.
  ASSERT_EQ(waiting.wait_for(drivertest::kWait), std::future_status::ready);
  EXPECT_EQ(waiting.get(), 4);
  // The abort does not interrupt a hook that is already running. The gate has to be opened before
  // the first caller can return.
  driver.gate.Open();
  ASSERT_EQ(first.wait_for(drivertest::kWait), std::future_status::ready);
  bool aborted = false;
  // Several errors are reported in this test, and the loop accepts the abort error at whichever
  // place it arrives.
  for (const MException& error : sender.Errors()) {
    aborted = aborted || FirstError(error) ==
                             "MCommandProcessor.ExecuteSynchronously:CommandProcessingAborted";
  }
  EXPECT_TRUE(aborted);
}

TEST_F(DriverTest, BenignAsynchronousErrorMovesToError) {
  Reach(S::Ready);
  // Unlike a spontaneous error, this one takes the driver to Error, and the state event follows.
  driver.OnBenignAsynchronousError(MException(MError(_T("Worker"), _T("Read"), _T("Lost"))));
  // The change happens on another thread, so the test waits for the state event before it reads
  // the state.
  ASSERT_TRUE(sender.WaitFor([&] { return !sender.States().empty(); }));
  EXPECT_EQ(sender.States(), std::vector<LocaliserState>{LocaliserState_Error});
  EXPECT_EQ(driver.GetState(), S::Error);
  // The error list is read without a further wait, so the error event must have been sent by the
  // time the state event is seen.
  ASSERT_EQ(sender.Errors().size(), 1u);
  EXPECT_EQ(FirstError(sender.Errors()[0]), "Worker.Read:Lost");
}

// A final error handler that counts what reaches it.
class CountingHandler : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException&) override { ++spontaneous; }
  void OnUnhandledException(EXCEPTION_POINTERS* exception) override {
    ++crashes;
    seen = exception;
  }
  // The counters are atomic so that the handler may be called from whichever thread meets the
  // error.
  std::atomic<int> spontaneous{0};
  std::atomic<int> crashes{0};
  EXCEPTION_POINTERS* seen = nullptr;
};

TEST(DriverCrash, UnhandledExceptionIsReportedThenHandedOn) {
  RecordingSender sender;
  CountingHandler handler;
  // The driver gets no COM identity here, and the handler stands at the end of its error path.
  TestDriver driver(&sender, nullptr, &handler);
  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  // The exception is made by hand and carries no register context, which the driver's own
  // reporting does not need.
  EXCEPTION_POINTERS pointers{&record, nullptr};
  driver.OnUnhandledException(&pointers);
  // The handler hears of one crash in two ways: as a spontaneous error, and then as the exception
  // itself.
  EXPECT_EQ(handler.spontaneous.load(), 1);
  EXPECT_EQ(handler.crashes.load(), 1);
  // The same pointer is handed on, so the last handler still has the original exception record.
  EXPECT_EQ(handler.seen, &pointers);
  ASSERT_EQ(sender.Errors().size(), 1u);
  EXPECT_EQ(FirstError(sender.Errors()[0]), "MDeviceDriver.OnUnhandledException");
  EXPECT_EQ(driver.Connect(_T("c")), 4) << "the processor has stopped";
}

TEST(DriverShutdown, DestructionDisconnectsWithoutStateEvent) {
  RecordingSender sender;
  std::vector<std::string> calls;
  {
    TestDriver driver(&sender);
    ASSERT_EQ(driver.Connect(_T("c")), 0);
    MTriggerProperties properties;
    ASSERT_EQ(driver.Initialise(_T("m"), 50.0, properties, nullptr), 0);
    sender.Clear();
    driver.ClearCalls();
    // The shutdown is called while the driver still exists, so its calls and its state can be read
    // before the destructor runs.
    driver.Shutdown(true);
    // The list is copied because the driver's own record ends with the inner block.
    calls = driver.Calls();
    EXPECT_EQ(driver.GetState(), S::Disconnected);
  }
  // The driver goes straight from Ready to Disconnected, so the Disconnect hook runs without a
  // Disable before it.
  EXPECT_EQ(calls, (std::vector<std::string>{"exit Ready", "Disconnect", "enter Disconnected"}));
  // Checked after the block, so neither the shutdown nor the destructor may have sent a state
  // event.
  EXPECT_TRUE(sender.States().empty());
}

// An identity whose link tells when the COM shutdown thread cut it.
struct LinkedIdentity : IUnknown {
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The object lives on the test's stack. The fixed counts let others take and give back
  // references without it ever being deleted.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  platform::ServerLink link;
};

// The status thread's empty messages come this often here, not once a second.
constexpr DWORD kShortStatusInterval = 10;

TEST(DriverStatusMessages, NoClientFromTheStartNeverShutsDown) {
  RecordingSender sender;
  // The sender reports from the start that nobody received the message, as when no client has
  // connected yet.
  sender.SetDelivered(false);
  LinkedIdentity identity;
  identity.link.Attach(&identity, nullptr);
  // The driver is declared last and so destroyed first. Its status thread is gone before the
  // identity and the sender it uses.
  TestDriver driver(&sender, &identity, nullptr, kShortStatusInterval);
  // At least two messages must have failed before the link is checked, so an early look cannot
  // pass by chance.
  ASSERT_TRUE(sender.WaitFor([&] { return sender.StatusMessages() >= 2; }));
  EXPECT_EQ(identity.link.Check(), S_OK);
}

TEST(DriverStatusMessages, ClientGoneSchedulesTheShutdownOnce) {
  RecordingSender sender;
  LinkedIdentity identity;
  // Counts how often the link is cut. It is atomic because the callback runs on the shutdown
  // thread while the test reads it.
  std::atomic<int> cuts{0};
  identity.link.Attach(&identity, [&] { ++cuts; });
  TestDriver driver(&sender, &identity, nullptr, kShortStatusInterval);
  // One delivered message tells the driver that it has a client. Failures count as the client's
  // going away from then on.
  ASSERT_TRUE(sender.WaitFor([&] { return sender.StatusMessages() >= 1; }));
  sender.SetDelivered(false);
  ASSERT_TRUE(sender.WaitFor([&] { return identity.link.Check() == RPC_E_DISCONNECTED; }));
  const int seen = sender.StatusMessages();
  // Two more messages fail after the cut. The count of 1 below shows that they do not schedule the
  // shutdown again.
  ASSERT_TRUE(sender.WaitFor([&] { return sender.StatusMessages() >= seen + 2; }));
  EXPECT_EQ(cuts.load(), 1);
  EXPECT_EQ(driver.GetState(), S::Disconnected) << "the driver itself is not changed";
}

TEST(DriverStates, LocaliserStateOfEveryState) {
  // Seven driver states map to six client states: Ready and Measuring both appear as Running, so a
  // client cannot tell them apart.
  const std::map<S, LocaliserState> expected = {{S::Disconnected, LocaliserState_Disconnected},
                                                {S::Idle, LocaliserState_Idle},
                                                {S::Busy, LocaliserState_Busy},
                                                {S::Ready, LocaliserState_Running},
                                                {S::Interrupted, LocaliserState_Interrupted},
                                                {S::Measuring, LocaliserState_Running},
                                                {S::Error, LocaliserState_Error}};
  for (const auto& [state, localiser] : expected) {
    EXPECT_EQ(MDeviceDriver::DeviceDriverStateToLocaliserState(state), localiser);
  }
  try {
    // The value 7 belongs to no state, so the conversion must throw rather than give the client a
    // made-up state.
    MDeviceDriver::DeviceDriverStateToLocaliserState(static_cast<S>(7));
    ADD_FAILURE() << "no error";
  } catch (const MException& error) {
    EXPECT_EQ(FirstError(error), "MDeviceDriver.DeviceDriverStateToLocaliserState:Unexpected");
  }
}

TEST(DriverStatus, ConvertStatus) {
  // The position in the list is the status number: 3, for example, gives LOCALISER_E_INVALIDARG.
  const std::vector<HRESULT> expected = {S_OK, LOCALISER_E_BLOCKED, LOCALISER_E_PRECONDITION,
                                         LOCALISER_E_INVALIDARG, LOCALISER_E_FAILED};
  for (int status = 0; status < 5; ++status) {
    EXPECT_EQ(ConvertStatus(status, _T("CCoMTestDriver")), expected[status]);
  }
  try {
    // 5 is the first number after the known statuses. The class name passed in becomes the first
    // part of the error's name, which shows the caller at fault.
    ConvertStatus(5, _T("CCoMTestDriver"));
    ADD_FAILURE() << "no error";
  } catch (const MException& error) {
    EXPECT_EQ(FirstError(error), "CCoMTestDriver.ConvertStatus:UnexpectedStatus");
  }
}

}  // namespace
