// The simulator's codec against bytes worked out by hand from the link's tables, and its
// discovery and handshake answers to a raw client on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "simulators/ocmm/ocmm_simulator.h"

namespace ocmmsim {
namespace {

// Encodes and decodes the same ten bytes, then tells apart the two ways of getting no frame: more
// bytes needed, or a header that can never be valid.
TEST(OcmmSimCodec, FramesAStateChangeAsTheHeaderTableSays) {
  // length 10, class 1550 (0x060E), sequence 2, reference 7, state 3.
  const std::vector<std::uint8_t> expected{10, 0, 0x0E, 0x06, 2, 0, 7, 0, 3, 0};
  EXPECT_EQ(EncodeFrame(Frame{1550, 2, 7, BodyWriter().U16(3).Take()}), expected);
  std::size_t used = 0;
  bool bad = false;
  auto frame = DecodeFrame(expected.data(), expected.size(), &used, &bad);
  ASSERT_TRUE(frame);
  EXPECT_EQ(used, 10u);
  EXPECT_EQ(frame->reference, 7);
  // Nine of the ten bytes is merely incomplete, so bad stays false and a stream reader could wait
  // for more.
  EXPECT_FALSE(DecodeFrame(expected.data(), 9, &used, &bad));
  EXPECT_FALSE(bad);
  // The total length of 4 is less than the header itself, so no further bytes could complete it
  // and bad must be set.
  const std::uint8_t shortHeader[8] = {4, 0, 0x0E, 0x06, 2, 0, 0, 0};
  EXPECT_FALSE(DecodeFrame(shortHeader, 8, &used, &bad));
  EXPECT_TRUE(bad);
}

TEST(OcmmSimCodec, CompressedTextCarriesItsPlainLengthFirst) {
  const std::string plain(1000, 'x');
  const std::string packed = Compress(plain);
  EXPECT_EQ(static_cast<std::uint8_t>(packed[0]), 0xE8);  // 1000 = 0x03E8
  EXPECT_EQ(static_cast<std::uint8_t>(packed[1]), 0x03);
  EXPECT_EQ(Decompress(packed), plain);
  // Three bytes cannot hold even the u32 length.
  EXPECT_FALSE(Decompress(packed.substr(0, 3)));
  // The literals are split because a hex escape takes in all hex digits that follow: unsplit, the
  // f of "first" or the digits 25 would become part of the escape.
  EXPECT_EQ(ChainText({{17, "first"}, {25, "second"}}), "17\xA7" "first\xA7" "25\xA7" "second");
}

// Returns the open socket, which the caller must close. The send binds it to a port of its own,
// and the answer comes back there.
int UdpTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  return fd;
}

// Takes a single datagram and expects a whole frame in it. A timeout, an empty datagram or one
// shorter than its header's length gives none.
std::optional<Frame> ReceiveOne(int fd, int timeoutMs) {
  pollfd readable{fd, POLLIN, 0};
  if (poll(&readable, 1, timeoutMs) != 1) return std::nullopt;
  std::uint8_t buffer[2048];
  const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
  std::size_t used = 0;
  bool bad = false;
  return n > 0 ? DecodeFrame(buffer, static_cast<std::size_t>(n), &used, &bad) : std::nullopt;
}

TEST(OcmmSimulator, AnswersAnEchoRequestWithItsSequenceAndTheVersionAsked) {
  struct Case {
    int version;
    bool stale;
    const char* versionText;
  };
  // Three configured versions: 2 and 1 are echoed as text, while 0 stands for a reply whose
  // version text is no number. The stale fault is combined with version 1 only.
  for (const Case& c : {Case{2, false, "2"}, Case{1, true, "1"}, Case{0, false, "unreadable"}}) {
    Config config;
    config.echoVersion = c.version;
    Simulator simulator(config);
    ASSERT_TRUE(simulator.Start());
    // The fault has to be armed before the request goes out, or the reply could leave without it.
    if (c.stale) simulator.ArmEchoFault(EchoFault::kStaleReference);
    const int fd = UdpTo(simulator.discoveryPort(),
                         EncodeFrame(Frame{kEchoRequest, 41, 0, BodyWriter().String("x").Take()}));
    auto reply = ReceiveOne(fd, 5000);
    close(fd);
    ASSERT_TRUE(reply) << c.version;
    EXPECT_EQ(reply->classId, kEchoReply);
    // A reply normally refers to the request's sequence, 41. The stale one is one behind, 40.
    EXPECT_EQ(reply->reference, c.stale ? 40 : 41);
    // The reader keeps a reference to the body, so reply must outlive it.
    BodyReader reader(reply->body);
    const std::string text = reader.String();
    EXPECT_EQ(ElementText(text, "Version"), c.versionText);
    // The remote address element is expected in version 2 replies and must be absent from the
    // other two.
    EXPECT_EQ(ElementText(text, "IpAddressRemote").has_value(), c.version == 2);
  }
}

TEST(OcmmSimulator, RouterAcknowledgesByReferenceAndReportsTheNetworkStatus) {
  Config config;
  config.networkStatus = 0;
  Simulator simulator(config);
  ASSERT_TRUE(simulator.Start());
  int fd = UdpTo(simulator.routerPort(), EncodeFrame(Frame{kRouterGetNetworkStatus, 9, 0, {}}));
  auto status = ReceiveOne(fd, 5000);
  close(fd);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->classId, kRouterNetworkStatus);
  EXPECT_EQ(status->reference, 9);
  // The body is one byte holding the networkStatus configured above.
  EXPECT_EQ(status->body, std::vector<std::uint8_t>{0});
  // A second socket keeps the acknowledgement apart from anything still arriving for the first
  // request.
  fd = UdpTo(simulator.routerPort(), EncodeFrame(Frame{kRouterDeleteRoutes, 12, 0, {}}));
  auto ack = ReceiveOne(fd, 5000);
  close(fd);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->classId, kRouterAcknowledgement);
  EXPECT_EQ(ack->reference, 12);
  EXPECT_TRUE(simulator.WaitFor(Channel::kRouter, kRouterDeleteRoutes, 5000));
}

}  // namespace
}  // namespace ocmmsim
