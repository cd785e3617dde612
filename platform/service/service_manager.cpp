// The service database (registry) and the run-time status files of the service stand-in.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/chars/utf.h"
#include "platform/files/root.h"
#include "platform/registry/registry.h"
#include "platform/service/processes.h"
#include "platform/service/servicestate.h"
#include "platform/service/winsvc.h"
#include "platform/time/last_error.h"

// POSIX leaves this declaration to the program; Spawn copies the list for the new process.
extern char** environ;

// One type serves both handle kinds: a manager handle has manager set and no name, a service
// handle has the name alone. Nothing else is cached, so calls look the service up in the registry
// again, and a handle can outlive its service.
struct ServiceHandleObject {
  bool manager = false;
  std::u16string name;
};

namespace platform {
namespace {

// Ends in a backslash because KeyPath appends the service name directly.
const char16_t kServicesKey[] = u"System\\CurrentControlSet\\Services\\";
// Keeps reads and writes in the same 64-bit view. The RegGetValueW calls ask for that view with
// their own RRF flag instead.
constexpr REGSAM kView = KEY_WOW64_64KEY;

std::u16string KeyPath(const std::u16string& name) { return kServicesKey + name; }

bool KeyExists(const std::u16string& name) {
  HKEY key = nullptr;
  if (platform::registry::RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), 0,
                                        KEY_READ | kView, &key) != 0) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// A missing key, a missing value and a value of another type all give the fallback.
DWORD ReadDword(const std::u16string& name, const char16_t* value, DWORD fallback) {
  DWORD data = 0;
  DWORD size = sizeof data;
  const LONG rc = platform::registry::RegGetValueW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), value,
                                                   RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY,
                                                   nullptr, &data, &size);
  return rc == 0 ? data : fallback;
}

// An error reads as an empty string, so callers cannot tell a missing value from one that does not
// fit the 2048 units.
std::u16string ReadText(const std::u16string& name, const char16_t* value) {
  char16_t buffer[2048] = {};
  DWORD size = sizeof buffer;
  const LONG rc = platform::registry::RegGetValueW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), value,
                                                   RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr,
                                                   buffer, &size);
  return rc == 0 ? std::u16string(buffer) : std::u16string();
}

LONG WriteValue(HKEY key, const char16_t* value, DWORD type, const void* data, size_t size) {
  return RegSetValueExW(key, value, 0, type, static_cast<const BYTE*>(data),
                        static_cast<DWORD>(size));
}

LONG WriteText(HKEY key, const char16_t* value, const std::u16string& text) {
  // The size is in bytes and counts the terminator: "ab" is stored as 6 bytes.
  return WriteValue(key, value, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

LONG WriteDword(HKEY key, const char16_t* value, DWORD number) {
  return WriteValue(key, value, REG_DWORD, &number, sizeof number);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Used both to finish a delete and to undo a half-made create. The tree below the key goes first,
// since RegDeleteKeyExW does not remove a key that has subkeys. The status file goes as well, so
// that a later service of the same name does not inherit it.
void RemoveService(const std::u16string& name) {
  platform::registry::RegDeleteTreeW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), kView);
  platform::registry::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), kView, 0);
  std::remove(ServiceStatusPath(name).c_str());
}

bool MarkedForDelete(const std::u16string& name) { return ReadDword(name, u"DeleteFlag", 0) != 0; }

// The status with an ended process read as stopped; a marked service that stopped goes.
ServiceState CurrentState(const std::u16string& name) {
  ServiceState state = ReadServiceState(name);
  // A process that died without reporting leaves its last state in the file. Comparing the start
  // time recorded with the pid exposes this, even when the pid now belongs to another process.
  // Only the returned copy is corrected here, not the file.
  if (state.status.dwCurrentState != SERVICE_STOPPED &&
      ProcessStartTime(state.pid) != state.startTime) {
    state.status.dwCurrentState = SERVICE_STOPPED;
    state.status.dwControlsAccepted = 0;
    state.pid = 0;
  }
  // A pending delete is completed here, so a mere status query can remove the key. Code that still
  // needs the key must check for the mark before it calls this.
  if (state.status.dwCurrentState == SERVICE_STOPPED && MarkedForDelete(name)) RemoveService(name);
  return state;
}

// Returns null with the error already set, so callers just return FALSE. Manager handles are
// refused as well.
ServiceHandleObject* CheckService(SC_HANDLE handle) {
  if (!handle || handle->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return handle;
}

// The program and its arguments of an ImagePath: a quoted or bare program, then words.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> words{CommandLineProgram(commandLine)};
  // A quoted program takes up two more characters than its text: for "/opt/a b" -x the program has
  // 8 characters, so the arguments start at 10.
  size_t pos = commandLine.empty() || commandLine[0] != '"' ? words[0].size() : words[0].size() + 2;
  // With an unclosed quote pos lies beyond the end, where substr would throw. The arguments are
  // split at white space only; quotes do not group them.
  std::istringstream rest(pos < commandLine.size() ? commandLine.substr(pos) : std::string());
  std::string word;
  while (rest >> word) words.push_back(word);
  return words;
}

// False when the other end closes before size bytes have come. Spawn depends on that to tell a
// started program from a failed one.
bool ReadAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Runs the program detached from the caller (its parent becomes init). The status is written
// while the new process waits, so that its own first report cannot be overwritten.
DWORD Spawn(const std::u16string& name, const std::vector<std::string>& words) {
  // Strings and pointer arrays are all built before the fork. In the child of a threaded process
  // an allocation could wait forever for a lock whose owner does not exist there.
  std::vector<std::string> environment;
  const std::string variable = std::string(kServiceNameVariable) + "=";
  for (char** entry = environ; *entry; ++entry) {
    // Drops an inherited copy of the variable, so the new process finds one name, its own. The "="
    // in the compared text keeps longer variable names with the same beginning.
    if (std::strncmp(*entry, variable.c_str(), variable.size()) != 0) environment.push_back(*entry);
  }
  environment.push_back(variable + Utf16ToUtf8(name));
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The pointers are taken after the last push_back, because a growing vector moves its strings
  // and would leave them dangling.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The new process sends its pid, and later perhaps an errno, through report; it waits for one
  // byte on go. O_CLOEXEC closes the write end of report when execve succeeds, so end of file
  // there means success.
  int report[2];
  int go[2];
  if (pipe2(report, O_CLOEXEC) != 0) return ERROR_GEN_FAILURE;
  if (pipe2(go, O_CLOEXEC) != 0) {
    close(report[0]);
    close(report[1]);
    return ERROR_GEN_FAILURE;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    // Without this the new process would hold a write end of go itself, and its read would never
    // see the caller go away.
    close(go[1]);
    setsid();
    // The middle process exits at once, which detaches the service and leaves the caller only this
    // one to reap. A failed second fork exits here too; the caller then reads end of file instead
    // of a pid.
    if (fork() != 0) _exit(0);
    const int self = getpid();
    char byte = 0;
    // Blocks until the caller has recorded the pid. If the caller dies first, read returns 0 and
    // the program is not run.
    if (write(report[1], &self, sizeof self) != sizeof self || read(go[0], &byte, 1) != 1)
      _exit(127);
    execve(argv[0], argv.data(), envp.data());
    const int error = errno;
    if (write(report[1], &error, sizeof error) < 0) _exit(127);
    _exit(127);
  }
  // The caller's own copy must be closed, or the reads from report below would never reach end of
  // file.
  close(report[1]);
  close(go[0]);
  DWORD result = ERROR_GEN_FAILURE;
  int pid = 0;
  if (child > 0) {
    waitpid(child, nullptr, 0);
    if (ReadAll(report[0], &pid, sizeof pid)) {
      ServiceState state;
      state.status.dwServiceType = ReadDword(name, u"Type", SERVICE_WIN32_OWN_PROCESS);
      state.status.dwCurrentState = SERVICE_START_PENDING;
      state.pid = pid;
      // Pid and start time both survive execve, so what is recorded for the waiting process also
      // holds for the program it becomes.
      state.startTime = ProcessStartTime(pid);
      WriteServiceState(name, state);
      const char byte = 1;
      int error = 0;
      // Success is the absence of a message: after the go byte, end of file means that execve
      // worked, while a complete int is its errno. Each such failure is reported as
      // ERROR_PATH_NOT_FOUND, whatever the errno.
      result = write(go[1], &byte, 1) == 1 && !ReadAll(report[0], &error, sizeof error)
                   ? ERROR_SUCCESS
                   : ERROR_PATH_NOT_FOUND;
      // Puts back the default state that CreateServiceW also writes, so a failed start does not
      // stay recorded as pending.
      if (result != ERROR_SUCCESS) WriteServiceState(name, ServiceState{});
    }
  }
  close(report[0]);
  close(go[1]);
  return result;
}

}  // namespace
}  // namespace platform

using namespace platform;

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD) {
  // Empty strings are accepted like null. The caller owns the new handle and frees it with
  // CloseServiceHandle.
  if ((machineName && *machineName) || (databaseName && *databaseName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  auto* handle = new ServiceHandleObject;
  handle->manager = true;
  return handle;
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD) {
  if (!manager || !manager->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!serviceName || !*serviceName) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  // Existence is checked at opening, but the key may vanish later, so several calls on the handle
  // check it again. A service marked for deletion can still be opened.
  if (!KeyExists(serviceName)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  return new ServiceHandleObject{false, serviceName};
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD,
                         DWORD serviceType, DWORD startType, DWORD errorControl,
                         LPCWSTR binaryPathName, LPCWSTR, LPDWORD, LPCWSTR dependencies,
                         LPCWSTR serviceStartName, LPCWSTR) {
  if (!manager || !manager->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!serviceName || !*serviceName || !binaryPathName || startType > SERVICE_DISABLED) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (KeyExists(serviceName)) {
    // A marked service keeps its key until it is seen stopped, so its name stays taken until then.
    SetLastError(MarkedForDelete(serviceName) ? ERROR_SERVICE_MARKED_FOR_DELETE
                                              : ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  HKEY key = nullptr;
  LONG rc = platform::registry::RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath(serviceName).c_str(), 0,
                                                nullptr, 0, KEY_ALL_ACCESS | kView, nullptr, &key,
                                                nullptr);
  if (rc != 0) {
    SetLastError(static_cast<DWORD>(rc));
    return nullptr;
  }
  // Rebuilds the list of null-terminated strings that an empty string ends: RPCSS becomes 5
  // characters and two terminators, 7 units in all. Null dependencies give a single terminator.
  std::u16string dependencyList;
  for (LPCWSTR entry = dependencies; entry && *entry;
       entry += std::char_traits<char16_t>::length(entry) + 1) {
    dependencyList.append(entry).push_back(u'\0');
  }
  dependencyList.push_back(u'\0');
  // Each write runs only if those before it succeeded, so rc keeps the first error. On failure the
  // whole key is removed again below, and no service with half its values remains.
  rc = WriteDword(key, u"Type", serviceType);
  if (rc == 0) rc = WriteDword(key, u"Start", startType);
  if (rc == 0) rc = WriteDword(key, u"ErrorControl", errorControl);
  if (rc == 0) rc = WriteText(key, u"ImagePath", binaryPathName);
  if (rc == 0) rc = WriteText(key, u"DisplayName", displayName ? displayName : serviceName);
  if (rc == 0)
    rc = WriteText(key, u"ObjectName", serviceStartName ? serviceStartName : u"LocalSystem");
  if (rc == 0) {
    rc = WriteValue(key, u"DependOnService", REG_MULTI_SZ, dependencyList.data(),
                    dependencyList.size() * sizeof(char16_t));
  }
  RegCloseKey(key);
  if (rc != 0) {
    RemoveService(serviceName);
    SetLastError(static_cast<DWORD>(rc));
    return nullptr;
  }
  WriteServiceState(serviceName, ServiceState{});
  return new ServiceHandleObject{false, serviceName};
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  delete handle;
  return TRUE;
}

BOOL DeleteService(SC_HANDLE handle) {
  ServiceHandleObject* service = CheckService(handle);
  if (!service) return FALSE;
  if (!KeyExists(service->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  if (MarkedForDelete(service->name)) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  HKEY key = nullptr;
  LONG rc = platform::registry::RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(service->name).c_str(), 0,
                                              KEY_ALL_ACCESS | kView, &key);
  if (rc == 0) {
    rc = WriteDword(key, u"DeleteFlag", 1);
    RegCloseKey(key);
  }
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  // Called for its side effect: a stopped service is removed at once, while a running one keeps
  // its mark until a later call finds it stopped.
  CurrentState(service->name);
  return TRUE;
}

BOOL ChangeServiceConfig2W(SC_HANDLE handle, DWORD infoLevel, LPVOID info) {
  ServiceHandleObject* service = CheckService(handle);
  if (!service) return FALSE;
  if (infoLevel != SERVICE_CONFIG_DESCRIPTION || !info) return Fail(ERROR_INVALID_PARAMETER);
  if (MarkedForDelete(service->name)) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  // The cast holds only because the level was checked above; another level would mean another
  // structure.
  const auto* description = static_cast<const SERVICE_DESCRIPTIONW*>(info);
  HKEY key = nullptr;
  LONG rc = platform::registry::RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(service->name).c_str(), 0,
                                              KEY_ALL_ACCESS | kView, &key);
  if (rc == 0) {
    rc = WriteText(key, u"Description",
                   description->lpDescription ? description->lpDescription : u"");
    RegCloseKey(key);
  }
  return rc == 0 ? TRUE : Fail(static_cast<DWORD>(rc));
}

BOOL ChangeServiceConfigW(SC_HANDLE handle, DWORD serviceType, DWORD startType, DWORD errorControl,
                          LPCWSTR binaryPathName, LPCWSTR, LPDWORD, LPCWSTR, LPCWSTR, LPCWSTR,
                          LPCWSTR displayName) {
  ServiceHandleObject* service = CheckService(handle);
  if (!service) return FALSE;
  // SERVICE_NO_CHANGE is numerically above SERVICE_DISABLED, so it has to be let through
  // explicitly.
  if (startType != SERVICE_NO_CHANGE && startType > SERVICE_DISABLED) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (MarkedForDelete(service->name)) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  HKEY key = nullptr;
  LONG rc = platform::registry::RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(service->name).c_str(), 0,
                                              KEY_ALL_ACCESS | kView, &key);
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  // SERVICE_NO_CHANGE or a null string leaves a value as it is. The first error stops the later
  // writes; values already written stay.
  if (serviceType != SERVICE_NO_CHANGE) rc = WriteDword(key, u"Type", serviceType);
  if (rc == 0 && startType != SERVICE_NO_CHANGE) rc = WriteDword(key, u"Start", startType);
  if (rc == 0 && errorControl != SERVICE_NO_CHANGE) {
    rc = WriteDword(key, u"ErrorControl", errorControl);
  }
  if (rc == 0 && binaryPathName) rc = WriteText(key, u"ImagePath", binaryPathName);
  if (rc == 0 && displayName) rc = WriteText(key, u"DisplayName", displayName);
  RegCloseKey(key);
  return rc == 0 ? TRUE : Fail(static_cast<DWORD>(rc));
}

BOOL StartServiceW(SC_HANDLE handle, DWORD, LPCWSTR*) {
  ServiceHandleObject* service = CheckService(handle);
  if (!service) return FALSE;
  if (!KeyExists(service->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  // Must precede the CurrentState call below, which would remove a marked service that has
  // stopped.
  if (MarkedForDelete(service->name)) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  if (ReadDword(service->name, u"Start", SERVICE_DEMAND_START) == SERVICE_DISABLED) {
    return Fail(ERROR_SERVICE_DISABLED);
  }
  if (CurrentState(service->name).status.dwCurrentState != SERVICE_STOPPED) {
    return Fail(ERROR_SERVICE_ALREADY_RUNNING);
  }
  const std::vector<std::string> words =
      SplitCommandLine(Utf16ToUtf8(ReadText(service->name, u"ImagePath")));
  // words has its first element even when ImagePath is missing or empty, so the index is valid.
  if (words[0].empty()) return Fail(ERROR_PATH_NOT_FOUND);
  const DWORD error = Spawn(service->name, words);
  // Success means that the program was executed; the recorded state is still a pending start until
  // the service reports its own.
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL QueryServiceStatus(SC_HANDLE handle, SERVICE_STATUS* status) {
  ServiceHandleObject* service = CheckService(handle);
  if (!service) return FALSE;
  if (!status) return Fail(ERROR_INVALID_PARAMETER);
  // If the CurrentState call below removes a marked service, this query still returns its stopped
  // status, and the next one fails here.
  if (!KeyExists(service->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  *status = CurrentState(service->name).status;
  return TRUE;
}

BOOL ControlService(SC_HANDLE handle, DWORD control, SERVICE_STATUS* status) {
  ServiceHandleObject* service = CheckService(handle);
  if (!service) return FALSE;
  if (!status) return Fail(ERROR_INVALID_PARAMETER);
  if (!KeyExists(service->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  const ServiceState state = CurrentState(service->name);
  *status = state.status;
  if (state.status.dwCurrentState == SERVICE_STOPPED) return Fail(ERROR_SERVICE_NOT_ACTIVE);
  if (control != SERVICE_CONTROL_STOP ||
      (state.status.dwControlsAccepted & SERVICE_ACCEPT_STOP) == 0) {
    return Fail(ERROR_INVALID_SERVICE_CONTROL);
  }
  return SignalServiceProcess(state) ? TRUE : Fail(ERROR_SERVICE_NOT_ACTIVE);
}

std::vector<std::string> platform::InstalledServicePrograms() {
  std::vector<std::string> programs;
  HKEY services = nullptr;
  if (platform::registry::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Services",
                                        0, KEY_READ | kView, &services) != 0) {
    return programs;
  }
  char16_t name[256];
  for (DWORD index = 0;; ++index) {
    // RegEnumKeyExW overwrites the count with the length of the name, so it is reset for each key.
    DWORD chars = 256;
    if (RegEnumKeyExW(services, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != 0)
      break;
    const std::string program = CommandLineProgram(Utf16ToUtf8(ReadText(name, u"ImagePath")));
    // Entries without an ImagePath are left out; a program shared by several services appears once
    // for each.
    if (!program.empty()) programs.push_back(program);
  }
  RegCloseKey(services);
  return programs;
}
