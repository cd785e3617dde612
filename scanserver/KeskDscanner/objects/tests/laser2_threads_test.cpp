// The multi-channel laser on a sensor device object used from two threads: each channel write
// stays framed by its own channel selection and each channel read follows its own.
#include <gtest/gtest.h>

#include <thread>

#include "scanserver/KeskDscanner/objects/ccomlaserkeskd2.h"
#include "scanserver/KeskDscanner/objects/tests/support/sensorfixture.h"

namespace {

constexpr std::uint16_t kSetWriteChannelsMask = 2724, kSetReadChannelIndex = 2726,
                        kGetLP = 2522, kSetLP = 2524;

class Laser2Threads : public objtest::SensorFixture {};

TEST_F(Laser2Threads, ChannelSequencesDoNotInterleave) {
  Connect();
  CComObject<CCoMLaserKeskD2>* made = nullptr;
  ASSERT_EQ(CComObject<CCoMLaserKeskD2>::CreateInstance(&made), S_OK);
  CComPtr<DILaser2> laser;
  ASSERT_EQ(made->QueryInterface(IID_DILaser2, reinterpret_cast<void**>(&laser)), S_OK);
  CComPtr<DICoMLaserKeskD> attach;
  ASSERT_EQ(laser->QueryInterface(IID_DICoMLaserKeskD, reinterpret_cast<void**>(&attach)), S_OK);
  ASSERT_EQ(attach->put_KeskDServer(object->GetUnknown()), S_OK);

  constexpr int kRounds = 300;
  const std::size_t mark = Mark();
  std::atomic<int> failures{0};
  std::thread writes([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (laser->SetIntensityChannel(2, 10) != S_OK) ++failures;
    }
  });
  std::thread reads([&] {
    LONG intensity = 0;
    for (int i = 0; i < kRounds; ++i) {
      if (laser->GetIntensityChannel(4, &intensity) != S_OK) ++failures;
    }
  });
  writes.join();
  reads.join();
  EXPECT_EQ(failures.load(), 0);

  const auto all = simulator.Commands();
  const std::vector<scansim::LoggedCommand> commands(all.begin() + static_cast<long>(mark), all.end());
  int powerWrites = 0, powerReads = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i].classId == kSetLP) {
      ++powerWrites;
      ASSERT_TRUE(i > 0 && i + 1 < commands.size()) << i;
      EXPECT_EQ(commands[i - 1].classId, kSetWriteChannelsMask) << i;
      EXPECT_EQ(commands[i - 1].body.back(), 2) << i;
      EXPECT_EQ(commands[i + 1].classId, kSetWriteChannelsMask) << i;
      EXPECT_EQ(commands[i + 1].body.back(), 7) << i;
    } else if (commands[i].classId == kGetLP) {
      ++powerReads;
      ASSERT_GT(i, 0u);
      EXPECT_EQ(commands[i - 1].classId, kSetReadChannelIndex) << i;
      EXPECT_EQ(commands[i - 1].body.back(), 2) << i;
    }
  }
  EXPECT_EQ(powerWrites, kRounds);
  EXPECT_EQ(powerReads, kRounds);
}

}  // namespace
