// One thread appends stripes while another reads; every reader sees whole lines.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
