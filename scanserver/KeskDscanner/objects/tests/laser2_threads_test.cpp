// The laser with channels on two threads sharing one sensor device object against the simulated
// controller: each channel sequence reaches the controller whole, never cut by the other's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/com/comobject.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/ccomlaserkeskd2.h"
#include "scanserver/KeskDscanner/objects/tests/support/commandids.h"
#include "scanserver/KeskDscanner/objects/tests/support/fakeservice.h"
#include "simulators/scancontroller/scancontroller_simulator.h"

namespace {

using namespace std::chrono_literals;

using objtest::kSetReadChannelIndex;
using objtest::kSetWriteChannelsMask;

// Tokens leaves these two messages out. Otherwise each would become a "P" and could land in the
// middle of an intact sequence.
constexpr std::uint16_t kLifetickRequest = 2507, kLifetickReply = 2508;
// Rounds per thread, and so also the number of times each sequence must be found.
constexpr int kRounds = 100;

// Connects a real sensor device object to the simulator over the loopback address and attaches one
// laser to it. The test then compares what the controller received, not what the laser meant to
// send.
class Laser2Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::string reason;
    ASSERT_TRUE(simulator.Start(&reason)) << reason;
    ASSERT_EQ(CComObject<CCoKeskD>::CreateInstance(&sensor), S_OK);
    sensor->AddRef();
    cKeskDClient* client = sensor->GetClient();
    // The ports are asked of the simulator, so it must be started first.
    client->SetServerPorts(simulator.ControlPort(), simulator.DataPort());
    ASSERT_TRUE(client->SetServerAddress("127.0.0.1"));
    SensorInfoRecord record;
    ASSERT_EQ(client->Connect(&record), 0);
    // The record filled in by Connect initialises the sensor's information before the laser is
    // attached.
    sensor->GetSensorInfo().Init(record);
    ASSERT_EQ(CComObject<CCoMLaserKeskD2>::CreateInstance(&laser), S_OK);
    laser->AddRef();
    ASSERT_EQ(laser->put_KeskDServer(sensor->GetUnknown()), S_OK);
  }
  void TearDown() override {
    // TearDown also runs when an assertion stops SetUp, and then either pointer may still be null.
    if (laser) laser->Release();
    if (sensor) {
      sensor->GetClient()->Disconnect();
      sensor->Release();
    }
    CoUninitialize();
  }

  // The controller's log as tokens: "W<mask>" and "R<index>" for the channel selections, "P"
  // for any other command (the laser power reads and writes).
  std::vector<std::string> Tokens() const {
    std::vector<std::string> tokens;
    for (const auto& command : simulator.Commands()) {
      if (command.classId == kLifetickRequest || command.classId == kLifetickReply) continue;
      // The values are below 256: the last byte of the big-endian body.
      const int value = command.body.empty() ? -1 : command.body.back();
      if (command.classId == kSetWriteChannelsMask) {
        tokens.push_back("W" + std::to_string(value));
      } else if (command.classId == kSetReadChannelIndex) {
        tokens.push_back("R" + std::to_string(value));
      } else {
        tokens.push_back("P");
      }
    }
    return tokens;
  }

  // The module is a member so that it outlives both threads; SetIntensityChannel fails without
  // one.
  objtest::CurrentModule module;
  scansim::ScanControllerSimulator simulator;
  CComObject<CCoKeskD>* sensor = nullptr;
  CComObject<CCoMLaserKeskD2>* laser = nullptr;
};

TEST_F(Laser2Threads, ChannelSequencesOfTwoThreadsDoNotInterleave) {
  // Commands logged while connecting are skipped by starting the comparison here.
  const std::size_t before = Tokens().size();
  auto writer = std::async(std::launch::async, [&] {
    // COM is initialised for each thread, so both threads enter and leave it themselves.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(laser->SetIntensityChannel(1, 10), S_OK);
    CoUninitialize();
  });
  auto adjuster = std::async(std::launch::async, [&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (int i = 0; i < kRounds; ++i) {
      // Even rounds lower the step by one and odd rounds raise it, so the power stays near its
      // start.
      EXPECT_EQ(laser->IncreaseIntensityChannel(2, i % 2 ? 1 : -1), S_OK);
      LONG intensity = -1;
      EXPECT_EQ(laser->GetIntensityChannel(4, &intensity), S_OK);
    }
    CoUninitialize();
  });
  // Both threads must be done before the log is read, or its last sequence could be incomplete.
  ASSERT_EQ(writer.wait_for(30s), std::future_status::ready);
  ASSERT_EQ(adjuster.wait_for(30s), std::future_status::ready);

  // Each sequence whole: the writer's W1 P W7, the adjuster's W2 R1 P P W7 and R2 P.
  const std::vector<std::vector<std::string>> sequences = {
      {"W1", "P", "W7"}, {"W2", "R1", "P", "P", "W7"}, {"R2", "P"}};
  const std::vector<std::string> tokens = Tokens();
  std::vector<int> counts(sequences.size(), 0);
  // Walks the log by whole sequences. W1 P W7 R2 P matches the first, moves on by three, then
  // matches the last. The sequences start with different tokens, so no more than one fits at a
  // position and their order in the table does not matter.
  for (std::size_t at = before; at < tokens.size();) {
    bool matched = false;
    for (std::size_t s = 0; s < sequences.size() && !matched; ++s) {
      const auto& sequence = sequences[s];
      // The length is checked first because std::equal reads as many tokens as the sequence has.
      if (at + sequence.size() > tokens.size() ||
          !std::equal(sequence.begin(), sequence.end(), tokens.begin() + static_cast<long>(at))) {
        continue;
      }
      matched = true;
      ++counts[s];
      at += sequence.size();
    }
    if (!matched) {
      std::string seen;
      for (std::size_t i = at; i < std::min(tokens.size(), at + 8); ++i) seen += tokens[i] + " ";
      // FAIL leaves the test, which also ends a loop that would otherwise stay at the same
      // position.
      FAIL() << "a sequence was cut at command " << at << ": " << seen;
    }
  }
  // Whole sequences alone are not enough: with 100 of each, no call was lost or sent twice.
  EXPECT_EQ(counts, (std::vector<int>{kRounds, kRounds, kRounds}));
}

}  // namespace
