// System times: known dates converted both ways, fields out of range refused, current and local
// times.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/time/last_error.h"
#include "platform/time/system_time.h"
#include "platform/types/winerror.h"

namespace {

// Repeated here because the library's own helpers sit in an unnamed namespace and cannot be called
// from a test.
ULONGLONG Ticks(const FILETIME& ft) {
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FromTicks(ULONGLONG ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Initialisers follow the field order of SYSTEMTIME, where the day of the week comes before the
// day: {2000, 2, 2, 29, ...} is Tuesday, 29 February 2000.
struct KnownDate {
  SYSTEMTIME time;
  ULONGLONG ticks;
};

// 100 ns ticks since 1601 for dates whose values are fixed points of the Windows calendar.
const KnownDate kKnownDates[] = {
    {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
    {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
    {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
    {{2038, 1, 2, 19, 3, 14, 8, 0}, 137919572480000000ull},
    {{30827, 12, 5, 31, 23, 59, 59, 999}, 0x7FFF35F4F06C58F0ull},
};

}  // namespace

// The way back starts from the FILETIME just computed. The round trip is exact because the dates
// carry whole milliseconds; finer ticks would be lost in SYSTEMTIME.
TEST(SystemTime, KnownDatesConvertBothWays) {
  for (const KnownDate& known : kKnownDates) {
    SCOPED_TRACE(known.time.wYear);
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&known.time, &ft));
    EXPECT_EQ(Ticks(ft), known.ticks);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, known.time.wYear);
    EXPECT_EQ(back.wMonth, known.time.wMonth);
    EXPECT_EQ(back.wDay, known.time.wDay);
    // The conversion to ticks ignores this field, so the value compared here was computed from the
    // date alone.
    EXPECT_EQ(back.wDayOfWeek, known.time.wDayOfWeek);
    EXPECT_EQ(back.wHour, known.time.wHour);
    EXPECT_EQ(back.wMinute, known.time.wMinute);
    EXPECT_EQ(back.wSecond, known.time.wSecond);
    EXPECT_EQ(back.wMilliseconds, known.time.wMilliseconds);
  }
}

// Each entry breaks a single rule, so no other field can be the cause of the refusal. The years
// 1600 and 30828 lie just outside the accepted range, and 2001 has no 29 February.
TEST(SystemTime, FieldsOutOfRangeAreRefused) {
  const SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0},  {2001, 2, 0, 29, 0, 0, 0, 0}, {2000, 13, 0, 1, 0, 0, 0, 0},
      {2000, 0, 0, 1, 0, 0, 0, 0},    {2000, 1, 0, 0, 0, 0, 0, 0},  {2000, 1, 0, 1, 24, 0, 0, 0},
      {2000, 1, 0, 1, 0, 60, 0, 0},   {2000, 1, 0, 1, 0, 0, 60, 0}, {2000, 1, 0, 1, 0, 0, 0, 1000},
      {30828, 1, 0, 1, 0, 0, 0, 0},
  };
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft{};
    // Cleared on each pass, so that the code read below comes from this call and not from the
    // previous entry.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // One above the largest accepted value; it splits into a high half of 0x80000000 and a low half
  // of 0.
  FILETIME too_big = FromTicks(0x8000000000000000ull);
  SYSTEMTIME st{};
  EXPECT_FALSE(FileTimeToSystemTime(&too_big, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The two readings under test are taken between before and after, so they must fall within those
// seconds however slowly the test runs. This relies on the system clock not being set back
// meanwhile.
TEST(SystemTime, CurrentTimeFormsAgree) {
  platform::SecondsMs before = platform::SystemTimeSecMs();
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  SYSTEMTIME st{};
  GetSystemTime(&st);
  platform::SecondsMs after = platform::SystemTimeSecMs();

  EXPECT_LT(before.milliseconds, 1000);
  const ULONGLONG unix_epoch = 116444736000000000ull;
  const LONGLONG ft_seconds = static_cast<LONGLONG>((Ticks(ft) - unix_epoch) / 10'000'000);
  EXPECT_GE(ft_seconds, before.seconds);
  EXPECT_LE(ft_seconds, after.seconds);

  // SYSTEMTIME has no running count, so it is converted to ticks first. It has lost only the part
  // below a millisecond, which cannot change the whole second.
  FILETIME from_st{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &from_st));
  const LONGLONG st_seconds = static_cast<LONGLONG>((Ticks(from_st) - unix_epoch) / 10'000'000);
  EXPECT_GE(st_seconds, before.seconds);
  EXPECT_LE(st_seconds, after.seconds);
}

TEST(SystemTime, LocalTimeFollowsTheTimeZone) {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  std::time_t now = std::time(nullptr);
  std::tm expected{};
  localtime_r(&now, &expected);
  EXPECT_EQ(local.wYear, expected.tm_year + 1900);
  EXPECT_EQ(local.wMonth, expected.tm_mon + 1);
  EXPECT_EQ(local.wDayOfWeek, expected.tm_wday);
  // The hour and milliseconds are checked for range only, because the two clock readings are taken
  // at different moments.
  EXPECT_LT(local.wHour, 24);
  EXPECT_LT(local.wMilliseconds, 1000);
}
