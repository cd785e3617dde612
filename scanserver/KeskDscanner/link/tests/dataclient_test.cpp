// The data connection client against the simulated controller: lifeticks both ways, the
// keep-alive windows on a clock the test steps, and images into the lent buffer.
#include <poll.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "scanserver/KeskDscanner/link/ckeskdconnector.h"
#include "scanserver/KeskDscanner/link/tests/support/controller.h"
#include "simulators/scancontroller/sim_protocol.h"

namespace {

using linktest::Chain;
using scansim::Bytes;

// Drives a data connection client against a simulated controller while the client's clock reads
// the member now, so a test creates silence by setting a number instead of waiting. Set-up
// connects both sockets and lends the client an image buffer. A test then sends raw frames through
// the simulator, calls Receive to let the client take them in, and calls HandleEvents to let it
// judge the elapsed time. Outcomes show in the return codes, the error chain, the recorded image
// lengths and the classes the simulator received.
class Data : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(simulator.Start(&reason)) << reason;
    cKeskDConnector connector(simulator.ControlPort(), simulator.DataPort());
    ASSERT_EQ(connector.Connect("127.0.0.1", &control, &data), 0);
    ASSERT_EQ(data.SetImageTarget(&buffer, &capacity, OnImage, this), 0);
  }
  // Waits (bounded) for the data socket to be readable, then receives what is there.
  int Receive() {
    ::pollfd p{static_cast<int>(data.GetSocket()), POLLIN, 0};
    ::poll(&p, 1, 2000);
    // Runs even when the poll ends after 2000 ms without data, so a missing frame cannot block the
    // test here.
    return data.OnIncomingData();
  }
  Bytes Frame(std::uint16_t classId, const Bytes& body = {}) {
    Bytes out;
    scansim::AppendFrame(out, classId, 9, 0, body.data(), body.size());
    return out;
  }
  // The body is a four-byte length followed by n filler bytes, so Image(10) carries a body of 14
  // bytes.
  Bytes Image(std::uint32_t n) {
    Bytes body;
    scansim::PutU32(body, n);
    body.resize(4 + n, 0xAB);
    return Frame(scansim::id::kImage, body);
  }
  std::size_t Count(std::uint16_t classId) {
    std::size_t n = 0;
    for (std::uint16_t c : simulator.DataReceived()) n += c == classId;
    return n;
  }
  static int OnImage(std::uint8_t*, std::uint32_t length, void* self) {
    static_cast<Data*>(self)->lengths.push_back(length);
    return 0;
  }

  // Members are destroyed in reverse order: data goes before now, which its clock lambda reads,
  // and before the simulator it is connected to.
  scansim::ScanControllerSimulator simulator;
  std::atomic<std::int64_t> now{0};
  KKeskDControlConnectionClient control;
  KKeskDDataConnectionClient data{[this] { return now.load(); }};
  std::vector<std::uint8_t> storage = std::vector<std::uint8_t>(1000);
  std::uint8_t* buffer = storage.data();
  std::uint32_t capacity = 1000;
  std::vector<std::uint32_t> lengths;
};

TEST_F(Data, AnswersEachLifetickRequestInOrder) {
  // Both requests travel in one write and Receive is called once, so that single call has to
  // answer both.
  Bytes two = Frame(scansim::id::kLifetickRequest);
  Bytes second = Frame(scansim::id::kLifetickRequest);
  two.insert(two.end(), second.begin(), second.end());
  simulator.SendRawData(two);
  ASSERT_EQ(Receive(), 0);
  EXPECT_TRUE(simulator.WaitForData(2, 2000));
  EXPECT_EQ(Count(scansim::id::kLifetickReply), 2u);
}

// Silence of exactly 5000 asks nothing, 5001 sends the request. The image at 8000 moves the start
// of the loss window: 18011 is 10011 later and still passes, 18012 reports the loss.
TEST_F(Data, AsksAfterSilenceAndDeclaresTheLossWithinItsWindows) {
  simulator.SetDataSilent(true);
  now = 5000;
  EXPECT_EQ(data.HandleEvents(), 0);
  EXPECT_FALSE(data.IsLifetickOutstanding());
  now = 5001;
  EXPECT_EQ(data.HandleEvents(), 0);
  EXPECT_TRUE(data.IsLifetickOutstanding());
  ASSERT_TRUE(simulator.WaitForData(1, 2000));
  now = 8000;
  simulator.SendRawData(Image(10));  // a message of any kind restarts the watch
  ASSERT_EQ(Receive(), 0);
  EXPECT_EQ(lengths, std::vector<std::uint32_t>{10});
  EXPECT_TRUE(data.IsLifetickOutstanding());
  now = 18011;
  EXPECT_EQ(data.HandleEvents(), 0);
  EXPECT_EQ(Count(scansim::id::kLifetickRequest), 1u);  // no second request while one waits
  now = 18012;
  EXPECT_EQ(data.HandleEvents(), 250500);
  EXPECT_EQ(Chain(), std::vector<int>{250500});
  EXPECT_EQ(data.GetState(), 1);
}

TEST_F(Data, AReplyEndsTheWait) {
  now = 6000;
  ASSERT_EQ(data.HandleEvents(), 0);
  ASSERT_TRUE(data.IsLifetickOutstanding());
  ASSERT_EQ(Receive(), 0);
  EXPECT_FALSE(data.IsLifetickOutstanding());
  simulator.SendRawData(Frame(scansim::id::kLifetickReply));
  ASSERT_EQ(Receive(), 0);
  EXPECT_FALSE(data.IsLifetickOutstanding());
}

// An image every 4000 keeps the silence seen by HandleEvents at 3000 or less, for instance at 7000
// after the image at 4000, which is below the 5000 that triggers a request.
TEST_F(Data, ImagesWhileStreamingNeedNoRequest) {
  for (std::int64_t t = 1000; t <= 30000; t += 1000) {
    now = t;
    if (t % 4000 == 0) {
      simulator.SendRawData(Image(20));
      ASSERT_EQ(Receive(), 0);
    }
    ASSERT_EQ(data.HandleEvents(), 0);
  }
  EXPECT_FALSE(data.IsLifetickOutstanding());
  EXPECT_EQ(Count(scansim::id::kLifetickRequest), 0u);
}

TEST_F(Data, AnImageLargerThanTheBufferDetaches) {
  simulator.SendRawData(Image(1001));
  EXPECT_EQ(Receive(), 250506);
  std::vector<int> chain = Chain();
  EXPECT_EQ(chain.front(), 251300);
  EXPECT_EQ(chain.back(), 250506);
  EXPECT_EQ(data.GetState(), 0);
  EXPECT_EQ(data.HandleEvents(), 0);
}

TEST_F(Data, AReplyOfTheControlConnectionIsRefused) {
  Bytes ack;
  scansim::PutU32(ack, 0);
  scansim::PutU32(ack, 0);
  simulator.SendRawData(Frame(scansim::id::kAck, ack));
  EXPECT_EQ(Receive(), 250506);
  EXPECT_EQ(Chain().front(), 2700);
}

TEST_F(Data, AttachWithNothingDetachesAndRestartsTheWatch) {
  now = 9000;
  data.Attach(nullptr);
  EXPECT_EQ(data.GetState(), 0);
  EXPECT_EQ(data.GetSocket(), winsock::INVALID_SOCKET);
  data.Detach();
  // The clock stands at 9000, past the request window, yet a detached client has nothing to watch
  // and reports no error.
  EXPECT_EQ(data.HandleEvents(), 0);
}

}  // namespace
