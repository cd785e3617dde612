// The service side of the stand-in: the dispatcher, the control handler and status reports.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "platform/chars/utf.h"
#include "platform/service/processes.h"
#include "platform/service/servicestate.h"
#include "platform/service/winsvc.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

// Runs a service's main function in this process and passes stop requests to it.
// StartServiceCtrlDispatcherW runs that function on a thread of its own and meanwhile turns each
// SIGTERM into a call of the registered handler. RegisterServiceCtrlHandlerW succeeds only while
// the dispatcher has set g_dispatchedName, and hands out the address of the single status object.
// SetServiceStatus accepts no other handle and stores the reported state under the object's name.
// The name and the handler are read and written under g_mutex.
struct ServiceStatusObject {
  std::u16string name;
};

namespace {

std::mutex g_mutex;
std::u16string g_dispatchedName;  // the service this process runs, while the dispatcher runs
LPHANDLER_FUNCTION g_handler = nullptr;
ServiceStatusObject g_statusObject;

// Folds only A to Z, so "Spooler" equals "SPOOLER" while accented letters must match exactly.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table) {
  if (!table || !table[0].lpServiceName || !table[0].lpServiceProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const char* started = std::getenv(platform::kServiceNameVariable);
  // Only the first table entry is compared and run; further entries are not looked at.
  if (!started || !SameName(platform::Utf8ToUtf16(started), table[0].lpServiceName)) {
    SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return FALSE;
  }
  // With the variable gone, child processes do not inherit it and a second dispatcher call in this
  // process is refused.
  unsetenv(platform::kServiceNameVariable);
  std::u16string name = table[0].lpServiceName;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_dispatchedName = name;
  }
  // The stop request arrives as SIGTERM; this thread takes it, so threads started from here
  // on (ServiceMain's among them) inherit the blocked mask.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  std::atomic<bool> finished{false};
  // The lambda refers to locals of this function, which the join below keeps alive until the
  // thread has ended.
  std::thread service([&] {
    LPWSTR argv[] = {name.data(), nullptr};
    table[0].lpServiceProc(1, argv);
    finished = true;
  });
  const timespec poll{0, 100 * 1000 * 1000};
  while (!finished) {
    // After 100 ms without a signal this returns -1 and the loop looks at finished again, so the
    // end of the service is noticed within about that time.
    if (sigtimedwait(&stop, nullptr, &poll) != SIGTERM) continue;
    LPHANDLER_FUNCTION handler;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      handler = g_handler;
    }
    // Called on the dispatcher's thread with the mutex released: a handler that calls
    // RegisterServiceCtrlHandlerW would otherwise lock it twice and hang.
    if (handler) handler(SERVICE_CONTROL_STOP);
  }
  service.join();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dispatchedName.clear();
  g_handler = nullptr;
  return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR serviceName, LPHANDLER_FUNCTION handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_dispatchedName.empty() || !serviceName || !SameName(serviceName, g_dispatchedName)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  g_handler = handler;
  g_statusObject.name = g_dispatchedName;
  return &g_statusObject;
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, SERVICE_STATUS* status) {
  if (handle != &g_statusObject || !status) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  platform::ServiceState state;
  state.status = *status;
  // A stopped service has no process to name, so pid and startTime are filled in for the other
  // states only.
  if (status->dwCurrentState != SERVICE_STOPPED) {
    state.pid = getpid();
    state.startTime = platform::ProcessStartTime(state.pid);
  }
  if (!platform::WriteServiceState(handle->name, state)) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  return TRUE;
}
