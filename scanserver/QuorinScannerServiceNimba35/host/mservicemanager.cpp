/*
 * Controls services through the service control manager and ends processes by name. Each operation
 * on a service gets its handle from Open, where null means that the service does not exist and
 * becomes a false result. Other failures go through RaiseLastError, which turns the thread's last
 * error into a named exception, so no call that could change that error may come between the
 * failure and it. Kill does not use the manager's handle: KillTask compares the running processes
 * with the programs of installed services and with a pattern, using TaskNameMatches.
 */
#include "scanserver/QuorinScannerServiceNimba35/host/mservicemanager.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "platform/chars/utf.h"
#include "platform/service/processes.h"
#include "platform/time/last_error.h"

FLOW_CLASS(MServiceManager);

namespace {

constexpr size_t kTaskCapacity = 512;
constexpr size_t kPatternLength = 259;
// Ten polls 500 ms apart give a service about 5 seconds to stop.
constexpr int kStopPolls = 10;
constexpr int kStopPollMs = 500;
// How long a task has to end after the request, and again after it is killed.
constexpr std::uint32_t kTaskEndMs = 5000;

struct ErrorName {
  DWORD code;
  const TCHAR* name;
};

std::u16string WideServiceText(const MString& text) {
  return platform::ToTString<char16_t>(std::basic_string_view<TCHAR>(text, text.GetLength()));
}

// The error of the table for the last error, or `other` with the parameter errorCode.
[[noreturn]] void RaiseLastError(const MFlowTraceScope& scope,
                                 std::initializer_list<ErrorName> table, const TCHAR* other) {
  // Read first, before the logging below can change it. The scope is the caller's, so the error
  // names the method that failed and not this helper.
  const DWORD code = GetLastError();
  for (const ErrorName& entry : table) {
    if (entry.code == code) {
      FlowLogError(RootError, entry.name, __LINE__, scope);
      ThrowError(scope.GetClassName(), scope.GetMethodName(), entry.name);
    }
  }
  FlowLogError(RootError, other, __LINE__, scope);
  MError error(scope.GetClassName(), scope.GetMethodName(), other);
  // Only an error outside the table carries the number; for the listed ones the name already
  // identifies it.
  error.AddParameter(_T("errorCode"), static_cast<LONG>(code));
  throw MException(error);
}

// Owns a service handle and closes it on every way out, including a throw. Null is allowed, so the
// result of Open can be wrapped before it is tested.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : m_handle(handle) {}
  ~ServiceHandle() {
    if (m_handle) CloseServiceHandle(m_handle);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return m_handle; }

 private:
  SC_HANDLE m_handle;
};

// toupper is undefined for negative values other than EOF, so a char above 127 must pass through
// unsigned char first.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// A set "[...]" at pattern (after the '['): whether c is in it; *end gets the text after ']'.
// False with *end null for a malformed set.
bool SetMatches(const char* pattern, char c, const char** end) {
  bool found = false;
  *end = nullptr;
  // The loop goes on after a hit, because the caller needs the position after ']'. For "a-cx]" and
  // 'B', the range A to C matches, x is still read, and *end points past the bracket. The caller
  // passes c already in upper case.
  while (*pattern && *pattern != ']') {
    const char first = Upper(*pattern);
    if (pattern[1] == '-') {
      // A range without an upper end, as in "[a-]", makes the set malformed, and the whole match
      // fails.
      if (pattern[2] == '\0' || pattern[2] == ']') return false;
      const char last = Upper(pattern[2]);
      found = found || (c >= first && c <= last);
      pattern += 3;
    } else {
      found = found || c == first;
      ++pattern;
    }
  }
  if (*pattern != ']') return false;
  *end = pattern + 1;
  return found;
}

std::string Narrow(const MString& text) {
  return platform::ToTString<char>(std::basic_string_view<TCHAR>(text, text.GetLength()));
}

}  // namespace

// Walks text and pattern together and succeeds only if both end together, so "Scan" does not match
// "Scanner" but "scan*" does.
bool TaskNameMatches(const char* text, const char* pattern) {
  for (;; ++text) {
    const char p = *pattern;
    if (p == '\0') return *text == '\0';
    if (p == '*') {
      // Tries the rest of the pattern at each later position, the end of the text included, so '*'
      // can stand for nothing. With "S*r" and "Scanner", the rest "r" fails at "canner" and each
      // shorter remainder until the final "r" matches.
      for (const char* rest = text;; ++rest) {
        if (TaskNameMatches(rest, pattern + 1)) return true;
        if (*rest == '\0') return false;
      }
    }
    // Must come after the '*' case: a trailing '*' may still match an empty remainder, while any
    // other pattern character needs a character of text.
    if (*text == '\0') return false;
    const char c = Upper(*text);
    if (p == '?') {
      ++pattern;
    } else if (p == '[') {
      const char* end = nullptr;
      if (!SetMatches(pattern + 1, c, &end)) return false;
      pattern = end;
    } else {
      if (Upper(p) != c) return false;
      ++pattern;
    }
  }
}

// Cuts the pattern to 259 characters and looks at no more than the first 512 processes of the
// list.
int KillTask(const MString& pattern) {
  const std::string name = Narrow(pattern).substr(0, kPatternLength);
  const std::vector<std::string> programs = platform::InstalledServicePrograms();
  std::vector<platform::ProcessEntry> tasks = platform::ListProcesses();
  if (tasks.size() > kTaskCapacity) tasks.resize(kTaskCapacity);
  int matched = 0;
  bool failed = false;
  for (const platform::ProcessEntry& task : tasks) {
    if (task.pid == getpid()) continue;
    // Limits the kill to programs that belong to installed services, so an unrelated program whose
    // name fits the pattern is left running.
    if (std::find(programs.begin(), programs.end(), task.executable) == programs.end()) continue;
    // "ScannerService.exe" gives "ScannerService", so a pattern without an extension fits. With no
    // '.', find returns npos and substr keeps the whole name.
    const std::string stem = task.name.substr(0, task.name.find('.'));
    if (!TaskNameMatches(stem.c_str(), name.c_str()) &&
        !TaskNameMatches(task.name.c_str(), name.c_str())) {
      continue;
    }
    ++matched;
    // A failure is only noted, so the remaining matches are still ended before -1 is returned.
    if (!platform::EndProcess(task.pid, kTaskEndMs)) failed = true;
  }
  if (matched == 0) return 0;
  return failed ? -1 : 1;
}

MServiceManager::MServiceManager() {
  FLOW_METHOD(MServiceManager, "OpenServiceControlManager");
  m_manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  // A throw here leaves the object unconstructed and its destructor does not run, so the
  // destructor only ever closes a handle that was opened.
  if (!m_manager)
    RaiseLastError(flowScope_, {{ERROR_ACCESS_DENIED, _T("AccessDenied")}}, _T("UnknownError"));
}

MServiceManager::~MServiceManager() { CloseServiceHandle(m_manager); }

SC_HANDLE MServiceManager::Open(const MString& serviceName) {
  FLOW_METHOD(MServiceManager, "Open");
  SC_HANDLE service = OpenServiceW(m_manager, WideServiceText(serviceName).c_str(), SERVICE_ALL_ACCESS);
  if (service) return service;
  // A missing service is an expected answer and not a failure, so it is traced as a state change
  // and returned as null.
  if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) {
    FLOW_STATE_CHANGE(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  RaiseLastError(
      flowScope_,
      {{ERROR_ACCESS_DENIED, _T("AccessDenied")}, {ERROR_INVALID_NAME, _T("InvalidName")}},
      _T("UnknownError"));
}

bool MServiceManager::Start(const MString& serviceName) {
  FLOW_METHOD(MServiceManager, "Start");
  ServiceHandle service(Open(serviceName));
  if (!service.get()) return false;
  // Success means that the start request was accepted; the method does not wait for the service to
  // be running.
  if (StartServiceW(service.get(), 0, nullptr)) return true;
  RaiseLastError(flowScope_,
                 {{ERROR_PATH_NOT_FOUND, _T("PathNotFound")},
                  {ERROR_ACCESS_DENIED, _T("AccessDenied")},
                  {ERROR_SERVICE_REQUEST_TIMEOUT, _T("ServiceRequestTimeout")},
                  {1055, _T("ServiceDatabaseLocked")},
                  {ERROR_SERVICE_DISABLED, _T("ServiceDisabled")},
                  {1068, _T("ServiceDependencyFail")},
                  {1069, _T("ServiceLogonFailed")},
                  {ERROR_SERVICE_MARKED_FOR_DELETE, _T("ServiceMarkedForDeletion")},
                  {1075, _T("ServiceDependencyDeleted")}},
                 _T("StartService"));
}

bool MServiceManager::Stop(const MString& serviceName) {
  FLOW_METHOD(MServiceManager, "Stop");
  ServiceHandle service(Open(serviceName));
  if (!service.get()) return false;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.get(), &status)) {
    RaiseLastError(flowScope_, {{ERROR_ACCESS_DENIED, _T("AccessDenied")}},
                   _T("QueryServiceStatus"));
  }
  if (status.dwCurrentState == SERVICE_STOPPED) return true;
  if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    // The service may have stopped between the query and this control. That is no error, and the
    // polls below confirm the stopped state.
    if (GetLastError() != ERROR_SERVICE_NOT_ACTIVE) {
      RaiseLastError(flowScope_,
                     {{ERROR_ACCESS_DENIED, _T("AccessDenied")},
                      {1051, _T("DependentServicesRunning")},
                      {ERROR_INVALID_SERVICE_CONTROL, _T("InvalidServiceControl")},
                      {ERROR_SERVICE_REQUEST_TIMEOUT, _T("ServiceRequestTimeout")}},
                     _T("ControlService"));
    }
    FLOW_STATE_CHANGE(ERROR_SERVICE_NOT_ACTIVE);
  }
  // Sleeps before each query, so a service that needs 1.2 seconds is seen as stopped at the third
  // poll, after 1.5 seconds. A failed query counts as not stopped yet.
  for (int poll = 0; poll < kStopPolls; ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
    if (QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_STOPPED) {
      return true;
    }
  }
  FLOW_THROW_ERROR("Timeout");
}

bool MServiceManager::ChangeStartupType(const MString& serviceName, DWORD startType) {
  FLOW_METHOD(MServiceManager, "ChangeStartupType");
  ServiceHandle service(Open(serviceName));
  if (!service.get()) return false;
  // SERVICE_NO_CHANGE and the null arguments keep the service's other settings as they are; only
  // the start type is replaced.
  if (ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    return true;
  }
  RaiseLastError(flowScope_,
                 {{ERROR_ACCESS_DENIED, _T("AccessDenied")},
                  {ERROR_INVALID_HANDLE, _T("InvalidHandle")},
                  {ERROR_INVALID_PARAMETER, _T("InvalidParameter")},
                  {1057, _T("InvalidServiceAccount")},
                  {1059, _T("CircularDependency")},
                  {ERROR_SERVICE_MARKED_FOR_DELETE, _T("ServiceMarkedForDelete")},
                  {1078, _T("DuplicateServiceName")}},
                 _T("ChangeServiceConfig"));
}

bool MServiceManager::Enable(const MString& serviceName) {
  // Demand start lets the service be started on request but does not start it with the system.
  return ChangeStartupType(serviceName, SERVICE_DEMAND_START);
}

bool MServiceManager::Disable(const MString& serviceName) {
  return ChangeStartupType(serviceName, SERVICE_DISABLED);
}

bool MServiceManager::Kill(const MString& taskName) {
  FLOW_METHOD(MServiceManager, "Kill");
  const int result = KillTask(taskName);
  if (result >= 0) return result == 1;
  static const TCHAR kError[] = _T("KillTask");
  FlowLogError(RootError, kError, __LINE__, flowScope_);
  MError error(flowScope_.GetClassName(), flowScope_.GetMethodName(), kError);
  error.AddParameter(_T("taskName"), taskName);
  throw MException(error);
}
