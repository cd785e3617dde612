/*
 * Registers a COM server and runs it, either as a service or as a plain process. The command line
 * selects registering, unregistering or running; a run looks in the registry for the chosen form
 * and, for a service, goes through the dispatcher, whose callbacks find the object through a
 * global pointer. Both forms end in the same serving function, which publishes the class objects
 * and sleeps until the last lock is released or a stop control comes. Callbacks and the serving
 * thread meet at a quit flag guarded by a mutex.
 */
#include "platform/service/serviceserver.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <string_view>
#include <vector>

#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/com/comptr.h"
#include "platform/time/last_error.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"
#include "platform/service/eventlog.h"

namespace platform {

namespace {

// The dispatcher's callbacks carry no context argument, so this is their way to the object. It is
// set just around the dispatcher call, which allows one running service per process.
ServiceServer* g_running = nullptr;  // the server whose service the dispatcher runs

// Accepts one leading "/" or "-" and ignores case: "-regserver" matches RegServer, but
// "--RegServer" does not, since a dash is left over.
bool SwitchIs(std::string_view arg, std::string_view name) {
  if (arg.empty() || (arg.front() != '/' && arg.front() != '-')) return false;
  arg.remove_prefix(1);
  if (arg.size() != name.size()) return false;
  for (size_t i = 0; i < arg.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(arg[i])) !=
        std::tolower(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

std::u16string ExecutablePath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? Utf8ToUtf16(std::string_view(path, static_cast<size_t>(n))) : std::u16string();
}

std::u16string AppIdKey(const GUID& appId) {
  return u"AppID\\" + GuidToString<char16_t>(appId);
}

LONG WriteText(HKEY key, const char16_t* name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

std::u16string ReadText(HKEY root, const std::u16string& subKey, const char16_t* name) {
  char16_t text[512] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(root, subKey.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != 0) {
    return {};
  }
  return text;
}

}  // namespace

ServiceServer::ServiceServer(CAtlModule& module, ServiceServerDefinition definition)
    : m_module(module), m_definition(std::move(definition)) {}

// The first known switch decides and unknown ones are skipped. The HRESULT becomes the exit code,
// so S_OK gives 0.
int ServiceServer::Main(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    if (SwitchIs(argv[i], "UnregServer")) return static_cast<int>(Unregister());
    if (SwitchIs(argv[i], "RegServer")) return static_cast<int>(Register(false));
    if (SwitchIs(argv[i], "Service")) return static_cast<int>(Register(true));
  }
  return Run();
}

HRESULT ServiceServer::Register(bool asService) {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) return hr;
  // Removes an earlier service first, so that changing from service to plain server leaves none
  // behind.
  Uninstall();
  hr = m_module.RegisterServer(ServerKind::LocalServer);
  HKEY appId = nullptr;
  if (SUCCEEDED(hr)) {
    const LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, AppIdKey(m_definition.appId).c_str(), 0,
                                    nullptr, 0, KEY_ALL_ACCESS, nullptr, &appId, nullptr);
    if (rc != 0) hr = HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
  }
  if (appId) {
    // Run decides by this value. It is cleared in both cases and written again only after the
    // service has been created, so a failed install does not send Run to the dispatcher.
    RegDeleteValueW(appId, u"LocalService");
    if (asService) {
      // Also fails while an earlier service of this name is still running, since its key remains
      // until it has stopped.
      if (!Install()) {
        hr = E_FAIL;
      } else if (WriteText(appId, u"LocalService", m_definition.serviceName) != 0) {
        hr = E_FAIL;
      }
    }
    RegCloseKey(appId);
  }
  CoUninitialize();
  return hr;
}

HRESULT ServiceServer::Unregister() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) return hr;
  Uninstall();
  HKEY appId = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, AppIdKey(m_definition.appId).c_str(), 0, KEY_ALL_ACCESS,
                    &appId) == 0) {
    RegDeleteValueW(appId, u"LocalService");
    RegCloseKey(appId);
  }
  hr = m_module.UnregisterServer(ServerKind::LocalServer);
  CoUninitialize();
  return hr;
}

bool ServiceServer::ConfiguredAsService() const {
  return !ReadText(HKEY_CLASSES_ROOT, AppIdKey(m_definition.appId), u"LocalService").empty();
}

bool ServiceServer::RunsAsLocalSystem() const {
  const std::u16string account =
      ReadText(HKEY_LOCAL_MACHINE,
               u"System\\CurrentControlSet\\Services\\" + m_definition.serviceName, u"ObjectName");
  // An empty account counts as LocalSystem too: Install passes the definition's account on even
  // when it is empty, and CreateServiceW puts in its default only for null.
  return account.empty() || account == kLocalSystemAccount;
}

bool ServiceServer::Install() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  // A quoted path: a program path with blanks never names another program.
  const std::u16string path = u"\"" + ExecutablePath() + u"\"";
  const std::u16string& name = m_definition.serviceName;
  // The dependency list needs two terminators: the written \0 and the one that the literal adds
  // itself.
  SC_HANDLE service = CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                     SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr,
                                     u"RPCSS\0", m_definition.account.c_str(), nullptr);
  const bool made = service != nullptr;
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return made;
}

bool ServiceServer::Uninstall() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  SC_HANDLE service = OpenServiceW(manager, m_definition.serviceName.c_str(),
                                   SERVICE_STOP | SERVICE_DELETE_ACCESS);
  if (!service) {
    CloseServiceHandle(manager);
    return true;  // none installed
  }
  SERVICE_STATUS status;
  // The result is not needed: a service that is already stopped refuses the control, and
  // DeleteService marks one that still runs.
  ControlService(service, SERVICE_CONTROL_STOP, &status);
  const BOOL deleted = DeleteService(service);
  // Read before the handles are closed, as those calls could change the last error.
  const DWORD error = GetLastError();
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return deleted || error == ERROR_SERVICE_MARKED_FOR_DELETE;
}

int ServiceServer::Run() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reset before the dispatcher starts and not in Serve, where it could wipe out a stop that has
    // already arrived.
    m_quit = false;
  }
  m_asService = ConfiguredAsService();
  if (m_asService) {
    if (!RunsAsLocalSystem()) DropPrivileges();
    // A copy, because the table takes a writable string; it has to live until the dispatcher
    // returns.
    std::u16string name = m_definition.serviceName;
    const SERVICE_TABLE_ENTRYW table[] = {{name.data(), &ServiceServer::ServiceMainEntry},
                                          {nullptr, nullptr}};
    g_running = this;
    const BOOL dispatched = StartServiceCtrlDispatcherW(table);
    g_running = nullptr;
    if (dispatched) return static_cast<int>(m_status.dwWin32ExitCode);
    // Cleared before Serve, which would otherwise log and report a service start.
    m_asService = false;  // started from a console
  }
  return Serve();
}

void ServiceServer::Stop() {
  // Changing the flag under the lock keeps a waiter from missing the notification between its test
  // and its sleep.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_quit = true;
  m_quitChanged.notify_all();
}

int ServiceServer::Serve() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Set before a class object is served: a client that makes and releases its object at once
  // still ends the run.
  m_module.SetOnLastUnlock([this] { Stop(); });
  std::vector<DWORD> cookies;
  for (const ObjectMapEntry& entry : m_module.ObjectMap()) {
    CComPtr<IUnknown> factory;
    DWORD cookie = 0;
    if (SUCCEEDED(m_module.GetClassObject(*entry.clsid, IID_IUnknown,
                                          reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(CoRegisterClassObject(*entry.clsid, factory, CLSCTX_LOCAL_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie))) {
      cookies.push_back(cookie);
    }
  }
  // Reported only after the class objects are registered, so whoever waits for the running state
  // can already create objects.
  if (m_asService) {
    LogEvent(u"Service started");
    SetStatus(SERVICE_RUNNING);
  }
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition covers both spurious wake-ups and a Stop that came before the wait.
    m_quitChanged.wait(lock, [this] { return m_quit; });
  }
  // The callback captures this, so it is withdrawn before the run ends.
  m_module.SetOnLastUnlock(nullptr);
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
  CoUninitialize();
  return 0;
}

void ServiceServer::ServiceMainEntry(DWORD, LPWSTR*) {
  if (g_running) g_running->ServiceMain();
}

void ServiceServer::HandlerEntry(DWORD control) {
  if (g_running) g_running->Handler(control);
}

void ServiceServer::ServiceMain() {
  m_statusHandle =
      RegisterServiceCtrlHandlerW(m_definition.serviceName.c_str(), &ServiceServer::HandlerEntry);
  if (!m_statusHandle) {
    LogEvent(u"Handler not installed");
    return;
  }
  SetStatus(SERVICE_START_PENDING);
  Serve();
  // Logged before the stop is reported: whoever waits for the stop finds the entry.
  LogEvent(u"Service stopped");
  SetStatus(SERVICE_STOPPED);
}

void ServiceServer::Handler(DWORD control) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    // The pending state is reported before the serving thread is woken; the other way round, it
    // could overwrite the final stopped state.
    SetStatus(SERVICE_STOP_PENDING);
    Stop();
  }
}

void ServiceServer::SetStatus(DWORD state) {
  SERVICE_STATUS status;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status.dwCurrentState = state;
    // A stop is accepted only while running; in the other states ControlService refuses it.
    m_status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status = m_status;
  }
  // Reports a copy outside the lock, so that the mutex is not held during the call.
  if (m_statusHandle) ::SetServiceStatus(m_statusHandle, &status);
}

void ServiceServer::LogEvent(const char16_t* text) {
  HEVENTSOURCE source = RegisterEventSourceW(nullptr, m_definition.serviceName.c_str());
  // Logging is best effort: a failure here does not affect the service.
  if (!source) return;
  LPCWSTR strings[] = {text};
  ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

bool ServiceServer::DropPrivileges() {
  // From here on execve cannot gain privileges through set-user-id bits or file capabilities. This
  // cannot be undone for the process.
  bool ok = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
  // The bounding set first (which needs CAP_SETPCAP, given up last), then the ambient set and
  // the thread's own three sets.
  for (int cap = 0; cap <= 63; ++cap) {
    // Reading first skips numbers that the kernel does not know, for which the call returns an
    // error and not 1. The range covers the 64 bits of two 32-bit words.
    if (prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  }
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 splits each set into two 32-bit words. Zeroed data empties the effective, permitted
  // and inheritable sets, and pid 0 in the header means the calling thread.
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  // The call stands before "&& ok" so that it runs even when the first prctl failed.
  ok = syscall(SYS_capset, &header, data) == 0 && ok;
  return ok;
}

}  // namespace platform
