// The test localiser through the registry, as the API meets it: registration, the measuring
// road with its cycles, the scripted device work, events, errors, states and the lost link.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "framework/driverfw/tests/support/eventsink.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/process/server_link.h"
#include "platform/resources/module.h"
#include "simulators/testlocaliser/testlocaliser.h"

namespace {

using drivertest::EventSink;
using drivertest::FakeConsumer;
using drivertest::FakeTriggerParameters;
using drivertest::FakeTriggerProperties;

// An upper bound in milliseconds for the script's wait calls, not a delay: a wait that succeeds
// returns as soon as its condition holds, so a generous value costs time only when a test fails.
constexpr ULONG kWaitMs = 10000;

// Registers the driver in this process by loading the library and calling its exported
// DllRegisterServer. A library that does not load and one that lacks the export both answer
// E_FAIL; otherwise the caller gets the export's own result.
HRESULT RegisterLibrary() {
  HMODULE module = LoadLibraryA(QUORIN_TEST_LOCALISER);
  if (!module) return E_FAIL;
  auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
  return reg ? reg() : E_FAIL;
}

// Builds a cycle whose content can be told from its index: index 3 gives a tool x position of 3 *
// 1.5 = 4.5. The braces zero everything that is not set here, so two cycles differ only in index
// and x.
LocaliserCycle Cycle(LONG index) {
  LocaliserCycle cycle{};
  cycle.index = index;
  cycle.toolPose.position[0] = index * 1.5;
  cycle.toolPose.status = 0;
  cycle.mountPose.axisZ[2] = 1.0;
  cycle.mountPose.status = 0;
  cycle.toolTipRadius = Item1D{2.0, 0};
  return cycle;
}

// Each test gets a new driver object, reached through three interfaces of that one object: control
// issues the driver's commands, script plays the device behind it, data reads positions. The sink
// is advised before a test issues its first command, so the recorded events start with the first
// state change.
class TestLocaliser : public testing::Test {
 protected:
  // Runs once before the first test of the suite, because SetUp finds the class through the
  // registry and would fail at CLSIDFromProgID without it.
  static void SetUpTestSuite() { ASSERT_EQ(RegisterLibrary(), S_OK); }

  // Goes the way a client goes: ProgID to CLSID to object. Joining the multithreaded apartment
  // lets tests call the same interface pointers from further threads without marshalling them.
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CLSID clsid = CLSID_NULL;
    ASSERT_EQ(CLSIDFromProgID(kTestLocaliserIndependentProgId, &clsid), S_OK);
    ASSERT_EQ(clsid, CLSID_TestLocaliser);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ILocaliserDriverControl,
                               reinterpret_cast<void**>(&control)),
              S_OK);
    ASSERT_EQ(control.QueryInterface(&script), S_OK);
    ASSERT_EQ(control.QueryInterface(&data), S_OK);
    sink = EventSink::Create();
    ASSERT_NE(sink->Advise(control), 0u);
  }
  // The pointers are released by hand because the fixture's members are destroyed only after
  // TearDown, which would be after CoUninitialize has closed COM for this thread.
  void TearDown() override {
    data.Release();
    script.Release();
    control.Release();
    sink.Release();
    CoUninitialize();
  }

  // Returns the result instead of asserting on it, as several tests expect a refusal. The settings
  // text comes back in the driver's log, where tests compare it.
  HRESULT Connect() { return control->Connect(CComBSTR(u"<TestConnection/>")); }
  // The consumer may be null for tests that need only the state change. When out is given, Detach
  // hands the caller one reference, which the caller must release; otherwise the smart pointer
  // drops the properties on return. The 55.0 passed here is the number the log shows as
  // "Initialise 55".
  HRESULT Initialise(ILocaliserCycleConsumer* consumer, FakeTriggerProperties** out = nullptr) {
    CComPtr<FakeTriggerProperties> properties = FakeTriggerProperties::Create();
    CComPtr<FakeTriggerParameters> parameters = FakeTriggerParameters::Create(consumer, 55.0);
    HRESULT hr = control->Initialise(CComBSTR(u"<TestMeasurement/>"), properties, parameters);
    if (out) *out = properties.Detach();
    return hr;
  }
  // Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
  // returns a value; a failed call is recorded and the test goes on.
  LocaliserState State() {
    LocaliserState state = LocaliserState_Error;
    EXPECT_EQ(control->GetState(&state), S_OK);
    return state;
  }
  // An empty BSTR may be a null pointer, and building a u16string from null is undefined, so null
  // is turned into an empty string.
  std::u16string Log() {
    CComBSTR log;
    EXPECT_EQ(script->GetLog(&log), S_OK);
    return log.m_str ? std::u16string(log.m_str) : std::u16string();
  }
  // Lists the new state of each state event received so far, in order. It does not wait, so a test
  // whose state change comes from another thread must call WaitFor on the sink first.
  std::vector<LONG> States() {
    std::vector<LONG> states;
    for (const auto& event : sink->Events(DISPID_OnStateChange)) states.push_back(event.numbers[0]);
    return states;
  }

  CComPtr<ILocaliserDriverControl> control;
  CComPtr<ITestLocaliserControl> script;
  CComPtr<ILocaliserDriverData> data;
  CComPtr<EventSink> sink;
};

// Uses plain TEST, not the fixture, since it takes the registration away that the fixture's SetUp
// depends on; it therefore opens and closes COM itself. The two commands also show that a switch
// is accepted with a slash and with a dash.
TEST(TestLocaliserRegistration, ServerProgramRegistersAndUnregisters) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  const std::string server = QUORIN_TEST_LOCALISER_SERVER;
  ASSERT_EQ(std::system((server + " /RegServer").c_str()), 0);
  CLSID clsid = CLSID_NULL;
  EXPECT_EQ(CLSIDFromProgID(kTestLocaliserProgId, &clsid), S_OK);
  ASSERT_EQ(std::system((server + " -UnregServer").c_str()), 0);
  // The same lookup that succeeded after registering must now find no class, which shows that
  // unregistering removed the ProgID.
  EXPECT_EQ(CLSIDFromProgID(kTestLocaliserProgId, &clsid), CO_E_CLASSSTRING);
  EXPECT_NE(std::system(server.c_str()), 0) << "no switch: usage";
  // Puts back the registration the server has just removed, so that tests run after this one still
  // find the class.
  EXPECT_EQ(RegisterLibrary(), S_OK);
  CoUninitialize();
}

// Follows one complete measurement: connect, initialise, cycles, disable, disconnect. The events
// and the log are compared only at the end, where they show the whole order of the run.
TEST_F(TestLocaliser, MeasuresAndDeliversTheScriptedCycles) {
  EXPECT_EQ(State(), LocaliserState_Disconnected);
  ASSERT_EQ(control->SetLocale(CComBSTR(u"en-US")), S_OK);
  ASSERT_EQ(Connect(), S_OK);
  CComBSTR properties;
  ASSERT_EQ(control->GetProperties(&properties), S_OK);
  const std::u16string document(properties.m_str);
  EXPECT_NE(document.find(u"<Description type=\"string\">Quorin test localiser</Description>"),
            std::u16string::npos);
  EXPECT_NE(document.find(u"<Version type=\"string\">1.0.0.1</Version>"), std::u16string::npos);
  EXPECT_NE(document.find(u"<ConfigurationIdentity type=\"string\">TL-0001"), std::u16string::npos);

  // Has to come before Initialise, because the driver writes these three values into the trigger
  // properties object during that call. The expectations below read them back from there.
  ASSERT_EQ(script->SetTriggerProperties(20.0, 55.0, 4), S_OK);
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  FakeTriggerProperties* trigger = nullptr;
  ASSERT_EQ(Initialise(consumer, &trigger), S_OK);
  EXPECT_EQ(trigger->minimum, 20.0);
  EXPECT_EQ(trigger->maximum, 55.0);
  EXPECT_EQ(trigger->positions, 4u);
  // Gives back the reference that the helper passed out through Detach; the object must not be
  // read after this line.
  trigger->Release();
  EXPECT_EQ(State(), LocaliserState_Running);

  const LocaliserCycle cycles[] = {Cycle(1), Cycle(2), Cycle(3)};
  ASSERT_EQ(script->SignalStartAdding(), S_OK);
  ASSERT_EQ(script->AddCycles(3, cycles), S_OK);
  ASSERT_EQ(script->SignalFinishAdding(), S_OK);
  // The consumer is read only after this wait, since a successful AddCycles does not by itself say
  // that the consumer has had the cycles.
  ASSERT_EQ(script->WaitUntilDelivered(kWaitMs), S_OK);
  EXPECT_EQ(consumer->Starts(), 1);
  EXPECT_EQ(consumer->Finishes(), 1);
  const std::vector<LocaliserCycle> received = consumer->Cycles();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[2].index, 3);
  // Cycle(3) has x = 3 * 1.5 = 4.5, so this also proves that the third cycle arrived third.
  EXPECT_EQ(received[2].toolPose.position[0], 4.5);
  EXPECT_EQ(received[2].mountPose.axisZ[2], 1.0);
  EXPECT_EQ(received[2].toolTipRadius.value, 2.0);

  Item6D tool{};
  Item6D mount{};
  Item1D radius{};
  ASSERT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(tool.position[0], 4.5) << "the last cycle is the current position";

  ASSERT_EQ(control->Disable(), S_OK);
  EXPECT_EQ(script->AddCycles(1, cycles), LOCALISER_E_PRECONDITION) << "no consumer any more";
  ASSERT_EQ(control->Disconnect(), S_OK);
  // Connect gives Idle, Initialise gives Running, Disable returns to Idle and Disconnect ends in
  // Disconnected. The state before Connect is missing because events report changes only.
  EXPECT_EQ(States(), (std::vector<LONG>{LocaliserState_Idle, LocaliserState_Running,
                                         LocaliserState_Idle, LocaliserState_Disconnected}));
  // Only some of the calls leave a line: the script's own calls, GetProperties, GetState and
  // GetCurrentPosition do not appear. The AddCycles refused after Disable leaves no trace either.
  EXPECT_EQ(Log(),
            u"SetLocale en-US\nConnect <TestConnection/>\nInitialise 55 <TestMeasurement/>\n"
            u"Disable\nDisconnect\n");
}

// A scripted failure in the connect work must show in three places: the call's result, an error
// event and the Error state. From there other commands are refused until Resume, which runs the
// connect work again.
TEST_F(TestLocaliser, FailingDeviceWorkEndsInErrorAndResumeReconnects) {
  ASSERT_EQ(script->SetBehaviour(TestLocaliserHook_Connect, TestLocaliserBehaviour_Fail, 0), S_OK);
  EXPECT_EQ(Connect(), LOCALISER_E_FAILED);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 1));
  // Of an error event's texts, the first is the message for the user and the second names where
  // the error arose, followed by the reason. The search finds the place and reason wherever they
  // stand in the second text.
  EXPECT_NE(
      sink->Events(DISPID_OnError)[0].texts[1].find(u"MTestLocaliserDriver.ConnectToDevice:Failed"),
      std::u16string::npos);
  EXPECT_EQ(State(), LocaliserState_Error);
  EXPECT_EQ(Initialise(nullptr), LOCALISER_E_FAILED) << "failed previously";
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 2));
  EXPECT_EQ(sink->Events(DISPID_OnError)[1].texts[0], u"An error occurred earlier.");
  // The script must be set back before Resume, because Resume goes through the same connect hook
  // and would fail again.
  ASSERT_EQ(script->SetBehaviour(TestLocaliserHook_Connect, TestLocaliserBehaviour_Succeed, 0),
            S_OK);
  EXPECT_EQ(control->Resume(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  // Two Connect lines and nothing between them: the refused Initialise never reached the logged
  // work, and Resume repeated the connection with the same settings text.
  EXPECT_EQ(Log(), u"Connect <TestConnection/>\nConnect <TestConnection/>\n")
      << "Resume connects with the settings of the last Connect";
}

// The first Connect fails by script. The second is refused because the driver is already in Error,
// and that refusal carries a translated text, so event 1 is compared rather than event 0.
TEST_F(TestLocaliser, MessagesInTheLocaleOfSetLocale) {
  ASSERT_EQ(control->SetLocale(CComBSTR(u"de-DE")), S_OK);
  ASSERT_EQ(script->SetBehaviour(TestLocaliserHook_Connect, TestLocaliserBehaviour_Fail, 0), S_OK);
  EXPECT_EQ(Connect(), LOCALISER_E_FAILED);
  EXPECT_EQ(Connect(), LOCALISER_E_FAILED);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 2));
  EXPECT_EQ(sink->Events(DISPID_OnError)[1].texts[0], u"Ein Fehler ist früher aufgetreten.");
  ASSERT_EQ(control->Disconnect(), S_OK);
  // Puts English back, since the test above compares an English error text without calling
  // SetLocale itself; a locale that outlived this driver object would break that comparison.
  ASSERT_EQ(control->SetLocale(CComBSTR(u"en-US")), S_OK);
}

// Shows that commands run one after another: while Initialise is held inside its device work,
// Disable has to wait, yet reading the state still answers.
TEST_F(TestLocaliser, BlockedDeviceWorkHoldsLaterCommands) {
  ASSERT_EQ(Connect(), S_OK);
  ASSERT_EQ(script->SetBehaviour(TestLocaliserHook_Initialise, TestLocaliserBehaviour_Block, 0),
            S_OK);
  // std::launch::async is needed for a real second thread. With the default policy the call might
  // be deferred until get, and WaitUntilBlocked would then never see it.
  auto initialise = std::async(std::launch::async, [&] { return Initialise(nullptr); });
  // Disable may be started only once Initialise is known to be inside the hook; otherwise Disable
  // could run first and the timeout below would prove nothing.
  ASSERT_EQ(script->WaitUntilBlocked(kWaitMs), S_OK);
  auto disable = std::async(std::launch::async, [&] { return control->Disable(); });
  // A timeout is the wanted answer: after 50 ms Disable has still not returned. The wait is short
  // because a passing run spends all of it.
  EXPECT_EQ(disable.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(State(), LocaliserState_Idle) << "GetState needs no command";
  ASSERT_EQ(script->ReleaseBlocked(), S_OK);
  ASSERT_EQ(initialise.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(disable.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(initialise.get(), S_OK);
  EXPECT_EQ(disable.get(), S_OK);
  // This also proves the order. Initialise moved the driver to Running and Disable moved it back
  // to Idle; had Disable gone first, Initialise would have left it Running.
  EXPECT_EQ(State(), LocaliserState_Idle);
}

// Only a lower bound is checked, because a loaded machine can make the call longer but not shorter
// than the scripted 60 ms. The steady clock keeps changes of the system time out of the
// measurement.
TEST_F(TestLocaliser, DelayedDeviceWorkTakesItsTime) {
  ASSERT_EQ(script->SetBehaviour(TestLocaliserHook_Connect, TestLocaliserBehaviour_Delay, 60),
            S_OK);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Connect(), S_OK);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  // The cast forms a hook number outside those the script accepts, which must be refused rather
  // than stored.
  EXPECT_EQ(script->SetBehaviour(static_cast<TestLocaliserHook>(4), TestLocaliserBehaviour_Fail, 0),
            E_INVALIDARG);
}

// Unlike a blocked hook, where later commands wait, a driver held busy by Block refuses them at
// once. A second Block is refused in the same way, so holds do not nest, and one Unblock restores
// the state from before.
TEST_F(TestLocaliser, HeldBusyRefusesCommandsAsBlocked) {
  ASSERT_EQ(Connect(), S_OK);
  ASSERT_EQ(script->Block(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Busy);
  EXPECT_EQ(Initialise(nullptr), LOCALISER_E_BLOCKED);
  EXPECT_EQ(control->Disconnect(), LOCALISER_E_BLOCKED);
  EXPECT_EQ(script->Block(), LOCALISER_E_BLOCKED);
  ASSERT_EQ(script->Unblock(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  // A refusal as blocked is only a return value: it raises no error event and does not move the
  // driver to Error.
  EXPECT_TRUE(sink->Events(DISPID_OnError).empty());
}

// Steps through changes that come from the device. Running and Interrupted can follow each other,
// and Disable is refused while interrupted, so the device has to return to Running first. An
// interruption while Idle fails and leaves the driver in Error.
TEST_F(TestLocaliser, DeviceStateChanges) {
  ASSERT_EQ(Connect(), S_OK);
  ASSERT_EQ(Initialise(nullptr), S_OK);
  ASSERT_EQ(script->ChangeState(LocaliserState_Interrupted), S_OK);
  EXPECT_EQ(State(), LocaliserState_Interrupted);
  EXPECT_EQ(control->Disable(), LOCALISER_E_BLOCKED);
  ASSERT_EQ(script->ChangeState(LocaliserState_Running), S_OK);
  ASSERT_EQ(control->Disable(), S_OK);
  EXPECT_EQ(script->ChangeState(LocaliserState_Interrupted), LOCALISER_E_FAILED)
      << "Idle cannot be interrupted";
  EXPECT_EQ(State(), LocaliserState_Error);
}

// Sends each kind of device event through the script, then compares the two kinds of error: after
// the first, raised with FALSE, Resume works; after the second, raised with TRUE, even Disconnect
// fails.
TEST_F(TestLocaliser, ButtonsStatusMessagesAndErrors) {
  ASSERT_EQ(Connect(), S_OK);
  ASSERT_EQ(script->FireButtonEvent(1, ButtonEvent_DoubleDown), S_OK);
  ASSERT_EQ(script->PostStatusMessage(CComBSTR(u"warming up")), S_OK);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnButtonEvent, 1));
  EXPECT_EQ(sink->Events(DISPID_OnButtonEvent)[0].numbers,
            (std::vector<LONG>{1, ButtonEvent_DoubleDown}));
  bool posted = false;
  // The posted text need not be the first status message. The loop waits for one message, then
  // two, up to five, and looks at the newest each time, so messages that come earlier do not fail
  // the test.
  for (int i = 1; i <= 5 && !posted; ++i) {
    ASSERT_TRUE(sink->WaitFor(DISPID_OnStatusMessage, i));
    posted = sink->Events(DISPID_OnStatusMessage).back().texts[0] == u"warming up";
  }
  EXPECT_TRUE(posted);
  ASSERT_EQ(script->RaiseError(CComBSTR(u"Overheated"), FALSE), S_OK);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 1));
  EXPECT_NE(
      sink->Events(DISPID_OnError)[0].texts[1].find(u"MTestLocaliserDriver.Device:Overheated"),
      std::u16string::npos);
  // The first change is Idle from Connect, the second Error from the raised error. The state is
  // read only after the second has arrived.
  ASSERT_TRUE(sink->WaitFor(DISPID_OnStateChange, 2));
  EXPECT_EQ(State(), LocaliserState_Error);
  ASSERT_EQ(control->Resume(), S_OK);
  ASSERT_EQ(script->RaiseError(CComBSTR(u"ThreadBroke"), TRUE), S_OK);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 2));
  EXPECT_EQ(control->Disconnect(), LOCALISER_E_FAILED);
  // The third error event belongs to the refused Disconnect, not to RaiseError, and its text gives
  // the stopped processor as the reason.
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 3));
  EXPECT_NE(sink->Events(DISPID_OnError)[2].texts[1].find(u"ProcessorStopped"),
            std::u16string::npos);
}

// AddCycles itself succeeds here; the consumer's failure comes back later as an error event and a
// state change, which is why both are waited for.
TEST_F(TestLocaliser, FailingConsumerMovesTheDriverToError) {
  ASSERT_EQ(Connect(), S_OK);
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(consumer), S_OK);
  // Set after Initialise, so that initialising succeeds and the delivery of the cycle is what
  // fails.
  consumer->result = E_ABORT;
  const LocaliserCycle cycle = Cycle(9);
  ASSERT_EQ(script->AddCycles(1, &cycle), S_OK);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 1));
  EXPECT_NE(sink->Events(DISPID_OnError)[0].texts[1].find(u"AddCycle"), std::u16string::npos);
  // The three changes are Idle, Running and then Error.
  ASSERT_TRUE(sink->WaitFor(DISPID_OnStateChange, 3));
  EXPECT_EQ(State(), LocaliserState_Error);
}

// A handle can be had only from a connected driver. It reports the driver's present condition, not
// the one at its creation: the same handle turns from inactive to active once Block holds the
// driver busy.
TEST_F(TestLocaliser, CalibrationHandleWhileConnected) {
  CComPtr<IUnknown> handle;
  EXPECT_EQ(control->CreateCalibrationHandle(&handle), LOCALISER_E_PRECONDITION);
  ASSERT_EQ(Connect(), S_OK);
  ASSERT_EQ(control->CreateCalibrationHandle(&handle), S_OK);
  // The handle arrives as IUnknown, and CComQIPtr asks it for the calibration interface. A missing
  // interface shows as a null pointer, not as an error code, hence the check that follows.
  CComQIPtr<ILocaliserCalibrationHandle> calibration(handle.p);
  ASSERT_NE(calibration.p, nullptr);
  LONG value = 0;
  EXPECT_EQ(calibration->IsValid(&value), S_OK);
  EXPECT_EQ(value, 1);
  LocaliserState state;
  EXPECT_EQ(calibration->GetDriverState(&state), S_OK);
  EXPECT_EQ(state, LocaliserState_Idle);
  EXPECT_EQ(calibration->IsActive(&value), S_OK);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(script->Block(), S_OK);
  EXPECT_EQ(calibration->IsActive(&value), S_OK);
  EXPECT_EQ(value, 1);
}

// After the loss the interfaces of the object must answer alike, so the test goes through control,
// data, script and the connection points. The last are what a client uses to subscribe to events.
TEST_F(TestLocaliser, LostConnectionAnswersEveryCall) {
  ASSERT_EQ(Connect(), S_OK);
  ASSERT_EQ(script->LoseConnection(FALSE), S_OK);
  LocaliserState state;
  EXPECT_EQ(control->GetState(&state), RPC_E_DISCONNECTED);
  EXPECT_EQ(control->Disconnect(), RPC_E_DISCONNECTED);
  Item6D pose;
  Item1D radius;
  // One pose serves as both tool and mount because the call is expected to fail, so neither output
  // is read.
  EXPECT_EQ(data->GetCurrentPosition(&pose, &radius, &pose, 0, nullptr, nullptr),
            RPC_E_DISCONNECTED);
  EXPECT_EQ(script->FireButtonEvent(0, ButtonEvent_Down), RPC_E_DISCONNECTED);
  CComQIPtr<IConnectionPointContainer> container(control.p);
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(DIID__ILocaliserDriverEvents, &point),
            RPC_E_DISCONNECTED);
}

// With TRUE the loss stands for a server that is gone, not merely disconnected, and calls answer
// with a different code, even the first Connect. The wait time of 0 keeps the last call from
// waiting.
TEST_F(TestLocaliser, ServerThatIsGoneIsUnavailable) {
  ASSERT_EQ(script->LoseConnection(TRUE), S_OK);
  EXPECT_EQ(Connect(), platform::kServerUnavailable);
  EXPECT_EQ(script->WaitUntilDelivered(0), platform::kServerUnavailable);
}

}  // namespace
