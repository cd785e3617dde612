// The server connection and its client against the simulator on loopback: connecting, the
// blocking requests and their results, the settings document both ways, the handlers, the
// server's messages and faults, and the refusals.
#include <gtest/gtest.h>

#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnection.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnectionclient.h"
#include "localisers/QuorinOcmmDriver/orbis/tests/support/orbis_fixture.h"

namespace {

using ocmmsim::Channel;

// An object's whole-object archive text.
std::string ArchiveText(KAnyObject& object) {
  // Two objects with equal texts agree in each key they write, which lets the tests compare whole
  // settings without an equality operator. The empty contents give the archive a blank document to
  // write into.
  KArchiveXML archive;
  archive.SetContents("", false);
  object.WriteObject(archive);
  return archive.GetContents();
}

// The simulator's default settings document with one key's text replaced.
std::string SettingsWith(const std::string& from, const std::string& to) {
  // The text to replace must occur in the document, because replace throws when find returns npos.
  // Only the first occurrence changes, so callers include the tag, as in "<TriggerAveraging>6<",
  // to hit the right key.
  std::string text = ocmmsim::kDefaultSettingsDocument;
  text.replace(text.find(from), from.size(), to);
  return text;
}

// A hardware configuration as the server reports it: its keys under the root.
const char kHardwareDocument[] =
    "<KArchiveXML version=\"2.0\">\n<MaxScanningRateInHz>500</MaxScanningRateInHz>\n"
    "<TotalNumberOfLeds>24</TotalNumberOfLeds>\n<ActiveCameraSerialNumber>C-1"
    "</ActiveCameraSerialNumber>\n<ActiveProbeSerialNumber>H-17</ActiveProbeSerialNumber>\n"
    "<ActiveProbeTipRadius>1.5</ActiveProbeTipRadius>\n<ActiveProbeTipNumber>2"
    "</ActiveProbeTipNumber>\n<VexscanCameraSerialNumber/>\n<ConnectedCameraSerialNumbers>\n"
    "<value0>C-1</value0>\n</ConnectedCameraSerialNumbers>\n<ConnectedHalcyList>\n"
    "<value0>H-17</value0>\n</ConnectedHalcyList>\n<ConnectedVexscanProbeList/>\n"
    "</KArchiveXML>";
using orbistest::ChainCodes;
using orbistest::ChainHas;

// One object stands in for all the handler kinds and for the owner's error callback, and keeps
// what it was told for the test to check afterwards.
struct Recorder : OrbisStateChangeHandler,
                  OrbisSettingsChangeHandler,
                  OrbisButtonEventHandler,
                  OrbisHardwareConfigChangeHandler,
                  OrbisCycleHandler,
                  OrbisErrorCallback {
  void OnStateChange(int state) override { states.push_back(state); }
  // Stores the archive text and not the pointer, so the record does not depend on how long the
  // settings object lives after the call.
  void OnSettingsChange(ORBISSettings* settings) override {
    settingsTexts.push_back(ArchiveText(*settings));
  }
  void OnButtonEvent(int button) override { buttons.push_back(button); }
  void OnHardwareConfigChange(OrBisHardwareConfiguration* configuration) override {
    configurations.push_back(ArchiveText(*configuration));
  }
  // The group is recorded even when the cycle brings no values. Only the first value is looked at,
  // and only if it is a pose.
  void OnCycle(int group, std::vector<KValue*>* values) override {
    groups.push_back(group);
    if (!values->empty()) {
      // Row 0, column 3 of the pose matrix is the x coordinate of its origin.
      if (auto* pose = dynamic_cast<KValue6D*>((*values)[0])) origins.push_back(pose->GetValue()(0, 3));
    }
  }
  void OnOrbisError() override { ++errors; }

  std::vector<int> states, buttons, groups;
  std::vector<std::string> settingsTexts, configurations;
  std::vector<double> origins;
  int errors = 0;
};

// Each test gets its own simulator and recorder, and makes its connection itself by calling
// Connect, so a test can prepare things before the link exists.
class OrbisConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(simulator.Start()); }

  // The recorder goes in as the owner's error callback only. The change, button and cycle handlers
  // still have to be registered by each test that wants them.
  std::unique_ptr<OrbisTCPConnection> MakeConnection(KStopwatch::Clock clock = {}) {
    return std::make_unique<OrbisTCPConnection>(orbistest::DriverIdentity(), &recorder,
                                                orbistest::LoopbackSettings(simulator), clock);
  }

  // Replaces the connection object, so handlers registered on an earlier one are gone. Reconnect
  // opens the link again on the same object, which keeps its handlers.
  void Connect() {
    connection = MakeConnection();
    Reconnect();
  }

  // Connected on both sides: the simulator has checked the token too.
  void Reconnect() {
    ASSERT_EQ(connection->Connect("127.0.0.1"), 0)
        << KErrorHandler::GetForCurrentThread()->GetErrorCodeList();
    ASSERT_TRUE(connection->IsConnected());
    // Connect returns when the driver's side is ready, and the simulator may need a moment more.
    // Tests send messages right after this, so both sides must agree first.
    ASSERT_TRUE(orbistest::PollUntil([&] { return simulator.IsConnected(); }, [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
  }

  // HandleEvents until done() (bounded).
  template <class Done>
  bool HandleUntil(Done done) {
    // Events are handled on this thread, so handlers run inside this call and the recorder needs
    // no lock. The result of HandleEvents is not looked at: tests that expect a failure find it in
    // the error chain or in the connection's state.
    return orbistest::PollUntil(done, [&] {
      connection->HandleEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }

  // Members are destroyed in reverse order, so the connection goes first, while the recorder it
  // points to and the simulator it talks to still exist. Keep this order.
  ocmmsim::Simulator simulator{ocmmsim::Config{}};
  Recorder recorder;
  std::unique_ptr<OrbisTCPConnection> connection;
};

TEST_F(OrbisConnectionTest, ConnectsThroughDiscoveryWithTheIdentityManifest) {
  Connect();
  const std::string identity = simulator.ManifestIdentity();
  EXPECT_NE(identity.find("<ApplicationCode>21000</ApplicationCode>"), std::string::npos);
  // The protocol version follows the ClientIdentity element, outside it.
  const auto close = identity.find("</ClientIdentity>");
  const auto version = identity.find("<OrbisTCPProtocolVersion>2.0</OrbisTCPProtocolVersion>");
  ASSERT_NE(close, std::string::npos);
  // A position that was not found is npos, the largest value, and would pass this comparison. The
  // next check excludes that.
  EXPECT_GT(version, close);
  EXPECT_NE(version, std::string::npos);
  EXPECT_EQ(connection->GetClient().GetConnector().GetState(), KDoubleConnectionConnector::IDLE);
  // A second connect while connected: the plain 153615, the connection kept.
  EXPECT_EQ(connection->GetClient().ConnectToServer("127.0.0.1", nullptr), 153615);
  EXPECT_TRUE(connection->IsConnected());
}

// The four measurement requests are numbered 0 to 3 in call order. SetSettings takes no number, so
// the counter ends at 4 after five calls.
TEST_F(OrbisConnectionTest, BlockingRequestsCarryTheCounterAndEndWithTheirResult) {
  Connect();
  EXPECT_EQ(connection->StartMeasurement(), 0);
  EXPECT_EQ(connection->Trigger(), 0);
  EXPECT_EQ(connection->Resume(), 0);
  EXPECT_EQ(connection->StopMeasurement(), 0);
  ORBISSettings settings;
  EXPECT_EQ(connection->SetSettings(settings), 0);
  EXPECT_EQ(connection->GetRequestCounter(), 4);
  const auto log = simulator.Log();
  std::vector<std::pair<std::uint16_t, std::uint16_t>> requests;
  for (const auto& received : log) {
    // Leaves out the data channel and the frames with lower class ids, which are not among the
    // requests under test.
    if (received.channel != Channel::kCommand || received.frame.classId < 1564) continue;
    // The first two bytes of the body form a number with the low byte first: 3 and 0 give 3.
    requests.push_back({received.frame.classId,
                        static_cast<std::uint16_t>(received.frame.body[0] | received.frame.body[1] << 8)});
  }
  // The class ids do not rise with the calls: Resume is 1567 and StopMeasurement 1566, so they
  // appear in that order here.
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected{
      {1564, 0}, {1565, 1}, {1567, 2}, {1566, 3}, {1569, 0}};
  EXPECT_EQ(requests, expected);
}

// The server gives the same failed result to all four requests. Start and Resume pass it on under
// their own code, while Stop and Trigger count as done and return 0.
TEST_F(OrbisConnectionTest, AFailedResultFailsStartAndResumeButNotStopAndTrigger) {
  Connect();
  struct Case {
    int (OrbisTCPConnection::*request)();
    int expected;
  };
  for (const Case& c : {Case{&OrbisTCPConnection::StartMeasurement, 153708},
                        Case{&OrbisTCPConnection::Resume, 153714},
                        Case{&OrbisTCPConnection::StopMeasurement, 0},
                        Case{&OrbisTCPConnection::Trigger, 0}}) {
    // The fault is armed anew for each request, so each one meets exactly the result it is tested
    // with.
    simulator.ArmRequestFault(ocmmsim::RequestFault::kBusy, 1, 158129);
    EXPECT_EQ(((*connection).*c.request)(), c.expected);
    if (c.expected) {
      // The chain runs from the cause to the outermost code: the server's 158129 is first and the
      // code the call returned is last.
      EXPECT_EQ(ChainCodes().front(), 158129);
      EXPECT_TRUE(ChainHas(154602));
      EXPECT_EQ(ChainCodes().back(), c.expected);
    }
  }
}

// The two messages may come in either order. A wait that looked for the result only once the
// acknowledgement was in would drop the early one and then run into its time-out.
TEST_F(OrbisConnectionTest, AResultAheadOfItsAcknowledgementStillCompletesTheRequest) {
  Connect();
  // The fault covers two requests, one for each of the calls that follow, so both kinds of request
  // are tried with the swapped order.
  simulator.ArmRequestFault(ocmmsim::RequestFault::kResultBeforeAck, 2);
  EXPECT_EQ(connection->StartMeasurement(), 0);
  EXPECT_EQ(connection->SetSettingsSynchronously(ORBISSettings()), 0);
}

TEST(OrbisConnectionTimeout, ARequestWithoutResultTimesOutWithItsCode) {
  ocmmsim::Simulator simulator{ocmmsim::Config{}};
  ASSERT_TRUE(simulator.Start());
  OrbisTCPConnection connection(orbistest::DriverIdentity(), nullptr,
                                orbistest::LoopbackSettings(simulator));
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0);
  // The wait's clock steps a second per reading: the limits pass within a few passes.
  OrbisTCPConnection stepped(orbistest::DriverIdentity(), nullptr,
                             orbistest::LoopbackSettings(simulator), orbistest::SteppingClock(1000));
  // The first connection has to be gone before the second one connects, and the simulator must
  // have noticed it too, hence the wait on its side.
  connection.Disconnect();
  ASSERT_TRUE(orbistest::PollUntil([&] { return !simulator.IsConnected(); }, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }));
  ASSERT_EQ(stepped.Connect("127.0.0.1"), 0);
  // Both requests use the same connection. That Trigger reaches its own time-out after the one of
  // StartMeasurement shows that a time-out leaves the link open.
  for (auto [request, code] : {std::pair{&OrbisTCPConnection::StartMeasurement, 153709},
                               std::pair{&OrbisTCPConnection::Trigger, 153711}}) {
    simulator.ArmRequestFault(ocmmsim::RequestFault::kNoResult, 1);
    EXPECT_EQ((stepped.*request)(), code);
    // A time-out is the root of its chain: no server code comes before it, and the returned code
    // is the only one.
    EXPECT_EQ(ChainCodes(), std::vector<int>{code});
  }
}

TEST_F(OrbisConnectionTest, GetSettingsTakesTheServersDocumentAndFailsWithoutOne) {
  Connect();
  ORBISSettings settings;
  ASSERT_EQ(connection->GetSettings(settings), 0);
  EXPECT_NE(ArchiveText(settings).find("<SelectedHalcySerialNumber>H-17<"), std::string::npos);
  EXPECT_TRUE(recorder.settingsTexts.empty());
  // A request that brings no document must leave the caller's object alone, so its text is
  // compared with that of a newly made one.
  ORBISSettings untouched;
  simulator.ArmRequestFault(ocmmsim::RequestFault::kNoResult, 1);
  EXPECT_EQ(connection->GetSettings(untouched), 153716);
  EXPECT_EQ(ChainCodes(), (std::vector<int>{153612, 153716}));
  ORBISSettings fresh;
  EXPECT_EQ(ArchiveText(untouched), ArchiveText(fresh));
  // Both calls took a number, the failed one as well, so numbers are not used again after a
  // failure.
  EXPECT_EQ(connection->GetRequestCounter(), 2);
}

TEST_F(OrbisConnectionTest, SetSettingsSendsTheDocumentTheSimulatorKeeps) {
  Connect();
  ORBISSettings settings;
  KArchiveXML document;
  // The value differs from the simulator's default of 6, so finding 7 there afterwards shows that
  // the document sent was the one kept.
  ASSERT_EQ(document.SetContents(SettingsWith("<TriggerAveraging>6<", "<TriggerAveraging>7<"),
                                 true),
            0);
  ASSERT_EQ(settings.ReadObject(document), 0);
  ASSERT_EQ(connection->SetSettingsSynchronously(settings), 0);
  EXPECT_NE(simulator.KeptSettings().find("<TriggerAveraging>7</TriggerAveraging>"),
            std::string::npos);
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // kept text begins with the archive's root element.
  EXPECT_EQ(simulator.KeptSettings().rfind("<KArchiveXML version=", 0), 0u);
}

TEST_F(OrbisConnectionTest, ServerMessagesReachTheirHandlers) {
  Connect();
  ASSERT_EQ(connection->RegisterButtonEventHandler(&recorder), 0);
  // Registering the same handler a second time is refused with a code of its own for each kind of
  // handler: 153730 for buttons, 153728 for settings further down.
  ASSERT_EQ(connection->RegisterButtonEventHandler(&recorder), 153730);
  ASSERT_EQ(connection->RegisterSettingsChangeHandler(&recorder), 0);
  ASSERT_EQ(connection->RegisterHardwareConfigChangeHandler(&recorder), 0);
  ASSERT_EQ(connection->RegisterStateChangeHandler(&recorder), 0);
  ASSERT_EQ(connection->RegisterCycleHandler(1, &recorder), 0);
  // The subscription reaches the server before RegisterCycleHandler returns, with no event
  // handling in between. Ending it works differently, as the last lines of this test show.
  EXPECT_EQ(simulator.Subscriptions(), std::set<std::uint32_t>{1});
  connection->HandleEvents();
  EXPECT_EQ(connection->RegisterSettingsChangeHandler(&recorder), 153728);

  simulator.SendStateChange(5);
  // The 32 bits all set arrive in the handler's signed int as -1.
  simulator.SendButtonEvent(0xFFFFFFFF);
  simulator.SendSettings(SettingsWith("<TriggerAveraging>6<", "<TriggerAveraging>7<"));
  simulator.SendHardwareConfigChanged(kHardwareDocument);
  ocmmsim::CycleItem pose;
  // The origin 1, 2, 3 comes first, followed by the nine numbers of an identity rotation. The
  // recorder therefore notes 1 as the x coordinate.
  pose.values = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  simulator.SendCycle(1, 1, {pose});
  simulator.SendCycle(2, 1, {pose});  // nobody's group: freed all the same
  // The configuration is the last message on the command connection, so once it is in, the state,
  // button and settings messages before it have been handled too. Cycles travel on the data
  // connection and have to be waited for separately.
  ASSERT_TRUE(HandleUntil([&] { return !recorder.groups.empty() && !recorder.configurations.empty(); }));
  EXPECT_EQ(recorder.states, std::vector<int>{5});
  EXPECT_EQ(connection->GetState(), 5);
  EXPECT_EQ(recorder.buttons, std::vector<int>{-1});
  ASSERT_EQ(recorder.settingsTexts.size(), 1u);
  EXPECT_NE(recorder.settingsTexts[0].find("<TriggerAveraging>7<"), std::string::npos);
  EXPECT_NE(recorder.configurations[0].find("<MaxScanningRateInHz>500<"), std::string::npos);
  // Group 2 was sent as well but has no handler, so only group 1 may appear.
  EXPECT_EQ(recorder.groups, std::vector<int>{1});
  EXPECT_EQ(recorder.origins, std::vector<double>{1});

  // The last handler of a group gone: unsubscribed at the next HandleEvents, not at once.
  ASSERT_EQ(connection->UnregisterCycleHandler(1, &recorder), 0);
  // The handler is already out of the group although the server still has the subscription, so a
  // second removal is refused.
  EXPECT_EQ(connection->UnregisterCycleHandler(1, &recorder), 153707);
  EXPECT_EQ(simulator.Subscriptions(), std::set<std::uint32_t>{1});
  connection->HandleEvents();
  EXPECT_TRUE(simulator.Subscriptions().empty());
}

TEST_F(OrbisConnectionTest, TheDataConnectionIsDrainedBeforeTheCommandConnection) {
  Connect();
  struct Order : OrbisStateChangeHandler, OrbisCycleHandler {
    void OnStateChange(int) override { events.push_back("state"); }
    void OnCycle(int, std::vector<KValue*>*) override { events.push_back("cycle"); }
    std::vector<std::string> events;
  } order;
  ASSERT_EQ(connection->RegisterStateChangeHandler(&order), 0);
  ASSERT_EQ(connection->RegisterCycleHandler(0, &order), 0);
  // Takes whatever the registrations left waiting, so that the single handling below meets just
  // the two messages sent next.
  connection->HandleEvents();
  // The state change is sent first on purpose: handling in order of sending would give state
  // before cycle, the opposite of what is expected.
  simulator.SendStateChange(2);
  simulator.SendCycle(0, 0, {ocmmsim::CycleItem{}});
  // Both are waiting in the sockets before one handling takes them.
  OrbisTCPConnectionClient& client = connection->GetClient();
  // Without both waits one message might still be on its way, and a single HandleEvents would then
  // deliver only the other.
  ASSERT_TRUE(client.GetCommandConnection()->WaitReady(false, 5000));
  ASSERT_TRUE(client.GetDataConnection()->WaitReady(false, 5000));
  ASSERT_EQ(connection->HandleEvents(), 0);
  EXPECT_EQ(order.events, (std::vector<std::string>{"cycle", "state"}));
}

TEST_F(OrbisConnectionTest, ErrorsFromTheServer) {
  Connect();
  // An error message fails the event handling; both connections stay.
  simulator.SendError({{158001, "Server trouble."}});
  ASSERT_TRUE(HandleUntil([&] { return ChainHas(158001); }));
  // The server's code is at the root, and the layers that passed the failure on follow, up to
  // 153700.
  EXPECT_EQ(ChainCodes(),
            (std::vector<int>{158001, 154402, 153603, 17004, 17000, 153610, 153600, 153700}));
  EXPECT_TRUE(connection->IsConnected());
  // A spontaneous error while nothing is awaited: the owner's callback, once.
  simulator.SendSpontaneousError({{158002, "Spontaneous."}});
  ASSERT_TRUE(HandleUntil([&] { return recorder.errors == 1; }));
  EXPECT_EQ(recorder.errors, 1);
  // During a request: the request fails with the server's chain at the root.
  simulator.ArmRequestFault(ocmmsim::RequestFault::kNoResult, 1);
  simulator.SendSpontaneousError({{158003, "During resume."}});
  EXPECT_EQ(connection->Resume(), 153714);
  EXPECT_EQ(ChainCodes().front(), 158003);
  // The count is still 1 from the earlier error: one that fails a request is reported through that
  // request and not through the callback as well.
  EXPECT_EQ(recorder.errors, 1);
}

TEST_F(OrbisConnectionTest, ADisconnectRequestClosesOnceTheOutermostHandlingEnds) {
  Connect();
  simulator.SendDisconnect();
  ASSERT_TRUE(HandleUntil([&] { return !connection->IsConnected(); }));
  EXPECT_EQ(connection->GetState(), 0);
  // With the link gone the request fails with the not-connected code 153608 at the root, under the
  // same 153708 as other failures of StartMeasurement.
  EXPECT_EQ(connection->StartMeasurement(), 153708);
  EXPECT_EQ(ChainCodes(), (std::vector<int>{153608, 153708}));
}

TEST_F(OrbisConnectionTest, FramingFaults) {
  Connect();
  // A frame in two parts arrives whole; an unknown class is dropped and the link goes on.
  ASSERT_EQ(connection->RegisterStateChangeHandler(&recorder), 0);
  simulator.SendSplitStateChange(3, 30);
  simulator.SendUnknownClass();
  simulator.SendStateChange(4);
  // States 3 and 4 enclose the unknown message. Receiving both shows that the split frame was put
  // together and that reading resumed at the right byte after the dropped one.
  ASSERT_TRUE(HandleUntil([&] { return recorder.states.size() == 2; }));
  EXPECT_EQ(recorder.states, (std::vector<int>{3, 4}));
  EXPECT_TRUE(connection->IsConnected());
  // A header shorter than itself, or longer than the window, cannot be trusted: the connection
  // closes.
  simulator.SendShortFrame();
  ASSERT_TRUE(HandleUntil([&] { return !connection->IsConnected(); }));
  // The first bad header closed the link, so the second needs a new one.
  Reconnect();
  simulator.SendOversizeFrame();
  ASSERT_TRUE(HandleUntil([&] { return !connection->IsConnected(); }));
}

// A state handler that handles events itself, as a handler may.
struct NestedHandler : OrbisStateChangeHandler, OrbisButtonEventHandler {
  // The link's state is noted before the call is counted, so a test that waits for calls to rise
  // can rely on connectedAfterNested being set.
  void OnStateChange(int) override {
    connection->HandleEvents();
    connectedAfterNested = connection->IsConnected();
    ++calls;
  }
  void OnButtonEvent(int) override { ++buttons; }
  OrbisTCPConnection* connection = nullptr;
  bool connectedAfterNested = false;
  int calls = 0;
  int buttons = 0;
};

TEST_F(OrbisConnectionTest, NestedHandlingNeverClosesUnderTheOuterOne) {
  Connect();
  NestedHandler nested;
  nested.connection = connection.get();
  ASSERT_EQ(connection->RegisterStateChangeHandler(&nested), 0);
  connection->HandleEvents();
  // The disconnect request, and the broken command connection, reach the nested handling.
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "disconnect request");
    nested.calls = 0;
    // The state change goes ahead of the fault, so its handler is running when the disconnect or
    // the broken link is met by the nested HandleEvents.
    simulator.SendStateChange(1);
    if (drop) {
      simulator.DropCommandConnection();
    } else {
      simulator.SendDisconnect();
    }
    ASSERT_TRUE(HandleUntil([&] { return nested.calls > 0 && !connection->IsConnected(); }))
        << KErrorHandler::GetForCurrentThread()->GetErrorCodeList();
    // Inside the handler the connection still counts as open. It closes only after the outer
    // handling has returned from its handlers, which would otherwise go on with connections
    // already taken down.
    EXPECT_TRUE(nested.connectedAfterNested);
    ASSERT_TRUE(orbistest::PollUntil([&] { return !simulator.IsConnected(); }, [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    // The handler is registered once, before the loop, and is called in the second round too, so
    // registrations last across a reconnect.
    Reconnect();
  }
}

// The set of handlers to call is settled when a message's dispatch begins, so a handler may
// register another without it joining in halfway.
TEST_F(OrbisConnectionTest, AHandlerRegisteredDuringDispatchIsNotCalledInIt) {
  Connect();
  struct Registering : OrbisStateChangeHandler {
    void OnStateChange(int) override {
      ++calls;
      // The second call tries to register the recorder again. State 6 must still be recorded once
      // and not twice.
      connection->RegisterStateChangeHandler(other);
    }
    OrbisTCPConnection* connection = nullptr;
    OrbisStateChangeHandler* other = nullptr;
    int calls = 0;
  } registering;
  registering.connection = connection.get();
  registering.other = &recorder;
  ASSERT_EQ(connection->RegisterStateChangeHandler(&registering), 0);
  simulator.SendStateChange(2);
  ASSERT_TRUE(HandleUntil([&] { return registering.calls == 1; }));
  EXPECT_TRUE(recorder.states.empty());
  simulator.SendStateChange(6);
  ASSERT_TRUE(HandleUntil([&] { return registering.calls == 2; }));
  EXPECT_EQ(recorder.states, std::vector<int>{6});
}

TEST(OrbisRefusal, EachStatusHasItsCodeAndAnUnknownOneIsNoSuccess) {
  struct Case {
    int status;
    int code;
    const char* detail;
  };
  // Statuses 1 to 5 have codes of their own, and the others listed, a missing status among them,
  // end in 153620. Status 0 is included because a refusal carrying it must not pass for success.
  const Case cases[] = {
      {1, 153615, "($applicationName=\"Other application\"$applicationVersion=\"4.2\")"},
      {2, 153616, nullptr},
      {3, 153619, "($protocolVersion=\"2.0\")"},
      {4, 153617, nullptr},
      {5, 153618, nullptr},
      {7, 153620, nullptr},
      {ocmmsim::kNoStatus, 153620, nullptr},
      {0, 153620, nullptr},
      {6, 153620, nullptr},
      {9, 153620, nullptr}};
  for (const Case& c : cases) {
    ocmmsim::Config config;
    config.refusalStatus = c.status;
    ocmmsim::Simulator simulator(config);
    ASSERT_TRUE(simulator.Start());
    // Uses the client directly, without the connection above it, so the returned code is the one
    // the client itself assigns.
    OrbisTCPConnectionClient client(nullptr, orbistest::LoopbackSettings(simulator));
    const ClientIdentity identity = orbistest::DriverIdentity();
    EXPECT_EQ(client.ConnectToServer("127.0.0.1", &identity), c.code) << c.status;
    EXPECT_EQ(ChainCodes(), std::vector<int>{c.code});
    const std::string text = KErrorHandler::GetForCurrentThread()->GetText(0);
    if (c.detail) {
      // The detail has to stand at the end of the message. Requiring the text to be longer than
      // the detail ensures that some message precedes it and keeps the subtraction from going
      // below zero.
      EXPECT_TRUE(text.size() > std::strlen(c.detail) &&
                  text.compare(text.size() - std::strlen(c.detail), std::string::npos, c.detail) == 0)
          << text;
    } else {
      // Without details the text must be the plain one from the error map, with nothing appended.
      EXPECT_EQ(text, KErrorMap::GetInstance().GetErrorText(c.code));
    }
    // A refusal leaves nothing half open: client and connector are both back in their initial
    // states.
    EXPECT_EQ(client.GetState(), OrbisTCPConnectionClient::kNotConnected);
    EXPECT_EQ(client.GetConnector().GetState(), KDoubleConnectionConnector::IDLE);
  }
}

}  // namespace

// Hostile servers. A flood between a request's acknowledgement and its result: the request
// ends at its limit however fast the messages come. The wait's clock steps 100 ms a reading and
// is read between messages, so the 20 s limit passes after some 200 readings and as many
// messages at most, long before the flood's minute is over.
TEST(OrbisHostileServer, AFloodWhileARequestWaitsEndsItAtItsLimit) {
  // State changes load the command connection and cycles the data connection, so the limit is
  // tested against each of them.
  for (ocmmsim::Flood flood : {ocmmsim::Flood::kStateChanges, ocmmsim::Flood::kCycles}) {
    SCOPED_TRACE(static_cast<int>(flood));
    ocmmsim::Simulator simulator{ocmmsim::Config{}};
    ASSERT_TRUE(simulator.Start());
    Recorder recorder;
    OrbisTCPConnection connection(orbistest::DriverIdentity(), &recorder,
                                  orbistest::LoopbackSettings(simulator),
                                  orbistest::SteppingClock(100));
    ASSERT_EQ(connection.Connect("127.0.0.1"), 0);
    struct Counter : OrbisStateChangeHandler, OrbisCycleHandler {
      void OnStateChange(int) override { ++count; }
      void OnCycle(int, std::vector<KValue*>*) override { ++count; }
      std::uint64_t count = 0;
    } counter;
    ASSERT_EQ(connection.RegisterStateChangeHandler(&counter), 0);
    ASSERT_EQ(connection.RegisterCycleHandler(1, &counter), 0);
    // The count is practically unlimited, so the flood would run its full 60000 ms if nobody
    // stopped it.
    simulator.ArmFlood(flood, 60000, UINT64_MAX);
    // Real time is measured apart from the stepping clock that drives the wait, since the two run
    // at different speeds.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(connection.StartMeasurement(), 153709);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ChainCodes(), std::vector<int>{153709});
    EXPECT_GT(counter.count, 0u);
    // The 20 s limit divided by 100 ms a reading gives 200 readings. With one reading between
    // messages, no more than 200 can have been delivered.
    EXPECT_LE(counter.count, 200u);
    // Half the flood's length in real time, so passing shows that the request ended by its own
    // limit and not because the messages stopped.
    EXPECT_LT(waited, std::chrono::seconds(30));
    connection.Disconnect();  // the flood's next write fails
    ASSERT_TRUE(orbistest::PollUntil([&] { return simulator.FloodEnded(); }, [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
  }
}

// A million cycles of distinct groups nobody handles: each dropped on arrival and counted, no
// entry kept for its group; a handled group's cycles still arrive.
TEST_F(OrbisConnectionTest, CyclesOfAMillionUnhandledGroupsAreDroppedAndCounted) {
  Connect();
  // Group 1 has a handler from the start, so the groups of the flood are dropped for want of their
  // own handler and not because none is registered at all.
  ASSERT_EQ(connection->RegisterCycleHandler(1, &recorder), 0);
  constexpr std::uint64_t kCycles = 1000000;
  simulator.ArmFlood(ocmmsim::Flood::kDistinctGroups, 120000, kCycles);
  // The flood runs while this request waits, so when the call returns with success all the cycles
  // have been sent, as the next two checks confirm.
  ASSERT_EQ(connection->StartMeasurement(), 0)
      << KErrorHandler::GetForCurrentThread()->GetErrorCodeList();
  ASSERT_TRUE(simulator.FloodEnded());
  ASSERT_EQ(simulator.FloodSent(), kCycles);
  // The data connection may still hold the last of them.
  ASSERT_TRUE(orbistest::PollUntil([&] { return connection->GetDroppedCycleCount() == kCycles; },
                                   [&] { connection->HandleEvents(); }, 60000));
  // A cycle of the handled group must still get through after the flood, and must leave the
  // dropped count as it was.
  simulator.SendCycle(1, 0, {ocmmsim::CycleItem{}});
  ASSERT_TRUE(HandleUntil([&] { return !recorder.groups.empty(); }));
  EXPECT_EQ(recorder.groups, std::vector<int>{1});
  EXPECT_EQ(connection->GetDroppedCycleCount(), kCycles);
}

// Settings texts that inflate past any settings document: refused before they are read, the
// handlers not told, the connection kept; the next document is taken.
TEST_F(OrbisConnectionTest, ASettingsTextThatInflatesPastAnyDocumentIsRefused) {
  Connect();
  ASSERT_EQ(connection->RegisterSettingsChangeHandler(&recorder), 0);
  // A readable document of 16 MiB, almost all blanks: some 16 KiB compressed.
  std::string inflating = ocmmsim::kDefaultSettingsDocument;
  // The blanks go in before the closing tag so that the document stays readable. Their number is
  // 16 MiB less the original length, which makes the whole text exactly 16777216 bytes.
  inflating.insert(inflating.rfind("</KArchiveXML>"),
                   std::string((16u << 20) - inflating.size(), ' '));
  const std::string packed = ocmmsim::Compress(inflating);
  // The packed text stays small, so it is the inflated size and not the size of the message that
  // leads to the refusal.
  ASSERT_LT(packed.size(), 40000u);
  // The same stream behind a length field of 1 MiB: it would inflate on past it.
  std::string understated = packed;
  // The length field has its low byte first: 00 00 10 00 is 0x100000, or 1048576 bytes. The
  // explicit 4 is needed because the literal begins with zero bytes, at which a plain C string
  // would end.
  understated.replace(0, 4, std::string("\x00\x00\x10\x00", 4));
  for (const std::string& text : {packed, understated}) {
    simulator.SendPackedSettings(text);
    ASSERT_TRUE(HandleUntil([&] { return ChainHas(153614); }));
    EXPECT_TRUE(connection->IsConnected());
  }
  // Both refusals must pass without a call to the handler, so that the one text that arrives
  // afterwards is the readable document.
  EXPECT_TRUE(recorder.settingsTexts.empty());
  simulator.SendSettings(SettingsWith("<TriggerAveraging>6<", "<TriggerAveraging>8<"));
  ASSERT_TRUE(HandleUntil([&] { return !recorder.settingsTexts.empty(); }));
  EXPECT_NE(recorder.settingsTexts[0].find("<TriggerAveraging>8<"), std::string::npos);
}

// An acknowledgement dripped past the link's remainder time-out, or cut by the server closing:
// the request fails and the connection is closed at once, not at the next event handling.
TEST_F(OrbisConnectionTest, ARequestThatFindsTheConnectionBrokenClosesIt) {
  Connect();
  // In both cases the driver has read only part of the acknowledgement and cannot tell where the
  // next message would begin, so the link cannot be used any further.
  for (auto fault : {ocmmsim::RequestFault::kDripAcknowledgement,
                     ocmmsim::RequestFault::kCloseInAcknowledgement}) {
    SCOPED_TRACE(static_cast<int>(fault));
    simulator.ArmRequestFault(fault, 1);
    EXPECT_EQ(connection->StartMeasurement(), 153708);
    EXPECT_TRUE(ChainHas(153605));
    // No HandleEvents has run since the request, so the closing seen here was done by the request
    // itself.
    EXPECT_FALSE(connection->IsConnected());
    EXPECT_EQ(connection->GetState(), 0);
    ASSERT_TRUE(orbistest::PollUntil([&] { return !simulator.IsConnected(); }, [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    // The same connection object must be able to connect again after each fault, and the next
    // round needs a working link to break.
    Reconnect();
  }
}
