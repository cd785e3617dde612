// Framing of messages over loopback against a scripted peer: the header and sequence numbers on
// the wire, the send limits, frames that share a read, refused frames that leave the stream in
// step, lengths that cannot be trusted, time-outs, and the driver's four network objects.
// The K headers come first: the winsock layer must precede the system socket headers.
#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/knetobjects.h"
#include "localisers/QuorinOcmmDriver/k/tests/support/loopback.h"
#include "localisers/QuorinOcmmDriver/k/tests/support/testobjects.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

using ocmmtest::WireBytes;
using ocmmtest::Connect;
using ocmmtest::Peer;
using ocmmtest::TreeCodes;
using ocmmtest::WireFrame;
using ocmmtest::WireHex;
using ocmmtest::WireJoin;
using ocmmtest::WireText;

// Gives each test a fresh connection, so the first message sent through net carries sequence
// number 2. The object is declared after the peer and is therefore destroyed before it.
class Framing : public ::testing::Test {
 protected:
  void SetUp() override {
    net = Connect(peer);
    ASSERT_NE(net, nullptr);
  }
  // One Receive into a new slot; the message in *out.
  int ReceiveNew(std::unique_ptr<KMessage>* out) {
    // A null slot makes Receive allocate the message, and the caller then owns it. The reset below
    // also deletes what *out held before and leaves it null when no message came.
    KMessage* message = nullptr;
    const int result = net->Receive(&message);
    out->reset(message);
    return result;
  }

  Peer peer;
  std::unique_ptr<KNetObjectEthernetTCP> net;
};

// The header is four little-endian 16-bit fields: length, class, sequence and reference. 08 00 is
// the bare header's 8 bytes and 98 00 is class 152. The string's 0D 00 is 13: 8 of header, 2 of
// character count and 3 characters. The length thus includes the header.
TEST_F(Framing, HeadersOnTheWireAndTheFirstSequenceNumber) {
  KMessageAcknowledgement ack;
  ASSERT_EQ(net->Send(ack), 0);
  EXPECT_EQ(WireText(peer.Read(8)), "08 00 98 00 02 00 00 00");
  KMessageString text("abc", 7);
  ASSERT_EQ(net->Send(text), 0);
  EXPECT_EQ(WireText(peer.Read(13)), "0D 00 99 00 03 00 07 00 03 00 61 62 63");
  // Send writes the number it used back into the message.
  EXPECT_EQ(text.GetSequence(), 3);
}

TEST_F(Framing, TheLargestFrameAndTheFirstTooLarge) {
  KMessageNBytes body;
  // Setting byte 65526 makes a body of 65527 bytes; with the 8 of the header the frame is 65535,
  // the most a 16-bit length can state.
  body.SetByte(65526, 0xEE);
  ASSERT_EQ(net->Send(body), 0);
  const WireBytes frame = peer.Read(65535);
  ASSERT_EQ(frame.size(), 65535u);
  EXPECT_EQ(WireText(WireBytes(frame.begin(), frame.begin() + 8)), "FF FF 9E 00 02 00 00 00");
  EXPECT_EQ(frame.back(), 0xEE);
  // One byte more makes 65536, which no longer fits the length field, so Send refuses before
  // anything is numbered.
  body.SetByte(65527, 0);
  EXPECT_EQ(net->Send(body), 2114);
  EXPECT_EQ(TreeCodes(), std::vector<int>{2114});
  KMessageEmpty next;
  ASSERT_EQ(net->Send(next), 0);
  EXPECT_EQ(next.GetSequence(), 3);  // a refused message takes no number
}

// This limit has a code of its own: 1001 bytes fit the length field but not a send buffer of 1000,
// which gives 2102 instead of 2114.
TEST_F(Framing, TheSendBufferBoundsWhatIsSent) {
  Peer other;
  auto small = Connect(other, 1000);
  ASSERT_NE(small, nullptr);
  KMessageNBytes body;
  body.SetByte(992, 1);  // 993 bytes: a frame of 1001
  EXPECT_EQ(small->Send(body), 2102);
  EXPECT_EQ(TreeCodes(), std::vector<int>{2102});
}

TEST_F(Framing, FramesThatShareAReadComeOneByOne) {
  ASSERT_TRUE(peer.Write(WireJoin({WireFrame(155, 5, 9, WireHex("34 12")),
                               WireFrame(153, 6, 0, WireHex("02 00 6F 6B"))})));
  peer.CloseConnection();  // the second frame must come from the buffer, not the socket
  std::unique_ptr<KMessage> first, second, third;
  ASSERT_EQ(ReceiveNew(&first), 0);
  ASSERT_NE(first, nullptr);
  // The class id in the header chooses the type that is created, 155 here and 153 for the string
  // below. The value's bytes 34 12 are little-endian, hence 0x1234.
  auto* value = dynamic_cast<KMessageUnsignedShort*>(first.get());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetValue(), 0x1234);
  EXPECT_EQ(value->GetSequence(), 5);
  EXPECT_EQ(value->GetReference(), 9);
  ASSERT_EQ(ReceiveNew(&second), 0);
  auto* text = dynamic_cast<KMessageString*>(second.get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), "ok");
  // The peer's close shows up only once both buffered frames have been handed out.
  EXPECT_EQ(ReceiveNew(&third), 2111);
  EXPECT_EQ(third, nullptr);
  EXPECT_TRUE(net->IsClosed());
}

TEST_F(Framing, AGivenMessageOfTheFramesClassIsFilled) {
  ASSERT_TRUE(peer.Write(WireJoin({WireFrame(155, 2, 0, WireHex("01 00")), WireFrame(157, 3, 0, WireHex("2A"))})));
  KMessageUnsignedShort given;
  // A slot that is not null offers its message for reuse. Receive fills it when the class matches;
  // otherwise it puts a newly allocated message in the slot, so the caller has to compare pointers
  // to know whether there is something to delete.
  KMessage* slot = &given;
  ASSERT_EQ(net->Receive(&slot), 0);
  EXPECT_EQ(slot, &given);
  EXPECT_EQ(given.GetValue(), 1);
  ASSERT_EQ(net->Receive(&slot), 0);  // another class: a new message, the given one stays
  ASSERT_NE(slot, &given);
  std::unique_ptr<KMessage> made(slot);
  EXPECT_EQ(made->GetClassId(), 157);
  EXPECT_EQ(given.GetValue(), 1);
}

// A result of 0 does not promise a message: with nothing pending the slot stays null and the
// connection stays open, so callers have to check both.
TEST_F(Framing, NothingPendingIsNoMessage) {
  std::unique_ptr<KMessage> message;
  EXPECT_EQ(ReceiveNew(&message), 0);
  EXPECT_EQ(message, nullptr);
  EXPECT_FALSE(net->IsClosed());
}

TEST_F(Framing, RefusedFramesAreDroppedAndTheNextOneReads) {
  struct Row {
    const char* name;
    WireBytes frame;
    std::vector<int> chain;
  };
  // Each chain runs from the innermost cause to the code Receive returns. 0x8097 has the top bit
  // set and reads as -32617 in a signed 16-bit field. The string case announces nine characters
  // where the frame holds one.
  const Row rows[] = {
      {"a class that is no message", WireFrame(ktest::kPointId, 2, 0, {}), {2100}},
      {"an unregistered class", WireFrame(154, 2, 0, {}), {2100}},
      {"a negative class id", WireFrame(0x8097, 2, 0, {}), {2100}},
      {"a class id above the registry", WireFrame(15000, 2, 0, {}), {2100}},
      {"a body longer than the message", WireFrame(155, 2, 0, WireHex("01 02 03")), {2107}},
      {"a body shorter than the message", WireFrame(159, 2, 0, WireHex("01 02")), {2107, 2105}},
      {"a string count past the frame", WireFrame(153, 2, 0, WireHex("09 00 61")), {2107, 2105}},
      {"a bare message", WireFrame(150, 2, 0, {}), {1, 2105}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A good frame follows each refused one. Reading it intact shows that the refused frame was
    // consumed to its stated length, no more and no less.
    ASSERT_TRUE(peer.Write(WireJoin({row.frame, WireFrame(157, 3, 0, WireHex("2A"))})));
    std::unique_ptr<KMessage> message;
    EXPECT_EQ(ReceiveNew(&message), row.chain.back());
    EXPECT_EQ(TreeCodes(), row.chain);
    EXPECT_EQ(message, nullptr);
    ASSERT_EQ(ReceiveNew(&message), 0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetClassId(), 157);
  }
  EXPECT_FALSE(net->IsClosed());
}

TEST_F(Framing, ALengthThatCannotBeTrustedClosesTheConnection) {
  // A length below the 8 bytes of the header gives no way to tell where the next frame starts.
  // Unlike a refused frame, this closes the connection, and the good frame behind it is not
  // delivered.
  for (int length : {0, 7}) {
    SCOPED_TRACE(length);
    Peer other;
    auto object = Connect(other);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(other.Write(WireJoin({WireFrame(152, 2, 0, {}, length), WireFrame(152, 3, 0, {})})));
    KMessage* message = nullptr;
    EXPECT_EQ(object->Receive(&message), 2107);
    EXPECT_EQ(message, nullptr);
    EXPECT_TRUE(object->IsClosed());
  }
  Peer other;
  auto window = Connect(other, 1000);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(other.Write(WireFrame(158, 2, 0, WireBytes(993))));  // 1001 bytes: one past the window
  KMessage* message = nullptr;
  EXPECT_EQ(window->Receive(&message), 2107);
  EXPECT_EQ(TreeCodes(), std::vector<int>{2107});
  EXPECT_TRUE(window->IsClosed());
}

// The other side of the limit: 992 bytes of body and 8 of header fill the window of 1000 exactly.
// GetLength counts the body alone.
TEST_F(Framing, TheLargestFrameTheWindowHolds) {
  Peer other;
  auto window = Connect(other, 1000);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(other.Write(WireFrame(158, 2, 0, WireBytes(992, 0x55))));
  KMessage* message = nullptr;
  ASSERT_EQ(window->Receive(&message), 0);
  std::unique_ptr<KMessage> made(message);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<KMessageNBytes*>(made.get())->GetLength(), 992);
}

TEST_F(Framing, TheRestOfAFrameThatNeverComes) {
  // The header announces 13 bytes and 9 arrive. Once part of a frame is in, Receive waits for the
  // remainder, and running out of time is an error that closes the connection, not the plain 0 of
  // an idle one.
  ASSERT_TRUE(peer.Write(WireHex("0D 00 99 00 02 00 00 00 03")));
  std::unique_ptr<KMessage> message;
  EXPECT_EQ(ReceiveNew(&message), 2115);
  EXPECT_EQ(TreeCodes(), std::vector<int>{2115});
  EXPECT_TRUE(net->IsClosed());
}

TEST_F(Framing, ThePeerClosingMidFrame) {
  // Here 11 of the 13 bytes arrive before the close, which is reported as 2111 rather than as the
  // time-out's 2115.
  ASSERT_TRUE(peer.Write(WireHex("0D 00 99 00 02 00 00 00 03 00 61")));
  peer.CloseConnection();
  std::unique_ptr<KMessage> message;
  EXPECT_EQ(ReceiveNew(&message), 2111);
  EXPECT_EQ(TreeCodes(), std::vector<int>{2111});
  EXPECT_TRUE(net->IsClosed());
  EXPECT_EQ(ReceiveNew(&message), 2105);  // the closed socket's own failure comes first
  EXPECT_EQ(TreeCodes().back(), 2105);
}

// The body is encoded before anything goes out, so the peer does not even see a header. The
// encoding's own error 1 stays in the tree beneath 2103.
TEST_F(Framing, ABodyThatCannotBeEncodedIsNotSent) {
  KMessage bare;
  EXPECT_EQ(net->Send(bare), 2103);
  EXPECT_EQ(TreeCodes(), (std::vector<int>{1, 2103}));
  EXPECT_TRUE(peer.Read(1, 50).empty());
}

TEST_F(Framing, ASendThatNobodyReads) {
  Peer other;
  auto object = Connect(other, 65535, 100, 200);
  ASSERT_NE(object, nullptr);
  KMessageNBytes body;
  body.SetByte(65526, 1);
  int result = 0;
  // The peer never reads, so the socket buffers fill until a send times out. The cap of 2000
  // sends, about 131 MB, keeps the loop finite if that error never comes.
  for (int sends = 0; sends < 2000 && result == 0; ++sends) result = object->Send(body);
  EXPECT_EQ(result, 2118);
  EXPECT_EQ(TreeCodes(), std::vector<int>{2118});
  EXPECT_TRUE(object->IsClosed());
}

TEST(FramingCounter, TheSequenceRunsPast65535To1AndNeverTo0) {
  // A datagram receiver that is never read: the system drops what overflows its buffer, so the
  // thousands of sends do not stall as they would on a stream. Being bound, it also keeps the port
  // from being reported as unreachable.
  const int receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ::sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The port in address is still 0, which lets the system pick a free one; getsockname then
  // reports which it was.
  ASSERT_EQ(::bind(receiver, reinterpret_cast<::sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::getsockname(receiver, reinterpret_cast<::sockaddr*>(&address), &length), 0);
  auto object = MakeRouterNetObject("127.0.0.1", ntohs(address.sin_port));
  ASSERT_TRUE(object->IsOpen());
  KMessageEmpty message;
  // Numbering starts at 2, so 65534 sends use 2 to 65535. The next one skips 0, and 1 appears for
  // the first time.
  for (int i = 0; i < 65534; ++i) ASSERT_EQ(object->Send(message), 0);
  EXPECT_EQ(message.GetSequence(), 65535);
  ASSERT_EQ(object->Send(message), 0);
  EXPECT_EQ(message.GetSequence(), 1);
  ASSERT_EQ(object->Send(message), 0);
  EXPECT_EQ(message.GetSequence(), 2);
  ::close(receiver);
}

// A datagram socket on an ephemeral port of 127.0.0.1 standing in for a discovery replier.
class DatagramPeer {
 public:
  DatagramPeer() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(m_fd, reinterpret_cast<::sockaddr*>(&address), sizeof(address));
    ::getsockname(m_fd, reinterpret_cast<::sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~DatagramPeer() { ::close(m_fd); }
  std::uint16_t port() const { return m_port; }
  // Waits for one datagram (at most 2 s) and notes its sender; its size, -1 for none.
  int ReceiveFromSender() {
    ::pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return -1;
    std::uint8_t buffer[2048];
    socklen_t length = sizeof(m_sender);
    // The sender's address is kept in m_sender, where ReplyToSender takes it from.
    return static_cast<int>(::recvfrom(m_fd, buffer, sizeof(buffer), 0,
                                       reinterpret_cast<::sockaddr*>(&m_sender), &length));
  }
  // Needs a successful ReceiveFromSender first, as until then m_sender is all zeros and names no
  // destination. True means the whole datagram was accepted for sending.
  bool ReplyToSender(const WireBytes& datagram) {
    return ::sendto(m_fd, datagram.data(), datagram.size(), 0,
                    reinterpret_cast<const ::sockaddr*>(&m_sender),
                    sizeof(m_sender)) == static_cast<ssize_t>(datagram.size());
  }

 private:
  int m_fd;
  std::uint16_t m_port;
  ::sockaddr_in m_sender{};
};

TEST(DatagramFraming, OneFramePerDatagramAndNoneLargerThanTheWindow) {
  DatagramPeer replier;
  auto discovery = MakeDiscoveryNetObject("127.0.0.1", replier.port());
  ASSERT_TRUE(discovery->IsOpen());
  KMessageString request("echo", 0);
  ASSERT_EQ(discovery->Send(request), 0);
  // 8 bytes of header, 2 of count and the 4 characters of "echo" make 14.
  ASSERT_EQ(replier.ReceiveFromSender(), 14);
  ASSERT_TRUE(replier.ReplyToSender(WireFrame(153, 9, 2, WireHex("02 00 6F 6B"))));
  KMessage* message = nullptr;
  // Receive gives 0 and no message until the reply is in, so it is polled; the 200 rounds make a
  // lost reply fail the test instead of hanging it.
  for (int i = 0; i < 200 && !message; ++i) {
    ASSERT_EQ(discovery->Receive(&message), 0);
    if (!message) discovery->WaitReady(false, 10);
  }
  std::unique_ptr<KMessage> reply(message);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->GetReference(), 2);
  EXPECT_EQ(static_cast<KMessageString*>(reply.get())->GetText(), "ok");
  // 1001 bytes do not fit the discovery object's window of 1000.
  ASSERT_TRUE(replier.ReplyToSender(WireFrame(158, 10, 0, WireBytes(993))));
  // Without this wait, Receive could run before the datagram arrives and return 0 with no message.
  discovery->WaitReady(false, 2000);
  message = nullptr;
  // On a stream the same 1001 bytes are refused by their length field with 2107. Here the socket's
  // read itself fails, so its codes 4010 and 4303 lie beneath 2105.
  EXPECT_EQ(discovery->Receive(&message), 2105);
  EXPECT_EQ(message, nullptr);
  const std::vector<int> chain = TreeCodes();
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0], 4010);  // Z540_EMSGSIZE
  EXPECT_EQ((std::vector<int>{chain[1], chain[2]}), (std::vector<int>{4303, 2105}));
  EXPECT_TRUE(discovery->IsClosed());
}

TEST(NetObjects, TheDriversFourObjects) {
  // The command and data objects connect on creation and need a listening peer each. The discovery
  // and router objects send datagrams and open without anyone at port 9.
  Peer commandPeer, dataPeer;
  auto command = MakeCommandNetObject("127.0.0.1", commandPeer.port());
  auto data = MakeDataNetObject("127.0.0.1", dataPeer.port());
  auto discovery = MakeDiscoveryNetObject("127.0.0.1", 9);
  auto router = MakeRouterNetObject("127.0.0.1", 9);
  struct Row {
    const char* name;
    KNetObjectEthernet* object;
    std::uint32_t size;
    std::uint32_t remainderMs;
    bool noDelay;
  };
  // One size serves as both send and receive limit of an object. The send time-out is 1000 ms for
  // all four, and the data object alone asks for minimum latency.
  for (const Row& row : {Row{"command", command.get(), 40000, 100, false},
                         Row{"data", data.get(), 65535, 100, true},
                         Row{"discovery", discovery.get(), 1000, 2000, false},
                         Row{"router", router.get(), 32768, 2000, false}}) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(row.object->IsOpen());
    EXPECT_TRUE(row.object->IsNonBlocking());
    EXPECT_EQ(row.object->GetSendSize(), row.size);
    EXPECT_EQ(row.object->GetReceiveSize(), row.size);
    EXPECT_EQ(row.object->GetReceiveTimeoutMs(), row.remainderMs);
    EXPECT_EQ(row.object->GetSendTimeoutMs(), 1000u);
    EXPECT_EQ(row.object->IsMinimumLatency(), row.noDelay);
  }
}

TEST(NetObjects, AConnectionThatCannotBeOpened) {
  std::uint16_t closed = 0;
  {
    // The peer lives just long enough to yield a port number; after the block nobody listens there
    // and the connection attempt fails.
    Peer gone;
    closed = gone.port();
  }
  auto command = MakeCommandNetObject("127.0.0.1", closed);
  // A failed opening still returns an object, so callers have to ask IsOpen rather than test for
  // null. The reason is left in the error tree, with 2201 outermost.
  EXPECT_FALSE(command->IsOpen());
  const std::vector<int> chain = TreeCodes();
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain.back(), 2201);
}

}  // namespace
