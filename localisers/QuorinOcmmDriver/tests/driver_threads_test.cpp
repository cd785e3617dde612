// The optical-CMM driver object over a stand-in of its server communication: the results and
// events of the control operations in each state, the settings it parses and the frequency it
// checks, the order of the consumer's framing around the measurement requests, the current
// cycle and its padding, the lock a second driver meets, the static settings file, and the
// calibration handle.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/merrorformatter.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/tests/support/eventsink.h"
#include "framework/driverfw/tests/support/driverrefusals.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/k/kexceptionchain.h"
#include "localisers/QuorinOcmmDriver/ccomocmmdriver.h"
#include "localisers/QuorinOcmmDriver/mocmmserverprogram.h"
#include "localisers/QuorinOcmmDriver/tests/support/fakecommunication.h"
#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/testing/testwait.h"

namespace {

using drivertest::EventSink;
using drivertest::FakeConsumer;
using drivertest::FakeTriggerParameters;
using drivertest::FakeTriggerProperties;
using ocmmtest::FakeCommunication;
using testtext::T;
using testtext::Utf8;
using Log = std::vector<std::string>;

constexpr HRESULT kBlocked = LOCALISER_E_BLOCKED;         // 0x80040301
constexpr HRESULT kNotNow = LOCALISER_E_PRECONDITION;     // 0x80040302
constexpr HRESULT kInvalid = LOCALISER_E_INVALIDARG;      // 0x80040303
constexpr HRESULT kFailed = LOCALISER_E_FAILED;           // 0x80040304
// NaN compares unequal to everything, itself included, so the tests look for it with std::isnan
// and not with EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives settings as the XML text that the driver parses in Connect and Initialise. Inside this
// template T is the settings type and hides the text helper of the same name.
template <class T>
CComBSTR Document(const T& settings) {
  MString text;
  EXPECT_TRUE(settings.WriteXML(text, T::kGroup));
  CComBSTR document;
  // Attach takes over the string that AllocSysString allocated without copying it, so the CComBSTR
  // frees it.
  document.Attach(text.AllocSysString());
  return document;
}

using testwait::Eventually;

std::string HostPath(const MString& path) {
  return platform::MapPath(platform::ToTString<char16_t>(
      std::basic_string_view<TCHAR>(path, path.GetLength())));
}

// Builds a usable cycle with identity axes, position (x, 2, 3) and a tip radius of 1.5. The tests
// choose a different x for each cycle and later recognise by it which one reached the consumer or
// became the current one. The mount pose and the items keep their defaults.
MCycleSamplingTool Cycle(LONG index, double x) {
  MCycleSamplingTool cycle;
  cycle.index = index;
  const double pose[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, 2.0, 3.0};
  std::copy(pose, pose + 3, cycle.toolPose.axisX);
  std::copy(pose + 3, pose + 6, cycle.toolPose.axisY);
  std::copy(pose + 6, pose + 9, cycle.toolPose.axisZ);
  std::copy(pose + 9, pose + 12, cycle.toolPose.position);
  cycle.toolPose.status = 0;
  cycle.toolTipRadius = {1.5, 0};
  return cycle;
}

// Each test gets a fresh, disconnected driver, the fake communication belonging to it and a sink
// advised for its events. The tests act on the driver through its COM interface, play the server
// through the fake's Deliver calls and its failing field, and read the outcome from the return
// value, the state, the events and the fake's log.
class OcmmDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    driver = Create();
    ASSERT_TRUE(driver);
    // Last gives the communication of the driver created most recently, so it has to be read
    // before a test creates another driver. A test that replaces the driver must fetch it again.
    communication = install.Last();
    ASSERT_TRUE(communication);
    sink = EventSink::Create();
    sink->Advise(driver);
  }
  void TearDown() override {
    // The driver must be gone before COM is shut down. Tests that have already released it can
    // still pass through here, as releasing an empty CComPtr does nothing.
    driver.Release();
    CoUninitialize();
  }

  static CComPtr<ILocaliserDriverControl> Create() {
    // CreateInstance hands back an object with a reference count of zero. The QueryInterface below
    // takes the first reference, which the returned pointer then owns; on failure the callers
    // receive a null pointer and assert on it.
    CComObject<CCoMOcmmDriver>* object = nullptr;
    EXPECT_EQ(CComObject<CCoMOcmmDriver>::CreateInstance(&object), S_OK);
    CComPtr<ILocaliserDriverControl> control;
    if (object) {
      object->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&control));
    }
    return control;
  }
  HRESULT Connect(ILocaliserDriverControl* target) {
    return target->Connect(Document(MOcmmConnectionSettings()));
  }
  HRESULT Initialise(const MOcmmMeasurementSettings& settings, ILocaliserCycleConsumer* consumer,
                     double frequency, ILocaliserTriggerProperties* properties) {
    // The fixture keeps the parameters object in a member, so the test holds a reference to it
    // until the next call replaces it.
    parameters = FakeTriggerParameters::Create(consumer, frequency);
    return driver->Initialise(Document(settings), properties, parameters);
  }
  LocaliserState State() {
    LocaliserState state = LocaliserState_Busy;
    EXPECT_EQ(driver->GetState(&state), S_OK);
    return state;
  }
  // The last OnError's message and chain.
  std::string LastMessage() { return LastError(0); }
  std::string LastChain() { return LastError(1); }
  // The event carries two texts, the message for the user at 0 and the error chain at 1. Without
  // any error the result is empty, so a search in it fails as a test failure and does not crash.
  std::string LastError(size_t text) {
    auto errors = sink->Events(DISPID_OnError);
    return errors.empty() ? std::string() : Utf8(MString(errors.back().texts[text].c_str()));
  }

  // Constructed together with the fixture, hence before SetUp creates the first driver, so that
  // this driver already gets a fake communication.
  FakeCommunication::Install install;
  FakeCommunication* communication = nullptr;
  CComPtr<ILocaliserDriverControl> driver;
  CComPtr<EventSink> sink;
  CComPtr<FakeTriggerParameters> parameters;
};

TEST_F(OcmmDriver, AFreshDriverIsDisconnectedWithNoCycle) {
  EXPECT_EQ(State(), LocaliserState_Disconnected);
  CComQIPtr<ILocaliserDriverData> data(driver.p);
  // The items start zeroed, so the NaN values and statuses checked below must have been written by
  // the call.
  Item6D tool{}, mount{};
  Item1D radius{};
  ASSERT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr), S_OK);
  EXPECT_TRUE(std::isnan(tool.position[0]) && std::isnan(mount.axisZ[2]));
  EXPECT_TRUE(std::isnan(radius.value));
  EXPECT_EQ(tool.status, 0xF00FFFFFu);
  EXPECT_EQ(mount.status, 0xF00FFFFFu);
  EXPECT_EQ(radius.status, 0xF00FFFFFu);
  // The out pointers start as a non-null value to show that the driver clears them even when it
  // refuses the call.
  BSTR properties = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(driver->GetProperties(&properties), kNotNow);
  EXPECT_EQ(properties, nullptr);
  IUnknown* handle = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(driver->CreateCalibrationHandle(&handle), kNotNow);
  EXPECT_EQ(handle, nullptr);
  // Null arguments are checked before the state: a disconnected driver would otherwise answer
  // Initialise and GetProperties with kNotNow, as the state table further down shows.
  EXPECT_EQ(driver->GetState(nullptr), kInvalid);
  EXPECT_EQ(driver->Connect(nullptr), kInvalid);
  EXPECT_EQ(driver->Initialise(nullptr, nullptr, nullptr), kInvalid);
  EXPECT_EQ(driver->Initialise(Document(MOcmmMeasurementSettings()), nullptr, nullptr), kInvalid);
  EXPECT_EQ(driver->SetLocale(nullptr), kInvalid);
  EXPECT_EQ(driver->GetProperties(nullptr), kInvalid);
  EXPECT_EQ(driver->CreateCalibrationHandle(nullptr), kInvalid);
  EXPECT_TRUE(sink->Events(DISPID_OnError).empty()) << "null pointers raise no event";
  EXPECT_EQ(State(), LocaliserState_Disconnected);
  EXPECT_EQ(communication->Log(), Log{});
}

GUID Guid(const char16_t* text) {
  GUID guid{};
  EXPECT_EQ(CLSIDFromString(text, &guid), S_OK) << Utf8(MString(text));
  return guid;
}

// The identifiers a client's machine registers, the interfaces in the object's map (no
// IDispatch), error information for IOcmmCalibration alone, the events as default source and
// the two connection points.
TEST_F(OcmmDriver, ServesItsInterfacesUnderTheirRegisteredIdentifiers) {
  EXPECT_EQ(CLSID_CCoMOcmmDriver, Guid(u"{2D1ACC82-F402-4B4E-82F1-041AD31A16B3}"));
  const GUID events = Guid(u"{2B320999-AEE3-405B-9BD4-E959D8613FD6}");
  EXPECT_EQ(DIID__ILocaliserDriverEvents, events);
  const GUID calibration = Guid(u"{28DA781C-CF6F-4CFC-AC10-85EA7D257B15}");
  const GUID served[] = {IID_ISupportErrorInfo,
                         Guid(u"{C256F4F7-495F-4FC1-8068-B0F820735347}"),
                         Guid(u"{3FC5FFB5-4A53-4EC3-B65C-659016E65F0F}"),
                         calibration,
                         IID_IConnectionPointContainer,
                         IID_IProvideClassInfo2,
                         IID_IProvideClassInfo};
  for (const GUID& iid : served) {
    // This name hides the array inside the loop body. The loop has bound its range by then, so the
    // iteration is not affected.
    CComPtr<IUnknown> served;
    EXPECT_EQ(driver->QueryInterface(iid, reinterpret_cast<void**>(&served)), S_OK);
  }
  CComPtr<IUnknown> dispatch;
  EXPECT_EQ(driver->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)),
            E_NOINTERFACE);

  CComQIPtr<ISupportErrorInfo> errors(driver.p);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(calibration), S_OK);
  // S_FALSE is the answer for an interface without error information. Failures of the control
  // interface are read from the OnError event instead, while the calibration tests read theirs
  // with GetErrorInfo.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ILocaliserDriverControl), S_FALSE);

  CComQIPtr<IProvideClassInfo2> info(driver.p);
  GUID source{};
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(source, events);
  // The default source dispatch interface is the kind asked for above; the next number is refused
  // as an invalid argument.
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID + 1, &source), E_INVALIDARG);

  CComQIPtr<IConnectionPointContainer> points(driver.p);
  for (const GUID& iid : {events, IID_IPropertyNotifySink}) {
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(points->FindConnectionPoint(iid, &point), S_OK);
  }
  CComPtr<IConnectionPoint> none;
  EXPECT_EQ(points->FindConnectionPoint(calibration, &none), CONNECT_E_NOCONNECTION);
}

// The exit logs in the log folder.
std::vector<std::string> ExitLogs() {
  std::vector<std::string> names;
  // With an error code passed in, a missing folder yields an empty iteration and no exception, so
  // the result is an empty list before the first log has been written.
  std::error_code ignored;
  const std::string folder = std::string(std::getenv("QUORIN_ROOT")) + "/ProgramData/Quorin/Logs";
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix without scanning the whole name.
    if (name.rfind("QuorinOcmmDriver_exit_", 0) == 0) names.push_back(name);
  }
  return names;
}

std::string ExitLogName(std::time_t at) {
  std::tm local{};
  localtime_r(&at, &local);
  // The finished name has 39 characters, 22 for the prefix, 13 for date and time and 4 for the
  // extension, so it fits with its terminator. If it did not, strftime would leave the buffer
  // undefined.
  char name[64];
  std::strftime(name, sizeof name, "QuorinOcmmDriver_exit_%Y%m%d_%H%M.log", &local);
  return name;
}

// Asked for in the registry, the flow log is written at release, named by the local minute;
// a second release in the same minute replaces it.
TEST_F(OcmmDriver, ReleasedWithTheFlowDumpAskedForItWritesOneExitLog) {
  // SetUp has already created the driver, so this value is written during the driver's lifetime
  // and must still take effect at its release.
  IOutFilerTaggedRegistry logging(T("API\\Logging"));
  ASSERT_TRUE(logging.SetRootKey(1));
  ASSERT_TRUE(logging.WriteBool(T("DumpFlowOnExit"), true));
  // The minute may turn over while the driver is being released, so the log may carry the name of
  // the time before or of the time after. Both are accepted.
  const std::time_t before = std::time(nullptr);
  driver.Release();
  std::vector<std::string> logs = ExitLogs();
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(logs[0] == ExitLogName(before) || logs[0] == ExitLogName(after)) << logs[0];
  driver = Create();
  ASSERT_TRUE(driver);
  driver.Release();
  logs = ExitLogs();
  // The second release replaces the first log only under the same name. If the minute has changed
  // since the first release, two logs are correct, so the count is then left unchecked.
  if (ExitLogName(std::time(nullptr)) == ExitLogName(after)) EXPECT_EQ(logs.size(), 1u);
}

TEST_F(OcmmDriver, TheStaticSettingsFileIsWrittenAndAnUnreadableOneRewritten) {
  const std::string path = HostPath(MOcmmDriver::GetStaticSettingsFilePath());
  // The driver made in SetUp has already been created by now, and that alone must have put the
  // file there, without any Connect.
  std::ifstream written(path);
  ASSERT_TRUE(written) << path;
  const std::string text{std::istreambuf_iterator<char>(written), {}};
  EXPECT_NE(text.find("<OrbisIPAddress type=\"string\">127.0.0.1</OrbisIPAddress>"),
            std::string::npos)
      << text;
  driver.Release();
  // The temporary stream closes at the end of this statement, so the unreadable text is on disk
  // before the new driver looks at the file.
  std::ofstream(path) << "not a settings document";
  driver = Create();
  ASSERT_TRUE(driver);
  std::ifstream rewritten(path);
  const std::string again{std::istreambuf_iterator<char>(rewritten), {}};
  EXPECT_NE(again.find("<ConnectionTimeoutMs type=\"uint\">15000<"), std::string::npos) << again;
}

TEST_F(OcmmDriver, ConnectGivesTheCommunicationOneLanguageArgumentAndReportsTheDevice) {
  // Two locales are set in a row, and the list of words below must hold a single language
  // argument, the one for the later locale. Neither call may reach the communication, whose log
  // shows nothing but the Connect.
  ASSERT_EQ(driver->SetLocale(CComBSTR(u"de-DE")), S_OK) << LastChain();
  ASSERT_EQ(driver->SetLocale(CComBSTR(u"en-US")), S_OK) << LastChain();
  ASSERT_EQ(Connect(driver), S_OK) << LastChain();
  EXPECT_EQ(State(), LocaliserState_Idle);
  EXPECT_EQ(communication->Log(), Log{"Connect"});
  std::vector<std::string> words;
  for (const MString& word : communication->Words()) words.push_back(Utf8(word));
  EXPECT_EQ(words, (std::vector<std::string>{"-nosplash", "-CTRL=tcpserver", "-LANG=English"}));
  // The locale goes to the server as an argument of the connection, so once connected a change is
  // refused.
  EXPECT_EQ(driver->SetLocale(CComBSTR(u"fr-FR")), kNotNow);

  // Here the fake plays the server and reports a device. The probe serial H-17 must come back as
  // the configuration identity in the properties document.
  MOcmmDeviceProperties reported;
  reported.ActiveProbeSerial = T("H-17");
  reported.HalcyTipNumber = 3;
  communication->DeliverDevice(reported);
  CComBSTR properties;
  ASSERT_EQ(driver->GetProperties(&properties), S_OK);
  const std::string xml = Utf8(MString::FromBSTR(properties));
  // Some pieces stop at the opening bracket of the closing tag. That pins the whole value, so a
  // tip number of 3 cannot be confused with 30.
  for (const char* piece :
       {"<Description type=\"string\">Quorin driver for OCMM</Description>",
        "<Type0 type=\"string\">ORBIS</Type0>", "<Type type=\"string\">ORBIS</Type>",
        "<ConfigurationIdentity type=\"string\">H-17<",
        "<DisplayName type=\"string\">Default OCMM device<",
        "<HalcyTipNumber type=\"int\">3<"}) {
    EXPECT_NE(xml.find(piece), std::string::npos) << piece << " in " << xml;
  }
  auto states = sink->Events(DISPID_OnStateChange);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back().numbers[0], LocaliserState_Idle);

  communication->DeliverButton(2, ButtonEvent_ShortUp);
  // Waiting for the event keeps the test from relying on it being raised before DeliverButton
  // returns.
  ASSERT_TRUE(sink->WaitFor(DISPID_OnButtonEvent, 1));
  const auto buttons = sink->Events(DISPID_OnButtonEvent);
  EXPECT_EQ(buttons[0].numbers, (std::vector<LONG>{2, ButtonEvent_ShortUp}));

  ASSERT_EQ(driver->Disconnect(), S_OK);
  // Disconnect sends a Stop first, even though no measurement was started on this connection.
  EXPECT_EQ(communication->Log(), (Log{"Connect", "Stop", "Disconnect"}));
  EXPECT_EQ(State(), LocaliserState_Disconnected);
}

// What each control operation answers in each state the API sees, and the state it leaves.
TEST_F(OcmmDriver, EachOperationInEachStateAnswersAsTheStateTableSays) {
  enum Op { kSetLocale, kConnect, kDisconnect, kGetProperties, kInitialise, kDisable, kResume };
  constexpr LocaliserState D = LocaliserState_Disconnected, I = LocaliserState_Idle,
                           R = LocaliserState_Running, E = LocaliserState_Error;
  // One entry of the table: what the call returns and the state in which it leaves the driver.
  struct Cell {
    HRESULT result;
    LocaliserState after;
  };
  struct Row {
    Op op;
    const char* name;
    Cell disconnected, idle, running, error;
  };
  // Read each row as the operation followed by the four starting states. Resume, for example, is
  // refused in Running and leaves it running, but leads from Error to Idle. In Error only
  // Disconnect and Resume succeed; the other operations return kFailed and stay there.
  const Row rows[] = {
      {kSetLocale, "SetLocale", {S_OK, D}, {kNotNow, I}, {kNotNow, R}, {kFailed, E}},
      {kConnect, "Connect", {S_OK, I}, {kNotNow, I}, {kNotNow, R}, {kFailed, E}},
      {kDisconnect, "Disconnect", {S_OK, D}, {S_OK, D}, {kNotNow, R}, {S_OK, D}},
      {kGetProperties, "GetProperties", {kNotNow, D}, {S_OK, I}, {S_OK, R}, {kFailed, E}},
      {kInitialise, "Initialise", {kNotNow, D}, {S_OK, R}, {S_OK, R}, {kFailed, E}},
      {kDisable, "Disable", {kNotNow, D}, {S_OK, I}, {S_OK, I}, {kFailed, E}},
      {kResume, "Resume", {kNotNow, D}, {S_OK, I}, {kNotNow, R}, {S_OK, I}},
  };
  // Each cell creates its own driver, so the fixture's is released first. Its communication
  // pointer must not be used after this.
  driver.Release();
  for (const Row& row : rows) {
    const std::pair<LocaliserState, Cell> cells[] = {
        {D, row.disconnected}, {I, row.idle}, {R, row.running}, {E, row.error}};
    for (const auto& [from, cell] : cells) {
      SCOPED_TRACE(::testing::Message() << row.name << " from state " << from);
      driver = Create();
      ASSERT_TRUE(driver);
      FakeCommunication* fake = install.Last();
      // A refused Connect is the way into Error. The failure is cleared again before the operation
      // under test, so that the result comes from the state and not from the fake.
      if (from == E) fake->failing = "Connect";
      // The result is not checked, since the call is meant to fail on the way to Error. The
      // assertion on the state below covers both outcomes.
      if (from != D) Connect(driver);
      fake->failing.clear();
      if (from == R) {
        ASSERT_EQ(Initialise(MOcmmMeasurementSettings(), nullptr, 0.0, nullptr), S_OK);
      }
      ASSERT_EQ(State(), from);
      CComBSTR properties;
      // This value appears in no cell of the table, so an operation without a case in the switch
      // would show up as a mismatch.
      HRESULT result = E_UNEXPECTED;
      switch (row.op) {
        case kSetLocale: result = driver->SetLocale(CComBSTR(u"en-US")); break;
        case kConnect: result = Connect(driver); break;
        case kDisconnect: result = driver->Disconnect(); break;
        case kGetProperties: result = driver->GetProperties(&properties); break;
        case kInitialise:
          result = Initialise(MOcmmMeasurementSettings(), nullptr, 0.0, nullptr);
          break;
        case kDisable: result = driver->Disable(); break;
        case kResume: result = driver->Resume(); break;
      }
      EXPECT_EQ(result, cell.result);
      EXPECT_EQ(State(), cell.after);
      // Cleans up as far as the state allows. In Running the driver refuses to disconnect, and the
      // release on the next line then ends the measurement itself.
      driver->Disconnect();
      driver.Release();
    }
  }
}

TEST_F(OcmmDriver, ASecondDriverMeetsTheLockUntilTheFirstGoes) {
  ASSERT_EQ(Connect(driver), S_OK);
  // The second driver can be created while the first is connected, so the lock is taken by
  // connecting and not by construction.
  CComPtr<ILocaliserDriverControl> second = Create();
  FakeCommunication* secondCommunication = install.Last();
  CComPtr<EventSink> secondSink = EventSink::Create();
  secondSink->Advise(second);
  EXPECT_EQ(Connect(second), kFailed);
  auto errors = secondSink->Events(DISPID_OnError);
  ASSERT_FALSE(errors.empty());
  const std::string chain = Utf8(MString(errors.back().texts[1].c_str()));
  EXPECT_NE(chain.find("DriverInUse"), std::string::npos) << chain;
  EXPECT_EQ(Utf8(MString(errors.back().texts[0].c_str())),
            "Cannot connect. The driver is in use by another application.");
  LocaliserState state = LocaliserState_Idle;
  second->GetState(&state);
  EXPECT_EQ(state, LocaliserState_Error);
  // The log holds the failure alone and no Connect, so the lock is tried before the server is
  // contacted.
  EXPECT_EQ(secondCommunication->Log(), Log{"Fail"}) << "the server was never asked";

  // Released while measuring: the measurement ends, the server is disconnected, the lock is
  // free at once.
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  ASSERT_EQ(Initialise(MOcmmMeasurementSettings(), consumer, 0.0, nullptr), S_OK);
  // The fake goes away with its driver, so the shared journal is kept here to read the requests
  // made during the release.
  const std::shared_ptr<ocmmtest::Journal> journal = communication->journal;
  driver.Release();
  // The first two entries come from the test's own calls. The release adds the rest in this order:
  // the measurement is stopped before the connection is closed, and Abort comes last.
  EXPECT_EQ(journal->Entries(), (Log{"Connect", "Start", "Stop", "Disconnect", "Abort"}));
  // The second driver is still in Error from its refused Connect. Its Resume now succeeds, which
  // it could not do if the released driver still held the lock.
  EXPECT_EQ(second->Resume(), S_OK) << "Resume from Error connects";
  EXPECT_EQ(secondCommunication->Log(), (Log{"Fail", "Connect"}));
  second->Disconnect();
}

TEST_F(OcmmDriver, AFailedConnectEndsInErrorAndResumeOrDisconnectRecover) {
  communication->failing = "Connect";
  EXPECT_EQ(Connect(driver), kFailed);
  EXPECT_EQ(State(), LocaliserState_Error);
  EXPECT_NE(LastChain().find("Refused"), std::string::npos) << LastChain();
  // In Error the call is not carried out. It raises an error of its own that points to the earlier
  // one, and nothing is added to the communication's log.
  EXPECT_EQ(driver->SetLocale(CComBSTR(u"en-US")), kFailed) << "the earlier error";
  EXPECT_NE(LastChain().find("ErrorOccurredEarlier"), std::string::npos) << LastChain();
  communication->failing.clear();
  ASSERT_EQ(driver->Resume(), S_OK) << LastChain();
  EXPECT_EQ(State(), LocaliserState_Idle);
  EXPECT_EQ(communication->Log(), (Log{"Connect", "Fail", "Connect"}));

  // The second way into Error is a measurement that fails to start. Leaving it with Disconnect
  // still sends Stop and Disconnect, so the connection is closed in order although nothing was
  // measuring.
  communication->failing = "Start";
  EXPECT_EQ(Initialise(MOcmmMeasurementSettings(), nullptr, 0.0, nullptr), kFailed);
  EXPECT_EQ(State(), LocaliserState_Error);
  communication->failing.clear();
  ASSERT_EQ(driver->Disconnect(), S_OK);
  EXPECT_EQ(communication->Log(), (Log{"Connect", "Fail", "Connect", "Start", "Fail", "Stop",
                                       "Disconnect"}));
}

TEST_F(OcmmDriver, NullTextsAreRefusedAndParameterErrorsNameTheDriver) {
  CComPtr<FakeTriggerProperties> properties = FakeTriggerProperties::Create();
  CComPtr<FakeTriggerParameters> triggerParameters =
      FakeTriggerParameters::Create(FakeConsumer::Create(), 50.0);
  // The same refusals are expected when disconnected and when connected. The log afterwards holds
  // only the Connect, so none of the refused calls reached the communication.
  drivertest::ExpectNullTextsRefused(driver, *sink, properties, triggerParameters);
  ASSERT_EQ(Connect(driver), S_OK);
  drivertest::ExpectNullTextsRefused(driver, *sink, properties, triggerParameters);
  EXPECT_EQ(communication->Log(), Log{"Connect"});

  // Makes the caller's own object fail when asked for its frequency. The document is valid, so the
  // error must name that call, together with the driver method that made it.
  triggerParameters->frequencyResult = E_ACCESSDENIED;
  EXPECT_EQ(driver->Initialise(Document(MOcmmMeasurementSettings()), properties, triggerParameters),
            kFailed);
  EXPECT_TRUE(drivertest::LastErrorHolds(
      *sink, "CCoMOcmmDriver.ExecuteInitialise:GetExpectedTriggerFrequency"))
      << LastChain();
}

TEST_F(OcmmDriver, ATriggeredScanChecksTheExpectedFrequency) {
  ASSERT_EQ(Connect(driver), S_OK);
  communication->maxScanningFrequency = 300.0;
  struct Case {
    double frequency;
    const char* parameter;
  };
  // The allowed range is 25, the driver's lower limit, to the 300 reported by the communication.
  // The message shows the frequency rounded, 24.4 as 24 and 300.6 as 301. NaN is tried because
  // every ordering comparison with it is false, so a check that only asks whether the value is too
  // low or too high would let it pass.
  const Case refused[] = {{24.4, ">24<"}, {300.6, ">301<"}, {kNaN, ">nan<"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.frequency);
    CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
    EXPECT_EQ(Initialise(MOcmmMeasurementSettings(true, true), consumer, c.frequency, nullptr),
              kFailed);
    const std::string chain = LastChain();
    EXPECT_NE(chain.find("TriggerFrequencyNotSupported"), std::string::npos) << chain;
    EXPECT_NE(chain.find(c.parameter), std::string::npos) << chain;
    EXPECT_NE(chain.find(">25<"), std::string::npos) << chain;
    EXPECT_NE(chain.find(">300<"), std::string::npos) << chain;
    EXPECT_EQ(State(), LocaliserState_Error);
    // The frequency is checked before the consumer is told of a start, so a refused request leaves
    // it untouched.
    EXPECT_EQ(consumer->Starts(), 0);
    // The refusal leaves the driver in Error, where the next Initialise would fail for that reason
    // alone. Resume puts it back in Idle for the next case.
    ASSERT_EQ(driver->Resume(), S_OK);
  }
  for (const std::string& request : communication->Log()) EXPECT_NE(request, "Start");

  // Untriggered scans are not checked; the frequency is still stored.
  ASSERT_EQ(Initialise(MOcmmMeasurementSettings(true, false), nullptr, 7.0, nullptr), S_OK);
  EXPECT_EQ(communication->Measurement().GetExpectedTriggerFrequency(), 7.0);
  EXPECT_TRUE(communication->Measurement().IsScanning());

  CComPtr<FakeTriggerProperties> properties = FakeTriggerProperties::Create();
  // This request arrives while the untriggered scan is still running, which is allowed. The
  // caller's properties object receives the same two limits that the check uses.
  ASSERT_EQ(Initialise(MOcmmMeasurementSettings(true, true), nullptr, 100.0, properties), S_OK);
  EXPECT_EQ(properties->minimum, 25.0);
  EXPECT_EQ(properties->maximum, 300.0);
  EXPECT_EQ(properties->positions, 1u);
}

TEST_F(OcmmDriver, AMeasurementDocumentOfAnotherVersionIsRefusedWithItsMessage) {
  ASSERT_EQ(Connect(driver), S_OK);
  // The parameters are made by hand because the fixture's Initialise always sends a well-formed
  // document of the current version.
  parameters = FakeTriggerParameters::Create(nullptr, 0.0);
  const CComBSTR document(
      u"<?xml version=\"1.0\"?><MFilerTaggedXml><QuorinOcmmMeasurementSettings>"
      u"<Version type=\"uint\">2</Version></QuorinOcmmMeasurementSettings></MFilerTaggedXml>");
  EXPECT_EQ(driver->Initialise(document, nullptr, parameters), kFailed);
  EXPECT_NE(LastChain().find("ReadFailed"), std::string::npos) << LastChain();
  EXPECT_EQ(LastMessage(),
            "Failed to read measurement settings. Settings may be corrupt or in a newer format "
            "than supported.");
}

// A new request whose document cannot be read while a measurement runs: the error comes back,
// and the running measurement keeps its settings, its consumer and its communication.
TEST_F(OcmmDriver, ABadDocumentWhileMeasuringLeavesTheRunningMeasurementAlone) {
  // The first document breaks off before its closing tags. The second is well formed but holds the
  // group of the connection settings, so no measurement settings are found in it.
  const char16_t* const bad[] = {
      u"<?xml version=\"1.0\"?><MFilerTaggedXml><QuorinOcmmMeasurementSettings>",
      u"<?xml version=\"1.0\"?><MFilerTaggedXml><QuorinOcmmConnectionSettings/></MFilerTaggedXml>",
  };
  for (const char16_t* document : bad) {
    SCOPED_TRACE(Utf8(MString(document)));
    ASSERT_EQ(Connect(driver), S_OK);
    CComPtr<FakeConsumer> running = FakeConsumer::Create();
    ASSERT_EQ(Initialise(MOcmmMeasurementSettings(true, false), running, 7.0, nullptr), S_OK);
    communication->DeliverTrigger(Cycle(1, 10.0));
    // Taken after the measurement has started, so that what the refused request adds can be told
    // apart.
    const Log before = communication->Log();

    CComPtr<FakeConsumer> refused = FakeConsumer::Create();
    // The refused request brings a consumer and a frequency of its own. The 7.0 checked at the end
    // therefore proves that its 0.0 was not stored.
    CComPtr<FakeTriggerParameters> request = FakeTriggerParameters::Create(refused, 0.0);
    EXPECT_EQ(driver->Initialise(CComBSTR(document), nullptr, request), kFailed);
    EXPECT_TRUE(drivertest::LastErrorHolds(*sink, "MOcmmDriver.ParseMeasurementSettings:ReadFailed"))
        << LastChain();
    EXPECT_EQ(running->Starts(), 1);
    EXPECT_EQ(running->Finishes(), 0) << "the running consumer was not ended";
    ASSERT_EQ(running->Cycles().size(), 1u);
    EXPECT_EQ(running->Cycles()[0].index, 1);
    EXPECT_EQ(refused->Starts(), 0);
    const Log after = communication->Log();
    ASSERT_GE(after.size(), before.size());
    // Further entries are allowed, as the failure may be noted in the log, but none of them may be
    // a Start.
    for (size_t i = before.size(); i < after.size(); ++i) {
      EXPECT_NE(after[i], "Start") << "the communication was not restarted";
    }
    EXPECT_TRUE(communication->Measurement().IsScanning()) << "the running settings stay";
    EXPECT_EQ(communication->Measurement().GetExpectedTriggerFrequency(), 7.0);
    // The failed request has put the driver in Error, from which Disconnect is accepted, unlike in
    // Running. The next document then starts again from a disconnected driver.
    ASSERT_EQ(driver->Disconnect(), S_OK);
  }
}

TEST_F(OcmmDriver, TheConsumerIsFramedAroundTheMeasurementRequests) {
  ASSERT_EQ(Connect(driver), S_OK);
  CComPtr<FakeConsumer> first = FakeConsumer::Create();
  ASSERT_EQ(Initialise(MOcmmMeasurementSettings(), first, 0.0, nullptr), S_OK);
  EXPECT_EQ(State(), LocaliserState_Running);
  EXPECT_EQ(first->Starts(), 1);
  communication->DeliverTrigger(Cycle(1, 10.0));
  communication->DeliverTracking(Cycle(0, 20.0));

  // A new request that is refused leaves the measurement and its consumer as they were.
  EXPECT_EQ(Initialise(MOcmmMeasurementSettings(true, true), FakeConsumer::Create(), 1.0,
                       nullptr),
            kFailed);
  EXPECT_EQ(first->Finishes(), 0);
  // The refused triggered scan, 1.0 against a minimum of 25, has left the driver in Error. Resume
  // connects again and the measurement is then requested once more with the same consumer.
  ASSERT_EQ(driver->Resume(), S_OK);
  ASSERT_EQ(Initialise(MOcmmMeasurementSettings(), first, 0.0, nullptr), S_OK);

  // A new one while running: the old consumer ends, the communication restarts, the new one
  // starts.
  CComPtr<FakeConsumer> second = FakeConsumer::Create();
  ASSERT_EQ(Initialise(MOcmmMeasurementSettings(), second, 0.0, nullptr), S_OK);
  EXPECT_EQ(first->Finishes(), 1);
  EXPECT_EQ(second->Starts(), 1);
  communication->DeliverTrigger(Cycle(2, 11.0));
  // The first consumer holds just the trigger cycle. The tracking cycle delivered during its
  // measurement did not go to it, nor did the cycle sent after the second consumer took over.
  ASSERT_EQ(first->Cycles().size(), 1u);
  EXPECT_EQ(first->Cycles()[0].index, 1);
  ASSERT_EQ(second->Cycles().size(), 1u);
  EXPECT_EQ(second->Cycles()[0].toolPose.position[0], 11.0);

  ASSERT_EQ(driver->Disable(), S_OK);
  EXPECT_EQ(second->Finishes(), 1);
  EXPECT_EQ(State(), LocaliserState_Idle);
  // In order: the first measurement, the refused request, the Resume, the first consumer again,
  // the second consumer and Disable. Changing over from one running measurement to another is a
  // single Start with no Stop before it.
  EXPECT_EQ(communication->Log(), (Log{"Connect", "Start", "Fail", "Connect", "Start", "Start",
                                       "Stop"}));
  // The last tracking cycle stays the current one.
  CComQIPtr<ILocaliserDriverData> data(driver.p);
  Item6D tool{}, mount{};
  Item1D radius{};
  ASSERT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 0, nullptr, nullptr), S_OK);
  // The trigger cycle at x = 11 came later than the tracking cycle at x = 20, so trigger cycles do
  // not replace the current one. Neither the reconnect by Resume nor Disable clears it.
  EXPECT_EQ(tool.position[0], 20.0);
  EXPECT_EQ(radius.value, 1.5);
}

TEST_F(OcmmDriver, TheCurrentCycleFillsAndPadsTheCallersItems) {
  ASSERT_EQ(Connect(driver), S_OK);
  ASSERT_EQ(Initialise(MOcmmMeasurementSettings(), nullptr, 0.0, nullptr), S_OK);
  MCycleSamplingTool cycle = Cycle(0, 5.0);
  // Each item holds its own index as its value, so an item copied to the wrong place would show.
  for (int i = 0; i < MCycleSamplingTool::kItemCount; ++i) cycle.items[i] = {i * 1.0, 0};
  communication->DeliverTracking(cycle);
  CComQIPtr<ILocaliserDriverData> data(driver.p);
  Item6D tool{}, mount{};
  Item1D radius{};
  Item1D items[10];
  // Size 7 fits the items exactly. With size 10 the reported length stays 7 and the last three
  // entries are padded with NaN, so a caller must take the count from the length and not from its
  // own array.
  for (ULONG size : {7u, 10u}) {
    SCOPED_TRACE(size);
    ULONG length = 0;
    ASSERT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, size, &length, items), S_OK);
    EXPECT_EQ(length, 7u);
    for (ULONG i = 0; i < 7; ++i) EXPECT_EQ(items[i].value, i * 1.0);
    for (ULONG i = 7; i < size; ++i) {
      EXPECT_TRUE(std::isnan(items[i].value));
      EXPECT_EQ(items[i].status, 0xF00B0000u);
    }
  }
  ULONG length = 0;
  // Three places are too few for seven items, so the call is refused, but the length still tells
  // the caller how many are needed. Size 0 with a null array is different: it is accepted and
  // simply leaves the items out, as other tests here do.
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 3, &length, items), kInvalid);
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(data->GetCurrentPosition(&tool, &radius, &mount, 3, nullptr, items), kInvalid);
  EXPECT_EQ(data->GetCurrentPosition(nullptr, &radius, &mount, 0, nullptr, nullptr), kInvalid);
}

TEST_F(OcmmDriver, TheServersErrorCodesShowTheirMessages) {
  struct Case {
    const char* chain;  // the server's error chain, "code" A7 "text"
    const char* message;
  };
  // The first text is split after the separator because b is a hexadecimal digit and would be read
  // as part of the escape; x is not, so the others need no split. Different codes may share one
  // message, as 98015 and 97908 do. The code 12345 has no message of its own and falls back to the
  // general one.
  const Case cases[] = {
      {"158128\xA7" "busy", "Command processor is busy."},
      {"98015\xA7x", "Hardware configuration change error: probe configuration changed while "
                     "measurement is in progress."},
      {"97908\xA7x", "Hardware configuration change error: probe configuration changed while "
                     "measurement is in progress."},
      {"4008\xA7x", "Ethernet socket error. Unable to connect to the Tellis."},
      {"4024\xA7x", "Ethernet socket error. Unable to connect to the Tellis."},
      {"12345\xA7x", "An unspecified internal error occurred."},
  };
  for (const Case& c : cases) {
    const MException chain = ExceptionFromErrorTreeText(c.chain);
    EXPECT_EQ(Utf8(GetErrorFormatter()->Format(chain, nullptr)), c.message) << c.chain;
  }
}

// The driver's own errors show the texts of its string table, parameters filled in; the
// installation lookup raises its error with the version it needs.
TEST_F(OcmmDriver, TheDriversOwnErrorsShowTheirMessages) {
  struct Case {
    const TCHAR* className;
    const TCHAR* method;
    const TCHAR* name;
    const TCHAR* parameter;  // with the value "P" when given
    const char* message;
  };
  // Class, method and name together select the message. The first row also has a parameter, whose
  // value P must appear in the text. The last row ends in the same general message as an unknown
  // server code.
  const Case cases[] = {
      {_T("MLocalisationHelper"), _T("LoadSatelliteResources"), _T("LoadLibrary"),
       _T("localeName"), "Failed to load DLL for 'P' locale."},
      {_T("MOcmmCommunication"), _T("StartOrBis"), _T("CreateProcess"), nullptr,
       "Failed to start Orbis. Check if Orbis is installed and connection settings are "
       "correct."},
      {_T("MOcmmCommunicationStateActiveTactile"), _T("ConfigureOrbisSettings"), _T("NoHalcy"),
       nullptr, "No Halcy present."},
      {_T("MOcmmCommunicationStateActiveScanning"), _T("ConfigureOrbisSettings"),
       _T("NoVexscanProbe"), nullptr, "No Vexscan probe present."},
      {_T("MDeviceDriverStatusHelper"), _T("RaiseBlocked"), _T("InUse"), nullptr,
       "The device is currently in use. Try again later."},
      {_T("MDeviceDriverStatusHelper"), _T("RaisePrecondition"),
       _T("CommandNotAvailableInCurrentState"), nullptr,
       "Command not available in current state."},
      {_T("MOcmmDriver"), _T("ParseMeasurementSettings"), _T("BadCycleConsumer"), nullptr,
       "An unspecified internal error occurred."},
  };
  for (const Case& c : cases) {
    MError error(c.className, c.method, c.name);
    if (c.parameter) error.AddParameter(c.parameter, MString(T("P")));
    EXPECT_EQ(Utf8(GetErrorFormatter()->Format(MException(error), nullptr)), c.message)
        << Utf8(MString(c.name));
  }
  MOcmmServerProgram program;
  try {
    program.LookUpAndStart({});
    // Reached only if the lookup returns without raising its error. FAIL leaves the function with
    // a return, so the handler below does not catch it.
    FAIL() << "no installation key, yet started";
  } catch (const MException& error) {
    EXPECT_EQ(Utf8(GetErrorFormatter()->Format(error, nullptr)),
              "Failed to start Orbis. Check if Orbis v7.0 or newer is installed.");
  }
}

// --- Calibration handle ---

CComPtr<IOcmmCalibrationHandle> Handle(ILocaliserDriverControl* driver) {
  CComPtr<IUnknown> made;
  EXPECT_EQ(driver->CreateCalibrationHandle(&made), S_OK);
  CComQIPtr<IOcmmCalibrationHandle> handle(made.p);
  return CComPtr<IOcmmCalibrationHandle>(handle.p);
}

LONG Valid(IOcmmCalibrationHandle* handle) {
  CComQIPtr<ILocaliserCalibrationHandle> calibration(handle);
  // Starts at a value that is neither 0 nor 1, so a call that succeeds without writing its answer
  // does not pass for either.
  LONG valid = -1;
  EXPECT_EQ(calibration->IsValid(&valid), S_OK);
  return valid;
}

LONG Active(IOcmmCalibrationHandle* handle) {
  CComQIPtr<ILocaliserCalibrationHandle> calibration(handle);
  LONG active = -1;
  EXPECT_EQ(calibration->IsActive(&active), S_OK);
  return active;
}

TEST_F(OcmmDriver, AHandleBlocksTheDriverUntilItsRelease) {
  ASSERT_EQ(Connect(driver), S_OK);
  CComPtr<IOcmmCalibrationHandle> first = Handle(driver);
  // Several handles may exist for one driver, but only one can hold it at a time. While the first
  // holds it, acquiring the second fails.
  CComPtr<IOcmmCalibrationHandle> second = Handle(driver);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Valid(first), 1);
  ASSERT_EQ(first->AcquireHandle(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Busy);
  EXPECT_EQ(Active(first), 1);
  EXPECT_EQ(Active(second), 0);
  EXPECT_EQ(second->AcquireHandle(), E_FAIL);
  // Releasing a handle that does not hold the driver succeeds and changes nothing, so it cannot
  // free the driver from under the first one.
  EXPECT_EQ(second->ReleaseHandle(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Busy);

  // While the driver is held, Disconnect, Initialise and Disable answer that it is blocked,
  // whereas Resume and Connect answer that the state does not allow them. The holder can still
  // read the properties through its handle.
  EXPECT_EQ(driver->Disconnect(), kBlocked);
  EXPECT_EQ(Initialise(MOcmmMeasurementSettings(), nullptr, 0.0, nullptr), kBlocked);
  EXPECT_EQ(driver->Disable(), kBlocked);
  EXPECT_EQ(driver->Resume(), kNotNow);
  EXPECT_EQ(Connect(driver), kNotNow);
  CComBSTR properties;
  EXPECT_EQ(first->GetProperties(&properties), S_OK);
  EXPECT_NE(Utf8(MString::FromBSTR(properties)).find("ORBIS"), std::string::npos);

  ASSERT_EQ(first->ReleaseHandle(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  EXPECT_EQ(Active(first), 0);

  // Acquired while measuring: refused.
  ASSERT_EQ(Initialise(MOcmmMeasurementSettings(), nullptr, 0.0, nullptr), S_OK);
  EXPECT_EQ(first->AcquireHandle(), E_FAIL);
  CComPtr<IErrorInfo> info;
  // The error object belongs to the calling thread and is cleared by reading it, so it is fetched
  // directly after the failed call, before another COM call can replace it.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  CComBSTR description;
  info->GetDescription(&description);
  EXPECT_NE(Utf8(MString::FromBSTR(description)).find("Forbidden"), std::string::npos)
      << Utf8(MString::FromBSTR(description));
  ASSERT_EQ(driver->Disable(), S_OK);

  // Disconnected: every handle lets go of the driver.
  ASSERT_EQ(driver->Disconnect(), S_OK);
  // The handles live on as objects but are no longer valid. Acquiring and asking for the driver's
  // state fail from now on, while releasing still succeeds, so a client can clean up without
  // checking first.
  EXPECT_EQ(Valid(first), 0);
  EXPECT_EQ(Valid(second), 0);
  EXPECT_EQ(first->AcquireHandle(), E_FAIL);
  EXPECT_EQ(first->ReleaseHandle(), S_OK);
  EXPECT_EQ(Active(first), 0);
  CComQIPtr<ILocaliserCalibrationHandle> calibration(first.p);
  LocaliserState state;
  EXPECT_EQ(calibration->GetDriverState(&state), E_FAIL);
}

TEST_F(OcmmDriver, AHandleThatGoesWhileHoldingTheDriverReleasesIt) {
  ASSERT_EQ(Connect(driver), S_OK);
  CComPtr<IOcmmCalibrationHandle> handle = Handle(driver);
  ASSERT_EQ(handle->AcquireHandle(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Busy);
  // This drops the last reference without a ReleaseHandle before it. The handle must give the
  // driver back as it goes, or the driver would stay in Busy and the Disconnect below would be
  // blocked.
  handle.Release();
  EXPECT_EQ(State(), LocaliserState_Idle);
  EXPECT_EQ(driver->Disconnect(), S_OK);
}

}  // namespace
