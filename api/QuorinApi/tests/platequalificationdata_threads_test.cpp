// One thread appends stripes while another reads; every reader sees whole lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api/QuorinApi/mplatequalificationdata.h"

namespace {

TEST(PlateQualificationDataThreads, ReadersSeeConsistentLinesWhileStripesArrive) {
  MPlateQualificationData data;
  constexpr int kLines = 4;
  constexpr int kStripes = 200;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    MScanStripe2D stripe;
    stripe.AddPoint(MScanPoint2D());
    for (int i = 0; i < kStripes; ++i) data.AddStripe(i % kLines, stripe);
    done = true;
  });
  int reads = 0;
  while (!done || reads == 0) {
    const int lines = data.GetLineCount();
    for (int line = 0; line < lines; ++line) {
      MScanLine2D copy;
      data.GetLine(copy, line);
      for (int s = 0; s < copy.GetSize(); ++s) ASSERT_EQ(copy.GetAt(s).GetSize(), 1);
      EXPECT_LE(data.GetPointCount(line, 0), 1);
    }
    ++reads;
  }
  writer.join();
  int total = 0;
  for (int line = 0; line < kLines; ++line) total += data.GetStripeCount(line);
  EXPECT_EQ(total, kStripes);
}

// A caller that holds the data's mutex across several calls sees no stripe arrive meanwhile.
TEST(PlateQualificationDataThreads, HeldMutexKeepsTheLinesUnchanged) {
  MPlateQualificationData data;
  MScanStripe2D stripe;
  ASSERT_TRUE(data.AddStripe(0, stripe));
  std::atomic<bool> added{false};
  std::thread writer;
  {
    MMutexLock hold(data.GetMutex());
    writer = std::thread([&] {
      data.AddStripe(0, stripe);
      added = true;
    });
    // The writer cannot get in while the mutex is held; a regression shows here, never hangs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(added);
    EXPECT_EQ(data.GetStripeCount(0), 1);
    EXPECT_NE(data.GetStripeAt(0, 0), nullptr);
  }
  writer.join();
  EXPECT_TRUE(added);
  EXPECT_EQ(data.GetStripeCount(0), 2);
}

}  // namespace
