// The driver's COM object: the binding of ILocaliserDriverControl and ILocaliserDriverData,
// events through the connection point (failing sinks dropped), and the cut link.
#include <gtest/gtest.h>
#include <ucontext.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "framework/core/exceptionchain.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/ccomlocaliserdriver.h"
#include "framework/driverfw/mdevicedriverstatushelper.h"
#include "framework/driverfw/tests/support/driverrefusals.h"
#include "framework/driverfw/tests/support/eventsink.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "framework/driverfw/tests/support/testdriver.h"
#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"

namespace {

using drivertest::EventSink;
using drivertest::FakeConsumer;
using drivertest::FakeTriggerParameters;
using drivertest::FakeTriggerProperties;

// The class passes itself to the base template as its first argument, so the base can call the
// calibration hooks and read the names below without virtual functions.
class CTestDriverObject : public CCoMLocaliserDriver<CTestDriverObject, drivertest::TestDriver> {
 public:
  // ServerCrashFilter names its dump after this text, so the crash filter test looks for
  // "QuorinDriverTest.dmp" in the log folder.
  static constexpr const TCHAR* kModuleName = _T("QuorinDriverTest");
  static constexpr const TCHAR* kClassName = _T("CTestDriverObject");

  BEGIN_COM_MAP(CTestDriverObject)
    LOCALISER_DRIVER_INTERFACE_ENTRIES()
  END_COM_MAP()
  LOCALISER_DRIVER_CONNECTION_POINTS(CTestDriverObject)

  void CreateCalibrationHandleObject(CComPtr<IUnknown>& handle) {
    // This check comes first, so with both flags set the std::runtime_error wins. It is no
    // MException and therefore takes the crash handling path instead of becoming an HRESULT.
    if (crashHandle) throw std::runtime_error("not a framework error");
    if (failHandle)
      ThrowError(_T("CTestDriverObject"), _T("CreateCalibrationHandle"), _T("CreateInstance"));
    // Create returns a temporary smart pointer. The assignment from its raw pointer takes a
    // reference of its own before the temporary gives its one up at the end of the statement.
    handle = FakeTriggerProperties::Create().p;
  }
  // Counts the calls and leaves the handle alone. The tests read the count to see that a refused
  // request is cleaned up too.
  void UnbindCalibrationHandle(IUnknown*) { ++unbound; }

  drivertest::TestDriver& Driver() { return GetDriver(); }
  // Cuts the link from the server's side. Later interface calls then answer 0x800706BA, not
  // RPC_E_DISCONNECTED as after CoDisconnectObject.
  void ServerGone() { GetLink().ServerGone(); }

  bool failHandle = false;
  bool crashHandle = false;
  int unbound = 0;
};

// The driver module's registration of the status errors' texts.
const bool g_registered =
    (MDeviceDriverStatusHelper::RegisterErrorMessages(10016, 10017, 10018), true);

// Every test gets a new driver object, its two interfaces and a connected recording sink. The sink
// is advised before the test body runs, so the first event of a test is at index 0 of its kind.
class DriverObject : public testing::Test {
 protected:
  void SetUp() override {
    // In the multithreaded apartment the driver's threads can deliver events while the test thread
    // blocks in WaitFor. No message loop is needed.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CComObjectNoLock<CTestDriverObject>* made = nullptr;
    ASSERT_EQ(CComObjectNoLock<CTestDriverObject>::CreateInstance(&made), S_OK);
    object = made;
    // From here identity holds the object. The raw pointer object adds no reference and must not
    // be used after TearDown has released the interfaces.
    identity = made->GetUnknown();
    ASSERT_EQ(identity.QueryInterface(&control), S_OK);
    ASSERT_EQ(identity.QueryInterface(&data), S_OK);
    sink = EventSink::Create();
    ASSERT_NE(sink->Advise(identity), 0u);
  }
  void TearDown() override {
    // The pointers are released by hand because the fixture's members are destroyed after
    // TearDown, which would be after CoUninitialize.
    sink.Release();
    data.Release();
    control.Release();
    identity.Release();
    CoUninitialize();
  }
  HRESULT Connect() { return control->Connect(CComBSTR(u"<connection/>")); }
  HRESULT Initialise(ILocaliserTriggerProperties* properties,
                     ILocaliserTriggerParameters* parameters) {
    return control->Initialise(CComBSTR(u"<measurement/>"), properties, parameters);
  }

  CTestDriverObject* object = nullptr;  // kept alive by identity
  CComPtr<IUnknown> identity;
  CComPtr<ILocaliserDriverControl> control;
  CComPtr<ILocaliserDriverData> data;
  CComPtr<EventSink> sink;
};

TEST_F(DriverObject, StateAndNullPointers) {
  // The variable starts with a value the call must replace, so Disconnected can come from GetState
  // alone.
  LocaliserState state = LocaliserState_Error;
  ASSERT_EQ(control->GetState(&state), S_OK);
  EXPECT_EQ(state, LocaliserState_Disconnected);
  EXPECT_EQ(control->GetState(nullptr), LOCALISER_E_INVALIDARG);
  EXPECT_EQ(control->GetProperties(nullptr), LOCALISER_E_INVALIDARG);
  EXPECT_EQ(control->CreateCalibrationHandle(nullptr), LOCALISER_E_INVALIDARG);
  CComPtr<FakeTriggerProperties> properties = FakeTriggerProperties::Create();
  // The driver is still disconnected, where Initialise would give LOCALISER_E_PRECONDITION. The
  // result shows that the pointers are checked before the state.
  EXPECT_EQ(Initialise(properties, nullptr), LOCALISER_E_INVALIDARG);
  EXPECT_EQ(Connect(), S_OK);
  // Events are awaited before they are read. Indexing [0] without the wait could hit an empty
  // list.
  ASSERT_TRUE(sink->WaitFor(DISPID_OnStateChange, 1));
  EXPECT_EQ(sink->Events(DISPID_OnStateChange)[0].numbers, std::vector<LONG>{LocaliserState_Idle});
}

TEST_F(DriverObject, NullTextsAreRefusedWithNothingChanged) {
  CComPtr<FakeTriggerProperties> properties = FakeTriggerProperties::Create();
  CComPtr<FakeTriggerParameters> parameters =
      FakeTriggerParameters::Create(FakeConsumer::Create(), 50.0);
  // The same refusals are checked twice, while disconnected and again after Connect, so they
  // cannot depend on the state.
  drivertest::ExpectNullTextsRefused(control, *sink, properties, parameters);
  ASSERT_EQ(Connect(), S_OK);
  drivertest::ExpectNullTextsRefused(control, *sink, properties, parameters);
}

TEST_F(DriverObject, GetPropertiesRefusedWhileDisconnected) {
  CComBSTR xml;
  EXPECT_EQ(control->GetProperties(&xml), LOCALISER_E_PRECONDITION);
  // A refused call leaves the output string null, so the same variable can be passed again below
  // without leaking a text.
  EXPECT_EQ(xml.m_str, nullptr);
  ASSERT_EQ(Connect(), S_OK);
  ASSERT_EQ(control->GetProperties(&xml), S_OK);
  EXPECT_NE(std::u16string(xml.m_str).find(u"<Description type=\"string\">Test driver"),
            std::u16string::npos);
}

TEST_F(DriverObject, FailureReachesTheClientTwice) {
  // The Connect hook now throws. The client learns of it as the HRESULT of the call and as an
  // OnError event.
  object->Driver().failing = "Connect";
  EXPECT_EQ(Connect(), LOCALISER_E_FAILED);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 1));
  const drivertest::RecordedEvent error = sink->Events(DISPID_OnError)[0];
  // The event carries two texts: the message for the user and the exception chain as XML, which is
  // read back below.
  ASSERT_EQ(error.texts.size(), 2u);
  MException chain;
  ASSERT_TRUE(ReadExceptionChain(MString::FromBSTR(error.texts[1].c_str()), chain));
  EXPECT_EQ(testtext::Utf8(chain.GetError(0)->GetName()), "TestDriver.Connect:Failed");
  EXPECT_NE(error.texts[1].find(u"ExceptionChain"), std::u16string::npos);
  // A refusal of the state machine has its own text in the module's string table.
  object->Driver().failing.clear();
  // The hook would succeed now, so this failure comes from the Error state itself: status 4,
  // converted to LOCALISER_E_FAILED.
  EXPECT_EQ(Connect(), LOCALISER_E_FAILED) << "Error: failed previously";
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 2));
  EXPECT_EQ(sink->Events(DISPID_OnError)[1].texts[0], u"An error occurred earlier.");
}

// Any other exception leaving a method goes to the driver's crash handling, which reports it to
// the client as a spontaneous error, and then on.
TEST_F(DriverObject, AnExceptionOfAMethodReachesTheClientThroughTheCrashHandlingAndGoesOn) {
  ASSERT_EQ(Connect(), S_OK);
  object->crashHandle = true;
  CComPtr<IUnknown> handle;
  // The exception must still reach the caller after it was reported. Swallowing it in the handling
  // would fail here.
  EXPECT_THROW(control->CreateCalibrationHandle(&handle), std::runtime_error);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 1));
  MException chain;
  ASSERT_TRUE(ReadExceptionChain(
      MString::FromBSTR(sink->Events(DISPID_OnError)[0].texts[1].c_str()), chain));
  // The chain's first error names the crash handler, and the client sees that name.
  EXPECT_EQ(testtext::Utf8(chain.GetError(0)->GetName()), "MDeviceDriver.OnUnhandledException");
}

// The server program's filter hands an OS fault to the module's final error handler, which
// writes the module's dump into the log folder, and lets the search go on.
TEST(ServerCrashFilter, WritesTheModulesDumpAndContinuesTheSearch) {
  const MString dump = localiser_driver_detail::LogFolder() + CTestDriverObject::kModuleName +
                       _T(".dmp");
  const std::string path =
      platform::MapPath(std::basic_string_view<TCHAR>(dump, static_cast<size_t>(dump.GetLength())));
  ucontext_t registers;
  // Fills the register set with this thread's real values, so the handler gets a usable context
  // although no fault has happened. CONTEXT holds a pointer to it, so registers must outlive the
  // call.
  getcontext(&registers);
  CONTEXT context{&registers};
  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  EXCEPTION_POINTERS pointers{&record, &context};
  EXPECT_EQ(ServerCrashFilter<CTestDriverObject>(&pointers), EXCEPTION_CONTINUE_SEARCH);
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST_F(DriverObject, InitialiseReadsParametersAndFillsProperties) {
  ASSERT_EQ(Connect(), S_OK);
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  CComPtr<FakeTriggerParameters> parameters = FakeTriggerParameters::Create(consumer, 50.0);
  CComPtr<FakeTriggerProperties> properties = FakeTriggerProperties::Create();
  ASSERT_EQ(Initialise(properties, parameters), S_OK);
  // These three values come from the test driver's Initialise and are copied through the COM
  // interface into the client's object.
  EXPECT_EQ(properties->minimum, 10.0);
  EXPECT_EQ(properties->maximum, 55.0);
  EXPECT_EQ(properties->positions, 3u);
  ASSERT_NE(object->Driver().consumer, nullptr) << "the driver took a wrapper of the consumer";
  // A call on the wrapper has to arrive at the COM consumer, which counts one start.
  object->Driver().consumer->OnMeasurementStart();
  EXPECT_EQ(consumer->Starts(), 1);
}

TEST_F(DriverObject, FailingTriggerParametersLeaveTheStateAlone) {
  ASSERT_EQ(Connect(), S_OK);
  CComPtr<FakeTriggerParameters> parameters = FakeTriggerParameters::Create(nullptr, 50.0);
  // Reading the frequency fails before the driver is asked to initialise, so the state stays Idle
  // and the same object can be tried again.
  parameters->frequencyResult = E_ACCESSDENIED;
  CComPtr<FakeTriggerProperties> properties = FakeTriggerProperties::Create();
  EXPECT_EQ(Initialise(properties, parameters), LOCALISER_E_INVALIDARG);
  LocaliserState state;
  control->GetState(&state);
  EXPECT_EQ(state, LocaliserState_Idle);
  parameters->frequencyResult = S_OK;
  // Now the reading works and the writing back fails. This case checks the return value and not
  // the state.
  properties->putResult = E_ACCESSDENIED;
  EXPECT_EQ(Initialise(properties, parameters), LOCALISER_E_INVALIDARG)
      << "the properties cannot be filled";
}

TEST_F(DriverObject, CurrentPositionAndItemCapacity) {
  MCycleSamplingTool sample;
  sample.toolPose.position[0] = 4.0;
  // Seven items get the values 0 to 6. The sample's other entries keep their defaults, which
  // appear below as NaN and status 0xF00B0000.
  for (int i = 0; i < 7; ++i) sample.items[i] = Item1D{static_cast<double>(i), 0};
  object->Driver().SetCurrentSample(sample);
  Item6D tool{};
  Item6D mount{};
  Item1D radius{};
  Item1D items[9];
  ULONG count = 0;
  // Five slots cannot take seven items, so the call is refused. The count is set to 7 all the
  // same, which tells the caller how much room a second call needs.
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 5, &count, items),
            LOCALISER_E_INVALIDARG);
  EXPECT_EQ(count, 7u);
  ASSERT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 9, &count, items), S_OK);
  EXPECT_EQ(tool.position[0], 4.0);
  EXPECT_EQ(items[6].value, 6.0);
  EXPECT_TRUE(std::isnan(items[7].value));
  EXPECT_EQ(items[8].status, 0xF00B0000u);
  // Capacity 0 means that no items are wanted: the count and the array may be null, and the seven
  // waiting items are no error. With capacity 1, as in the next call, the missing count is
  // refused.
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 1, nullptr, items),
            LOCALISER_E_INVALIDARG);
  EXPECT_EQ(data->GetCurrentPosition(nullptr, &radius, &mount, 0, nullptr, nullptr),
            LOCALISER_E_INVALIDARG);
}

TEST_F(DriverObject, CalibrationHandleOnlyWhileConnected) {
  CComPtr<IUnknown> handle;
  EXPECT_EQ(control->CreateCalibrationHandle(&handle), LOCALISER_E_PRECONDITION);
  // The unbind hook ran once although the client got no handle, so the refusal cleans up as well.
  EXPECT_EQ(object->unbound, 1);
  ASSERT_EQ(Connect(), S_OK);
  ASSERT_EQ(control->CreateCalibrationHandle(&handle), S_OK);
  EXPECT_NE(handle.p, nullptr);
  object->failHandle = true;
  CComPtr<IUnknown> failed;
  EXPECT_EQ(control->CreateCalibrationHandle(&failed), LOCALISER_E_FAILED);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnStateChange, 2)) << "the error moves the driver to Error";
  // Index 0 is the Idle event of Connect, index 1 the change to Error caused by the failed handle.
  EXPECT_EQ(sink->Events(DISPID_OnStateChange)[1].numbers, std::vector<LONG>{LocaliserState_Error});
}

TEST_F(DriverObject, FailingSinksAreDroppedAndEFailCountsAsDelivered) {
  CComPtr<EventSink> failing = EventSink::Create();
  failing->result = static_cast<HRESULT>(0x800706BA);
  failing->Advise(identity);
  CComPtr<EventSink> efail = EventSink::Create();
  efail->result = E_FAIL;
  efail->Advise(identity);
  CComPtr<drivertest::NoDispatchSink> noDispatch = drivertest::NoDispatchSink::Create();
  noDispatch->Advise(identity);
  // True means that a sink took the event. The failing sink gets this one and is then dropped, so
  // the second event reaches just sink and efail.
  EXPECT_TRUE(object->SendButtonEvent(2, ButtonEvent_LongDown));
  EXPECT_TRUE(object->SendButtonEvent(1, ButtonEvent_Down));
  EXPECT_EQ(failing->Events(DISPID_OnButtonEvent).size(), 1u) << "dropped after its failure";
  EXPECT_EQ(efail->Events(DISPID_OnButtonEvent).size(), 2u);
  EXPECT_TRUE(noDispatch->Events(DISPID_OnButtonEvent).empty());
  const auto buttons = sink->Events(DISPID_OnButtonEvent);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].numbers, (std::vector<LONG>{2, ButtonEvent_LongDown}));
  // Unlike E_FAIL, these two results count as failures. Both remaining sinks are dropped during
  // the state change, and the status message afterwards finds none.
  efail->result = DISP_E_EXCEPTION;
  sink->result = E_ABORT;
  EXPECT_FALSE(object->SendStateChange(LocaliserState_Busy)) << "no sink reached";
  EXPECT_FALSE(object->SendStatusMessage(MString())) << "every sink is gone";
}

TEST_F(DriverObject, DisconnectedObjectAnswersEveryCallWithTheLinkError) {
  ASSERT_EQ(Connect(), S_OK);
  EXPECT_EQ(CoDisconnectObject(identity, 0), S_OK);
  LocaliserState state;
  EXPECT_EQ(control->GetState(&state), RPC_E_DISCONNECTED);
  EXPECT_EQ(control->Disconnect(), RPC_E_DISCONNECTED);
  Item6D pose;
  Item1D radius;
  EXPECT_EQ(data->GetCurrentPosition(&pose, &radius, &pose, 0, nullptr, nullptr),
            RPC_E_DISCONNECTED);
  // Asking for the container interface still works after the cut. The calls made through it are
  // what fail.
  CComQIPtr<IConnectionPointContainer> container(identity);
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(DIID__ILocaliserDriverEvents, &point),
            RPC_E_DISCONNECTED);
  EXPECT_FALSE(object->SendStatusMessage(MString())) << "the sinks were dropped";
}

TEST_F(DriverObject, ServerGoneGivesServerUnavailable) {
  object->ServerGone();
  // Resume while disconnected would normally give LOCALISER_E_PRECONDITION, so the link is checked
  // before the driver's state.
  EXPECT_EQ(control->Resume(), static_cast<HRESULT>(0x800706BA));
}

TEST_F(DriverObject, ClientThatHasGoneShutsTheServerDown) {
  // One message must be delivered first. A driver that has not yet reached a client does not shut
  // down when its messages fail.
  ASSERT_TRUE(sink->WaitFor(DISPID_OnStatusMessage, 1));
  sink->result = static_cast<HRESULT>(0x800706BA);  // the client's process has ended
  // The next status message (a second later) fails, and the shutdown follows it.
  LocaliserState state;
  HRESULT hr = S_OK;
  // Polls for up to 100 times 50 ms, about 5 seconds, which leaves room for several of the
  // one-second status messages.
  for (int i = 0; i < 100 && hr == S_OK; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hr = control->GetState(&state);
  }
  EXPECT_EQ(hr, RPC_E_DISCONNECTED);
  EXPECT_EQ(sink->Events(DISPID_OnStatusMessage).size(), 2u) << "the failed one dropped the sink";
}

}  // namespace
