// The Application event log, as far as services write into it: an event source reports
// events (type, id and strings), kept one line each in <root>/EventLog/Application.log (0600
// in a 0700 folder): the source, the type and the strings joined by "\n" (escaped), in the
// order they were reported by every process.
#pragma once

#include <string>
#include <vector>

#include "platform/types/wintypes.h"

using HEVENTSOURCE = struct EventSourceObject*;

constexpr WORD EVENTLOG_SUCCESS = 0x0000;
constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;

// The server must be null (this machine). Null with ERROR_INVALID_PARAMETER for no source.
HEVENTSOURCE RegisterEventSourceW(LPCWSTR server, LPCWSTR source);
BOOL DeregisterEventSource(HEVENTSOURCE source);
// Category, user and data are not kept.
BOOL ReportEventW(HEVENTSOURCE source, WORD type, WORD category, DWORD eventId, void* user,
                  WORD stringCount, DWORD dataSize, LPCWSTR* strings, void* data);

namespace platform {

struct EventRecord {
  std::u16string source;
  WORD type = 0;
  DWORD eventId = 0;
  std::u16string text;  // the strings joined by "\n"
};

// The records of the log, oldest first; those of source only when it is not empty.
std::vector<EventRecord> ReadEventLog(const std::u16string& source = {});

}  // namespace platform
