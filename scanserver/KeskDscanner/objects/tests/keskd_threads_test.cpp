// Sensor device object used from several threads at once: setters, settings documents and
// readers of the settings cache interleave without tearing the cache or losing a command, and
// no read channel selection comes between a channel video window's selection and its read.
#include <gtest/gtest.h>

#include <thread>

#include "scanserver/KeskDscanner/objects/tests/support/sensorfixture.h"

namespace {

class KeskDThreads : public objtest::SensorFixture {};

TEST_F(KeskDThreads, SettersDocumentsAndCacheReadersInterleave) {
  Connect();
  constexpr int kRounds = 20;
  CComPtr<DICoKeskDControl> control = Query<DICoKeskDControl>(IID_DICoKeskDControl);
  CComBSTR document = objtest::Document(MDeviceInfoKeskD(), _T("MDeviceInfoKeskD"));
  CComBSTR deviceClass(u"MDeviceInfoKeskD");
  // Shared by the three threads, so it has to be atomic. A failed call is counted and the loops
  // run on, and the total is read after the joins.
  std::atomic<int> failures{0};
  std::thread documents([&] {
    // Five documents run against twenty row delays and two hundred cache reads.
    for (int i = 0; i < kRounds / 4; ++i) {
      if (control->ApplySettings(document, deviceClass) != S_OK) ++failures;
    }
  });
  std::thread setters([&] {
    CComPtr<DICoKeskDstsCapture> capture = Query<DICoKeskDstsCapture>(IID_DICoKeskDstsCapture);
    for (int i = 0; i < kRounds; ++i) {
      if (capture->SetRowDelay(static_cast<USHORT>(i)) != S_OK) ++failures;
    }
  });
  std::thread readers([&] {
    for (int i = 0; i < kRounds * 10; ++i) {
      // The copy is checked while documents and setters may be replacing the cache; a half-written
      // copy could show a table without its 1024 entries.
      const MDeviceInfoKeskD copy = object->GetDeviceInfo();
      if (copy.GetChannelSettings().IntensityLUT.GetSize() != 1024) ++failures;
    }
  });
  documents.join();
  setters.join();
  readers.join();
  EXPECT_EQ(failures.load(), 0);
  CComPtr<DICoKeskDstsCapture> capture = Query<DICoKeskDstsCapture>(IID_DICoKeskDstsCapture);
  // Whether a document or a setter came last is open, so a fresh value is set before the cache and
  // the controller are compared.
  ASSERT_EQ(capture->SetRowDelay(55), S_OK);
  EXPECT_EQ(object->GetDeviceInfo().GetChannelSettings().RowDelay, 55u);
  USHORT delay = 0;
  ASSERT_EQ(capture->GetRowDelay(&delay), S_OK);
  EXPECT_EQ(delay, 55);
}

TEST_F(KeskDThreads, ChannelVideoWindowReadsTheChannelItSelected) {
  Connect();
  constexpr int kRounds = 100;
  constexpr std::uint16_t kSetReadChannelIndex = 2726, kGetVideoWindow = 2529;
  CComPtr<DICoKeskDstsBrioD> brio = Query<DICoKeskDstsBrioD>(IID_DICoKeskDstsBrioD);
  std::atomic<int> failures{0};
  std::thread windows([&] {
    CComPtr<DICoKeskDstsBrioD> channels = Query<DICoKeskDstsBrioD>(IID_DICoKeskDstsBrioD);
    USHORT x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (int i = 0; i < kRounds; ++i) {
      // One call has to select channel 2 and then read its window, two commands that the other
      // thread must not separate.
      if (channels->GetChannelVideoWindow(2, &x1, &y1, &x2, &y2) != S_OK) ++failures;
    }
  });
  std::thread selections([&] {
    for (int i = 0; i < kRounds; ++i) {
      // Were this selection of channel 1 to slip in between, the command before a window read
      // would carry 1 instead of 2.
      if (brio->SetReadChannelIndex(1) != S_OK) ++failures;
    }
  });
  windows.join();
  selections.join();
  EXPECT_EQ(failures.load(), 0);
  // Every window read follows the selection of channel 2.
  const auto commands = simulator.Commands();
  int reads = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i].classId != kGetVideoWindow) continue;
    ++reads;
    // The index is unsigned, so a read at position 0 would make i - 1 wrap round.
    ASSERT_GT(i, 0u);
    EXPECT_EQ(commands[i - 1].classId, kSetReadChannelIndex) << i;
    EXPECT_EQ(commands[i - 1].body.at(0), 2) << i;
  }
  // Without the count, a log holding no window reads would pass the loop unnoticed.
  EXPECT_EQ(reads, kRounds);
}

}  // namespace
