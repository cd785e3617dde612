// The simulator's own codec, its answers to every command, its files and its poses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "simulators/arvo/arm_model.h"
#include "simulators/arvo/arvo_simulator.h"
#include "simulators/arvo/sim_codec.h"
#include "simulators/arvo/sim_pose.h"

namespace arvosim {
namespace {

// Feeds every byte and keeps the last whole payload, so a wire with two good frames gives the
// second and one without any gives nullopt. The caller owns the reader, whose state and counters
// carry over from one call to the next.
std::optional<Bytes> ReadBack(const Bytes& wire, FrameReader& reader) {
  std::optional<Bytes> last;
  for (std::uint8_t b : wire) {
    if (auto frame = reader.Feed(b)) last = frame;
  }
  return last;
}

TEST(SimCodec, StuffsAndChecksAsTheLinkSays) {
  // 'B' + 0x10 + 0x9D sums to 0xEF, whose NOT is 0x10: the checksum goes doubled.
  Bytes payload{0x42, 0x10, 0x9D};
  Bytes wire = EncodeFrame(payload);
  EXPECT_EQ(wire, (Bytes{0x10, 0x02, 0x42, 0x10, 0x10, 0x9D, 0x10, 0x10, 0x10, 0x03}));
  FrameReader reader;
  EXPECT_EQ(ReadBack(wire, reader), payload);
  // None of the three bytes opens a frame: 0x55 stands alone, and 0x10 followed by 0x41 instead of
  // 0x02 is no start. The reader must still find the real DLE STX right behind them.
  Bytes noise{0x55, 0x10, 0x41};
  noise.insert(noise.end(), wire.begin(), wire.end());
  EXPECT_EQ(ReadBack(noise, reader), payload);
  EXPECT_EQ(reader.dropped(), 3u);
  // The checksum 0x10 goes out as 0x11, which needs no doubling, so the stuffing stays valid and
  // the checksum alone fails the frame.
  EXPECT_EQ(ReadBack(EncodeFrame(payload, true), reader), std::nullopt);
  EXPECT_EQ(reader.badFrames(), 1u);
}

class Model : public ::testing::Test {
 protected:
  // A single keyframe at time 0 leaves the path no second pose to move to, so the tests can pick
  // their times freely.
  static std::shared_ptr<const ArmPath> Still(JointAngles angles) {
    return std::make_shared<KeyframePath>(std::vector<KeyframePath::Keyframe>{{0, angles}});
  }
};

TEST_F(Model, AnswersEveryCommandWithItsLayout) {
  ArmDescription arm;
  arm.serial = 1234;
  ArmModel model(arm, Still({10, 20, 30, 40, 50, 60, 0}));
  struct Row {
    Bytes command;
    size_t length;
  };
  const Row rows[] = {
      {{'A'}, 6}, {{'B'}, 2}, {{'C'}, 4}, {{'D'}, 27}, {{'E', 2}, 28},
      {{'J', 0, 0}, 3}, {{'M', 0, 0, 6}, 6}, {{'N'}, 6}, {{'Q'}, 1}, {{'M', 1}, 1},
  };
  for (const Row& row : rows) {
    auto reply = model.Handle(row.command, 0);
    ASSERT_TRUE(reply) << row.command[0];
    EXPECT_EQ(reply->size(), row.length) << row.command[0];
  }
  // The serial number 1234 comes back as six ASCII digits, padded with zeros on the left.
  EXPECT_EQ(*model.Handle({'M', 0, 0, 6}, 0), (Bytes{'0', '0', '1', '2', '3', '4'}));
  // 0x15 is the ASCII NAK: a refused command still gets a reply, of one byte.
  EXPECT_EQ(*model.Handle({'Q'}, 0), Bytes{0x15});
}

TEST_F(Model, StreamsAtTheRequestedRateWithItsLayouts) {
  ArmDescription arm;
  ArmModel model(arm, Still({}));
  EXPECT_FALSE(model.Handle({'I', 8, 4}, 1.0));  // 125 Hz
  EXPECT_EQ(model.mode(), Mode::kAuto);
  // The first frame is due at 1.0 itself and then one every 8 ms: 0.080 / 0.008 = 10 more, 11 in
  // all.
  auto frames = model.DueFrames(1.0 + 0.080);
  EXPECT_EQ(frames.size(), 11u);
  EXPECT_EQ(frames[0].size(), 3u + 24u + 20u);
  // A command sent during the stream is answered and also ends the stream, which the mode checked
  // next confirms.
  EXPECT_EQ(model.Handle({'D'}, 2.0)->size(), 27u);
  EXPECT_EQ(model.mode(), Mode::kCommand);
  EXPECT_FALSE(model.Handle({'H', 2, 0, 0xFF}, 2.0));
  EXPECT_TRUE(model.DueFrames(3.0).empty()) << "no trigger, no frame";
  model.Trigger();
  frames = model.DueFrames(3.0);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].size(), 3u + 24u + 13u);
  // Times are looked up by frame index: the slave stream has replaced entry 0, while entry 10
  // still holds the automatic stream's 1.0 + 10 * 0.008.
  EXPECT_EQ(model.TimeOfFrame(0), 3.0) << "the slave stream counts from 0 again";
  EXPECT_DOUBLE_EQ(*model.TimeOfFrame(10), 1.0 + 0.080) << "the automatic stream's last frame";
}

TEST_F(Model, ButtonsPressTheInputBitsOfTheirAddresses) {
  // The member pointer lets each row fill a different address string. In the rows whose address
  // ends in U the bit is clear while the button is pressed and set once it is released.
  struct Row {
    std::string ArmDescription::*address;
    const char* value;
    int button;
    int bit;  // -1: no address
    bool setWhenPressed;
  };
  const Row rows[] = {
      {&ArmDescription::button3, "3D", 0, 6, true},   {&ArmDescription::button3, "2U", 0, 1, false},
      {&ArmDescription::button3, "5", 0, 10, true},   {&ArmDescription::button2, "4", 1, 8, true},
      {&ArmDescription::button2, "3BU", 1, 7, false}, {&ArmDescription::button4, "1", 2, 2, true},
      {&ArmDescription::button5, "", 3, -1, true},
  };
  for (const Row& row : rows) {
    ArmDescription arm;
    arm.*row.address = row.value;
    ArmModel model(arm, Still({}));
    auto inputs = [&] {
      Bytes reply = *model.Handle({'C'}, 0);
      // The reply holds the input word with its lowest byte first. The top byte is widened to
      // unsigned before the shift, because shifting it as an int could reach the sign bit.
      return std::uint32_t{reply[0]} | reply[1] << 8 | reply[2] << 16 | std::uint32_t{reply[3]} << 24;
    };
    ASSERT_EQ(model.SetButton(row.button, true), row.bit >= 0) << row.value;
    // A button without an address has no bit to look at, and shifting by -1 would be undefined, so
    // the row ends here.
    if (row.bit < 0) continue;
    const std::uint32_t mask = 1u << row.bit;
    // The whole word is compared, not just the masked bit, so a press that also changed another
    // input would fail.
    EXPECT_EQ(inputs(), row.setWhenPressed ? mask : 0u) << row.value;
    model.SetButton(row.button, false);
    EXPECT_EQ(inputs(), row.setWhenPressed ? 0u : mask) << row.value;
  }
}

TEST_F(Model, AHeldStreamSendsNothingAndGoesOnOnTime) {
  ArmDescription arm;
  ArmModel model(arm, Still({}));
  EXPECT_FALSE(model.Handle({'I', 10, 4}, 1.0));  // 100 Hz
  model.HoldStream(true);
  EXPECT_TRUE(model.DueFrames(1.5).empty());
  model.HoldStream(false);
  // The frames due from 1.0 to 1.5 passed during the hold, so asking again for the same moment
  // must give none of them.
  EXPECT_EQ(model.DueFrames(1.5).size(), 0u) << "the held frames are not sent late";
  EXPECT_EQ(model.DueFrames(1.525).size(), 2u);  // 1.51 and 1.52
  EXPECT_EQ(model.streamFrames(), 2u);
}

// The scanner's sync output triggers the arm, which sends the frame at once: a caller waits
// for the frame to be built, not for a time.
TEST_F(Model, ATriggerSendsItsFrameToTheClient) {
  SimulatorOptions options;
  options.pty = false;
  ArvoSimulator simulator(ArmDescription{}, Still({}), options);
  std::string reason;
  ASSERT_TRUE(simulator.Start(&reason)) << reason;
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(simulator.tcpPort());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  const Bytes slave = EncodeFrame({'H', 2, 0, 0xFF});
  ASSERT_EQ(::send(client, slave.data(), slave.size(), 0), static_cast<ssize_t>(slave.size()));
  ArmModel& model = simulator.model();
  // The command is handled on the simulator's side some time after send returns, so the mode is
  // watched for up to 10 s. The poll serves as a pause of at most 10 ms between looks.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       model.mode() != Mode::kSlave && std::chrono::steady_clock::now() < end;) {
    pollfd wait{client, POLLIN, 0};
    ::poll(&wait, 1, 10);
  }
  ASSERT_EQ(model.mode(), Mode::kSlave);
  EXPECT_FALSE(model.WaitForStreamFrames(1, std::chrono::milliseconds(20))) << "no trigger";
  model.Trigger();
  ASSERT_TRUE(model.WaitForStreamFrames(1, std::chrono::seconds(10)));
  FrameReader reader;
  std::optional<Bytes> frame;
  // Reading byte by byte leaves it to the reader to say where the frame ends. The poll gives up
  // after 100 ms, so the loop sees its deadline even when nothing arrives.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !frame && std::chrono::steady_clock::now() < end;) {
    std::uint8_t byte = 0;
    pollfd wait{client, POLLIN, 0};
    if (::poll(&wait, 1, 100) == 1 && ::recv(client, &byte, 1, 0) == 1) frame = reader.Feed(byte);
  }
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->size(), 3u + 24u + 13u);  // the slave stream's layout
  ::close(client);
  simulator.Stop();
}

TEST(SimPose, TranslationsOnlyAddUp) {
  ArmDescription arm;
  // Element 1 of a block is the z shift wherever the joint sits in the arm, so the origin must end
  // at 10 + 20 + 30 + 40 + 50 + 60 = 210, with the x direction unturned.
  for (int j = 0; j < 6; ++j) arm.blocks[j][1] = 10.0 * (j + 1);  // along z before each joint
  SimPose pose = PoseOf(arm, {}, 20, 20, {0, 0, 0});
  EXPECT_NEAR(pose.origin[2], 210.0, 1e-9);
  EXPECT_NEAR(pose.u1[0], 1.0, 1e-12);
}

TEST(SimFiles, WritesTheArmFiles) {
  const char* root = std::getenv("QUORIN_ROOT");
  // Stops the test before a null pointer would go into std::string below.
  ASSERT_NE(root, nullptr);
  ArmDescription arm;
  arm.serial = 42;
  ASSERT_TRUE(WriteArmFiles(arm, root));
  struct stat st {};
  ASSERT_EQ(::stat((std::string(root) + "/000042.par").c_str(), &st), 0);
  // 16 + 266 * 16 makes 4272 bytes; the other two files are only checked for being there.
  EXPECT_EQ(st.st_size, 16 + 266 * 16);
  EXPECT_EQ(::stat((std::string(root) + "/000042.ini").c_str(), &st), 0);
  EXPECT_EQ(::stat((std::string(root) + "/000042.oor").c_str(), &st), 0);
}

}  // namespace
}  // namespace arvosim
