// The performance counter and tick counts, Sleep and SleepEx, and the manual clock of the tests.
#include <gtest/gtest.h>

#include "platform/time/clock.h"

namespace {

LONGLONG Counter() {
  LARGE_INTEGER now{};
  EXPECT_TRUE(QueryPerformanceCounter(&now));
  return now.QuadPart;
}

}  // namespace

TEST(PerformanceCounter, TicksAtTenMegahertz) {
  LARGE_INTEGER frequency{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 10'000'000);
}

TEST(PerformanceCounter, NeverGoesBack) {
  LONGLONG last = Counter();
  EXPECT_GT(last, 0);
  for (int i = 0; i < 10000; ++i) {
    LONGLONG now = Counter();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(PerformanceCounter, SleepIsHonoured) {
  LONGLONG start = Counter();
  ULONGLONG ticks_start = GetTickCount64();
  Sleep(50);
  LONGLONG elapsed = Counter() - start;
  // At least the requested time; the upper bound only catches a unit error (ms vs s).
  EXPECT_GE(elapsed, 50 * 10'000);
  EXPECT_LT(elapsed, 20 * 10'000'000LL);
  ULONGLONG ticks = GetTickCount64() - ticks_start;
  EXPECT_GE(ticks, 49u);
  EXPECT_LT(ticks, 20'000u);
}

TEST(PerformanceCounter, TickCountsAgree) {
  ULONGLONG wide = GetTickCount64();
  DWORD narrow = GetTickCount();
  // The 32-bit count is the low part of the 64-bit one.
  EXPECT_LT(static_cast<DWORD>(narrow - static_cast<DWORD>(wide)), 1000u);
}

TEST(PerformanceCounter, ZeroSleepAndSleepExReturn) {
  Sleep(0);
  EXPECT_EQ(SleepEx(1, TRUE), 0u);
}

namespace {

int g_advances = 0;
void CountAdvance() { ++g_advances; }

}  // namespace

TEST(ManualClock, MovesOnlyWhenAdvancedOrSlept) {
  platform::SetManualClock(true);
  ASSERT_TRUE(platform::IsManualClock());
  platform::AddManualClockListener(&CountAdvance);
  const ULONGLONG ticks = GetTickCount64();
  const LONGLONG counts = Counter();
  Sleep(0);
  EXPECT_EQ(GetTickCount64(), ticks);
  platform::AdvanceManualClock(250);
  EXPECT_EQ(GetTickCount64(), ticks + 250);
  EXPECT_EQ(Counter(), counts + 250 * 10'000);
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(ticks + 250));
  Sleep(5000);  // returns at once, the time passed
  EXPECT_EQ(GetTickCount64(), ticks + 5250);
  EXPECT_EQ(g_advances, 2);
  platform::SetManualClock(false);
  platform::AdvanceManualClock(1000);  // real mode: nothing
  EXPECT_EQ(g_advances, 2);
}
