// The FARO driver object against the arm server stand-in: its interfaces, what each operation
// answers in each state and with the error flag, the state changes fired before an operation
// returns, measuring into the consumer (the arm's poses, the restart order, a consumer always
// finished), single positions, errors reported and the dead client cut off, the properties
// document, the calibration handles and the helper windows' requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/itemstatus.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/tests/support/eventsink.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "framework/filers/mregistryfiler.h"
#include "localisers/QuorinFaroDriver/ccomfarodriver.h"
#include "localisers/FaroSettings/faroproperties.h"
#include "localisers/QuorinFaroDriver/tests/support/farofixture.h"
#include "platform/files/root.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace {

using drivertest::EventSink;
using drivertest::FakeConsumer;
using drivertest::FakeTriggerParameters;
using drivertest::FakeTriggerProperties;
using farotest::Eventually;
using testtext::Utf8;

// The three failure answers differ in what follows them. A refusal or an invalid argument leaves
// the driver's state as it was and fires no OnError, which the tests check by counting errors as
// zero. kFailed goes with an OnError, and the driver then reports the Error state until Resume or
// Disconnect.
constexpr HRESULT kRefused = LOCALISER_E_PRECONDITION;  // 0x80040302
constexpr HRESULT kInvalid = LOCALISER_E_INVALIDARG;    // 0x80040303
constexpr HRESULT kFailed = LOCALISER_E_FAILED;         // 0x80040304

// Every event in arrival order, as dispids.
class OrderedSink : public EventSink {
 public:
  // CreateInstance hands out an object with a reference count of zero, so the CComPtr built from
  // it takes the first reference. Returning the raw pointer would leave nobody owning the sink.
  static CComPtr<OrderedSink> Create() {
    CComObject<OrderedSink>* made = nullptr;
    CComObject<OrderedSink>::CreateInstance(&made);
    return CComPtr<OrderedSink>(made);
  }
  // The dispid is noted before the base class stores the event, so a test that has seen an event
  // through Events() also finds it in Order(). The inner block drops the lock before the base
  // call, and the entry is kept even when the base answers with a failure.
  HRESULT Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* info, UINT* argument) override {
    {
      std::lock_guard<std::mutex> lock(m_orderMutex);
      m_order.push_back(dispid);
    }
    return EventSink::Invoke(dispid, iid, lcid, flags, params, result, info, argument);
  }
  // Returns a copy taken under the lock, because events can still arrive from a driver thread
  // while the test looks at the list.
  std::vector<DISPID> Order() {
    std::lock_guard<std::mutex> lock(m_orderMutex);
    return m_order;
  }

 private:
  std::mutex m_orderMutex;
  std::vector<DISPID> m_order;
};

// A consumer that writes its start and finish calls, with its name, into a shared log.
class NamedConsumer : public FakeConsumer {
 public:
  // The log is borrowed, not owned: it must outlive the last start or finish call. It is written
  // without a lock, so a test reads it once the driver operation that starts or ends the stream
  // has returned.
  static CComPtr<NamedConsumer> Create(const char* name, std::vector<std::string>* log) {
    CComObject<NamedConsumer>* made = nullptr;
    CComObject<NamedConsumer>::CreateInstance(&made);
    made->m_name = name;
    made->m_log = log;
    return CComPtr<NamedConsumer>(made);
  }
  HRESULT SignalStartAdding() override {
    m_log->push_back(m_name + " start");
    return FakeConsumer::SignalStartAdding();
  }
  HRESULT SignalFinishAdding() override {
    m_log->push_back(m_name + " finish");
    return FakeConsumer::SignalFinishAdding();
  }

 private:
  std::string m_name;
  std::vector<std::string>* m_log = nullptr;
};

// A consumer that takes the start and the finish of a stream but refuses every cycle.
class RefusingConsumer : public FakeConsumer {
 public:
  static CComPtr<RefusingConsumer> Create() {
    CComObject<RefusingConsumer>* made = nullptr;
    CComObject<RefusingConsumer>::CreateInstance(&made);
    return CComPtr<RefusingConsumer>(made);
  }
  // The base class is not called, so no cycle is stored, while starts and finishes are still
  // counted. That lets a test see that the stream was closed although nothing was accepted.
  HRESULT AddCycle(LocaliserCycle) override { return E_FAIL; }
};

// The group name comes from the settings type itself, so a document made from measurement settings
// cannot pass as one with connection settings.
template <class T>
CComBSTR Document(const T& settings) {
  MString text;
  EXPECT_TRUE(settings.WriteXML(text, T::kGroup));
  CComBSTR document;
  // AllocSysString returns a string the caller must free. Attach takes it over as it is; an
  // assignment would copy it and leak the first one.
  document.Attach(text.AllocSysString());
  return document;
}

// Three combinations are used: neither flag, which needs a consumer; scanning alone, where trigger
// pulses become cycles; and mouse alone, which runs with a null consumer.
MFaroMeasurementSettings Measuring(bool scanning, bool mouse) {
  return MFaroMeasurementSettings(scanning, mouse);
}

// The requesting window of the helper-window tests: it keeps the results posted to it.
struct Result {
  // The number the test put into the wParam of its request. It comes back with the answer and is
  // the key by which the answer is found.
  WPARAM id;
  LONG value;
};
// The window procedure gets no pointer to the running test, so the results live in a static shared
// by the tests; SetUp empties it. Windows calls the procedure on the thread that made the window,
// the test thread, so no lock is needed.
std::vector<Result>& Results() {
  static std::vector<Result> results;
  return results;
}
// An answer arrives as WM_USER with the request's number in wParam and the value in lParam. The
// cast to LONG keeps the sign, so a refusal posted as -3 is read as -3.
LRESULT CALLBACK RequesterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) {
    Results().push_back({wParam, static_cast<LONG>(lParam)});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
// The class is registered once per process, as a second registration under the same name would
// fail. The window is never shown; it exists to own helper windows and to receive their answers,
// and the test that made it destroys it.
HWND MakeRequester() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = RequesterProc;
    type.lpszClassName = u"FaroTestRequester";
    RegisterClassExW(&type);
    registered = true;
  }
  return CreateWindowExW(0, u"FaroTestRequester", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                         nullptr, nullptr, nullptr, nullptr);
}

class FaroDriver : public farotest::FaroFixture {
 protected:
  // The object starts with no references, and the QueryInterface into driver takes the first one,
  // which keeps it alive. The sink is advised before any operation runs, so the tests can compare
  // the whole list of state changes from the start.
  void SetUp() override {
    FaroFixture::SetUp();
    Results().clear();
    ASSERT_EQ(CComObject<CCoMFaroDriver>::CreateInstance(&object_), S_OK);
    object_->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&driver));
    ASSERT_TRUE(driver);
    data = CComQIPtr<ILocaliserDriverData>(driver.p);
    sink = OrderedSink::Create();
    sink->Advise(driver);
  }
  // A test that released the driver itself leaves the pointer null, and the two calls are skipped.
  // Disable comes first because Disconnect is refused while measuring. With the error flag set
  // Disable fails, but Disconnect still clears the flag, so the results are not checked.
  void TearDown() override {
    if (driver) {
      driver->Disable();
      driver->Disconnect();
    }
    data.Release();
    driver.Release();
    FaroFixture::TearDown();
  }

  // A failed ASSERT here leaves this helper and not the calling test, which goes on with a driver
  // that is not connected.
  void Connect() {
    ASSERT_EQ(driver->Connect(nullptr), S_OK);
    ASSERT_EQ(State(), LocaliserState_Idle);
  }
  // Fresh trigger objects are made for each call and kept in the fixture, so a test can read
  // afterwards what the driver wrote into them. The default of 50 Hz lies inside the accepted 20
  // to 80 Hz.
  HRESULT Initialise(const MFaroMeasurementSettings& settings, ILocaliserCycleConsumer* consumer,
                     double frequency = 50.0) {
    properties = FakeTriggerProperties::Create();
    parameters = FakeTriggerParameters::Create(consumer, frequency);
    return driver->Initialise(Document(settings), properties, parameters);
  }
  // The variable starts as Busy, so an answer that was never written does not pass for Idle or
  // Running.
  LocaliserState State() {
    LocaliserState state = LocaliserState_Busy;
    EXPECT_EQ(driver->GetState(&state), S_OK);
    return state;
  }
  // The list grows over the whole test and is never reset. Tests therefore compare either the full
  // history or its last entry.
  std::vector<LONG> States() {
    std::vector<LONG> states;
    for (const auto& event : sink->Events(DISPID_OnStateChange)) states.push_back(event.numbers[0]);
    return states;
  }
  // The message and chain of the last OnError.
  std::string LastError() {
    // texts[0] of an OnError is the message and texts[1] the exception chain. Without an error the
    // result is an empty string, so a comparison fails cleanly instead of reading the back of an
    // empty vector.
    auto errors = sink->Events(DISPID_OnError);
    return errors.empty() ? std::string() : Utf8(MString(errors.back().texts[0].c_str()));
  }
  std::string LastChain() {
    auto errors = sink->Events(DISPID_OnError);
    return errors.empty() ? std::string() : Utf8(MString(errors.back().texts[1].c_str()));
  }
  size_t Errors() { return sink->Events(DISPID_OnError).size(); }
  // The error flag's answer to an operation: 0x80040304 and the text of the ErrorState error.
  void ExpectErrorState(HRESULT result, const char* method) {
    // The operation has already run when this is called, since its result is an argument. The last
    // OnError must therefore have been fired before the operation returned. The method name is the
    // one found in the chain, which for Disable is "DisableEx".
    EXPECT_EQ(result, kFailed) << method;
    EXPECT_EQ(LastError(), "Another error occurred earlier.") << method;
    EXPECT_NE(LastChain().find(std::string(method)), std::string::npos) << LastChain();
    EXPECT_NE(LastChain().find("ErrorState"), std::string::npos) << LastChain();
  }
  // The driver gives the string to the caller, so it is copied into an MString and freed before
  // parsing. Parsing may fail the test, and by then nothing is left to release.
  void ReadProperties(MFARODriverProperties& driverSet, MFARODeviceProperties& deviceSet) {
    BSTR text = nullptr;
    ASSERT_EQ(driver->GetProperties(&text), S_OK);
    const MString document = MString::FromBSTR(text);
    SysFreeString(text);
    ASSERT_NO_THROW(MPropertiesHelper::ReadXML(document, driverSet, &deviceSet));
  }
  // The reference returned here can be the last one: when it goes, the handle also leaves the
  // driver's set.
  CComPtr<IUnknown> Handle() {
    CComPtr<IUnknown> handle;
    EXPECT_EQ(driver->CreateCalibrationHandle(&handle), S_OK);
    return handle;
  }
  // A helper window of handle for requester; posts the request and serves the test thread's
  // messages until its result arrives.
  HWND HelperOf(IUnknown* handle, HWND requester) {
    CComQIPtr<IMFaroCalibrationHandle> faro(handle);
    LONG helper = 0;
    // The interface carries window handles as 32-bit LONGs. Windows keeps handles within 32
    // significant bits, so going through LONG_PTR both ways restores the same HWND in a 64-bit
    // process.
    EXPECT_EQ(faro->CreateHelperWindow(static_cast<LONG>(reinterpret_cast<LONG_PTR>(requester)),
                                       &helper),
              S_OK);
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(helper));
  }
  // The answer is posted to a window of this thread, so the thread has to pump messages while it
  // waits; a plain wait would never see it. Each id may be used once per test, because older
  // results stay in the list and the first match is taken. On a timeout the expectation fails and
  // 0 is returned.
  LONG Request(HWND helper, UINT message, WPARAM id, LPARAM data = 0) {
    EXPECT_TRUE(PostMessageW(helper, message, id, data));
    LONG value = 0;
    EXPECT_TRUE(platform::ui::testing::PumpUntil([&] {
      for (const Result& result : Results()) {
        if (result.id == id) {
          value = result.value;
          return true;
        }
      }
      return false;
    }));
    return value;
  }

  // Not a reference: it is valid as long as driver or data holds the object. It gives the tests
  // the client, the dialogs and the handle count, which the interfaces do not show.
  CComObject<CCoMFaroDriver>* object_ = nullptr;
  CComPtr<ILocaliserDriverControl> driver;
  CComPtr<ILocaliserDriverData> data;
  CComPtr<OrderedSink> sink;
  CComPtr<FakeTriggerProperties> properties;
  CComPtr<FakeTriggerParameters> parameters;
};

TEST_F(FaroDriver, AnswersItsInterfacesAndDescribesItsClass) {
  for (const IID* iid : {&IID_IFaroControl, &IID_ILocaliserDriverControl, &IID_ILocaliserDriverData,
                         &IID_IConnectionPointContainer, &IID_IProvideClassInfo2,
                         &IID_IProvideClassInfo}) {
    // Declared inside the loop so that each query starts with an empty pointer; taking the address
    // of a CComPtr that still holds an interface asserts in ATL and would leak the old reference.
    CComPtr<IUnknown> answered;
    EXPECT_EQ(driver->QueryInterface(*iid, reinterpret_cast<void**>(&answered)), S_OK);
  }
  CComQIPtr<IConnectionPointContainer> container(driver.p);
  for (const IID* iid : {&IID_IPropertyNotifySink, &DIID__IFaroControlEvents,
                         &DIID__ILocaliserDriverEvents}) {
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(*iid, &point), S_OK);
  }
  CComQIPtr<IProvideClassInfo2> info(driver.p);
  GUID source{};
  // The class offers three connection points, and this answer tells a host which one is the
  // default source of events.
  ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_TRUE(IsEqualGUID(source, DIID__IFaroControlEvents));
}

TEST_F(FaroDriver, DisconnectedRefusesWhatNeedsAnArm) {
  EXPECT_EQ(driver->SetLocale(CComBSTR(u"en-US")), S_OK);
  BSTR text = nullptr;
  // With a null pointer while disconnected, both the argument and the state are wrong, so the
  // answer shows the order of the checks. GetProperties looks at the argument first and answers
  // kInvalid; CreateCalibrationHandle looks at the state first and answers kRefused.
  EXPECT_EQ(driver->GetProperties(nullptr), kInvalid);
  EXPECT_EQ(driver->GetProperties(&text), kRefused);
  EXPECT_EQ(driver->CreateCalibrationHandle(nullptr), kRefused) << "the state is checked first";
  CComPtr<IUnknown> handle;
  EXPECT_EQ(driver->CreateCalibrationHandle(&handle), kRefused);
  auto consumer = FakeConsumer::Create();
  EXPECT_EQ(Initialise(Measuring(false, false), consumer), kRefused);
  EXPECT_EQ(driver->Disable(), kRefused);
  EXPECT_EQ(driver->Resume(), kRefused);
  EXPECT_EQ(driver->GetState(nullptr), kInvalid);
  Item6D tool, mount;
  Item1D radius;
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr), kRefused);
  // The refusal came before the consumer was touched, so it has no start that would need a finish.
  EXPECT_EQ(consumer->starts.load(), 0);
  EXPECT_TRUE(States().empty()) << "nothing changed, nothing fired";
  // A disconnection is allowed, and announced again.
  EXPECT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(States(), std::vector<LONG>{LocaliserState_Disconnected});
  EXPECT_EQ(Errors(), 0u);
}

TEST_F(FaroDriver, ConnectWithoutADocumentTakesTheDefaultsAndReturnsOnceIdleIsFired) {
  ASSERT_EQ(driver->Connect(nullptr), S_OK);
  EXPECT_EQ(States(), std::vector<LONG>{LocaliserState_Idle}) << "fired before Connect returned";
  EXPECT_EQ(Arm().UnitScale(), 25.4);
  EXPECT_EQ(Arm().EventRate(), 1000);
  EXPECT_EQ(driver->Connect(nullptr), kRefused);
  EXPECT_EQ(driver->SetLocale(CComBSTR(u"en-US")), kRefused);
  EXPECT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(States(), (std::vector<LONG>{LocaliserState_Idle, LocaliserState_Disconnected}));
  EXPECT_EQ(Arm().OpenDevice(), 0) << "the arm is closed";
  ASSERT_EQ(driver->Connect(CComBSTR(u"")), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  EXPECT_EQ(driver->Disconnect(), S_OK);
  // Settings read from a document.
  MFaroConnectionSettings settings;
  // 125 differs from the 1000 that a connection without a document gives, so the event rate seen
  // at the arm can only come from this document.
  settings.CPSettings.MaxEventUpdatesPerSecond = 125;
  ASSERT_EQ(driver->Connect(Document(settings)), S_OK);
  EXPECT_EQ(Arm().EventRate(), 125);
  EXPECT_EQ(Errors(), 0u);
}

TEST_F(FaroDriver, ADocumentOfAnotherGroupIsRefusedAndFiresNothing) {
  // The first document is well formed but holds measurement settings, and the second is not XML at
  // all. Both count as bad arguments and not as failed connections: the state stays Disconnected,
  // not Error, and a later Connect needs no Resume.
  EXPECT_EQ(driver->Connect(Document(Measuring(false, false))), kInvalid);
  EXPECT_EQ(driver->Connect(CComBSTR(u"<not a document")), kInvalid);
  EXPECT_EQ(State(), LocaliserState_Disconnected);
  EXPECT_TRUE(Arm().Calls().empty()) << "no arm server was made";
  EXPECT_TRUE(States().empty());
  EXPECT_EQ(Errors(), 0u);
}

TEST_F(FaroDriver, InitialiseChecksItsArgumentsBeforeTheState) {
  // Mouse settings are used so that the null consumer in the trigger parameters is no reason to
  // fail. The driver is idle, where Initialise is allowed, so each kInvalid comes from the one
  // argument that is wrong.
  auto settings = Document(Measuring(false, true));
  auto triggerProperties = FakeTriggerProperties::Create();
  auto triggerParameters = FakeTriggerParameters::Create(nullptr, 50);
  Connect();
  EXPECT_EQ(driver->Initialise(nullptr, triggerProperties, triggerParameters), kInvalid);
  EXPECT_EQ(driver->Initialise(CComBSTR(u""), triggerProperties, triggerParameters), kInvalid);
  EXPECT_EQ(driver->Initialise(settings, nullptr, triggerParameters), kInvalid);
  EXPECT_EQ(driver->Initialise(settings, triggerProperties, nullptr), kInvalid);
  EXPECT_EQ(State(), LocaliserState_Idle);
  EXPECT_EQ(Errors(), 0u);
}

TEST_F(FaroDriver, WhileRunningDisconnectIsRefusedUntilDisabled) {
  Connect();
  auto consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(Measuring(false, false), consumer), S_OK);
  EXPECT_EQ(States().back(), LocaliserState_Running) << "fired before Initialise returned";
  EXPECT_EQ(consumer->starts.load(), 1);
  // Initialise writes the accepted frequency range into the caller's trigger properties. These are
  // the same limits that the error message for 85 Hz names.
  EXPECT_EQ(properties->minimum, 20.0);
  EXPECT_EQ(properties->maximum, 80.0);
  EXPECT_EQ(properties->positions, 0u);
  // The refused calls leave the measurement running: the consumer is finished once, by the Disable
  // below. A caller has to disable first and disconnect afterwards.
  EXPECT_EQ(driver->Disconnect(), kRefused);
  EXPECT_EQ(driver->Resume(), kRefused);
  EXPECT_EQ(driver->SetLocale(CComBSTR(u"en-US")), kRefused);
  EXPECT_EQ(driver->Connect(nullptr), kRefused);
  EXPECT_EQ(driver->Disable(), S_OK);
  EXPECT_EQ(States().back(), LocaliserState_Idle) << "fired before Disable returned";
  EXPECT_EQ(consumer->finishes.load(), 1);
  EXPECT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(Errors(), 0u);
}

TEST_F(FaroDriver, ARestartFinishesTheOldConsumerBeforeStartingTheNew) {
  // Both consumers write into one log, because separate counters could not show which call came
  // first.
  std::vector<std::string> log;
  auto first = NamedConsumer::Create("first", &log);
  auto second = NamedConsumer::Create("second", &log);
  Connect();
  ASSERT_EQ(Initialise(Measuring(false, false), first), S_OK);
  // Initialise is accepted while already running and acts as a restart, with no Disable in
  // between. When it returns, the old stream has been closed and the new one opened.
  ASSERT_EQ(Initialise(Measuring(false, false), second), S_OK);
  EXPECT_EQ(State(), LocaliserState_Running);
  EXPECT_EQ(log, (std::vector<std::string>{"first start", "first finish", "second start"}));
  EXPECT_EQ(driver->Disable(), S_OK);
  EXPECT_EQ(log.back(), "second finish");
}

TEST_F(FaroDriver, WhileTheArmIsLentTheControlOperationsWait) {
  Connect();
  MFaroCP& client = object_->GetClient();
  // OccupyArm returns a token, or 0 when the arm cannot be lent, and ReleaseArm wants that token
  // back. Lending from Idle shows as Busy, and the release returns the driver to the state it was
  // lent from.
  const LONG token = client.OccupyArm();
  ASSERT_NE(token, 0);
  EXPECT_EQ(State(), LocaliserState_Busy);
  auto consumer = FakeConsumer::Create();
  EXPECT_EQ(Initialise(Measuring(false, false), consumer), kRefused);
  EXPECT_EQ(driver->Disable(), kRefused);
  EXPECT_EQ(driver->Disconnect(), kRefused);
  EXPECT_EQ(driver->Resume(), kRefused);
  EXPECT_EQ(driver->Connect(nullptr), kRefused);
  // Reading is not blocked by the lending: the properties, a new handle and a single position are
  // all answered while the control operations are refused.
  MFARODriverProperties driverSet;
  MFARODeviceProperties deviceSet;
  ReadProperties(driverSet, deviceSet);
  EXPECT_TRUE(Handle());
  Item6D tool, mount;
  Item1D radius;
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr), S_OK);
  EXPECT_TRUE(client.ReleaseArm(token));
  EXPECT_EQ(State(), LocaliserState_Idle);
  // Measuring as a mouse the arm is lent from Running and given back to it.
  ASSERT_EQ(Initialise(Measuring(false, true), nullptr), S_OK);
  const LONG mouse = client.OccupyArm();
  ASSERT_NE(mouse, 0);
  // Lent out of a measurement the state is Interrupted and not Busy, and the release leads back to
  // Running without a new Initialise.
  EXPECT_EQ(State(), LocaliserState_Interrupted);
  EXPECT_EQ(Initialise(Measuring(false, true), nullptr), kRefused);
  EXPECT_EQ(driver->Disable(), kRefused);
  EXPECT_EQ(driver->Disconnect(), kRefused);
  EXPECT_EQ(driver->Resume(), kRefused);
  EXPECT_TRUE(client.ReleaseArm(mouse));
  EXPECT_EQ(State(), LocaliserState_Running);
  EXPECT_EQ(driver->Disable(), S_OK);
  EXPECT_EQ(Errors(), 0u);
}

TEST_F(FaroDriver, MeasuringNeedsAConsumerUnlessTheArmIsAMouse) {
  Connect();
  // A missing consumer is not treated as a bad argument. The call gets past the argument checks,
  // fails while starting, answers kFailed and sets the error flag.
  EXPECT_EQ(Initialise(Measuring(false, false), nullptr), kFailed);
  EXPECT_NE(LastChain().find("CycleConsumerNull"), std::string::npos) << LastChain();
  EXPECT_EQ(State(), LocaliserState_Error);
  // The second state change after Idle is the one to Error. It is waited for because nothing here
  // says it is delivered before Initialise returns.
  ASSERT_TRUE(sink->WaitFor(DISPID_OnStateChange, 2));
  EXPECT_EQ(States().back(), LocaliserState_Error);
  EXPECT_EQ(driver->Resume(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  EXPECT_EQ(Initialise(Measuring(false, true), nullptr), S_OK);
  EXPECT_EQ(State(), LocaliserState_Running);
}

// The error flag set while the arm is connected (Idle).
TEST_F(FaroDriver, TheErrorFlagWhileConnected) {
  Connect();
  // Starting without a consumer is the easy way to set the flag while the client itself stays idle
  // underneath.
  ASSERT_EQ(Initialise(Measuring(false, false), nullptr), kFailed);
  ASSERT_EQ(State(), LocaliserState_Error);
  LocaliserState state = LocaliserState_Idle;
  EXPECT_EQ(driver->GetState(&state), S_OK);
  EXPECT_EQ(state, LocaliserState_Error) << "whatever the client's state";
  // SetLocale and Connect are not allowed while connected, and that check comes before the flag,
  // so they are refused without a new error. The operations an idle driver would accept are the
  // ones that run into the flag.
  EXPECT_EQ(driver->SetLocale(CComBSTR(u"en-US")), kRefused);
  EXPECT_EQ(driver->Connect(nullptr), kRefused);
  BSTR text = nullptr;
  ExpectErrorState(driver->GetProperties(&text), "GetProperties");
  CComPtr<IUnknown> handle;
  ExpectErrorState(driver->CreateCalibrationHandle(&handle), "CreateCalibrationHandle");
  auto consumer = FakeConsumer::Create();
  ExpectErrorState(Initialise(Measuring(false, false), consumer), "Initialise");
  EXPECT_EQ(consumer->starts.load(), 0);
  ExpectErrorState(driver->Disable(), "DisableEx");
  EXPECT_EQ(State(), LocaliserState_Error) << "the flag stays";
  Item6D tool, mount;
  Item1D radius;
  // Single positions ignore the error flag; what counts for them is whether the arm is connected.
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(driver->Resume(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  // Disconnect clears it too.
  ASSERT_EQ(Initialise(Measuring(false, false), nullptr), kFailed);
  EXPECT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Disconnected);
}

// The error flag set by a connection that failed (Disconnected).
TEST_F(FaroDriver, TheErrorFlagWhileDisconnected) {
  faroarm::ArmScript none;
  // With no serial number in the script there is no arm to find, so the connection fails after the
  // arguments were accepted.
  none.serialNumbers.clear();
  Arm().Reset(none);
  EXPECT_EQ(driver->Connect(nullptr), kFailed);
  EXPECT_EQ(LastError(), "Unable to connect to the arm.");
  EXPECT_EQ(State(), LocaliserState_Error);
  // This is the mirror of the connected case: SetLocale and Connect, allowed while disconnected,
  // now meet the flag, while the operations that need an arm are refused by the state. Disable
  // differs, as it answers with the flag here although it is simply refused when disconnected
  // without an error.
  ExpectErrorState(driver->SetLocale(CComBSTR(u"en-US")), "SetLocale");
  ExpectErrorState(driver->Connect(nullptr), "Connect");
  BSTR text = nullptr;
  EXPECT_EQ(driver->GetProperties(&text), kRefused);
  CComPtr<IUnknown> handle;
  EXPECT_EQ(driver->CreateCalibrationHandle(&handle), kRefused);
  EXPECT_EQ(Initialise(Measuring(false, true), nullptr), kRefused);
  ExpectErrorState(driver->Disable(), "DisableEx");
  Item6D tool, mount;
  Item1D radius;
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr), kRefused);
  // Resume connects with the last settings once the arm is there.
  Arm().Reset();
  EXPECT_EQ(driver->Resume(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
}

TEST_F(FaroDriver, AFailureAfterTheStartOfTheStreamFinishesIt) {
  Connect();
  auto consumer = FakeConsumer::Create();
  // 85 Hz is above the limit of 80. The consumer is started before the frequency is rejected, so
  // the failing call itself has to finish the stream, or the consumer would wait for data that
  // never comes.
  EXPECT_EQ(Initialise(Measuring(true, false), consumer, 85.0), kFailed);
  EXPECT_EQ(LastError(),
            "Trigger frequency of 85Hz is not supported. The frequency should be  between 20 and "
            "80Hz.");
  EXPECT_EQ(consumer->starts.load(), 1);
  EXPECT_EQ(consumer->finishes.load(), 1) << "the stream that was started is ended";
  // A put that fails after the start ends it too.
  ASSERT_EQ(driver->Resume(), S_OK);
  auto second = FakeConsumer::Create();
  auto failing = FakeTriggerProperties::Create();
  // Writing the frequency limits back is made to fail, which is a later step than the consumer's
  // start. The chain names the put that failed.
  failing->putResult = E_FAIL;
  EXPECT_EQ(driver->Initialise(Document(Measuring(true, false)), failing,
                               FakeTriggerParameters::Create(second, 50.0)),
            kFailed);
  EXPECT_EQ(second->starts.load(), 1);
  EXPECT_EQ(second->finishes.load(), 1);
  EXPECT_NE(LastChain().find("put_MinimumTriggerFrequency"), std::string::npos);
  // Nothing reaches either consumer afterwards.
  ASSERT_EQ(driver->Resume(), S_OK);
  auto third = FakeConsumer::Create();
  ASSERT_EQ(Initialise(Measuring(true, false), third, 50.0), S_OK);
  // The pulses come at 1.00, 1.02, 1.04 and 1.06 s. The first one sets the time origin and yields
  // no cycle, so four pulses make three cycles.
  for (int i = 0; i < 4; ++i) Arm().Pulse(1.0 + i * 0.02);
  ASSERT_TRUE(Eventually([&] { return third->Cycles().size() == 3; }));
  EXPECT_TRUE(consumer->Cycles().empty());
  EXPECT_TRUE(second->Cycles().empty());
}

TEST_F(FaroDriver, CyclesCarryTheArmsPoseAndTheTimeStampsNumber) {
  faroarm::ArmScript script;
  script.secondsPerTick = 1e-4;  // 50 Hz: 200 ticks a period
  Arm().Reset(script);
  Arm().SetSampleSource([](double seconds) {
    faroarm::ArmSample sample;
    // The pose depends on the time of the pulse, so a cycle carrying the pose of a neighbouring
    // trigger is noticed. At 1.02 s x is 10.2 and z is 402; at 1.04 s they are 10.4 and 404.
    sample.mountPose = farotest::Pose(10 * seconds, 5, 300 + 100 * seconds, -20, 40);
    return sample;
  });
  Connect();
  auto consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(Measuring(true, false), consumer, 50.0), S_OK);
  const std::vector<double> at{1.00, 1.02, 1.04, 1.08, 1.10};  // one trigger missed after 1.04
  for (double seconds : at) Arm().Pulse(seconds);
  ASSERT_TRUE(Eventually([&] { return consumer->Cycles().size() == 4; }));
  const auto cycles = consumer->Cycles();
  // The index comes from the time and not from counting pulses: periods since the first pulse,
  // plus one. At 50 Hz a period is 0.02 s, so 1.02 s gives 1 + 1 = 2, and 1.08 s gives 4 + 1 = 5.
  // Number 4 is left out for the missed trigger.
  const std::vector<LONG> indices{2, 3, 5, 6};
  for (size_t i = 0; i < cycles.size(); ++i) {
    const LocaliserCycle& cycle = cycles[i];
    EXPECT_EQ(cycle.index, indices[i]);
    // Offset by one, because the pulse at 1.00 s produced no cycle and cycle 0 belongs to 1.02 s.
    const auto pose = farotest::Pose(10 * at[i + 1], 5, 300 + 100 * at[i + 1], -20, 40);
    // Scanning: the mount pose, the tool pose and the radius not measured.
    EXPECT_EQ(cycle.mountPose.status, 0u);
    for (int k = 0; k < 3; ++k) {
      // The arm's pose is a row-major matrix of three rows by four columns: the first three
      // columns are the axes and the last is the position. For k = 1 the x axis component is
      // element 4 and the position element 7.
      EXPECT_NEAR(cycle.mountPose.axisX[k], pose[4 * k + 0], 1e-9);
      EXPECT_NEAR(cycle.mountPose.axisY[k], pose[4 * k + 1], 1e-9);
      EXPECT_NEAR(cycle.mountPose.axisZ[k], pose[4 * k + 2], 1e-9);
      EXPECT_NEAR(cycle.mountPose.position[k], pose[4 * k + 3], 1e-6) << "within 1 nm";
      EXPECT_TRUE(std::isnan(cycle.toolPose.position[k]));
    }
    EXPECT_EQ(cycle.toolPose.status, 0xF00B0000u);
    EXPECT_EQ(cycle.toolTipRadius.value, 3.0);
    EXPECT_EQ(cycle.toolTipRadius.status, 0u);
  }
  EXPECT_EQ(driver->Disable(), S_OK);
  EXPECT_EQ(Errors(), 0u);
}

TEST_F(FaroDriver, AFailingConsumerEndsTheMeasurementWithAnError) {
  Connect();
  auto consumer = RefusingConsumer::Create();
  ASSERT_EQ(Initialise(Measuring(true, false), consumer, 50.0), S_OK);
  // Two pulses are the least that reach the consumer: the first gives no cycle, the second gives
  // the one that is refused.
  for (int i = 0; i < 2; ++i) Arm().Pulse(1.0 + i * 0.02);
  // The failure happens while a cycle is delivered and not inside a call of the test, so no return
  // value reports it and the state has to be watched.
  ASSERT_TRUE(Eventually([&] { return State() == LocaliserState_Error; }));
  // The state can already read Error before its event has arrived, so the event is waited for
  // separately. The order is read after that, when both events are in.
  ASSERT_TRUE(Eventually([&] { return !States().empty() && States().back() == LocaliserState_Error; }));
  EXPECT_EQ(consumer->finishes.load(), 1) << "the measurement was ended";
  EXPECT_EQ(LastError(), "Error sending measurement data.");
  const auto order = sink->Order();
  std::vector<DISPID> tail;
  // Other kinds of event are left out, so the last two entries are the error and the state change
  // whatever else was fired in between.
  for (DISPID dispid : order)
    if (dispid == DISPID_OnError || dispid == DISPID_OnStateChange) tail.push_back(dispid);
  ASSERT_GE(tail.size(), 2u);
  EXPECT_EQ(tail[tail.size() - 2], DISPID_OnError);
  EXPECT_EQ(tail.back(), DISPID_OnStateChange) << "OnError, then the Error state";
  EXPECT_EQ(Arm().MachineMode(), kFaroInternalCapture) << "the arm's capture was stopped";
}

TEST_F(FaroDriver, ALostArmIsReported) {
  Connect();
  Arm().FireDisconnect();
  // No operation is running when the arm goes, so the driver sets its error flag by itself. State
  // and event are waited for one after the other, as neither implies that the other has arrived.
  ASSERT_TRUE(Eventually([&] { return State() == LocaliserState_Error; }));
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 1));
  EXPECT_EQ(LastError(), "Connection with the arm is lost. Check the cables.");
}

TEST_F(FaroDriver, WhenTheClientsSinksAreDeadTheDriverLetsGoOfTheArmAndTheClient) {
  Connect();
  // Set after Connect, so the Idle event still got through. From here on the sink answers each
  // event as a client process that is gone would.
  sink->result = platform::kServerUnavailable;
  auto consumer = FakeConsumer::Create();
  EXPECT_EQ(Initialise(Measuring(false, false), nullptr), kFailed);
  // The arm is disconnected silently and every external connection dropped.
  ASSERT_TRUE(Eventually([&] {
    LocaliserState state;
    return driver->GetState(&state) == RPC_E_DISCONNECTED;
  }));
  EXPECT_EQ(Arm().OpenDevice(), 0);
  EXPECT_EQ(Arm().SinkCount(), 0u);
  // The object itself is still alive through the references held here, so its client can be
  // inspected although the interface calls are cut off.
  EXPECT_EQ(object_->GetClient().GetState(), MFaroCP::kDisconnected);
  // Released here so that TearDown finds a null pointer and skips Disable and Disconnect on a
  // cut-off driver.
  driver.Release();
  data.Release();
}

TEST_F(FaroDriver, OneFailingSinkDoesNotCutOffTheOthers) {
  Connect();
  auto other = EventSink::Create();
  other->Advise(driver);
  // An ordinary failure from one of two sinks. The second one still has to get its OnError, and
  // the driver has to keep the arm.
  sink->result = E_FAIL;
  EXPECT_EQ(Initialise(Measuring(false, false), nullptr), kFailed);
  EXPECT_EQ(other->Events(DISPID_OnError).size(), 1u);
  LocaliserState state;
  EXPECT_EQ(driver->GetState(&state), S_OK) << "a sink still takes events";
  EXPECT_EQ(Arm().SinkCount(), 1u) << "the arm stays connected";
}

TEST_F(FaroDriver, CurrentPositionsOfTheArm) {
  faroarm::ArmSample sample;
  sample.mountPose = farotest::Pose(30, 20, 100, -50, 25);
  sample.joints = {1, 2, 3, 4, 5, 6, 7};
  // The value is 1 + 8 = 9. Bit 3 stands for joint 3, which is entry 2 of the joint array because
  // that array counts from zero.
  sample.status = 1 | (1 << 3);  // homed, joint 3 in trouble: the position's type is 2
  Arm().SetSample(sample);
  Connect();
  Item6D tool, mount;
  Item1D radius{};
  Item1D attitude[10];
  // Preset to a value that no answer has, so the count read afterwards must have been written by
  // the call. The same is done again before the query without joints.
  ULONG length = 99;
  EXPECT_EQ(data->GetCurrentPosition(nullptr, &radius, &mount, 0, nullptr, nullptr), kInvalid);
  EXPECT_EQ(data->GetCurrentPosition(&tool, nullptr, &mount, 0, nullptr, nullptr), kInvalid);
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, nullptr, 0, nullptr, nullptr), kInvalid);
  // Room for three joints on an arm with seven is refused as a whole; the array is not filled in
  // part. An array without a place for the count is refused as well.
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 3, &length, attitude), kInvalid);
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 10, nullptr, attitude), kInvalid);
  ASSERT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 10, &length, attitude), S_OK);
  EXPECT_EQ(length, 7u);
  // The one joint in trouble also marks the mount pose, which depends on it: both carry the same
  // status. The axes and the position are still filled in.
  EXPECT_EQ(mount.status, 0x80212500u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(mount.axisX[k], sample.mountPose[4 * k + 0], 1e-9);
    EXPECT_NEAR(mount.axisY[k], sample.mountPose[4 * k + 1], 1e-9);
    EXPECT_NEAR(mount.axisZ[k], sample.mountPose[4 * k + 2], 1e-9);
    EXPECT_NEAR(mount.position[k], sample.mountPose[4 * k + 3], 1e-6);
    EXPECT_TRUE(std::isnan(tool.position[k])) << "the probe is off: no tool pose";
  }
  EXPECT_EQ(tool.status, 0xF00B0000u);
  EXPECT_EQ(radius.value, 3.0);
  EXPECT_EQ(radius.status, 0u);
  for (int j = 0; j < 7; ++j) {
    EXPECT_EQ(attitude[j].value, j + 1.0);
    EXPECT_EQ(attitude[j].status, j == 2 ? 0x80212500u : 0u) << j;
  }
  length = 99;
  // A capacity of zero with no array is a valid question for the number of joints, so a caller can
  // learn the size before providing the array.
  ASSERT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 0, &length, nullptr), S_OK);
  EXPECT_EQ(length, 7u) << "the count without the joints";
  // A read that fails: no data anywhere, and no error.
  Arm().SetFailure("ReadDevice", {E_FAIL, 1});
  // The call still answers S_OK when the arm could not be read. The caller has to look at the
  // count of 0, the NaN values and the statuses, since neither the result nor an OnError reports
  // it.
  ASSERT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 10, &length, attitude), S_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(tool.status, 0xF00FFFFFu);
  EXPECT_EQ(mount.status, 0xF00FFFFFu);
  EXPECT_TRUE(std::isnan(mount.position[0]) && std::isnan(tool.axisZ[2]));
  EXPECT_TRUE(std::isnan(radius.value));
  EXPECT_EQ(radius.status, 0xF00FFFFFu);
  EXPECT_EQ(Errors(), 0u);
}

TEST_F(FaroDriver, ThePropertiesDescribeTheDriverTheArmAndItsProbe) {
  Connect();
  MFARODriverProperties driverSet;
  MFARODeviceProperties deviceSet;
  ReadProperties(driverSet, deviceSet);
  EXPECT_EQ(Utf8(driverSet.description), "Quorin driver for FARO USB arms");
  EXPECT_EQ(Utf8(driverSet.driverVersion), "1.0.0.0");
  // This version depends on the arm server's registration; without its LocalServer32 key the
  // property reads "Unavailable".
  EXPECT_EQ(Utf8(driverSet.faroUsbDriverVersion), "6.4.2.17");
  ASSERT_EQ(driverSet.supportedDevices.GetSize(), 5);
  EXPECT_EQ(Utf8(driverSet.supportedDevices[0]), "FARO Platinum");
  EXPECT_EQ(Utf8(driverSet.supportedDevices[4]), "FARO Gage");
  EXPECT_EQ(Utf8(deviceSet.type), "FARO Fusion");
  EXPECT_EQ(Utf8(deviceSet.displayName), "FARO Fusion");
  EXPECT_EQ(Utf8(deviceSet.configurationIdentity), "U08-05-12-01234");
  EXPECT_EQ(Utf8(deviceSet.serialNumber), "U08-05-12-01234");
  EXPECT_EQ(deviceSet.numberOfJoints, 7);
  EXPECT_EQ(deviceSet.calibrationDate, 20220901);
  EXPECT_EQ(deviceSet.certificationDate, 20230110);
  // The arm's and the probe's information have separate validity flags, so the probe can be
  // described although the arm's information is not valid.
  EXPECT_FALSE(deviceSet.armInfoValid);
  EXPECT_TRUE(deviceSet.probeInfoValid);
  EXPECT_EQ(Utf8(deviceSet.probeName), "6mm ball");
  // The radius is half the diameter, 3.0 for the 6 mm ball. The probe selection test shows the
  // same with a diameter of 4.0 giving 2.0.
  EXPECT_EQ(deviceSet.probeRadius, 3.0);
  EXPECT_EQ(Utf8(deviceSet.probeType), "Hard probe");
  EXPECT_EQ(deviceSet.probeCalibrationDate, 20230412);
  EXPECT_EQ(deviceSet.probeCalibrationTwoSigma, 0.012);
  EXPECT_EQ(deviceSet.probeCalibrationMaxError, 0.021);
}

TEST_F(FaroDriver, AnUnknownArmAndAnUnregisteredArmServer) {
  faroarm::ArmScript script;
  // The type is derived from the serial number: the default one starting with U08 is a Fusion, and
  // one starting with X11 matches no known type. Connecting works all the same.
  script.serialNumbers = {u"X11-01-01-00001"};
  Arm().Reset(script);
  Connect();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{4B2E97A4-F16A-4B4C-BC5C-B2193A6AB1EA}", 0,
                          KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  // The key is removed while the arm is already connected. Losing it costs the version text alone;
  // the rest of the document is still produced.
  EXPECT_EQ(RegDeleteKeyW(key, u"LocalServer32"), ERROR_SUCCESS);
  RegCloseKey(key);
  MFARODriverProperties driverSet;
  MFARODeviceProperties deviceSet;
  ReadProperties(driverSet, deviceSet);
  EXPECT_EQ(Utf8(driverSet.faroUsbDriverVersion), "Unavailable");
  EXPECT_EQ(Utf8(deviceSet.type), "Unknown arm type");
  EXPECT_EQ(Utf8(deviceSet.displayName), "Unknown arm type");
}

TEST_F(FaroDriver, ASecondDriverFindsTheArmBusy) {
  Connect();
  CComObject<CCoMFaroDriver>* made = nullptr;
  ASSERT_EQ(CComObject<CCoMFaroDriver>::CreateInstance(&made), S_OK);
  CComPtr<ILocaliserDriverControl> second;
  made->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&second));
  auto secondSink = EventSink::Create();
  secondSink->Advise(second);
  // The arm belongs to the first driver, so this connection fails with an error and sets the
  // second driver's own flag. The first driver's state does not change.
  EXPECT_EQ(second->Connect(nullptr), kFailed);
  auto errors = secondSink->Events(DISPID_OnError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].texts[0], u"Driver is busy. It may be in use by another application.");
  EXPECT_NE(errors[0].texts[1].find(u"ExceptionChain"), std::u16string::npos);
  EXPECT_EQ(State(), LocaliserState_Idle) << "the first keeps its arm";
  // Disconnect is accepted in the Error state even though no connection was ever made.
  EXPECT_EQ(second->Disconnect(), S_OK);
}

TEST_F(FaroDriver, SetLocaleFallsBackToTheDefaultLocale) {
  EXPECT_EQ(driver->SetLocale(CComBSTR(u"en-US")), S_OK);
  EXPECT_EQ(driver->SetLocale(CComBSTR(u"de-DE")), S_OK) << "no de-DE satellite: en-US";
  Connect();
  MFARODriverProperties driverSet;
  MFARODeviceProperties deviceSet;
  ReadProperties(driverSet, deviceSet);
  EXPECT_EQ(Utf8(driverSet.description), "Quorin driver for FARO USB arms");
}

TEST_F(FaroDriver, AHandleAnswersForItsDriverUntilTheDisconnection) {
  Connect();
  CComPtr<IUnknown> handle = Handle();
  CComQIPtr<ILocaliserCalibrationHandle> calibration(handle);
  CComQIPtr<IMFaroCalibrationHandle> faro(handle);
  ASSERT_TRUE(calibration && faro);
  // Each variable starts with the opposite of the expected answer, so an output that was not
  // written makes the test fail.
  LONG valid = 0, active = 1;
  LocaliserState state = LocaliserState_Error;
  EXPECT_EQ(calibration->IsValid(nullptr), E_POINTER);
  EXPECT_EQ(calibration->IsValid(&valid), S_OK);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(calibration->IsActive(&active), S_OK);
  EXPECT_EQ(active, 0);
  EXPECT_EQ(calibration->GetDriverState(&state), S_OK);
  EXPECT_EQ(state, LocaliserState_Idle);
  EXPECT_EQ(object_->GetHandleCount(), 1u);
  // The disconnection empties the driver's set although the test still holds its reference. The
  // handle object lives on, and from then on answers for a driver that is gone.
  ASSERT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(object_->GetHandleCount(), 0u);
  // An invalid handle still answers S_OK and reports its state in the value. CreateHelperWindow is
  // the call that fails, and it sets its output to 0 and does not leave the 5 there.
  EXPECT_EQ(calibration->IsValid(&valid), S_OK);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(calibration->IsActive(&active), S_OK);
  EXPECT_EQ(active, 0);
  EXPECT_EQ(calibration->GetDriverState(&state), S_OK);
  EXPECT_EQ(state, LocaliserState_Disconnected);
  LONG window = 5;
  EXPECT_EQ(faro->CreateHelperWindow(0, &window), E_FAIL);
  EXPECT_EQ(window, 0);
}

TEST_F(FaroDriver, AHandleLetGoLeavesTheDriversSet) {
  Connect();
  CComPtr<IUnknown> kept = Handle();
  {
    // The count drops as soon as this pointer goes out of scope, so the driver's set does not keep
    // a handle alive by itself.
    CComPtr<IUnknown> dropped = Handle();
    EXPECT_EQ(object_->GetHandleCount(), 2u);
  }
  EXPECT_EQ(object_->GetHandleCount(), 1u);
  ASSERT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(object_->GetHandleCount(), 0u);
}

TEST_F(FaroDriver, HelperWindowsRunFarosDialogsWithTheArmLent) {
  Connect();
  HWND requester = MakeRequester();
  ASSERT_TRUE(requester);
  CComPtr<IUnknown> handle = Handle();
  HWND helper = HelperOf(handle, requester);
  ASSERT_TRUE(IsWindow(helper));
  EXPECT_EQ(GetWindow(helper, GW_OWNER), requester);
  // Probe selection: a follow-up, then the new probe chosen.
  faroarm::ProbeDetails chosen;
  chosen.name = u"4mm ball";
  chosen.diameter = 4.0;
  Arm().SetSelectableProbe(chosen);
  // Code 11 asks for a follow-up dialog, after which the selection is shown again; code 1 means
  // done. That gives three dialogs for one request and a single answer of 1.
  Arm().ScriptSelectionCodes({11, 1});
  // Forgets the calls made while connecting, so the list of dialogs below belongs to this request.
  Arm().ClearCalls();
  EXPECT_EQ(Request(helper, WM_USER, 1, 1), 1);
  std::vector<std::string> dialogs;
  for (const auto& call : Arm().Calls()) {
    if (call.method.rfind("Show", 0) == 0) dialogs.push_back(call.method);
  }
  EXPECT_EQ(dialogs, (std::vector<std::string>{"ShowProbeSelectionDialog", "ShowFollowUpDialog11",
                                               "ShowProbeSelectionDialog"}));
  EXPECT_EQ(object_->GetClient().GetProbeRadius(), 2.0) << "the probe information was updated";
  // A code that is neither done nor a follow-up is given back.
  Arm().ScriptSelectionCodes({42});
  EXPECT_EQ(Request(helper, WM_USER, 2, 0), 42);
  EXPECT_EQ(Request(helper, WM_USER + 1, 3), 1) << "diagnostics";
  EXPECT_EQ(Request(helper, WM_USER + 2, 4), 7) << "the third dialog's value";
  EXPECT_EQ(State(), LocaliserState_Idle) << "the arm came back after each";
  // Each lending is announced (asynchronously: no control operation waited for it).
  EXPECT_TRUE(Eventually([&] {
    const std::vector<LONG> states = States();
    // Four requests have been made so far, and each lent the arm once, which gives four Busy
    // events with Idle as the last state. The count is taken before the failing requests further
    // down add more.
    return std::count(states.begin(), states.end(), LocaliserState_Busy) == 4 &&
           states.back() == LocaliserState_Idle;
  }));
  // FARO's dialogs failing: -1, and the arm is given back.
  Arm().SetFailure("ShowFaroDiagnosticsDialog", {E_FAIL, 1});
  EXPECT_EQ(Request(helper, WM_USER + 1, 5), -1);
  Arm().SetFailure("ShowProbeSelectionDialog", {E_FAIL, 1});
  EXPECT_EQ(Request(helper, WM_USER, 6, 0), -1);
  EXPECT_EQ(State(), LocaliserState_Idle);
  // The configuration control closes the helper window: its object goes with it.
  const size_t before = object_->GetDialogs().GetHelperCount();
  // Posted and not sent, so the window is closed some time later. The test waits until the helper
  // count has dropped by one before it checks that the window is gone.
  PostMessageW(helper, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Eventually([&] { return object_->GetDialogs().GetHelperCount() == before - 1; }));
  EXPECT_FALSE(IsWindow(helper));
  DestroyWindow(requester);
}

TEST_F(FaroDriver, ASecondRequestWhileADialogRunsIsRefused) {
  Connect();
  HWND requester = MakeRequester();
  CComPtr<IUnknown> first = Handle(), second = Handle();
  HWND firstHelper = HelperOf(first, requester);
  // Keeps a dialog open until ReleaseDialog, which gives the test time to look at the driver while
  // the arm is lent.
  Arm().HoldDialogs(true);
  // Posted directly and not through Request, which would wait for an answer that cannot come
  // before the dialog is released.
  ASSERT_TRUE(PostMessageW(firstHelper, WM_USER + 1, 1, 0));
  ASSERT_EQ(WaitForSingleObject(Arm().DialogShowing(), 10000), WAIT_OBJECT_0);
  LONG active = 0;
  CComQIPtr<ILocaliserCalibrationHandle>(first)->IsActive(&active);
  // Activity belongs to the handle whose window made the request. The driver is Busy for both, yet
  // the second handle is not active.
  EXPECT_EQ(active, 1);
  CComQIPtr<ILocaliserCalibrationHandle>(second)->IsActive(&active);
  EXPECT_EQ(active, 0);
  EXPECT_EQ(State(), LocaliserState_Busy);
  const size_t shown = Arm().CountCalls("ShowFaroDiagnosticsDialog");
  HWND secondHelper = HelperOf(second, requester);
  // The refusal arrives while the first dialog is still open, so a second request is answered at
  // once and not queued behind the first.
  EXPECT_EQ(Request(secondHelper, WM_USER + 1, 2), -3);
  EXPECT_EQ(Arm().CountCalls("ShowFaroDiagnosticsDialog"), shown) << "the arm was not touched";
  Arm().ReleaseDialog();
  // The answer to the first request was outstanding all this time. Results holds the refusal of
  // request 2 as well, so the match has to go by id.
  EXPECT_TRUE(platform::ui::testing::PumpUntil([&] {
    for (const Result& result : Results())
      if (result.id == 1) return result.value == 1;
    return false;
  }));
  EXPECT_EQ(State(), LocaliserState_Idle);
  CComQIPtr<ILocaliserCalibrationHandle>(first)->IsActive(&active);
  EXPECT_EQ(active, 0);
  Arm().HoldDialogs(false);
  DestroyWindow(requester);
}

TEST_F(FaroDriver, RequestsWithoutAnArmOrWhileScanningAreRefused) {
  HWND requester = MakeRequester();
  // No arm: the dialogs thread refuses with -2.
  static const int requesterTag = 0;
  // Made directly through the dialogs object, because a calibration handle cannot be created while
  // the driver is disconnected.
  HWND helper = object_->GetDialogs().CreateHelperWindow(&requesterTag, requester);
  ASSERT_TRUE(helper);
  EXPECT_EQ(Request(helper, WM_USER + 1, 1), -2);
  HWND anonymous = object_->GetDialogs().CreateHelperWindow(nullptr, requester);
  ASSERT_TRUE(anonymous);
  // Measuring with the scanner: the arm cannot be lent.
  Connect();
  // The arm is connected now, so the -2 is caused by the missing requester identity.
  EXPECT_EQ(Request(anonymous, WM_USER + 1, 2), -2) << "no requester";
  auto consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(Measuring(true, false), consumer, 50.0), S_OK);
  // -3 means the arm could not be lent, as with a dialog already running. Measuring with the
  // scanner does not allow an interruption, unlike measuring as a mouse, and the measurement goes
  // on undisturbed.
  EXPECT_EQ(Request(helper, WM_USER + 1, 3), -3);
  EXPECT_EQ(State(), LocaliserState_Running);
  DestroyWindow(requester);
}

TEST_F(FaroDriver, TheDriverGoingClosesTheHelperWindowsStillOpen) {
  Connect();
  HWND requester = MakeRequester();
  CComPtr<IUnknown> handle = Handle();
  HWND helper = HelperOf(handle, requester);
  ASSERT_TRUE(IsWindow(helper));
  ASSERT_EQ(driver->Disconnect(), S_OK);
  // Both pointers hold references to the same object, so both have to go before the driver is
  // destroyed. The handle kept by the test does not hold the driver alive.
  data.Release();
  driver.Release();
  // Checked without waiting: the windows are closed by the time the last Release has returned.
  EXPECT_FALSE(IsWindow(helper));
  LONG valid = 1;
  CComQIPtr<ILocaliserCalibrationHandle>(handle)->IsValid(&valid);
  EXPECT_EQ(valid, 0);
  DestroyWindow(requester);
}

TEST_F(FaroDriver, TheDriversEndWritesTheExitFlowLogOnlyWhenAsked) {
  const auto exitLogs = [] {
    std::vector<std::filesystem::path> found;
    using Walk = std::filesystem::recursive_directory_iterator;
    // The whole root folder is searched, so a log written to an unexpected place is found too;
    // where it belongs is checked separately at the end.
    for (const auto& entry : Walk(platform::RootFolder())) {
      if (entry.path().filename().string().rfind("QuorinFaroDriver_exit_", 0) == 0) {
        found.push_back(entry.path());
      }
    }
    return found;
  };
  data.Release();
  driver.Release();
  EXPECT_TRUE(exitLogs().empty()) << "no value: no log";

  IOutFilerTaggedRegistry logging(_T("API\\Logging"));
  logging.SetRootKey(1);  // HKEY_LOCAL_MACHINE
  ASSERT_TRUE(logging.WriteBool(_T("DumpFlowOnExit"), true));
  CComObject<CCoMFaroDriver>* other = nullptr;
  ASSERT_EQ(CComObject<CCoMFaroDriver>::CreateInstance(&other), S_OK);
  // The count goes from 0 to 1 and back to 0, which destroys the driver without its ever being
  // connected. The log exists when Release returns, so the search needs no wait.
  other->AddRef();
  other->Release();
  const std::vector<std::filesystem::path> logs = exitLogs();
  ASSERT_EQ(logs.size(), 1u);
  // The name contains the time of writing, so its length is compared with that of a sample name
  // and not its text.
  EXPECT_EQ(logs[0].filename().string().size(),
            std::string("QuorinFaroDriver_exit_20260102_0304.log").size());
  EXPECT_EQ(logs[0].parent_path().filename(), "Logs");
  // The owner may read and write, and nobody else has access. The mask keeps the permission bits
  // and leaves out special ones, such as the sticky bit, that the comparison is not about.
  EXPECT_EQ(std::filesystem::status(logs[0]).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
