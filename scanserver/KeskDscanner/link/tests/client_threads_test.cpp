// The scanner client and its transfer thread against the simulated controller: connecting
// through the command pipe, the server version check, images end to end, and broken
// connections reported as spontaneous errors. Every wait is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/sync/wait.h"
#include "platform/testing/testwait.h"
#include "scanserver/KeskDscanner/link/ckeskdclient.h"
#include "scanserver/KeskDscanner/link/tests/support/controller.h"
#include "scanserver/KeskDscanner/link/tests/support/loopback.h"
#include "simulators/scancontroller/image_source.h"
#include "simulators/scancontroller/sim_protocol.h"

namespace {

using linktest::Chain;

// Each report stores the error chain as it stands inside the callback. The mutex and the condition
// variable hand it over to the test's thread, so a report may come before, during or after a Wait.
class Owner : public ISpontaneousKeskDErrorHandler {
 public:
  void OnSpontaneousError() override {
    std::lock_guard lock(m_lock);
    m_trees.push_back(linktest::Chain());
    m_reported.notify_all();
  }
  // The error tree of the first report, or nothing after timeoutMs.
  std::vector<int> Wait(int timeoutMs) {
    // The predicate is tested before sleeping, so a report that came earlier is returned at once
    // and Wait(0) simply asks whether there has been one so far.
    std::unique_lock lock(m_lock);
    m_reported.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_trees.empty(); });
    return m_trees.empty() ? std::vector<int>{} : m_trees.front();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_reported;
  std::vector<std::vector<int>> m_trees;
};

// The client is declared last and so destroyed first: the owner it points to and the simulator it
// talks to both outlive it.
class Client : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(simulator.Start(&reason)) << reason;
    simulator.WithModel([](scansim::ControllerModel& m) { m.Sensor().imgMaxSize = 4096; });
    client.SetServerPorts(simulator.ControlPort(), simulator.DataPort());
    ASSERT_TRUE(client.SetServerAddress("127.0.0.1"));
  }
  void TearDown() override {
    // Commands need the transfer thread, so Disconnect is sent only while it runs. Stop on a
    // client that was never started, or is stopped already, just returns false, which is ignored
    // here.
    if (client.IsRunning()) client.Disconnect();
    client.Stop();
  }

  scansim::ScanControllerSimulator simulator;
  Owner owner;
  cKeskDClient client{&owner};
};

// Connect gives 280083 both before the first Start and after Stop. A second Start is refused with
// 280085 and leaves the running thread alone, and a second Stop reports false.
TEST_F(Client, CommandsNeedARunningThread) {
  EXPECT_EQ(client.Connect(), 280083);
  ASSERT_EQ(client.Start(), 0);
  EXPECT_EQ(client.Start(), 280085);
  EXPECT_TRUE(client.IsRunning());
  EXPECT_TRUE(client.Stop());
  EXPECT_EQ(client.Connect(), 280083);
  EXPECT_FALSE(client.Stop());
}

TEST_F(Client, ConnectsAndChecksTheServerVersion) {
  ASSERT_EQ(client.Start(), 0);
  SensorInfoRecord record;
  char required[32] = {}, actual[32] = {};
  ASSERT_EQ(client.Connect(&record, required, actual), 0);
  EXPECT_TRUE(client.IsConnected());
  EXPECT_EQ(record.factory.serialNo, 12345u);
  EXPECT_STREQ(required, "3.2.5");
  EXPECT_STREQ(actual, "3.2.5");
  EXPECT_TRUE(client.Disconnect());
  EXPECT_FALSE(client.IsConnected());

  simulator.WithModel([](scansim::ControllerModel& m) {
    // The high 16 bits hold the major version, the low 16 bits minor * 1000 + patch: 1999 is minor
    // 1, patch 999.
    m.Sensor().serverBuildVer = (3u << 16) | 1999u;  // 3.1.999
  });
  // A null record is accepted. The actual version is filled in even though the connect is refused,
  // so a caller can show what it met.
  EXPECT_EQ(client.Connect(nullptr, required, actual), 280062);
  EXPECT_STREQ(actual, "3.1.999");
  EXPECT_FALSE(client.IsConnected());
}

TEST(ServerVersion, AcceptedByScannerType) {
  struct Row {
    int type;
    std::uint32_t major, minor, patch;
    bool accepted;
    const char* required;
  } rows[] = {
      {0, 3, 1, 999, false, "3.2.999"}, {0, 3, 2, 0, true, "3.2.0"},  {0, 3, 15, 999, true, "3.2.999"},
      {0, 4, 0, 0, false, "3.2.0"},     {1, 4, 1, 5, false, "4.1.6"}, {1, 4, 1, 6, true, "4.1.6"},
      {2, 4, 2, 0, true, "4.1.6"},      {4, 4, 1, 9, false, "4.1.10"}, {4, 4, 1, 10, true, "4.1.10"},
      {3, 4, 5, 0, false, ""},          {5, 9, 9, 9, false, ""},
  };
  for (const Row& r : rows) {
    std::string required, actual;
    // Version 4.1.6 becomes 0x40000 | 1006. The largest low part in the table, 15999 for 3.15.999,
    // still fits into 16 bits.
    std::uint32_t build = (r.major << 16) | (r.minor * 1000 + r.patch);
    EXPECT_EQ(cKeskDClient::CheckServerVersion(r.type, build, &required, &actual), r.accepted)
        << r.type << " " << actual;
    EXPECT_EQ(required, r.required);
  }
}

TEST_F(Client, AConnectToNoControllerFailsWithTheConnectorsErrors) {
  client.SetServerPorts(linktest::ClosedPort(), linktest::ClosedPort());
  ASSERT_EQ(client.Start(), 0);
  EXPECT_EQ(client.Connect(), 280088);
  std::vector<int> chain = Chain();
  // The chain runs from the first cause to the last: its back is the code that Connect returned.
  // The two codes searched for below may stand anywhere between.
  EXPECT_EQ(chain.front(), 4210);
  EXPECT_EQ(chain.back(), 280088);
  EXPECT_NE(std::find(chain.begin(), chain.end(), 142107), chain.end());
  EXPECT_NE(std::find(chain.begin(), chain.end(), 280089), chain.end());
  EXPECT_FALSE(client.IsConnected());
  EXPECT_FALSE(client.SetServerAddress(std::string(64, '1').c_str()));
}

TEST_F(Client, ImagesArriveInTheQueue) {
  simulator.SetImageRate(200, 20);
  ASSERT_EQ(client.Start(), 0);
  ASSERT_EQ(client.Connect(), 0);
  IKeskDClientCtrl* ctrl = client.GetClientCtrl();
  ASSERT_EQ(ctrl->CmdSetVideoWindow(0, 0, 15, 7), 0);
  ASSERT_EQ(ctrl->CmdStartCapture(), 0);
  cImageBufferQueue* queue = client.GetImageQueue();
  std::uint32_t taken = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Two limits end the loop, 20 blocks or the 10 second deadline. One wait lasts at most a second,
  // so a queue that stays empty can't hold the test much past the deadline; a wake-up without a
  // block only goes round again.
  while (taken < 20 && std::chrono::steady_clock::now() < end) {
    if (WaitForSingleObject(queue->GetReadyEvent(), 1000) != WAIT_OBJECT_0) continue;
    std::uint8_t* block = nullptr;
    std::uint32_t size = 0;
    if (!queue->TakeOldest(true, &block, &size)) continue;
    ++taken;
    EXPECT_EQ(block[0], 'Z');
    EXPECT_EQ(block[50 + 16 * 2 + 3], scansim::TestPatternSource::Pixel(3, 2));
    // The block goes back to the queue only after the checks have read it; from here on its bytes
    // must not be touched.
    queue->Insert(block, size, false);
  }
  EXPECT_EQ(taken, 20u);
  EXPECT_EQ(ctrl->CmdStopCapture(), 0);
  EXPECT_TRUE(owner.Wait(0).empty());
}

// A data connection that never runs dry: Disconnect and Stop are served between batches.
TEST_F(Client, DisconnectAndStopAreServedDuringADataFlood) {
  linktest::Bytes image;
  // The body is a four-byte size of 100 followed by 100 filler bytes, hence the resize to 104.
  linktest::PutU32(image, 100);
  image.resize(104, 0x5A);
  linktest::Bytes batch;
  for (std::uint16_t i = 1; i <= 512; ++i) {
    linktest::Bytes frame = linktest::Frame(2525, i, 0, image);
    batch.insert(batch.end(), frame.begin(), frame.end());
  }
  ASSERT_EQ(client.Start(), 0);
  // The thread is started once for both rounds. Disconnect leaves it running, so the second round
  // can connect again; Stop ends it and has to come last.
  for (bool stop : {false, true}) {
    linktest::Peer data;
    // Commands still go to the simulator, while the data port belongs to the test's own peer,
    // which can then write without pause.
    client.SetServerPorts(simulator.ControlPort(), data.port());
    ASSERT_EQ(client.Connect(), 0);
    ASSERT_TRUE(data.Accept());
    // The flood thread adds to this while the test's thread polls it, so it has to be atomic.
    std::atomic<std::size_t> written{0};
    std::thread flood([&] {
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
      while (std::chrono::steady_clock::now() < end && data.Write(batch)) written += batch.size();
    });
    // More than the sockets' buffers hold: the client is reading.
    testwait::Eventually([&] { return written >= (16u << 20); }, std::chrono::seconds(240));
    // The result of the wait above is not used, so the amount is checked here: 16 << 20 is
    // 16777216 bytes.
    EXPECT_GE(written.load(), 16u << 20);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(stop ? client.Stop() : client.Disconnect());
    // Taken before the join, so that the time the flood thread needs to end is not counted as the
    // client's.
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(client.IsConnected());
    flood.join();  // its write fails once the client has closed the connection
    // Well before the flood's end: a client held by the flood would wait for it.
    EXPECT_LT(waited, std::chrono::seconds(20)) << (stop ? "Stop" : "Disconnect");
  }
  EXPECT_FALSE(client.IsRunning());
}

TEST_F(Client, ALostConnectionIsReportedAndClosed) {
  ASSERT_EQ(client.Start(), 0);
  ASSERT_EQ(client.Connect(), 0);
  simulator.DropConnections();
  std::vector<int> tree = owner.Wait(5000);
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree.back(), 250506);
  // The report may arrive before the client has finished closing, so the state is polled for up to
  // two seconds instead of being read once.
  EXPECT_TRUE(testwait::Eventually([&] { return !client.IsConnected(); }, std::chrono::seconds(2),
                                   std::chrono::milliseconds(5)));
  ASSERT_EQ(client.Connect(), 0);  // a new connect works
}

// The keep-alive clock, stepped by the test. Each reading is counted, so the test can wait
// until the transfer thread has checked the keep-alive after a step.
class SteppedClock {
 public:
  KStopwatch::Clock Reader() {
    // The returned function keeps a pointer to this object, so the clock must outlive the client
    // that reads it.
    return [this] {
      std::int64_t now = m_now.load();
      m_readings.fetch_add(1);
      return now;
    };
  }
  void Set(std::int64_t ms) { m_now.store(ms); }
  // True once two checks have read the clock after every earlier Set and finished (the
  // second reading starts after the first one's check has run).
  bool WaitForChecks(int timeoutMs) const {
    // Three, because a reading may have loaded the old time and not yet counted itself. With 10
    // readings counted, the 11th may be old, the 12th sees the step, and the 13th shows that the
    // 12th's check is over. This holds for a single reading thread.
    int target = m_readings.load() + 3;
    return testwait::Eventually([&] { return m_readings.load() >= target; },
                                std::chrono::milliseconds(timeoutMs));
  }

 private:
  std::atomic<std::int64_t> m_now{0};
  std::atomic<int> m_readings{0};
};

TEST_F(Client, ASilentControllerIsDeclaredLostByTheKeepAlive) {
  SteppedClock clock;
  cKeskDClient ticking{&owner, 5, clock.Reader()};
  ticking.SetServerPorts(simulator.ControlPort(), simulator.DataPort());
  ASSERT_TRUE(ticking.SetServerAddress("127.0.0.1"));
  ASSERT_EQ(ticking.Start(), 0);
  ASSERT_EQ(ticking.Connect(), 0);
  simulator.SetDataSilent(true);
  // Counted once the controller is silent, so that received + 1 below means the next message from
  // the client.
  std::size_t received = simulator.DataReceived().size();
  auto requests = [&] {
    std::size_t n = 0;
    for (std::uint16_t c : simulator.DataReceived()) n += c == scansim::id::kLifetickRequest;
    return n;
  };
  // The silence counts from the last message received, all of which came at 0.
  clock.Set(KKeskDDataConnectionClient::kRequestAfterMs - 1);
  // A request that is not sent leaves nothing to wait for. The test waits until the check has run
  // at one millisecond below the limit, and only then counts.
  ASSERT_TRUE(clock.WaitForChecks(10000));
  EXPECT_EQ(requests(), 0u);
  clock.Set(KKeskDDataConnectionClient::kRequestAfterMs);
  ASSERT_TRUE(simulator.WaitForData(received + 1, 10000));
  EXPECT_EQ(requests(), 1u);
  clock.Set(KKeskDDataConnectionClient::kLostAfterMs - 1);
  ASSERT_TRUE(clock.WaitForChecks(10000));
  EXPECT_TRUE(owner.Wait(0).empty());
  EXPECT_TRUE(ticking.IsConnected());
  EXPECT_EQ(requests(), 1u);  // no second request while one waits
  clock.Set(KKeskDDataConnectionClient::kLostAfterMs);
  std::vector<int> tree = owner.Wait(10000);
  ASSERT_FALSE(tree.empty());
  // The chain holds this one code, unlike the dropped connection above, whose chain ends in
  // 250506.
  EXPECT_EQ(tree, std::vector<int>{250500});
  EXPECT_TRUE(testwait::Eventually([&] { return !ticking.IsConnected(); }, std::chrono::seconds(2),
                                   std::chrono::milliseconds(5)));
  ticking.Stop();
}

TEST_F(Client, TwoThreadsConnectingAtOnceAreBothServed) {
  ASSERT_EQ(client.Start(), 0);
  // Each thread writes its own element and both are read only after the joins, so no lock is
  // needed. The -1 would show a call that never stored its result.
  int results[2] = {-1, -1};
  std::thread a([&] { results[0] = client.Connect(); });
  std::thread b([&] { results[1] = client.Connect(); });
  a.join();
  b.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  EXPECT_TRUE(client.IsConnected());
}

TEST_F(Client, StopClosesBothConnections) {
  ASSERT_EQ(client.Start(), 0);
  ASSERT_EQ(client.Connect(), 0);
  // No Disconnect goes before it: Stop has to close an open connection by itself.
  EXPECT_TRUE(client.Stop());
  EXPECT_FALSE(client.IsConnected());
}

}  // namespace
