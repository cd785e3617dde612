// The arm object and its communication thread against the simulator: exchange checks (NAK,
// reply size), commands without a link, the stop length, stale stream frames, the stop whose
// reply never comes, and the packet pool's rules.
#include <chrono>
#include <thread>

#include "localisers/QuorinArvoServer/arm/arvo_arm.h"
#include "localisers/QuorinArvoServer/arm/tests/support/arm_fixture.h"
#include "platform/sync/wait.h"

namespace arvo {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the arm object against a simulated arm and checks how commands, streams and time-outs
// behave across its communication thread. The TCP tests share a fixture that starts the simulator
// and connects before each test; the serial test starts its own arm. Exchanges go through one
// synchronous command helper, while stream tests start a stream, watch the pending frames and stop
// it again. The last two tests need no link: they drive the packet queue and the stream callback
// directly.
class Comm : public testing::ArmFixture {
 protected:
  void SetUp() override {
    arvosim::ArmDescription arm;
    StartArm(arm, "", true);
    cArvo_ConnectionParameters tcp{};
    ASSERT_FALSE(armObject.Connect(tcp).IsError());
  }
  // Finishes the packet before sending and hands back the reply even when the exchange fails, so a
  // test can look at both the result and the reply.
  cArvo_ReplyPacket Exchange(BYTE letter, DWORD expected, cArvo_Result* result) {
    cArvo_CmdPacket packet = armObject.Command(letter);
    packet.Finish();
    cArvo_ReplyPacket reply;
    *result = armObject.SyncSendCommand(packet, reply, expected);
    return reply;
  }
  cArvo_Arm armObject{500};
};

TEST_F(Comm, ConnectLearnsWordsAndFirmware) {
  EXPECT_EQ(armObject.EncoderWords(), 6u);
  EXPECT_EQ(armObject.FirmwareVersion(), 0x030405u);
  cArvo_Result result;
  Exchange('D', 27, &result);
  // 4 x 6 = 24 bytes of encoder words and 3 more make the 27 bytes expected.
  EXPECT_FALSE(result.IsError()) << "the stop length: 4 x 6 words and the probe trailer";
}

TEST_F(Comm, NakAndSizeChecks) {
  cArvo_Result result;
  // The NAK must be recognised before the length is compared; otherwise this would report a size
  // error.
  cArvo_ReplyPacket reply = Exchange('Q', 6, &result);
  EXPECT_EQ(result.Code(), ERR_NAK) << "a NAK, not a size mismatch";
  reply = Exchange('A', 5, &result);
  EXPECT_EQ(result.Code(), ERR_REPLY_SIZE);
  EXPECT_NE(MString(result.GetEntry(result.Top()).message).GetLength(), 0);
  // The same command with the right size succeeds, so a failed check leaves the link usable.
  reply = Exchange('A', 6, &result);
  EXPECT_FALSE(result.IsError());
}

TEST_F(Comm, CommandsWithoutALinkAreRefusedBeforeQueuing) {
  armObject.Disconnect();
  cArvo_Result result;
  Exchange('A', 6, &result);
  EXPECT_EQ(result.Code(), ERR_COMM_NOT_CONNECTED);
  // An arm that never had a link must give the same code as one that was disconnected.
  cArvo_Arm never;
  cArvo_CmdPacket packet = never.Command('A');
  packet.Finish();
  cArvo_ReplyPacket reply;
  EXPECT_EQ(never.SyncSendCommand(packet, reply, 0).Code(), ERR_COMM_NOT_CONNECTED);
  EXPECT_EQ(never.Open(99, 115200, 0, 0).Code(), ERR_COMM_OPEN);
}

TEST_F(Comm, AStreamStartDiscardsStaleFramesAndTheStopDrainsTheStream) {
  ASSERT_FALSE(armObject.Cmd_StartAutoStreamMode(100, 4).IsError());
  const auto end = Clock::now() + std::chrono::seconds(2);
  // Waits for five frames with a two-second limit, so the later check for zero has something to
  // discard.
  while (armObject.PendingFrames() < 5 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(armObject.PendingFrames(), 5u);
  EXPECT_FALSE(armObject.Cmd_StopStreamMode().IsError());
  ASSERT_FALSE(armObject.Cmd_StartSlaveStreamMode(6).IsError());
  EXPECT_EQ(armObject.PendingFrames(), 0u) << "frames from before the start are gone";
  BYTE frame[256];
  size_t length = 0;
  // In this mode no frame comes by itself: the first read runs into its 100 ms limit, and one
  // arrives only after the trigger.
  EXPECT_FALSE(armObject.GetNextPosDataPacket(frame, sizeof(frame), &length, 100));
  simulator->model().Trigger();
  EXPECT_TRUE(armObject.GetNextPosDataPacket(frame, sizeof(frame), &length, 2000));
  // 3 + 24 + 13 = 40 bytes, of which 24 are the six 4-byte encoder words.
  EXPECT_EQ(length, 3u + 24u + 13u);
  EXPECT_FALSE(armObject.Cmd_StopStreamMode().IsError());
}

TEST_F(Comm, ASilentStopOverTcpEndsWithTheReceiveTimeOut) {
  ASSERT_FALSE(armObject.Cmd_StartAutoStreamMode(50, 4).IsError());
  // Silence is injected only after the stream has started, so the start is answered and the stop
  // is not.
  for (int i = 0; i < 200; ++i) simulator->Inject(arvosim::Fault::kSilence);
  auto start = Clock::now();
  EXPECT_EQ(armObject.Cmd_StopStreamMode().Code(), ERR_TCP_RECEIVE_TIMEOUT);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

class CommSerial : public testing::ArmFixture {};

TEST_F(CommSerial, AStopWhoseReplyNeverComesEndsWithTheGlobalTimeOut) {
  StartArm(arvosim::ArmDescription{}, "COM9", false);
  // The 300 given here is the limit that the expected message quotes in milliseconds.
  cArvo_Arm arm(300);
  ASSERT_FALSE(arm.Connect({9, 115200, 0, 0}).IsError());
  ASSERT_FALSE(arm.Cmd_StartAutoStreamMode(50, 4).IsError());
  for (int i = 0; i < 500; ++i) simulator->Inject(arvosim::Fault::kSilence);
  auto start = Clock::now();
  cArvo_Result result = arm.Cmd_StopStreamMode();
  EXPECT_EQ(result.Code(), ERR_COMM_READ_TIMEOUT);
  // A silent arm lets the receive itself time out first; the global limit ends a stop that
  // frames keep arriving through.
  EXPECT_EQ(MString(result.GetEntry(result.Top()).message),
            MString(_T("in cArvo_Comm::ReceiveReply(...), timeout of 300 milliseconds elapsed.")));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST_F(Comm, AutoStreamArgumentsSendNothing) {
  size_t before = simulator->Received().size();
  EXPECT_EQ(armObject.Cmd_StartAutoStreamMode(4, 4).Code(), ERR_PARAMETER);
  EXPECT_EQ(armObject.Cmd_StartAutoStreamMode(121, 4).Code(), ERR_PARAMETER);
  EXPECT_EQ(armObject.Cmd_StartAutoStreamMode(50, 7).Code(), ERR_PARAMETER);
  // An unchanged count of received commands shows that the three refusals happened before anything
  // was sent.
  EXPECT_EQ(simulator->Received().size(), before);
  ASSERT_FALSE(armObject.Cmd_StartAutoStreamMode(120, 4).IsError());
  ASSERT_FALSE(armObject.Cmd_StopStreamMode().IsError());
  ASSERT_FALSE(armObject.Cmd_StartAutoStreamMode(7, 4).IsError());
  ASSERT_FALSE(armObject.Cmd_StopStreamMode().IsError());
  std::vector<arvosim::Bytes> received = simulator->Received();
  std::vector<int> periods;
  for (const auto& c : received) {
    if (c[0] == 'I') periods.push_back(c[1]);
  }
  // The rate is sent as a period in whole milliseconds, rounded down: 1000 / 120 = 8.33 gives 8,
  // and 1000 / 7 = 142.86 gives 142.
  EXPECT_EQ(periods, (std::vector<int>{8, 142}));
}

TEST(PacketQueue, KeepsAgeOrderAndFilledCounts) {
  cArvo_PacketQueue queue(3, 16);
  // Puts all three nodes into the queue unfilled; a fourth push has no node left to use.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.Push(nullptr, 0, false));
  EXPECT_FALSE(queue.Push(nullptr, 0, false)) << "no free node";
  BYTE out[16];
  size_t size = 0;
  // The arm's recycling: take the oldest node, fill it, put it back as the newest.
  for (BYTE b = 1; b <= 5; ++b) {
    // Taking the oldest node whether filled or not lets new data replace old: after bytes 1 to 5
    // on three nodes, 3, 4 and 5 remain.
    ASSERT_TRUE(queue.Pop(false, nullptr, 0, &size));
    ASSERT_TRUE(queue.Push(&b, 1, true));
  }
  EXPECT_EQ(queue.FilledCount(), 3u) << "the oldest unread frames were overwritten";
  EXPECT_EQ(WaitForSingleObject(queue.Event(), 0), WAIT_OBJECT_0);
  ASSERT_TRUE(queue.Pop(true, out, sizeof(out), &size));
  EXPECT_EQ(out[0], 3);
  // Returns the node just read as an empty one at the newest end; the next filled read must still
  // give 4.
  ASSERT_TRUE(queue.Push(nullptr, 0, false));
  ASSERT_TRUE(queue.Pop(true, out, sizeof(out), &size));
  EXPECT_EQ(out[0], 4);
  queue.ClearFilled();
  EXPECT_EQ(queue.FilledCount(), 0u);
  // A zero wait only polls the event: it must be reset once no filled frame is left.
  EXPECT_EQ(WaitForSingleObject(queue.Event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(queue.Pop(true, out, sizeof(out), &size));
}

TEST(StreamCallback, FramesUpTo1022BytesAreStored) {
  cArvo_Arm arm;
  cArvo_ReplyPacket reply;
  reply.Reset();
  reply.complete = true;
  reply.len = 1023;
  // Calls the callback directly with a length set by hand, so no link is needed; the frame of 1023
  // bytes is dropped.
  cArvo_Arm::_OnPosPacketReceived73(reply, &arm);
  EXPECT_EQ(arm.PendingFrames(), 0u);
  reply.len = 1022;
  cArvo_Arm::_OnPosPacketReceived73(reply, &arm);
  EXPECT_EQ(arm.PendingFrames(), 1u);
  BYTE small[256];
  size_t length = 0;
  // The failed read still reports the needed length and removes the frame, so a retry with a
  // larger buffer would not get it.
  EXPECT_FALSE(arm.GetNextPosDataPacket(small, sizeof(small), &length, 0)) << "too long for the buffer";
  EXPECT_EQ(length, 1022u);
  EXPECT_EQ(arm.PendingFrames(), 0u);
}

}  // namespace
}  // namespace arvo
