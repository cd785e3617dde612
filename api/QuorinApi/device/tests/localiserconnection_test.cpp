// The localiser connection against a scriptable driver: creation and its refusals, the driver's
// command results and their messages, errors reported during and between commands, broken
// links, the events and the blocking changes handed to the device; and the test localiser
// driver's server created through the registry.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/QuorinApi/device/mlocalisercontrolconnection.h"
#include "api/QuorinApi/device/tests/support/comtest.h"
#include "api/QuorinApi/device/tests/support/fakelocaliserdriver.h"
#include "api/QuorinApi/device/tests/support/fakepeers.h"
#include "framework/core/exceptionchain.h"
#include "framework/core/merrorcom.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/ccomvariant.h"
#include "platform/process/server_link.h"
#include "simulators/testlocaliser/testlocaliser.h"

namespace {

using devicetest::Caught;
using devicetest::ErrorName;
using devicetest::FakeLocaliserDriver;
using devicetest::Holds;
using devicetest::MessageOf;
using devicetest::Recorder;

// The text expected wherever an error has no message of its own for the user.
constexpr TCHAR kInternal[] = _T("An internal error occurred.");

// Records what the connection hands on, one list per kind of call. The two switches make it throw
// instead, so that the tests can tell how the connection treats framework errors and other
// exceptions.
class Handler : public ILocaliserEventHandler {
 public:
  bool OnLocaliserButtonEvent(BYTE button, ButtonEvent event) override {
    // Thrown before the press is recorded, so a refused button leaves buttons empty.
    if (failButtons) ThrowError(_T("Handler"), _T("OnLocaliserButtonEvent"), _T("Refused"));
    Crash();
    buttons.Add({button, event});
    return true;
  }
  void OnSpontaneousLocaliserError(const MException& error) override {
    Crash();
    errors.Add(error);
  }
  void OnLocaliserStatusMessage(const MString& text) override {
    Crash();
    statusMessages.Add(text);
  }
  void OnBlockingLocaliserStateChange(LocaliserState newState) override {
    Crash();
    blockingChanges.Add(newState);
  }
  // Each handler raises an exception that is no framework error while crash is set.
  void Crash() {
    if (crash) throw std::runtime_error("crash");
  }

  bool failButtons = false;
  bool crash = false;
  Recorder<devicetest::ButtonRecord> buttons;
  Recorder<MException> errors;
  Recorder<MString> statusMessages;
  Recorder<LocaliserState> blockingChanges;
};

// A chain document of one error, as a driver reports it with OnError.
std::u16string ChainDocument(const TCHAR* className, const TCHAR* method, const TCHAR* error) {
  MString document;
  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns a string.
  EXPECT_TRUE(WriteExceptionChain(MException(MError(className, method, error)), document));
  return std::u16string(static_cast<const TCHAR*>(document));
}

// Keeps the code of each exception it is given, or 0 when it gets no exception information, so a
// test can tell both how often it was called and with what.
class CrashRecorder : public ICrashHandler {
 public:
  void OnUnhandledException(EXCEPTION_POINTERS* exception) override {
    codes.Add(exception ? exception->ExceptionRecord->ExceptionCode : 0u);
  }
  Recorder<DWORD> codes;
};

class LocaliserConnection : public testing::Test {
 protected:
  // The class registration hands out the one driver object of the fixture whenever a connection
  // asks for the class. Connections made one after another in a test therefore share its state,
  // results and log, and tests that loop have to reset these themselves. driver is declared before
  // registration because the factory uses it.
  LocaliserConnection()
      : driver(FakeLocaliserDriver::Create()),
        registration(devicetest::kFakeLocaliserDriverClsid, [this](REFIID riid, void** object) {
          return driver->QueryInterface(riid, object);
        }) {
    devicetest::InstallErrorMessages();
  }
  // The connection goes first, because its destruction still calls the driver and tells the
  // handler. Only then does the fixture give up its own reference to the driver.
  ~LocaliserConnection() override {
    connection.reset();
    driver->Release();
  }

  // Creates the connection object only; the driver's Connect command is not sent here. If the
  // constructor throws, connection keeps what it held before.
  MLocaliserControlConnection& Connect() {
    connection = std::make_unique<MLocaliserControlConnection>(
        devicetest::kFakeLocaliserDriverClsid, MString(_T("de-DE")), &handler, &crashes);
    return *connection;
  }
  // Connected and reporting Idle, its log forgotten.
  MLocaliserControlConnection& Linked() {
    // The first Connect is the fixture's and creates the object, the second is the command to the
    // driver.
    Connect().Connect(_T("<Settings/>"));
    // The connection learns the driver's state from its events, so without this one it would still
    // count the driver as Disconnected and drop button and status events.
    driver->FireState(LocaliserState_Idle);
    handler.blockingChanges.Clear();
    return *connection;
  }
  std::vector<std::u16string> Log() { return driver->Log(); }

  devicetest::Apartment apartment;
  devicetest::TriggerObjectClasses triggerObjects;
  // A plain pointer with one reference of the fixture's own, so the tests can read the log and
  // subscriber count after the connection has let go of the driver.
  CComObjectNoLock<FakeLocaliserDriver>* driver;
  devicetest::ClassRegistration registration;
  Handler handler;
  CrashRecorder crashes;
  std::unique_ptr<MLocaliserControlConnection> connection;
};

TEST_F(LocaliserConnection, CreationHandsTheLocaleAndSubscribesDestructionDisconnectsAndLeaves) {
  Connect();
  // The order matters: the state is checked before the locale is set, so a driver in the wrong
  // state is refused before anything is changed in it.
  EXPECT_EQ(Log(), (std::vector<std::u16string>{u"GetState", u"SetLocale de-DE"}));
  EXPECT_EQ(driver->Subscribers(), 1u);
  // The link and the driver's state are separate: the object is reachable although the driver
  // itself still reports Disconnected.
  EXPECT_TRUE(connection->IsDriverConnected());
  EXPECT_EQ(connection->GetLocaliserState(), LocaliserState_Disconnected);
  connection.reset();
  EXPECT_EQ(Log().back(), u"Disconnect");
  EXPECT_EQ(driver->Subscribers(), 0u);
  // The handler hears that the driver is gone.
  ASSERT_EQ(handler.statusMessages.Count(), 1u);
  EXPECT_TRUE(handler.statusMessages.Values()[0].IsEmpty());
}

TEST_F(LocaliserConnection, CreationRefusals) {
  // Each row spoils one step of the creation and gives the error name and user message that step
  // must lead to. Only the refused locale has a message of its own.
  const struct {
    const char* what;
    std::function<void()> script;
    const TCHAR* error;
    const TCHAR* message;
  } rows[] = {
      {"driver not disconnected", [&] { driver->state = LocaliserState_Idle; },
       _T("UnexpectedState"), kInternal},
      {"GetState fails", [&] { driver->results[u"GetState"] = E_FAIL; }, _T("GetState"),
       kInternal},
      {"SetLocale fails", [&] { driver->results[u"SetLocale"] = E_INVALIDARG; }, _T("SetLocale"),
       _T("Could not set localizer driver to specified locale.")},
      {"no connection point", [&] { driver->connectionPoint = false; }, _T("DispEventAdvise"),
       kInternal},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The rows share one driver, so the fault of the previous row is undone before the next one is
    // set; otherwise the earlier step would fail again and hide the later one.
    driver->state = LocaliserState_Disconnected;
    driver->results.clear();
    driver->connectionPoint = true;
    row.script();
    const MException error = Caught([&] { Connect(); });
    EXPECT_EQ(ErrorName(error), MString(_T("MLocaliserControlConnection.MLocaliserControlConnection:")) +
                                    row.error);
    EXPECT_EQ(MessageOf(error), row.message);
    // A creation that fails part way must not leave a subscription behind, since no connection
    // object exists to end it.
    EXPECT_EQ(driver->Subscribers(), 0u);
  }
}

TEST_F(LocaliserConnection, AClassWithoutADriverServerIsNotLoaded) {
  const GUID unknown = {0x0BADF00D, 0x1234, 0x4321, {9, 8, 7, 6, 5, 4, 3, 2}};
  const MException error = Caught(
      [&] { MLocaliserControlConnection(unknown, MString(), &handler, nullptr); });
  EXPECT_EQ(ErrorName(error), _T("MLocaliserControlConnection.MLocaliserControlConnection:")
                              _T("CreateInstance"));
  EXPECT_EQ(MessageOf(error), _T("Failed to load localizer driver. Verify that a driver for the ")
                              _T("selected localizer type is installed."));
}

TEST_F(LocaliserConnection, TheDriversResultsGiveTheirErrorsAndKeepTheLink) {
  // These three results are answers of a working driver. Each becomes an inner error from
  // HandleCommandError, and only Blocked tells the user something specific; the other two show the
  // internal text.
  const struct {
    HRESULT hr;
    const TCHAR* inner;
    const TCHAR* message;
  } rows[] = {
      {LOCALISER_E_BLOCKED, _T("MLocaliserControlConnection.HandleCommandError:Blocked"),
       _T("The command is currently unavailable because the localizer is busy. Try again when ")
       _T("the current operation is finished.")},
      {LOCALISER_E_PRECONDITION, _T("MLocaliserControlConnection.HandleCommandError:Precondition"),
       kInternal},
      {LOCALISER_E_INVALIDARG, _T("MLocaliserControlConnection.HandleCommandError:InvalidArg"),
       kInternal},
  };
  Linked();
  for (const auto& row : rows) {
    driver->results[u"Connect"] = row.hr;
    const MException error = Caught([&] { connection->Connect(_T("<S/>")); });
    // Error 0 is the innermost cause. ErrorName without an index gives the outermost error, the
    // one the command itself added.
    ASSERT_EQ(error.GetCount(), 2);
    EXPECT_EQ(ErrorName(error, 0), row.inner);
    EXPECT_EQ(ErrorName(error), _T("MLocaliserControlConnection.Connect:Connect"));
    EXPECT_EQ(MessageOf(error), row.message);
    // The same connection also serves the next row, which could not reach the driver if this
    // result had broken the link.
    EXPECT_TRUE(connection->IsDriverConnected());
  }
}

TEST_F(LocaliserConnection, AFailureTheDriverDidNotReportShowsOnlyTheCommandsError) {
  Linked();
  // This result says that the driver has reported the details through OnError. No report was fired
  // here, so there is no inner error to add and the count stays at 1.
  driver->results[u"Disable"] = LOCALISER_E_FAILED;
  const MException error = Caught([&] { connection->Disable(); });
  ASSERT_EQ(error.GetCount(), 1);
  EXPECT_EQ(ErrorName(error), _T("MLocaliserControlConnection.Disable:Disable"));
  EXPECT_EQ(MessageOf(error), kInternal);
}

TEST_F(LocaliserConnection, AReportedFailureAnswersItsCommandWithTheFirstReport) {
  Linked();
  driver->results[u"Initialise"] = LOCALISER_E_FAILED;
  const std::u16string first = ChainDocument(_T("MDriver"), _T("Initialise"), _T("NoTarget"));
  const std::u16string second = ChainDocument(_T("MDriver"), _T("Initialise"), _T("Second"));
  // during runs while the driver is inside a command, so both reports arrive before Initialise
  // returns its failure.
  driver->during = [&](const std::u16string& command) {
    if (command != u"Initialise") return;
    driver->FireError(u"No target visible", first.c_str());
    driver->FireError(u"second report", second.c_str());
  };
  double minimum = 0, maximum = 0;
  ULONG positions = 0;
  const MException error = Caught([&] {
    connection->Initialise(_T("<M/>"), nullptr, 0.0, minimum, maximum, positions);
  });
  // Three layers from the inside out: the driver's own error read from the chain document, the
  // RemoteError that OnError adds with the driver's text, and the error of the command.
  ASSERT_EQ(error.GetCount(), 3);
  EXPECT_EQ(ErrorName(error, 0), _T("MDriver.Initialise:NoTarget"));
  EXPECT_EQ(ErrorName(error, 1), _T("MLocaliserControlConnection.OnError:RemoteError"));
  EXPECT_EQ(ErrorName(error), _T("MLocaliserControlConnection.Initialise:Initialise"));
  EXPECT_EQ(MessageOf(error), _T("Localizer error: No target visible"));
  // Neither report reaches the handler, not even the second, which is missing from the exception
  // too.
  EXPECT_EQ(handler.errors.Count(), 0u);
  // Nothing stays kept for the next command.
  EXPECT_EQ(connection->GetBufferedLocaliserError().GetCount(), 0);
}

TEST_F(LocaliserConnection, AReportThatItsCommandDoesNotFailWithBecomesSpontaneous) {
  Linked();
  const std::u16string chain = ChainDocument(_T("MDriver"), _T("Connect"), _T("Warning"));
  driver->during = [&](const std::u16string& command) {
    if (command == u"Connect") driver->FireError(u"late", chain.c_str());
  };
  // A report made during Connect is kept until the result is known. With S_OK there is no failure
  // to attach it to, and Blocked is explained by the result itself, so in both rounds the report
  // goes to the handler instead, which makes two.
  for (HRESULT result : {S_OK, LOCALISER_E_BLOCKED}) {
    driver->results[u"Connect"] = result;
    if (FAILED(result)) {
      Caught([&] { connection->Connect(_T("<S/>")); });
    } else {
      connection->Connect(_T("<S/>"));
    }
  }
  ASSERT_EQ(handler.errors.Count(), 2u);
  EXPECT_EQ(MessageOf(handler.errors.Values()[0]), _T("Localizer error: late"));
  // A later reported failure is answered with its own (here: none), not the stale report.
  driver->during = nullptr;
  driver->results[u"Connect"] = LOCALISER_E_FAILED;
  EXPECT_EQ(Caught([&] { connection->Connect(_T("<S/>")); }).GetCount(), 1);
}

TEST_F(LocaliserConnection, ErrorsOutsideACommandAreSpontaneousAtOnce) {
  Linked();
  driver->during = [&](const std::u16string& command) {
    // GetProperties is a call into the driver as well, but a report during it is not kept for its
    // result: the call succeeds and the handler has the error.
    if (command == u"GetProperties") driver->FireError(u"during properties", u"not a chain");
  };
  EXPECT_EQ(connection->GetProperties(), _T("<Properties/>"));
  const std::u16string chain = ChainDocument(_T("MDriver"), _T("Thread"), _T("Stopped"));
  EXPECT_EQ(driver->FireError(u"between", chain.c_str()), S_OK);
  ASSERT_EQ(handler.errors.Count(), 2u);
  const MException unreadable = handler.errors.Values()[0];
  // The text is no chain document, so no inner error can be read from it. The report still
  // arrives, as the single RemoteError with the driver's message.
  ASSERT_EQ(unreadable.GetCount(), 1);
  EXPECT_EQ(MessageOf(unreadable), _T("Localizer error: during properties"));
  const MException between = handler.errors.Values()[1];
  // Here the chain is readable, so the driver's error comes first and the RemoteError second.
  ASSERT_EQ(between.GetCount(), 2);
  EXPECT_EQ(ErrorName(between, 0), _T("MDriver.Thread:Stopped"));
  EXPECT_EQ(MessageOf(between), _T("Localizer error: between"));
}

TEST_F(LocaliserConnection, AnyOtherResultBreaksTheLinkForGood) {
  // One result of COM itself and one general failure. Neither is among the driver's own command
  // results, so both mean that the link can no longer be relied on.
  for (HRESULT hr : {RPC_E_DISCONNECTED, E_FAIL}) {
    SCOPED_TRACE(hr);
    // The second round builds a new connection on the same driver. The failing Connect result has
    // to go, or Linked would throw, and the state has to be Disconnected again, or creation would
    // refuse the driver.
    driver->results.clear();
    driver->state = LocaliserState_Disconnected;
    Linked();
    // Forgets earlier messages, so that the one counted below is the empty text sent when the link
    // broke.
    handler.statusMessages.Clear();
    driver->results[u"Connect"] = hr;
    const MException error = Caught([&] { connection->Connect(_T("<S/>")); });
    ASSERT_EQ(error.GetCount(), 2);
    // The inner error carries the unchanged HRESULT, so the cause remains readable although the
    // user sees only the internal text.
    const auto* com = dynamic_cast<const MErrorCom*>(error.GetError(0));
    ASSERT_NE(com, nullptr);
    EXPECT_EQ(com->GetHResult(), hr);
    EXPECT_EQ(MessageOf(error), kInternal);
    EXPECT_FALSE(connection->IsDriverConnected());
    EXPECT_EQ(connection->GetLocaliserState(), LocaliserState_Disconnected);
    // The subscription is dropped along with the link, so later events of this driver no longer
    // reach the connection.
    EXPECT_EQ(driver->Subscribers(), 0u);
    ASSERT_EQ(handler.statusMessages.Count(), 1u);
    EXPECT_TRUE(handler.statusMessages.Values()[0].IsEmpty());

    // The length of the driver's log is the proof from here on: a command, a data request and the
    // destruction must each leave it as it is. The refusals come from the connection itself, as a
    // single error without an inner cause.
    const size_t calls = Log().size();
    const MException later = Caught([&] { connection->Connect(_T("<S/>")); });
    EXPECT_EQ(ErrorName(later), _T("MLocaliserControlConnection.Connect:DriverConnectionBroken"));
    EXPECT_EQ(MessageOf(later), _T("Connection to localizer driver has been lost."));
    EXPECT_EQ(Caught([&] { connection->GetDataConnection(); }).GetCount(), 1);
    EXPECT_EQ(Log().size(), calls);
    // Destruction does not call the lost driver either.
    connection.reset();
    EXPECT_EQ(Log().size(), calls);
  }
}

TEST_F(LocaliserConnection, ButtonAndStatusEventsWaitForAConnectedDriverErrorsDoNot) {
  Connect();
  // The driver still counts as Disconnected. The sink answers S_OK and drops the button and the
  // status text, while the error below goes through to the handler.
  EXPECT_EQ(driver->FireButton(CComVariant(LONG{3}), ButtonEvent_ShortUp), S_OK);
  EXPECT_EQ(driver->FireStatus(u"warming up"), S_OK);
  EXPECT_EQ(driver->FireError(u"early", u""), S_OK);
  EXPECT_EQ(handler.buttons.Count(), 0u);
  EXPECT_EQ(handler.statusMessages.Count(), 0u);
  EXPECT_EQ(handler.errors.Count(), 1u);

  driver->FireState(LocaliserState_Idle);
  // The button arrives as a LONG and is cut to a BYTE: 0x1FF is 511, and its low eight bits give
  // 0xFF, or 255.
  EXPECT_EQ(driver->FireButton(CComVariant(LONG{0x1FF}), ButtonEvent_DoubleDown), S_OK);
  EXPECT_EQ(driver->FireStatus(u"ready"), S_OK);
  // Button 3 from before is not in the list: early events are dropped, not delivered later. The
  // same goes for the first status text below.
  EXPECT_EQ(handler.buttons.Values(),
            (std::vector<devicetest::ButtonRecord>{{0xFF, ButtonEvent_DoubleDown}}));
  EXPECT_EQ(handler.statusMessages.Values(), (std::vector<MString>{_T("ready")}));
  // An event id the sink does not know is answered without action.
  EXPECT_EQ(driver->FireDispid(77, {CComVariant(LONG{1})}), S_OK);
}

TEST_F(LocaliserConnection, AHandlerThatThrowsGetsItsErrorAsSpontaneous) {
  Linked();
  handler.failButtons = true;
  // The framework error does not cross the COM boundary. The driver gets E_FAIL, and the handler
  // gets its own exception back through OnSpontaneousLocaliserError.
  EXPECT_EQ(driver->FireButton(CComVariant(LONG{1}), ButtonEvent_Down), E_FAIL);
  ASSERT_EQ(handler.errors.Count(), 1u);
  EXPECT_EQ(ErrorName(handler.errors.Values()[0]), _T("Handler.OnLocaliserButtonEvent:Refused"));
}

// An exception that is no framework error leaves each event entry point through the crash
// handler, which gets it as a C++ exception.
TEST_F(LocaliserConnection, AnyOtherExceptionOfAnEventGoesToTheCrashHandlerAndOn) {
  Linked();
  handler.crash = true;
  const std::u16string chain = ChainDocument(_T("Driver"), _T("Method"), _T("Failed"));
  // The entry points are called directly rather than through the driver, so the exception that
  // passes through them arrives in the test. Busy is chosen for the last row because only a change
  // into or out of a blocking state calls the handler; from Idle to Running it would not be called
  // and could not throw.
  const struct {
    const char* name;
    std::function<void()> entry;
  } rows[] = {
      {"OnButtonEvent", [&] { connection->OnButtonEvent(1, ButtonEvent_Down); }},
      {"OnError", [&] { connection->OnError(MString(_T("failed")), MString(chain.c_str())); }},
      {"OnStatusMessage", [&] { connection->OnStatusMessage(MString(_T("status"))); }},
      {"OnStateChange", [&] { connection->OnStateChange(LocaliserState_Busy); }},
  };
  size_t count = 0;
  for (const auto& row : rows) {
    EXPECT_THROW(row.entry(), std::runtime_error) << row.name;
    // Compares with count copies of the code: one after the first row, four after the last. Each
    // entry point must therefore call the crash handler exactly once.
    EXPECT_EQ(crashes.codes.Values(), std::vector<DWORD>(++count, EXCEPTION_CPP)) << row.name;
  }
  handler.crash = false;  // the connection's destruction tells the handler too
}

TEST_F(LocaliserConnection, OnlyChangesIntoOrOutOfBlockingStatesReachTheHandler) {
  Connect();
  // Busy and Interrupted are the blocking states. Starting from Disconnected, the seven events
  // cross the border four times: into Busy, out to Idle, into Interrupted and out to Error. The
  // first Idle, Busy to Interrupted and Idle to Running stay on one side and are not passed on.
  for (LocaliserState state : {LocaliserState_Idle, LocaliserState_Busy,
                               LocaliserState_Interrupted, LocaliserState_Idle,
                               LocaliserState_Running, LocaliserState_Interrupted,
                               LocaliserState_Error}) {
    driver->FireState(state);
    // The state itself follows every event, including those the handler does not hear of.
    EXPECT_EQ(connection->GetLocaliserState(), state);
  }
  EXPECT_EQ(handler.blockingChanges.Values(),
            (std::vector<LocaliserState>{LocaliserState_Busy, LocaliserState_Idle,
                                         LocaliserState_Interrupted, LocaliserState_Error}));
}

TEST_F(LocaliserConnection, InitialiseHandsConsumerAndFrequencyAndReadsTheLimits) {
  Linked();
  CComPtr<drivertest::FakeConsumer> consumer = drivertest::FakeConsumer::Create();
  driver->minimum = 5.0;
  driver->maximum = 250.0;
  driver->positions = 7;
  double minimum = 0, maximum = 0;
  ULONG positions = 0;
  connection->Initialise(_T("<M/>"), consumer, 66.5, minimum, maximum, positions);
  // The cast makes both sides pointers to the same interface; an object with several bases can
  // have a different address for each of them.
  EXPECT_EQ(driver->consumer.p, static_cast<ILocaliserCycleConsumer*>(consumer.p));
  EXPECT_EQ(driver->expectedFrequency, 66.5);
  EXPECT_EQ(minimum, 5.0);
  EXPECT_EQ(maximum, 250.0);
  EXPECT_EQ(positions, 7u);
  // The log shows the frequency as a whole number, 66 for 66.5, which is why the exact value is
  // compared separately above.
  EXPECT_EQ(Log().back(), u"Initialise 66 <M/>");
}

TEST_F(LocaliserConnection, DataConnectionAndCalibrationHandleComeFromTheDriver) {
  Linked();
  CComPtr<ILocaliserDriverData> data = connection->GetDataConnection();
  // The driver object is its own data interface and runs in this process without a proxy, so the
  // pointers can be compared directly.
  EXPECT_EQ(data.p, static_cast<ILocaliserDriverData*>(driver));
  EXPECT_NE(connection->CreateCalibrationHandle(), nullptr);
  // A refused handle is raised as an exception named after the command, so callers do not have to
  // tell a failure from an empty pointer.
  driver->results[u"CreateCalibrationHandle"] = LOCALISER_E_PRECONDITION;
  EXPECT_EQ(ErrorName(Caught([&] { connection->CreateCalibrationHandle(); })),
            _T("MLocaliserControlConnection.CreateCalibrationHandle:CreateCalibrationHandle"));
}

// The test localiser driver runs as its own server, created through the registry.
class TestLocaliserServer : public testing::Test {
 protected:
  TestLocaliserServer() {
    devicetest::InstallErrorMessages();
    // ASSERT cannot be used in a constructor, as it returns from the function; a failed
    // registration is recorded here and the test goes on.
    EXPECT_EQ(devicetest::RegisterTestLocaliser(), S_OK);
  }

  devicetest::Apartment apartment;
  devicetest::TriggerObjectClasses triggerObjects;
  Handler handler;
};

TEST_F(TestLocaliserServer, CommandsEventsAndALostServer) {
  // The connection is local to the test, so it is destroyed before handler and apartment, both of
  // which it still needs at that point.
  MLocaliserControlConnection connection(CLSID_TestLocaliser, MString(_T("en-US")), &handler,
                                         nullptr);
  connection.Connect(_T("<TestLocaliser/>"));
  double minimum = 0, maximum = 0;
  ULONG positions = 0;
  connection.Initialise(_T("<Ready/>"), nullptr, 0.0, minimum, maximum, positions);
  EXPECT_EQ(maximum, 100.0);

  CComPtr<ILocaliserDriverData> data = connection.GetDataConnection();
  // Asks the driver's data object for the scripting interface; the pointer stays null if the
  // object does not offer it.
  CComQIPtr<ITestLocaliserControl> script(data.p);
  ASSERT_NE(script, nullptr);
  ASSERT_EQ(script->FireButtonEvent(4, ButtonEvent_LongDown), S_OK);
  // The event comes from another server and may arrive after FireButtonEvent has returned, so it
  // is awaited before it is read.
  ASSERT_TRUE(handler.buttons.WaitFor(1));
  EXPECT_EQ(handler.buttons.Values()[0], (devicetest::ButtonRecord{4, ButtonEvent_LongDown}));

  ASSERT_EQ(script->LoseConnection(TRUE), S_OK);
  // The loss shows with the next command: its inner error is the COM failure, and the link is then
  // marked as broken.
  const MException error = Caught([&] { connection.Disable(); });
  const auto* com = dynamic_cast<const MErrorCom*>(error.GetError(0));
  ASSERT_NE(com, nullptr);
  EXPECT_FALSE(connection.IsDriverConnected());
  // Resume of the connection does not bring the server back. It is refused like any other command
  // on a broken link, so going on takes a new connection object.
  EXPECT_EQ(ErrorName(Caught([&] { connection.Resume(); })),
            _T("MLocaliserControlConnection.Resume:DriverConnectionBroken"));
}

}  // namespace
