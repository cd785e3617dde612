// MServiceManager: the service control manager for the scanner service's start-up and
// shut-down hooks, every failure an exception chain (class "MServiceManager") with a named
// error; and KillTask, which ends running processes of a competing service by a name pattern.
#pragma once

#include "framework/core/mstring.h"
#include "platform/service/winsvc.h"

class MServiceManager {
 public:
  // Opens the service control manager: AccessDenied, or UnknownError with errorCode.
  MServiceManager();
  ~MServiceManager();
  MServiceManager(const MServiceManager&) = delete;
  MServiceManager& operator=(const MServiceManager&) = delete;

  // The service's handle (the caller closes it), or null when there is no such service.
  SC_HANDLE Open(const MString& serviceName);
  // False when the service does not exist.
  bool Start(const MString& serviceName);
  // Sends the stop control unless stopped and polls 10 times 500 ms apart (Timeout). False
  // when the service does not exist.
  bool Stop(const MString& serviceName);
  bool ChangeStartupType(const MString& serviceName, DWORD startType);
  bool Enable(const MString& serviceName);
  bool Disable(const MString& serviceName);
  // KillTask: true when tasks were ended, false when none matched; a failure raises KillTask
  // with taskName.
  bool Kill(const MString& taskName);

 private:
  SC_HANDLE m_manager = nullptr;
};

// Ends the processes of this system's installed services whose program name, cut at its first
// '.' or whole, matches pattern (TaskNameMatches), other than the calling process, and waits
// for each to end. 1 when every matched process ended, 0 when none matched, -1 when one could
// not be ended.
int KillTask(const MString& pattern);

// The case-insensitive wildcard match of a task name: '*' any run, '?' one character, '[...]'
// a set with ranges x-y.
bool TaskNameMatches(const char* text, const char* pattern);
