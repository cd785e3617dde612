/*
 * Converts between the realtime clock, FILETIME and SYSTEMTIME through a 64-bit count of 100 ns
 * ticks since 1601. TicksFromUnix shifts clock readings from the 1970 epoch, and Broken splits
 * ticks into calendar fields for both GetSystemTime and FileTimeToSystemTime. GetLocalTime
 * bypasses the ticks and takes its fields from localtime_r.
 */
#include "platform/time/system_time.h"

#include <chrono>
#include <time.h>

#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr ULONGLONG kTicksPerSecond = 10'000'000;
constexpr ULONGLONG kTicksPerMs = 10'000;
// The largest count that is not negative when read as a signed 64-bit value.
constexpr ULONGLONG kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;
// Days from 1 January 1601 to 1 January 1970.
constexpr LONGLONG kEpochDays = 134774;

timespec Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}

ULONGLONG ToTicks(FILETIME ft) {
  // Widened first, because shifting a 32-bit value by 32 is undefined.
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FromTicks(ULONGLONG ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Unix second 0 becomes 134774 * 86400 = 11,644,473,600 s, or 116,444,736,000,000,000 ticks.
// Nanoseconds short of a whole tick are dropped.
ULONGLONG TicksFromUnix(LONGLONG seconds, long nanoseconds) {
  return static_cast<ULONGLONG>(seconds + kEpochDays * 86400) * kTicksPerSecond +
         static_cast<ULONGLONG>(nanoseconds) / 100;
}

SYSTEMTIME Broken(ULONGLONG ticks) {
  const ULONGLONG day_ticks = 86400 * kTicksPerSecond;
  const auto day_number = static_cast<LONGLONG>(ticks / day_ticks);
  // The time of day is peeled off by division: 45,296 s is hour 12 with 2,096 s left, then minute
  // 34 with 56 s left.
  ULONGLONG rest = ticks % day_ticks;
  // sys_days counts from 1970, so the days since 1601 are shifted back.
  sys_days date{days{day_number - kEpochDays}};
  std::chrono::year_month_day ymd{date};
  std::chrono::weekday wd{date};
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(static_cast<int>(ymd.year()));
  st.wMonth = static_cast<WORD>(static_cast<unsigned>(ymd.month()));
  st.wDay = static_cast<WORD>(static_cast<unsigned>(ymd.day()));
  st.wDayOfWeek = static_cast<WORD>(wd.c_encoding());
  st.wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
  rest %= 3600 * kTicksPerSecond;
  st.wMinute = static_cast<WORD>(rest / (60 * kTicksPerSecond));
  rest %= 60 * kTicksPerSecond;
  st.wSecond = static_cast<WORD>(rest / kTicksPerSecond);
  st.wMilliseconds = static_cast<WORD>(rest % kTicksPerSecond / kTicksPerMs);
  return st;
}

}  // namespace

void GetSystemTime(SYSTEMTIME* time) {
  timespec ts = Now();
  *time = Broken(TicksFromUnix(ts.tv_sec, ts.tv_nsec));
}

void GetLocalTime(SYSTEMTIME* time) {
  timespec ts = Now();
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // tm counts years from 1900 and months from 0.
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  // tm_sec can be 60 in a leap second, a value SystemTimeToFileTime refuses.
  time->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1'000'000);
}

void GetSystemTimeAsFileTime(FILETIME* time) {
  timespec ts = Now();
  *time = FromTicks(TicksFromUnix(ts.tv_sec, ts.tv_nsec));
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* file_time) {
  std::chrono::year_month_day ymd{std::chrono::year{st->wYear}, std::chrono::month{st->wMonth},
                                  std::chrono::day{st->wDay}};
  // ok() knows month lengths and leap years: 29 February passes for 2000 and fails for 2001. The
  // test precedes sys_days, whose result is unspecified for an invalid month. On failure the
  // output is left untouched.
  if (st->wYear < 1601 || st->wYear > 30827 || !ymd.ok() || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto day_number =
      static_cast<ULONGLONG>(sys_days{ymd}.time_since_epoch().count() + kEpochDays);
  const ULONGLONG seconds = day_number * 86400 + st->wHour * 3600u + st->wMinute * 60u + st->wSecond;
  *file_time = FromTicks(seconds * kTicksPerSecond + st->wMilliseconds * kTicksPerMs);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time) {
  const ULONGLONG ticks = ToTicks(*file_time);
  if (ticks > kMaxFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *system_time = Broken(ticks);
  return TRUE;
}

namespace platform {

SecondsMs SystemTimeSecMs() {
  timespec ts = Now();
  return SecondsMs{static_cast<LONGLONG>(ts.tv_sec), static_cast<WORD>(ts.tv_nsec / 1'000'000)};
}

}  // namespace platform
