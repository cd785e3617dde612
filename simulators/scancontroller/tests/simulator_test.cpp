// The simulator on its own: its frame reader, the model's answers, and the server on
// loopback with a raw peer: replies to commands, faults, lifeticks, the image stream and its
// sync output.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testing/testwait.h"
#include "simulators/scancontroller/scancontroller_simulator.h"
#include "simulators/scancontroller/sim_protocol.h"

namespace scansim {
namespace {

// A command as wire bytes, with reference 0 because it answers nothing. Without a body it is just
// the 10-byte header.
Bytes Command(std::uint16_t classId, std::uint16_t sequence, const Bytes& body = {}) {
  Bytes out;
  AppendFrame(out, classId, sequence, 0, body.data(), body.size());
  return out;
}

TEST(FrameReader, FindsFramesAcrossPiecesAndGivesUpOnBadLengths) {
  Bytes stream = Command(2521, 2);
  Bytes second = Command(2522, 3, {1, 2});
  stream.insert(stream.end(), second.begin(), second.end());
  FrameReader reader(100);
  // Seven bytes are less than a header, so even the length field must not be used yet. The second
  // piece completes both frames, 10 and 12 bytes long, and Next must hand them out one by one.
  reader.Feed(stream.data(), 7);
  EXPECT_FALSE(reader.Next());
  reader.Feed(stream.data() + 7, stream.size() - 7);
  auto a = reader.Next();
  auto b = reader.Next();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->classId, 2521);
  EXPECT_EQ(b->body, (Bytes{1, 2}));
  FrameReader broken(100);
  // The length field says 5, less than the header itself. The reader gives up at once and counts
  // all ten buffered bytes as dropped.
  Bytes bad = {0, 0, 0, 5, 0, 0, 0, 0, 0, 0};
  broken.Feed(bad.data(), bad.size());
  EXPECT_FALSE(broken.Next());
  EXPECT_TRUE(broken.Broken());
  EXPECT_EQ(broken.Dropped(), 10u);
}

// An already parsed frame, for calling the model directly without a socket.
Frame Make(std::uint16_t classId, Bytes body = {}) {
  Frame f;
  f.classId = classId;
  f.sequence = 2;
  f.body = std::move(body);
  return f;
}

TEST(Model, SettingsAreAnsweredAsTheyWereSet) {
  ControllerModel model;
  Bytes delay;
  PutU16(delay, 321);
  EXPECT_EQ(model.Handle(Make(2552, delay)).final.classId, id::kAck);
  Exchange get = model.Handle(Make(2553));
  EXPECT_EQ(get.final.classId, 2554);
  // The reply starts with a four-byte status, here 0, followed by the value in its two bytes: 321
  // is 0x0141.
  EXPECT_EQ(get.final.body, (Bytes{0, 0, 0, 0, 0x01, 0x41}));
  model.SetStatus(2553, 300006);
  // 300006 is 0x000493E6. The status takes the first four bytes and the stored value still follows
  // it.
  EXPECT_EQ(model.Handle(Make(2553)).final.body, (Bytes{0, 4, 0x93, 0xE6, 0x01, 0x41}));
  // A class the model has no setting for still gets an acknowledgment.
  EXPECT_EQ(model.Handle(Make(9999)).final.classId, id::kAck);
}

// The integration time and lines are one exposure: either set gives the other through the
// line time, a time rounded to whole lines and never below one.
TEST(Model, TheIntegrationTimeAndLinesAreOneExposure) {
  ControllerModel model;
  // Skips the four status bytes and folds the rest high byte first, so one lambda reads both the
  // two-byte line count and the four-byte time.
  auto read = [&](std::uint16_t getId) {
    const Bytes body = model.Handle(Make(getId)).final.body;
    std::uint32_t value = 0;
    for (std::size_t i = 4; i < body.size(); ++i) value = value << 8 | body[i];
    return value;
  };
  // The expected values amount to 5 µs a line: 12 µs is 2.4 lines, hence 2 lines and 10 µs, while
  // 17 lines read back as 85 µs.
  struct Case {
    std::uint16_t setId;
    std::uint32_t value;
    std::uint32_t lines, microseconds;
  } cases[] = {
      {id::kSetIntegrationTime, 100, 20, 100},   // a laser profile's default exposure
      {id::kSetIntegrationTime, 5000, 1000, 5000},
      {id::kSetIntegrationTime, 12, 2, 10},      // rounded to whole lines
      {id::kSetIntegrationTime, 1, 1, 5},        // at least one line
      {id::kSetIntegrationLines, 17, 17, 85},
  };
  // One model serves all cases, so each set must also replace the pair the case before left
  // behind.
  for (const Case& c : cases) {
    Bytes body;
    // The time is set as a u32 and the line count as a u16, so the body's width follows the
    // command.
    if (c.setId == id::kSetIntegrationTime) {
      PutU32(body, c.value);
    } else {
      PutU16(body, static_cast<std::uint16_t>(c.value));
    }
    ASSERT_EQ(model.Handle(Make(c.setId, body)).final.classId, id::kAck);
    EXPECT_EQ(read(2547), c.lines) << c.setId << " " << c.value;
    EXPECT_EQ(read(2550), c.microseconds) << c.setId << " " << c.value;
  }
}

TEST(Model, DownloadsComeInProgressChunks) {
  ControllerModel model;
  model.PutFile("/cal.map", Bytes(40000, 7));
  // 40000 bytes in chunks of 16384 make two full chunks and a last one of 7232. Each progress body
  // has 16 bytes ahead of its data, so the last is 7248 long.
  model.SetDownloadChunk(16384, 500);
  Bytes path;
  PutU32(path, 8);
  path.insert(path.end(), {'/', 'c', 'a', 'l', '.', 'm', 'a', 'p'});
  Exchange e = model.Handle(Make(id::kFileGet, path));
  ASSERT_EQ(e.progress.size(), 3u);
  EXPECT_EQ(e.progress[2].body.size(), 16u + (40000 - 2 * 16384));
  EXPECT_EQ(e.final.classId, id::kAck);
  // Cuts the request to a count of 1 and the single character '/'. The body is still well formed
  // but names no file that was put, so no progress may come.
  path[3] = 1;
  path.resize(5);
  EXPECT_TRUE(model.Handle(Make(id::kFileGet, path)).progress.empty());
}

TEST(Model, SensorInformationIsKeyValueText) {
  SensorInformation info;
  info.sensorType = "Vinta D 9";
  std::string text = info.Text();
  EXPECT_NE(text.find("sensorType=Vinta D 9\r\n"), std::string::npos);
  EXPECT_NE(text.find("img_maxsize="), std::string::npos);
  info.ApplyFactoryText("serialNo=77\r\ntc_kb=1.25\r\n");
  EXPECT_EQ(info.serialNo, 77u);
  // 1.25 is exact in binary, so comparing for equality is sound here.
  EXPECT_EQ(info.tcKb, 1.25f);
}

// A bare TCP client on loopback that owns its socket and cuts what it receives into frames with a
// FrameReader. A failed connect is only recorded; ok() reports it.
class RawPeer {
 public:
  explicit RawPeer(std::uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_ok = ::connect(m_fd, reinterpret_cast<::sockaddr*>(&a), sizeof(a)) == 0;
  }
  ~RawPeer() { ::close(m_fd); }
  bool ok() const { return m_ok; }
  // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion instead of a SIGPIPE
  // that would end the test process. The assertion leaves only Send, not the calling test.
  void Send(const Bytes& b) { ASSERT_EQ(::send(m_fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }
  std::optional<Frame> Receive(int timeoutMs = 2000) {
    // The deadline is fixed once, so a frame trickling in by pieces cannot extend the wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Buffered frames come before the socket: one recv may bring several, and polling first
      // would wait for bytes that were already read.
      if (auto f = m_reader.Next()) return f;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      ::pollfd p{m_fd, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      std::uint8_t b[65536];
      ssize_t n = ::recv(m_fd, b, sizeof(b), 0);
      // Zero means the simulator closed the connection, a negative value an error; either way no
      // more frames can come.
      if (n <= 0) return std::nullopt;
      m_reader.Feed(b, static_cast<std::size_t>(n));
    }
  }

 private:
  int m_fd;
  bool m_ok = false;
  FrameReader m_reader{1 << 21};
};

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(simulator.Start(&reason)) << reason;
  }
  // The options by position: both ports chosen by the system, the data port open, 1000 images a
  // second, no image limit and no lifetick requests. Each test gets a fresh simulator.
  ScanControllerSimulator simulator{SimulatorOptions{0, 0, false, 1000, 0, 0}};
};

TEST_F(Server, AnswersEachCommandWithItsSequenceAsReference) {
  RawPeer control(simulator.ControlPort());
  ASSERT_TRUE(control.ok());
  control.Send(Command(2529, 7));
  auto reply = control.Receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->classId, 2530);
  EXPECT_EQ(reply->reference, 7);
  ASSERT_TRUE(simulator.WaitForCommands(1, 1000));
  EXPECT_EQ(simulator.Commands()[0].classId, 2529);
}

// The frame rate the controller reports is the rate it sends images at.
TEST_F(Server, ReportsTheFrameRateItSendsImagesAt) {
  RawPeer control(simulator.ControlPort());
  ASSERT_TRUE(control.ok());
  const auto rate = [&](std::uint16_t sequence) {
    control.Send(Command(id::kGetFrameRate, sequence));
    const auto reply = control.Receive();
    double value = 0;
    // Starts as a failure, so a reply too short to hold a status cannot pass for a success.
    std::uint32_t status = 1;
    // BodyReader keeps a reference to the vector, so the bytes need a named copy that outlives it.
    // A missing reply becomes an empty body, on which the first read answers false.
    const Bytes bytes = reply ? reply->body : Bytes{};
    BodyReader body(bytes);
    EXPECT_TRUE(reply && reply->classId == id::kFrameRateReply && body.U32(&status) &&
                body.F64(&value));
    EXPECT_EQ(status, 0u);
    return value;
  };
  EXPECT_EQ(rate(1), 1000.0);
  simulator.SetImageRate(12.5);
  EXPECT_EQ(rate(2), 12.5);
}

TEST_F(Server, InjectsFaultsIntoTheNextAnswer) {
  RawPeer control(simulator.ControlPort());
  // Without a command class this fault hits whatever command comes next, while the one below waits
  // for a 2520.
  simulator.Inject({Fault::kWrongReference});
  simulator.Inject({Fault::kDrop, 2520});
  control.Send(Command(2521, 3));
  auto wrong = control.Receive();
  ASSERT_TRUE(wrong);
  EXPECT_NE(wrong->reference, 3);
  control.Send(Command(2520, 4));
  // A dropped answer shows only as silence, so this waits a short bounded time. The same command
  // sent again must be answered, as a rule is used up by one answer.
  EXPECT_FALSE(control.Receive(200));
  control.Send(Command(2520, 5));
  auto ack = control.Receive();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->reference, 5);
}

TEST_F(Server, StreamsTestPatternBlocksWhileCapturing) {
  RawPeer control(simulator.ControlPort());
  RawPeer data(simulator.DataPort());
  Bytes window;
  // The window's last column and row are included: 0 to 15 and 0 to 7 give 16 by 8 pixels.
  for (std::uint16_t v : {0, 0, 15, 7}) PutU16(window, v);
  control.Send(Command(2528, 2, window));
  ASSERT_TRUE(control.Receive());
  control.Send(Command(2521, 3));
  ASSERT_TRUE(control.Receive());
  auto image = data.Receive();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->classId, id::kImage);
  // Four bytes of block size, a 50-byte block header and 128 one-byte pixels make 182. Row 3,
  // column 5 is therefore at 4 + 50 + 16 * 3 + 5 = 107.
  ASSERT_EQ(image->body.size(), 4u + 50 + 16 * 8);
  EXPECT_EQ(image->body[4], 'Z');
  EXPECT_EQ(image->body[4 + 23], 0x01);
  EXPECT_EQ(image->body[4 + 50 + 16 * 3 + 5], TestPatternSource::Pixel(5, 3));
  data.Send(Command(id::kLifetickRequest, 9));
  // Images keep coming on the same connection, so the reply may stand behind some of them; the
  // test looks through up to 50 messages.
  for (int i = 0; i < 50; ++i) {
    auto next = data.Receive();
    ASSERT_TRUE(next);
    if (next->classId == id::kLifetickReply) return;
  }
  FAIL() << "no lifetick reply";
}

// Records the laser power and exposure of every frame it renders.
class RecordingSource : public ImageSource {
 public:
  void Render(const FrameInfo& frame, std::vector<std::uint8_t>& block) override {
    {
      // Render runs on the simulator's thread while the test reads the records, hence the mutex.
      // The inner block releases it before the pattern is rendered.
      std::lock_guard lock(mutex);
      seen.emplace_back(frame.laserPower, frame.integrationLines);
      triggers.push_back(frame.triggerNumber);
    }
    TestPatternSource().Render(frame, block);
  }
  std::mutex mutex;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> seen;
  std::vector<std::uint32_t> triggers;
  // Takes the mutex itself, so it must not be called by a thread that already holds it.
  std::size_t Count() {
    std::lock_guard lock(mutex);
    return triggers.size();
  }
};

TEST(Streaming, FramesCarryTheLaserPowerAndExposureSet) {
  auto owned = std::make_unique<RecordingSource>();
  // Ownership moves to the simulator, so the plain pointer is kept for reading the records and is
  // valid only while the simulator lives.
  RecordingSource* source = owned.get();
  ScanControllerSimulator simulator{SimulatorOptions{0, 0, false, 1000, 0, 0}, std::move(owned)};
  std::string reason;
  ASSERT_TRUE(simulator.Start(&reason)) << reason;
  RawPeer control(simulator.ControlPort());
  RawPeer data(simulator.DataPort());
  Bytes power, lines;
  PutU16(power, 3000);
  PutU16(lines, 17);
  control.Send(Command(id::kSetLaserPower, 2, power));
  ASSERT_TRUE(control.Receive());
  control.Send(Command(id::kSetIntegrationLines, 3, lines));
  ASSERT_TRUE(control.Receive());
  control.Send(Command(2521, 4));  // start capturing
  ASSERT_TRUE(control.Receive());
  // An image received means at least one frame was rendered. Both settings were acknowledged
  // before capturing started, so the very first frame must carry them.
  auto image = data.Receive();
  ASSERT_TRUE(image);
  // The simulator may still be rendering. Declared after the simulator, the lock is released
  // before the simulator is destroyed, so a Render waiting for it can finish.
  std::lock_guard lock(source->mutex);
  ASSERT_FALSE(source->seen.empty());
  EXPECT_EQ(source->seen.front(), (std::pair<std::uint16_t, std::uint16_t>{3000, 17}));
}

// Waits (bounded) until the source has rendered n more frames.
bool RenderMore(RecordingSource* source, std::size_t n) {
  // The target counts from the moment of the call, so frames rendered earlier do not help to reach
  // it.
  const std::size_t until = source->Count() + n;
  return testwait::Eventually([&] { return source->Count() >= until; }, std::chrono::seconds(30));
}

TEST(Streaming, TheSyncOutputNumbersEveryPulsedFrameFromOneSinceTriggeringWasSwitchedOn) {
  auto owned = std::make_unique<RecordingSource>();
  RecordingSource* source = owned.get();
  ScanControllerSimulator simulator{SimulatorOptions{0, 0, false, 1000, 0, 0}, std::move(owned)};
  std::string reason;
  ASSERT_TRUE(simulator.Start(&reason)) << reason;
  RawPeer control(simulator.ControlPort());
  RawPeer data(simulator.DataPort());
  std::uint16_t sequence = 1;
  // Each set waits for its acknowledgment, so frames counted afterwards belong to the new setting.
  auto set = [&](std::uint16_t classId, std::uint16_t value) {
    Bytes body;
    PutU16(body, value);
    control.Send(Command(classId, ++sequence, body));
    ASSERT_TRUE(control.Receive());
  };
  control.Send(Command(2521, ++sequence));  // start capturing
  ASSERT_TRUE(control.Receive());
  // Drains the images; unread, they would fill the socket buffers and could hold up the stream. It
  // ends once nothing has arrived for 500 ms, which is why the join comes after capturing has
  // stopped.
  std::thread reader([&] {
    while (data.Receive(500)) {
    }
  });
  ASSERT_TRUE(RenderMore(source, 5));
  set(id::kSetTriggerSkipPulseCount, 1);
  for (int round = 0; round < 2; ++round) {
    set(id::kSetTriggering, 1);
    // With one frame skipped after each pulse, 12 frames hold six pulses, enough for the minimum
    // of five checked below.
    ASSERT_TRUE(RenderMore(source, 12));
    set(id::kSetTriggering, 0);
    // These untriggered frames carry 0 and separate the two runs.
    ASSERT_TRUE(RenderMore(source, 3));
  }
  control.Send(Command(2520, ++sequence));  // stop capturing
  ASSERT_TRUE(control.Receive());
  reader.join();
  std::lock_guard lock(source->mutex);
  // Each run of triggered frames: 1, 0, 2, 0, 3, ... (one frame skipped after every pulse).
  std::vector<std::vector<std::uint32_t>> runs;
  std::uint32_t zeros = 0;
  for (std::uint32_t t : source->triggers) {
    // A pulse numbered 1 opens a new run, so a count that went on across the switch would leave a
    // single run.
    if (t == 1) runs.emplace_back();
    if (t != 0) {
      ASSERT_FALSE(runs.empty()) << "a pulse numbered " << t << " before the first";
      // The zeros before a run's first pulse are untriggered frames, any number of them, so the
      // gap is checked only from the second pulse on.
      if (!runs.back().empty()) {
        EXPECT_EQ(zeros, 1u) << "frames skipped before pulse " << t;
      }
      runs.back().push_back(t);
    }
    // Counts the frames since the last pulse: for 1, 0, 2 it is 1 on reaching the 2, then returns
    // to 0.
    zeros = t == 0 ? zeros + 1 : 0;
  }
  ASSERT_EQ(runs.size(), 2u) << "the count starts again when triggering is switched on again";
  for (const auto& run : runs) {
    ASSERT_GE(run.size(), 5u);
    for (std::size_t i = 0; i < run.size(); ++i) EXPECT_EQ(run[i], i + 1);
  }
  EXPECT_EQ(source->triggers.front(), 0u) << "no pulse while triggering is off";
}

}  // namespace
}  // namespace scansim
