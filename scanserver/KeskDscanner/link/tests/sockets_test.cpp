// The socket classes: error mapping, address helpers, connect time-outs, UDP datagrams, and
// the double connection connector on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "framework/k/ksocketlocaldgram.h"
#include "framework/k/ksockettcp.h"
#include "framework/k/ksocketudp.h"
#include "scanserver/KeskDscanner/link/cdoubleconnectionconnector.h"
#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/knetobjectethernettcp.h"
#include "scanserver/KeskDscanner/link/tests/support/controller.h"
#include "scanserver/KeskDscanner/link/tests/support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

using linktest::Chain;

// Drives the socket classes and the connector over real loopback connections, with a peer object
// playing the other end. A failing call returns its code and also leaves a chain of codes for the
// calling thread, deepest cause first, to which each layer adds its own. The tests therefore check
// both the returned code and the chain. Ports are picked by the system or taken from a peer, so
// that no fixed port has to be free.
TEST(SocketErrors, MapWinsockNumbersToLinkCodes) {
  // Several Winsock numbers may share one link code: 10047, 10062 and 11001 all give 4048, so the
  // mapping cannot be reversed. 10035, the would-block number, gives 4051, which the last loop
  // below requires not to count as a lost connection.
  const std::pair<int, int> rows[] = {
      {10004, 4000}, {10009, 4001}, {10013, 4002}, {10014, 4003}, {10022, 4004},
      {10024, 4005}, {10035, 4051}, {10036, 4006}, {10046, 4016}, {10047, 4048},
      {10048, 4018}, {10061, 4031}, {10062, 4048}, {10063, 4032}, {10071, 4040},
      {10093, 4049}, {10101, 4041}, {10106, 4046}, {10112, 4047}, {11001, 4048},
  };
  for (const auto& [wsa, code] : rows) EXPECT_EQ(KSocket::SocketErrorToZ540Error(wsa), code) << wsa;
  for (int code : {4001, 4008, 4020, 4024, 4027, 4033, 4034, 4052}) {
    EXPECT_TRUE(KSocket::IsConnectionLostError(code)) << code;
  }
  for (int code : {4000, 4025, 4051, 4099, 2111}) EXPECT_FALSE(KSocket::IsConnectionLostError(code));
}

TEST(Addresses, DottedQuadsMustPrintBackUnchanged) {
  EXPECT_EQ(KSocket::IsValidIpAddress("127.0.10.70"), 0);
  // An address is valid only if its parsed bytes print as the same text. Leading zeros therefore
  // fail, although they name a usable address.
  for (const char* bad : {"127.000.010.070", "127.0.10", "256.1.1.1", "1.2.3.4x", ""}) {
    EXPECT_EQ(KSocket::IsValidIpAddress(bad), 4118) << bad;
  }
  std::uint8_t b[4];
  // The parser itself does not refuse anything here: 300 wraps to 44 and the missing fourth part
  // becomes 0. Text from outside needs IsValidIpAddress first.
  KSocket::ParseDottedQuad("10.300.7", b);
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(b[1], 300 % 256);
  EXPECT_EQ(b[2], 7);
  EXPECT_EQ(b[3], 0);
  EXPECT_TRUE(KSocket::IsInSameSubnet("127.1.2.3", "255.255.0.0", "127.1.9.9"));
  EXPECT_FALSE(KSocket::IsInSameSubnet("127.1.2.3", "255.255.0.0", "127.2.9.9"));
}

TEST(Addresses, MulticastIsClassD) {
  // Class D runs from 224 to 239 in the first byte. The four rows sit on both sides of each
  // border.
  EXPECT_TRUE(KSocketUDP::IsMulticastAddress("224.0.0.1"));
  EXPECT_TRUE(KSocketUDP::IsMulticastAddress("239.255.255.255"));
  EXPECT_FALSE(KSocketUDP::IsMulticastAddress("240.0.0.1"));
  EXPECT_FALSE(KSocketUDP::IsMulticastAddress("223.255.255.255"));
}

TEST(TcpSockets, ConnectToAClosedPortTimesOutWith4210) {
  KSocketTCP socket;
  auto start = Clock::now();
  // The time-out is given as seconds and microseconds, here 200 ms. A refused connection still
  // uses up the whole time before 4210 comes back; the check allows 10 ms for timer tolerance.
  EXPECT_EQ(socket.OpenClientSocket("127.0.0.1", linktest::ClosedPort(), 0, 200000), 4210);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(190));
  EXPECT_EQ(Chain(), std::vector<int>{4210});
}

TEST(TcpSockets, AnOpenSocketRefusesASecondConnect) {
  linktest::Peer peer;
  KSocketTCP socket;
  ASSERT_EQ(socket.OpenClientSocket("127.0.0.1", peer.port(), 1, 0), 0);
  winsock::SOCKET handle = socket.GetHandle();
  // The refusal must come before anything is changed: the handle stays the same and the first
  // connection remains in place.
  EXPECT_EQ(socket.OpenClientSocket("127.0.0.1", peer.port(), 1, 0), 4203);
  EXPECT_EQ(socket.GetHandle(), handle);
}

TEST(TcpSockets, AcceptWithNobodyComingGivesNoSocket) {
  KSocketTCP listener;
  ASSERT_EQ(listener.OpenServerSocket(0, 1), 0);
  // The pointer starts as a non-null dummy so that the test can see the call clear it. Nobody
  // coming within 50 ms is no error: the result is 0, and callers must test the pointer.
  KSocketTCP* accepted = reinterpret_cast<KSocketTCP*>(1);
  EXPECT_EQ(listener.AcceptConnection(&accepted, 0, 50000), 0);
  EXPECT_EQ(accepted, nullptr);
}

TEST(TcpSockets, ReceiveOfZeroBytesIsThePeerClosing) {
  linktest::Peer peer;
  KSocketTCP socket;
  ASSERT_EQ(socket.OpenClientSocket("127.0.0.1", peer.port(), 1, 0), 0);
  ASSERT_TRUE(peer.Accept());
  std::uint8_t buffer[4];
  std::uint32_t received = 9;
  // Both cases report zero bytes, and only the result tells them apart: kWouldBlock means nothing
  // has arrived yet, 0 means that the peer has closed. The count starts at 9 to prove that it is
  // written.
  EXPECT_EQ(socket.Receive(buffer, 4, &received), KSocket::kWouldBlock);
  EXPECT_EQ(received, 0u);
  peer.CloseConnection();
  bool available = false;
  // A close makes the socket readable, so the wait reports data although the Receive after it
  // returns none.
  EXPECT_EQ(socket.WaitForIncomingData(&available, 1, 0), 0);
  EXPECT_TRUE(available);
  EXPECT_EQ(socket.Receive(buffer, 4, &received), 0);
  EXPECT_EQ(received, 0u);
}

TEST(UdpSockets, DatagramsOnLoopback) {
  KSocketUDP a, b;
  ASSERT_EQ(a.Open(0), 0);
  ASSERT_EQ(b.Open(0), 0);
  winsock::sockaddr_in address{};
  int length = sizeof(address);
  // Port 0 let the system choose, so the real port of b has to be asked for. It comes in network
  // byte order, hence the ntohs below.
  ASSERT_EQ(winsock::getsockname(b.GetHandle(), reinterpret_cast<winsock::sockaddr*>(&address),
                                 &length), 0);
  std::uint32_t sent = 0;
  ASSERT_EQ(a.Send("ping", 4, "127.0.0.1", winsock::ntohs(address.sin_port), &sent), 0);
  EXPECT_EQ(sent, 4u);
  // Without this the second Receive at the end would block for good, since only one datagram was
  // sent. The Wait is then needed because a non-blocking Receive could run before the datagram
  // arrives.
  ASSERT_EQ(b.SetNonBlocking(), 0);
  char buffer[8] = {};
  std::string sender;
  std::uint16_t senderPort = 0;
  std::uint32_t received = 0;
  bool failed = false;
  ASSERT_TRUE(b.Wait(false, 1, 0, &failed));
  ASSERT_EQ(b.Receive(buffer, sizeof(buffer), &sender, &senderPort, &received), 0);
  EXPECT_EQ(std::string(buffer, received), "ping");
  EXPECT_EQ(sender, "127.0.0.1");
  EXPECT_EQ(b.Receive(buffer, sizeof(buffer), &sender, &senderPort, &received), KSocket::kWouldBlock);
}

TEST(UdpSockets, JoiningOnAnInterfaceThatIsNotLocalClosesTheSocket) {
  KSocketUDP socket;
  ASSERT_EQ(socket.Open(0), 0);
  // A group address outside the multicast range is refused with its own code, 4305, unlike the
  // interface error 4308 below.
  EXPECT_EQ(socket.JoinMulticastGroup("127.0.0.1", ""), 4305);
  std::vector<std::string> locals;
  // The interface is compared with the host's own addresses; where the host's name gives none,
  // that comparison has nothing to work on and the test is skipped.
  if (KSocket::GetLocalIpAddresses(&locals) != 0 || locals.empty()) {
    GTEST_SKIP() << "the host's name gives no addresses here";
  }
  EXPECT_EQ(socket.JoinMulticastGroup("239.1.2.3", "203.0.113.77"), 4308);
  // After 4308 the socket is gone, so a caller has to open it again before another try.
  EXPECT_EQ(socket.GetHandle(), winsock::INVALID_SOCKET);
}

TEST(LocalDatagrams, HaveNoSocketOnThisPlatform) {
  KSocketLocalDGramConnected socket;
  EXPECT_EQ(socket.Open("name"), 0);
  EXPECT_EQ(socket.GetName(), "name");
  std::uint32_t sent = 0, received = 9;
  // Send claims the full length and Receive gives zero bytes with success, without touching the
  // null buffer, so callers run on without a special case.
  EXPECT_EQ(socket.Send("abc", 3, &sent), 0);
  EXPECT_EQ(sent, 3u);
  EXPECT_EQ(socket.Receive(nullptr, 3, &received), 0);
  EXPECT_EQ(received, 0u);
}

cDoubleConnectionConnector LinkConnector() {
  // The second size becomes the send size of the primary connection and the fourth the receive
  // size of the secondary one, as the next test checks.
  return cDoubleConnectionConnector(256, 65562, 256, 1572882, 5000, 5000, 5000, 5000);
}

TEST(Connector, OpensBothConnectionsWhoseFirstFramesCarrySequenceTwo) {
  linktest::Peer control, data;
  cDoubleConnectionConnector connector = LinkConnector();
  KNetObjectEthernetTCP *primary = nullptr, *secondary = nullptr;
  ASSERT_EQ(connector.Go("127.0.0.1", control.port(), data.port(), &primary, &secondary), 0);
  // Go hands out plain pointers that the caller must delete; the unique_ptrs take them over at
  // once, so that a failing ASSERT does not leak them.
  std::unique_ptr<KNetObjectEthernetTCP> p(primary), s(secondary);
  ASSERT_TRUE(control.Accept());
  ASSERT_TRUE(data.Accept());
  EXPECT_EQ(p->GetSendSize(), 65562u);
  EXPECT_EQ(s->GetSendSize(), 256u);
  EXPECT_EQ(s->GetReceiveSize(), 1572882u);
  KMessageEmpty tick;
  ASSERT_EQ(s->Send(tick, nullptr), 0);
  // The frame is its 10-byte header alone: length 10, which counts the header itself, class 0x97,
  // sequence 2 and reference 0.
  EXPECT_EQ(linktest::HexText(data.Read(10)), "00 00 00 0A 00 97 00 02 00 00");
}

TEST(Connector, RefusedDataPortOpensNeither) {
  linktest::Peer control;
  cDoubleConnectionConnector connector = LinkConnector();
  KNetObjectEthernetTCP *primary = nullptr, *secondary = nullptr;
  EXPECT_EQ(connector.Go("127.0.0.1", control.port(), linktest::ClosedPort(), &primary, &secondary),
            142108);
  EXPECT_EQ(primary, nullptr);
  EXPECT_EQ(secondary, nullptr);
  // The codes read from cause to effect: the connect time-out, the transport that could not open,
  // then the connector. The last one tells which side failed, 142108 for the data port and 142107
  // for the control port.
  EXPECT_EQ(Chain(), (std::vector<int>{4210, 2203, 142108}));
  ASSERT_TRUE(control.Accept());  // the control connection was made and closed again
  EXPECT_TRUE(control.Read(1, 1000).empty());
}

TEST(Connector, NoControllerGives142107) {
  cDoubleConnectionConnector connector = LinkConnector();
  KNetObjectEthernetTCP *primary = nullptr, *secondary = nullptr;
  EXPECT_EQ(connector.Go("127.0.0.1", linktest::ClosedPort(), linktest::ClosedPort(), &primary,
                         &secondary),
            142107);
  EXPECT_EQ(Chain(), (std::vector<int>{4210, 2203, 142107}));
  EXPECT_EQ(connector.Go("not an address", 1, 2, &primary, &secondary), 142107);
  std::vector<int> chain = Chain();
  ASSERT_GE(chain.size(), 3u);
  // Counted from the end, the check does not depend on codes that may stand before these. The
  // cause is now 4202, the address, and not the time-out 4210, while the returned code is the
  // same.
  EXPECT_EQ(chain[chain.size() - 3], 4202);
}

}  // namespace
