// Discovery and the double connection against the simulator: which replies are taken, the
// version-2 route through the router helper service, the refusal's identity text, and the
// connector's own timers.
#include <gtest/gtest.h>

#include "localisers/QuorinOcmmDriver/orbis/orbistcpclientconnector.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnectionclient.h"
#include "localisers/QuorinOcmmDriver/orbis/tests/support/orbis_fixture.h"

namespace {

using ocmmsim::Channel;

// A missing ApplicationVersion fails the parse even though the elements after it are present,
// while a missing Status at the end is accepted and reads as 7. A text with another root element
// and an empty text are refused as well.
TEST(OrbisClientConnector, ReadsTheRefusalIdentityInItsOrder) {
  struct Case {
    const char* text;
    bool ok;
    int status;
  };
  const Case cases[] = {
      {"<ClientIdentity><InstanceIdentifier>4</InstanceIdentifier><ApplicationCode>9</ApplicationCode>"
       "<ApplicationVersion>2.1</ApplicationVersion><ApplicationDisplayName>App</ApplicationDisplayName>"
       "<OrbisTCPProtocolVersion>2.0</OrbisTCPProtocolVersion><Status>3</Status></ClientIdentity>",
       true, 3},
      {"<ClientIdentity><InstanceIdentifier>4</InstanceIdentifier><ApplicationCode>9</ApplicationCode>"
       "<ApplicationVersion>2.1</ApplicationVersion><ApplicationDisplayName>App</ApplicationDisplayName>"
       "<OrbisTCPProtocolVersion>2.0</OrbisTCPProtocolVersion></ClientIdentity>",
       true, 7},
      {"<ClientIdentity><InstanceIdentifier>4</InstanceIdentifier><ApplicationCode>9</ApplicationCode>"
       "<ApplicationDisplayName>App</ApplicationDisplayName>"
       "<OrbisTCPProtocolVersion>2.0</OrbisTCPProtocolVersion></ClientIdentity>",
       false, 0},
      {"<Other/>", false, 0},
      {"", false, 0}};
  for (const Case& c : cases) {
    ClientIdentity identity;
    // Status starts at 0, which is neither of the accepted results 3 and 7, so a parse that
    // returned true without setting it would be noticed.
    int status = 0;
    EXPECT_EQ(OrbisTCPClientConnector::ParseRefusalIdentity(c.text, &identity, &status), c.ok)
        << c.text;
    // The outputs are compared for accepted texts only. What a refused text leaves in them is not
    // part of this check.
    if (!c.ok) continue;
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(identity.ApplicationCode, 9);
    EXPECT_EQ(identity.ApplicationVersion, "2.1");
    EXPECT_EQ(identity.ApplicationDisplayName, "App");
  }
  OrbisTCPClientConnector connector(nullptr, OrbisNetworkSettings{});
  // The text without ApplicationVersion cannot be parsed, so NotifyDenial answers with 154004
  // instead of the 142100 it was given.
  EXPECT_EQ(connector.NotifyDenial(142100, cases[2].text), 154004);
  // The comparison is with the whole chain, so 142100 must not stand in it beside 154004.
  EXPECT_EQ(orbistest::ChainCodes(), std::vector<int>{154004});
}

TEST(OrbisClientConnector, OpensDiscoveryAtOnceThenNotBeforeTheOpeningInterval) {
  // The connector reads this variable through the lambda, which holds it by reference. Adding to
  // it moves the connector's time, and nothing here waits in real time.
  std::int64_t now = 5000000;
  OrbisNetworkSettings network;
  network.requestGroup = "127.0.0.1";
  network.replyGroup = "";
  OrbisTCPClientConnector connector(nullptr, network, [&now] { return now; });
  // A direct step to SCANNING is refused with 142103, and the refusal must leave the connector
  // able to take OPENING on the next line.
  EXPECT_EQ(connector.ChangeState(KDoubleConnectionConnector::SCANNING), 142103);
  ASSERT_EQ(connector.ChangeState(KDoubleConnectionConnector::OPENING), 0);
  // The first opening has no interval to wait for: one Go at the unchanged time of 5000000 already
  // reaches SCANNING.
  EXPECT_EQ(connector.Go(), 0);
  EXPECT_EQ(connector.GetState(), KDoubleConnectionConnector::SCANNING);
  // Reset allows OPENING again but keeps the time of the last opening. If it forgot that time, the
  // Go at 2049 would scan at once, as the first one did.
  connector.Reset();
  ASSERT_EQ(connector.ChangeState(KDoubleConnectionConnector::OPENING), 0);
  // The clock now stands at 5002049, one short of the interval of 2050 since the first opening.
  // The next step to 5002050 reaches it, so the limit itself counts as elapsed.
  now += 2049;
  connector.Go();
  EXPECT_EQ(connector.GetState(), KDoubleConnectionConnector::OPENING);
  now += 1;
  connector.Go();
  EXPECT_EQ(connector.GetState(), KDoubleConnectionConnector::SCANNING);
}

// A connect attempt on a clock that steps 100 ms a reading: the 10 s limit passes in about a
// hundred polls.
int SteppedConnect(const std::string& address,
                   OrbisNetworkSettings network) {
  OrbisTCPConnectionClient client(nullptr, network, orbistest::SteppingClock(100));
  const ClientIdentity identity = orbistest::DriverIdentity();
  const int result = client.ConnectToServer(address, &identity);
  // The callers of this helper all expect the time-out 153621, so this shows that a failed attempt
  // also brings the connector back to IDLE before ConnectToServer returns.
  EXPECT_EQ(client.GetConnector().GetState(), KDoubleConnectionConnector::IDLE);
  return result;
}

TEST(OrbisDiscovery, RepliesThatAreNotTakenEndInTheTimeOut) {
  struct Case {
    const char* name;
    int version;
    std::string replyFrom;
  };
  const Case cases[] = {{"version 0", 0, ""},
                        {"version 5", 5, ""},
                        {"a foreign address", 1, "127.0.0.2"}};
  for (const Case& c : cases) {
    ocmmsim::Config config;
    config.echoVersion = c.version;
    config.replyFrom = c.replyFrom;
    ocmmsim::Simulator simulator(config);
    ASSERT_TRUE(simulator.Start()) << c.name;
    EXPECT_EQ(SteppedConnect("127.0.0.1", orbistest::LoopbackSettings(simulator)), 153621)
        << c.name;
    // A reply that is not taken does not end discovery: the connector must send at least a second
    // request before the time runs out. No manifest may follow, since that would mean the reply
    // had led to a primary connection.
    EXPECT_GE(simulator.Count(Channel::kDiscovery, ocmmsim::kEchoRequest), 2u) << c.name;
    EXPECT_EQ(simulator.Count(Channel::kCommand, ocmmsim::kManifest), 0u) << c.name;
  }
}

TEST(OrbisDiscovery, WithoutAnAcceptTheConnectorListensAndScansAgain) {
  ocmmsim::Config config;
  // Discovery is still answered, so the attempt gets as far as the manifest on the primary
  // connection and then waits for an accept that does not come.
  config.answerManifest = false;
  ocmmsim::Simulator simulator(config);
  ASSERT_TRUE(simulator.Start());
  EXPECT_EQ(SteppedConnect("127.0.0.1", orbistest::LoopbackSettings(simulator)), 153621);
  // Each primary connection given up on: a new reply, a new primary connection, a new manifest.
  EXPECT_GE(simulator.Count(Channel::kCommand, ocmmsim::kManifest), 2u);
  // The token belongs to the step after the accept. One on the data channel would mean that the
  // second connection was opened without it.
  EXPECT_EQ(simulator.Count(Channel::kData, ocmmsim::kToken), 0u);
}

TEST(OrbisDiscovery, AStaleReplyIsIgnoredAndTheNextScanConnects) {
  ocmmsim::Simulator simulator{ocmmsim::Config{}};
  ASSERT_TRUE(simulator.Start());
  // The fault is armed for one reply and before the client starts. Armed later, the first request
  // would get a good reply and the count below would be 1.
  simulator.ArmEchoFault(ocmmsim::EchoFault::kStaleReference, 1);
  OrbisTCPConnectionClient client(nullptr, orbistest::LoopbackSettings(simulator));
  const ClientIdentity identity = orbistest::DriverIdentity();
  ASSERT_EQ(client.ConnectToServer("127.0.0.1", &identity), 0);
  // Exactly two requests: the one whose reply was ignored and the one that led to the connection.
  // A third would mean that a good reply had been passed over too.
  EXPECT_EQ(simulator.Count(Channel::kDiscovery, ocmmsim::kEchoRequest), 2u);
}

TEST(OrbisDiscovery, AVersionTwoReplyFromThisComputerNeedsNoRoute) {
  ocmmsim::Config config;
  config.echoVersion = 2;
  ocmmsim::Simulator simulator(config);
  ASSERT_TRUE(simulator.Start());
  OrbisTCPConnectionClient client(nullptr, orbistest::LoopbackSettings(simulator));
  const ClientIdentity identity = orbistest::DriverIdentity();
  ASSERT_EQ(client.ConnectToServer("127.0.0.1", &identity), 0);
  EXPECT_EQ(simulator.Count(Channel::kRouter, ocmmsim::kRouterAddIPAddressWithInterface), 0u);
  EXPECT_EQ(simulator.Count(Channel::kDiscovery, ocmmsim::kEchoRoute), 0u);
}

// A server on "another computer": the simulator on 127.0.0.2, which is none of this computer's
// listed addresses.
OrbisNetworkSettings RemoteSettings(const ocmmsim::Simulator& simulator) {
  OrbisNetworkSettings network = orbistest::LoopbackSettings(simulator);
  network.requestGroup = "127.0.0.2";
  network.routerAddress = "127.0.0.2";
  return network;
}

TEST(OrbisDiscovery, AVersionTwoReplyFromElsewhereGetsItsRouteAndTheEchoRoute) {
  ocmmsim::Config config;
  config.host = "127.0.0.2";
  config.echoVersion = 2;
  ocmmsim::Simulator simulator(config);
  ASSERT_TRUE(simulator.Start());
  OrbisTCPConnectionClient client(nullptr, RemoteSettings(simulator));
  const ClientIdentity identity = orbistest::DriverIdentity();
  ASSERT_EQ(client.ConnectToServer("127.0.0.2", &identity), 0)
      << KErrorHandler::GetForCurrentThread()->GetErrorCodeList();
  std::uint16_t requestSequence = 0;
  std::string route, routeRequest;
  std::uint16_t routeReference = 0;
  // The log is walked once and later frames overwrite earlier ones, so requestSequence ends as the
  // sequence of the last echo request.
  for (const auto& received : simulator.Log()) {
    ocmmsim::BodyReader reader(received.frame.body);
    if (received.frame.classId == ocmmsim::kEchoRequest) requestSequence = received.frame.sequence;
    if (received.frame.classId == ocmmsim::kEchoRoute) {
      route = reader.String();
      routeReference = received.frame.reference;
    }
    if (received.frame.classId == ocmmsim::kRouterAddIPAddressWithInterface) {
      // The two strings are read in separate statements on purpose. In a single expression joined
      // with + the order of the two reads would be unspecified, and the addresses could change
      // places.
      routeRequest = reader.String();
      routeRequest += "|" + reader.String();
    }
  }
  EXPECT_EQ(routeRequest, "127.0.0.2|127.0.0.1");
  EXPECT_EQ(route,
            "<Route><Version>2</Version><IpAddressRemote>127.0.0.1</IpAddressRemote>"
            "<IpAddressConfig>127.0.0.2</IpAddressConfig></Route>");
  // The echo route refers back to the echo request by carrying that request's sequence number as
  // its reference.
  EXPECT_EQ(routeReference, requestSequence);
}

TEST(OrbisDiscovery, ARemoteAddressThatIsNoIPv4AddressNeverReachesTheRouter) {
  // Each text fails in its own way: words after a valid address, a host name, a part above 255,
  // and a leading blank. None may be trimmed or cut down to a usable address.
  for (const char* remote : {"127.0.0.1; route add", "example.com", "127.0.0.256", " 127.0.0.1"}) {
    ocmmsim::Config config;
    config.host = "127.0.0.2";
    config.echoVersion = 2;
    config.remoteAddress = remote;
    ocmmsim::Simulator simulator(config);
    ASSERT_TRUE(simulator.Start());
    // A refused address is handled like a reply that was not taken. The attempt runs into the
    // time-out, with no router call, no echo route and no manifest.
    EXPECT_EQ(SteppedConnect("127.0.0.2", RemoteSettings(simulator)), 153621) << remote;
    EXPECT_EQ(simulator.Count(Channel::kRouter, ocmmsim::kRouterAddIPAddressWithInterface), 0u);
    EXPECT_EQ(simulator.Count(Channel::kDiscovery, ocmmsim::kEchoRoute), 0u);
    EXPECT_EQ(simulator.Count(Channel::kCommand, ocmmsim::kManifest), 0u);
  }
}

TEST(OrbisDiscovery, EachScanGoesToTheConfiguredPeerAgainAfterAnEchoRoute) {
  // Replies come from 127.0.0.3, where no server listens: the route is set and the echo route
  // goes there, the primary connection fails, and the next scans go to the request address.
  ocmmsim::Config config;
  config.host = "127.0.0.2";
  config.replyFrom = "127.0.0.3";
  config.echoVersion = 2;
  ocmmsim::Simulator simulator(config);
  ASSERT_TRUE(simulator.Start());
  EXPECT_EQ(SteppedConnect("127.0.0.3", RemoteSettings(simulator)), 153621);
  EXPECT_GE(simulator.Count(Channel::kReply, ocmmsim::kEchoRoute), 1u);
  EXPECT_GE(simulator.Count(Channel::kDiscovery, ocmmsim::kEchoRequest), 2u);
  // An echo request on the reply channel would mean that the connector had kept the echo route's
  // destination for its next scan instead of returning to the request address.
  EXPECT_EQ(simulator.Count(Channel::kReply, ocmmsim::kEchoRequest), 0u);
}

TEST(OrbisDiscovery, TheConfiguredAddressMustBeTheReplier) {
  ocmmsim::Simulator simulator{ocmmsim::Config{}};
  ASSERT_TRUE(simulator.Start());
  EXPECT_EQ(SteppedConnect("127.0.0.3", orbistest::LoopbackSettings(simulator)), 153621);
  EXPECT_EQ(simulator.Count(Channel::kCommand, ocmmsim::kManifest), 0u);
}

}  // namespace
