// The performance timer: the elapsed milliseconds after a sleep.
#include "framework/math/mtimer.h"

#include <gtest/gtest.h>

namespace {

TEST(MPerformanceTimer, ElapsedMillisecondsAfterASleep) {
  MPerformanceTimer timer;
  EXPECT_NE(timer.Start(), 0);
  EXPECT_GE(timer.GetElapsedMs(), 0);
  EXPECT_LT(timer.GetElapsedMs(), 1000);
  SleepMs(50);
  const std::int64_t elapsed = timer.GetElapsedMs();
  EXPECT_GE(elapsed, 50);
  EXPECT_LT(elapsed, 5000);
  SleepMs(0);
}

}  // namespace
