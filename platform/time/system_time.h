// Wall-clock time: SYSTEMTIME (broken down) and FILETIME (100 ns units since 1 January 1601 UTC).
#pragma once

#include "platform/types/wintypes.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1 to 12
  WORD wDayOfWeek;  // 0 (Sunday) to 6
  WORD wDay;        // 1 to 31
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;


void GetSystemTime(SYSTEMTIME* time);  // UTC
void GetLocalTime(SYSTEMTIME* time);   // local time zone
void GetSystemTimeAsFileTime(FILETIME* time);

// FALSE (ERROR_INVALID_PARAMETER) for a field out of range or a year before 1601 or after
// 30827; wDayOfWeek is ignored.
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time);
// FALSE (ERROR_INVALID_PARAMETER) for a value above 0x7FFFFFFFFFFFFFFF.
BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time);

namespace platform {

struct SecondsMs {
  LONGLONG seconds;   // since 1 January 1970 UTC
  WORD milliseconds;  // 0 to 999
};

// The current system time as seconds since 1970 and a millisecond part.
SecondsMs SystemTimeSecMs();

}  // namespace platform
