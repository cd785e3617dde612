// Framing of messages over TCP: sequence numbers, send limits, frame boundaries in the byte
// stream, time-outs, refused frames, and images read straight into their buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "framework/k/ksocket.h"
#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/kmessagekeskdcontrol.h"
#include "scanserver/KeskDscanner/link/kmessagekeskdreply.h"
#include "scanserver/KeskDscanner/link/knetobjectethernetudp.h"
#include "scanserver/KeskDscanner/link/tests/support/loopback.h"

namespace {

using namespace linktest;
using Clock = std::chrono::steady_clock;

// Exercises the message transports over loopback sockets, with a peer that writes and reads raw
// bytes so that frames can be split, joined, damaged or cut short at will. A frame is a ten-byte
// header of length, class, sequence number and reference, most significant byte first, followed by
// the body; the length counts the header too. Receive matches frames against a table of message
// objects and returns 0 with a null message while nothing has arrived, hence the polling helpers.
// The return value is the outermost error, while RootCode gives the first cause from the thread's
// error tree.
int RootCode() { return KErrorHandler::GetForCurrentThread()->GetCode(0); }

class Framing : public ::testing::Test {
 protected:
  void SetUp() override {
    table.Add(new KMessageKeskDCommandAcknowledgment(&record));
    table.Add(new KMessageKeskDLifetickRequest);
    transport = Connect(peer);
    ASSERT_NE(transport, nullptr);
  }
  // The body has eight bytes, the status and the marker 17, which makes a frame of 18 bytes. The
  // split tests cut it at offsets that depend on this layout.
  Bytes Ack(std::uint16_t sequence, std::uint16_t reference, std::uint32_t status = 0) {
    Bytes body;
    PutU32(body, status);
    PutU32(body, 17);
    return Frame(2511, sequence, reference, body);
  }
  // Receives until a message or an error, at most one second.
  int ReceiveOne(KMessage** message) {
    auto end = Clock::now() + std::chrono::seconds(1);
    int result = 0;
    do {
      result = transport->Receive(message, table);
    } while (result == 0 && !*message && Clock::now() < end);
    return result;
  }

  // The acknowledgment in the table writes into record, so record is declared first and outlives
  // the table. The transport, declared last, is closed before the peer.
  Peer peer;
  KReplyRecord record;
  KMessageReceiveTable table;
  std::unique_ptr<KNetObjectEthernetTCP> transport;
};

TEST_F(Framing, FirstFrameOfATransportCarriesSequenceTwo) {
  KMessageKeskDControl_StartCapture start;
  ASSERT_EQ(transport->Send(start, nullptr), 0);
  // Length 10, class 2521 (09 D9), sequence number 2, reference 0, and no body.
  EXPECT_EQ(HexText(peer.Read(10)), "00 00 00 0A 09 D9 00 02 00 00");
  EXPECT_EQ(start.GetSequenceNumber(), 2);
  KMessageKeskDControl_GetCaptureChannelSequence next;
  ASSERT_EQ(transport->Send(next, nullptr), 0);
  EXPECT_EQ(HexText(peer.Read(10)), "00 00 00 0A 0A A9 00 03 00 00");
  // After 65535 the numbering continues with 1 and skips 0, the value that a message not yet sent
  // reports.
  EXPECT_EQ(kframe::NextSequence(65535), 1);
  EXPECT_EQ(kframe::NextSequence(1), 2);
}

TEST_F(Framing, AFrameOfTheSendSizeGoesOneByteMoreIsRefused) {
  auto small = Connect(peer, 14);
  ASSERT_NE(small, nullptr);
  KMessageUnsignedLong fits(5);
  // Ten header bytes and a four-byte number fill the 14-byte send buffer exactly.
  EXPECT_EQ(small->Send(fits, nullptr), 0);
  EXPECT_EQ(peer.Read(14).size(), 14u);
  KMessageString tooLong("a");  // 4 + 1 + 10 = 15
  EXPECT_EQ(small->Send(tooLong, nullptr), 2102);
  EXPECT_EQ(tooLong.GetSequenceNumber(), 0);
  KMessageUnsignedLong again(6);
  ASSERT_EQ(small->Send(again, nullptr), 0);
  EXPECT_EQ(again.GetSequenceNumber(), 3);  // the refused frame took no number
}

// The encoder's own error, 280079, is the root, and Send wraps it as 2103. The short read then
// confirms that not even a header went out.
TEST_F(Framing, FailingEncoderSendsNothing) {
  KMessageKeskDControl_GetFPGATable refused(0, 32760, 9);
  EXPECT_EQ(transport->Send(refused, nullptr), 2103);
  EXPECT_EQ(RootCode(), 280079);
  EXPECT_TRUE(peer.Read(1, 100).empty());
}

TEST_F(Framing, NothingPendingReturnsAtOnce) {
  // A deliberately invalid non-null value, so that the null afterwards proves Receive clears the
  // pointer. It must not be dereferenced.
  KMessage* message = reinterpret_cast<KMessage*>(1);
  auto start = Clock::now();
  EXPECT_EQ(transport->Receive(&message, table), 0);
  EXPECT_EQ(message, nullptr);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(Framing, TwoFramesInOneSegmentComeOutOneByOne) {
  Bytes both = Ack(5, 2);
  Bytes second = Frame(2507, 6, 0, {});
  both.insert(both.end(), second.begin(), second.end());
  ASSERT_TRUE(peer.Write(both));
  KMessage* message = nullptr;
  ASSERT_EQ(ReceiveOne(&message), 0);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetClassId(), 2511);
  EXPECT_EQ(message->GetSequenceNumber(), 5);
  EXPECT_EQ(message->GetReference(), 2);
  // Closing the peer before the second call shows that the first call read ahead: the remaining
  // frame comes from the transport's buffer and is still delivered.
  peer.CloseConnection();  // the second frame is already buffered
  ASSERT_EQ(transport->Receive(&message, table), 0);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetClassId(), 2507);
}

TEST_F(Framing, SplitFrameCompletesWithinTheReceiveTimeOut) {
  // The cuts at 3 and 12 fall inside the length field and two bytes into the body, so both the
  // header and the body have to be resumed.
  Bytes frame = Ack(1, 2);
  std::thread writer([&] {
    peer.Write(Bytes(frame.begin(), frame.begin() + 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer.Write(Bytes(frame.begin() + 3, frame.begin() + 12));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer.Write(Bytes(frame.begin() + 12, frame.end()));
  });
  KMessage* message = nullptr;
  int result = ReceiveOne(&message);
  // Joined before the assertion below, because a failed ASSERT returns from the test, and
  // destroying a thread that is still joinable ends the program.
  writer.join();
  EXPECT_EQ(result, 0);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(record.Get<std::uint32_t>(kreply::kImageMarker), 17u);
}

TEST_F(Framing, FrameNotCompletedInTimeClosesTheSocket) {
  Bytes frame = Ack(1, 2);
  ASSERT_TRUE(peer.Write(Bytes(frame.begin(), frame.begin() + 12)));
  // Gives the bytes time to arrive; otherwise the single Receive could find nothing pending and
  // return 0 at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  KMessage* message = nullptr;
  auto start = Clock::now();
  EXPECT_EQ(transport->Receive(&message, table), 2115);
  auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(450));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  EXPECT_EQ(transport->GetSocketHandle(), winsock::INVALID_SOCKET);
  // IsOpen stays true although the socket handle is already invalid, so it cannot be used to learn
  // whether the connection still lives.
  EXPECT_TRUE(transport->IsOpen());
}

TEST_F(Framing, PeerClosingMidFrameIs2111) {
  Bytes frame = Ack(1, 2);
  ASSERT_TRUE(peer.Write(Bytes(frame.begin(), frame.begin() + 7)));
  peer.CloseConnection();
  KMessage* message = nullptr;
  EXPECT_EQ(ReceiveOne(&message), 2111);
}

// Each bad frame has a correct length field, so the transport can skip exactly that frame. The
// good one written behind it, number 9, must then arrive intact. Class 2507 takes no body and
// class 2511 needs eight bytes, which is why the last two rows disagree with their layout.
TEST_F(Framing, RefusedFramesKeepTheStreamInStep) {
  struct Row {
    const char* name;
    Bytes frame;
    int code;
  } rows[] = {
      {"unregistered class", Frame(2559, 1, 0, {1, 2}), 2100},
      {"no message class", Frame(10, 1, 0, {}), 2100},
      {"id above 32767", Frame(40000, 1, 0, {}), 2100},
      {"body longer than the layout", Frame(2507, 1, 0, {1}), 2107},
      {"body shorter than the layout", Frame(2511, 1, 0, {0, 0, 0, 0}), 2107},
  };
  for (Row& r : rows) {
    Bytes stream = r.frame;
    Bytes good = Ack(9, 9);
    stream.insert(stream.end(), good.begin(), good.end());
    ASSERT_TRUE(peer.Write(stream));
    KMessage* message = nullptr;
    EXPECT_EQ(ReceiveOne(&message), r.code) << r.name;
    EXPECT_EQ(RootCode(), r.code) << r.name;
    ASSERT_EQ(ReceiveOne(&message), 0) << r.name;
    ASSERT_NE(message, nullptr) << r.name;
    EXPECT_EQ(message->GetSequenceNumber(), 9) << r.name;
  }
}

// Unlike the refused frames above, a frame whose class is merely absent from this table is not
// consumed. The second call gets the same error without anything new being written.
TEST_F(Framing, ClassOutsideTheTableStaysForTheNextCall) {
  ASSERT_TRUE(peer.Write(Frame(2508, 1, 0, {})));
  KMessage* message = nullptr;
  EXPECT_EQ(ReceiveOne(&message), 2105);
  EXPECT_EQ(RootCode(), 2700);
  EXPECT_EQ(transport->Receive(&message, table), 2105);
}

// The end of a frame is found from its length, so with an unusable length there is no next
// boundary to resume at, and the socket is closed. 0 and 9 are shorter than the header itself, and
// 70000 is more than this transport takes.
TEST_F(Framing, LengthFieldsThatCannotBeTrustedCloseTheConnection) {
  for (std::uint32_t length : {0u, 9u, 70000u}) {
    auto other = Connect(peer);
    ASSERT_NE(other, nullptr);
    Bytes frame;
    PutU32(frame, length);
    PutU16(frame, 2511);
    PutU32(frame, 0);
    ASSERT_TRUE(peer.Write(frame));
    KMessage* message = nullptr;
    int result = 0;
    // The frame may still be under way, so the call is repeated up to 100 times with pauses of 5
    // ms.
    for (int i = 0; i < 100 && result == 0; ++i) {
      result = other->Receive(&message, table);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(result, 2107) << length;
    EXPECT_EQ(other->GetSocketHandle(), winsock::INVALID_SOCKET) << length;
  }
}

TEST(WaitTimeout, CarriesWholeSecondsOutOfTheMicroseconds) {
  Peer peer;
  auto transport = Connect(peer);
  ASSERT_NE(transport, nullptr);
  // 2500000 microseconds are two seconds and 500000 microseconds: 1 + 2 = 3 whole seconds.
  transport->SetWaitTimeout(1, 2500000);
  EXPECT_EQ(transport->GetWaitSeconds(), 3);
  EXPECT_EQ(transport->GetWaitMicroseconds(), 500000);
}

class DirectImages : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* image = new KMessageKeskDData_Image;
    // The message receives the addresses of the pointer and the capacity, not their values, so a
    // test can still change the capacity after set-up.
    image->SetTarget(&buffer, &capacity);
    table.Add(image);
    table.Add(new KMessageKeskDLifetickRequest);
    transport = Connect(peer, 256, 1572882);
    ASSERT_NE(transport, nullptr);
  }
  // The image bytes begin at offset 14 of the frame, behind the ten-byte header and the four-byte
  // block length.
  Bytes ImageFrame(std::uint32_t n, std::uint8_t seed) {
    Bytes body;
    PutU32(body, n);
    for (std::uint32_t i = 0; i < n; ++i) body.push_back(static_cast<std::uint8_t>(seed + i * 7));
    return Frame(2525, 3, 0, body);
  }
  int ReceiveOne(KMessage** message) {
    auto end = Clock::now() + std::chrono::seconds(2);
    int result = 0;
    do {
      result = transport->Receive(message, table);
    } while (result == 0 && !*message && Clock::now() < end);
    return result;
  }

  std::vector<std::uint8_t> storage = std::vector<std::uint8_t>(1 << 20);
  std::uint8_t* buffer = storage.data();
  std::uint32_t capacity = 1 << 20;
  Peer peer;
  KMessageReceiveTable table;
  std::unique_ptr<KNetObjectEthernetTCP> transport;
};

TEST_F(DirectImages, ArriveWholeInTheBufferAcrossPieces) {
  Bytes a = ImageFrame(700000, 1);
  Bytes tick = Frame(2507, 4, 0, {});
  Bytes b = ImageFrame(300, 9);
  Bytes stream = a;
  stream.insert(stream.end(), tick.begin(), tick.end());
  stream.insert(stream.end(), b.begin(), b.end());
  // The stream has 700014 + 10 + 314 bytes. Ten pieces of 65000 end inside the first image, and
  // the eleventh holds its last 50014 bytes together with the lifetick and the second image.
  // Reading the image straight into its buffer must therefore stop exactly at its end.
  std::thread writer([&] {
    for (std::size_t at = 0; at < stream.size(); at += 65000) {
      peer.Write(Bytes(stream.begin() + at, stream.begin() + std::min(at + 65000, stream.size())));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  KMessage* message = nullptr;
  ASSERT_EQ(ReceiveOne(&message), 0);
  ASSERT_NE(message, nullptr);
  auto* image = static_cast<KMessageKeskDData_Image*>(message);
  EXPECT_EQ(image->GetBlockLength(), 700000u);
  // Compared before the next image is received, because that one is written to the start of the
  // same buffer.
  EXPECT_TRUE(std::equal(storage.begin(), storage.begin() + 700000, a.begin() + 14));
  ASSERT_EQ(ReceiveOne(&message), 0);
  EXPECT_EQ(message->GetClassId(), 2507);
  ASSERT_EQ(ReceiveOne(&message), 0);
  EXPECT_EQ(static_cast<KMessageKeskDData_Image*>(message)->GetBlockLength(), 300u);
  EXPECT_TRUE(std::equal(storage.begin(), storage.begin() + 300, b.begin() + 14));
  writer.join();
}

TEST_F(DirectImages, ImageLargerThanTheBufferIsRefusedUncopied) {
  capacity = 1000;
  storage[0] = 0x55;
  Bytes frame = ImageFrame(5000, 1);
  // Only 100 of the 5014 bytes are sent, so the refusal has to come from the lengths alone,
  // without waiting for the rest. The first image byte would be 1, so 0x55 still standing in the
  // buffer shows that nothing was copied.
  ASSERT_TRUE(peer.Write(Bytes(frame.begin(), frame.begin() + 100)));
  KMessage* message = nullptr;
  EXPECT_EQ(ReceiveOne(&message), 2105);
  EXPECT_EQ(RootCode(), 251300);
  EXPECT_EQ(storage[0], 0x55);
}

TEST_F(DirectImages, ImageLengthDisagreeingWithTheFrameIs2107) {
  Bytes frame = ImageFrame(50, 1);
  frame[13] = 60;  // the block claims 60 bytes in a 50-byte frame body
  ASSERT_TRUE(peer.Write(Bytes(frame.begin(), frame.begin() + 20)));
  KMessage* message = nullptr;
  EXPECT_EQ(ReceiveOne(&message), 2107);
}

}  // namespace

namespace {

using namespace linktest;

// A message whose encoder writes only the first four bytes of its eight-byte body, the rest
// travelling as external data.
class HalfEncoded : public KMessageUnsignedLong {
 public:
  using KMessageUnsignedLong::KMessageUnsignedLong;
  // Four bytes come from the inherited encoder and four from the external data, which together
  // give the frame length 18, or 12 in hexadecimal.
  std::uint32_t GetBodyLength() const override { return 8; }
};

TEST(Transports, ExternalDataFollowsTheEncodedPart) {
  Peer peer;
  // The 14 bytes have to hold just the header and the encoded part; external data goes out behind
  // them and does not count against the limit.
  auto transport = Connect(peer, 14);
  ASSERT_NE(transport, nullptr);
  const std::uint8_t tail[4] = {0xA, 0xB, 0xC, 0xD};
  HalfEncoded message(0x01020304);
  ASSERT_EQ(transport->Send(message, tail), 0);
  EXPECT_EQ(HexText(peer.Read(18)), "00 00 00 12 00 9F 00 02 00 00 01 02 03 04 0A 0B 0C 0D");
  HalfEncoded alone(1);
  EXPECT_EQ(transport->Send(alone, nullptr), 2102);  // 18 bytes do not fit a 14-byte buffer
}

TEST(Transports, ConnectReplacesTheSocketAndIsClosedFollowsIt) {
  Peer first, second;
  auto transport = Connect(first);
  ASSERT_NE(transport, nullptr);
  EXPECT_FALSE(transport->IsClosed());
  // Connecting again without closing first swaps the socket: the frame sent next has to arrive at
  // the second peer.
  ASSERT_EQ(transport->Connect("127.0.0.1", second.port(), 1, 0), 0);
  ASSERT_TRUE(second.Accept());
  KMessageKeskDControl_StartCapture start;
  ASSERT_EQ(transport->Send(start, nullptr), 0);
  EXPECT_EQ(second.Read(10).size(), 10u);
  transport->CloseSocket();
  EXPECT_TRUE(transport->IsClosed());
  EXPECT_EQ(transport->Connect("127.0.0.1", ClosedPort(), 0, 200000), 2201);
  EXPECT_FALSE(transport->IsOpen());
  // A transport built around a null socket is not open and leaves 2204 as the root error, which is
  // the way to learn of the failure, since a constructor returns no code.
  KNetObjectEthernetTCP adopted(nullptr, 256, 256, true, false, 0, 0, 100, 100);
  EXPECT_FALSE(adopted.IsOpen());
  EXPECT_EQ(KErrorHandler::GetForCurrentThread()->GetCode(0), 2204);
}

TEST(Transports, DatagramsCarryFramesToThePeerPort) {
  // Port 0 lets the system choose a free port; getsockname then reads it back, in network byte
  // order, for the sender to aim at.
  KNetObjectEthernetUDP receiver(256, 1024, "127.0.0.1", 0, 0, true, false, 0, 0);
  ASSERT_TRUE(receiver.IsOpen());
  winsock::sockaddr_in bound{};
  int length = sizeof(bound);
  ASSERT_EQ(winsock::getsockname(receiver.GetSocketHandle(),
                                 reinterpret_cast<winsock::sockaddr*>(&bound), &length), 0);
  KNetObjectEthernetUDP sender(256, 1024, "127.0.0.1", winsock::ntohs(bound.sin_port), 0, true,
                               false, 0, 0);
  KMessageKeskDLifetickRequest tick;
  ASSERT_EQ(sender.Send(tick, nullptr), 0);
  KMessageReceiveTable table;
  table.Add(new KMessageKeskDLifetickRequest);
  KMessage* message = nullptr;
  ASSERT_TRUE(receiver.WaitReady(false, 2000));
  ASSERT_EQ(receiver.Receive(&message, table), 0);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetSequenceNumber(), 2);
  EXPECT_EQ(receiver.GetLastSenderAddress(), "127.0.0.1");
  // Preset to true, so that false afterwards proves the call wrote the answer: the one datagram
  // has been taken and no other is pending.
  bool available = true;
  EXPECT_EQ(receiver.WaitForIncomingData(&available), 1);
  EXPECT_FALSE(available);
}

TEST(Transports, AcceptedServersAreTheConfiguredOnes) {
  EXPECT_TRUE(KSocket::IsAcceptedServerAddress("127.1.2.3", "127.1.2.3"));
  // A difference in the last number of the address is enough for a refusal, even within the
  // loopback range.
  EXPECT_FALSE(KSocket::IsAcceptedServerAddress("127.1.2.3", "127.1.2.4"));
}

}  // namespace
