/*
 * Runs a COM server either under the service manager or as a plain process, and writes or removes
 * its registration. Main handles the registration switches and returns; otherwise the LocalService
 * value under the AppID key picks the mode, and Start reaches Run through the dispatcher and
 * ServiceMain or directly. Run registers the class objects and blocks until PostQuit sets m_quit,
 * which both a stop request and the module's last unlock do. m_mutex guards that flag, as the
 * request and the wait can be on different threads. Init has to come before Main, since the module
 * it stores is used throughout.
 */
#include "scanserver/servicehost/cservicemodule.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/tracing.h"
#include "platform/chars/utf.h"
#include "platform/com/comptr.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/registry/registry.h"
#include "platform/resources/message.h"
#include "platform/service/eventlog.h"
#include "platform/time/last_error.h"

FLOW_CLASS(CServiceModule);

namespace {

// Counted in bytes, as RegQueryValueExW expects: 260 bytes give 130 char16_t, enough for 129
// characters and the terminator.
constexpr DWORD kLocalServiceBytes = 260;

// The process's module, for the service manager's callbacks.
CServiceModule* g_serviceModule = nullptr;

std::u16string Wide(const TCHAR* text) {
  return platform::ToTString<char16_t>(std::basic_string_view<TCHAR>(text));
}

std::u16string Wide(const MString& text) {
  return platform::ToTString<char16_t>(std::basic_string_view<TCHAR>(text, text.GetLength()));
}

// The program (the executable of this process).
std::string ExecutablePath() {
  char path[4096];
  // readlink writes no terminator, so the string is built from the returned count; a failure (-1)
  // gives an empty string.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast keeps a negative char away from std::tolower, whose behaviour is undefined for such
    // values.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

CServiceModule::CServiceModule(const ServiceModuleNames& names) : m_names(names) {
  // The callbacks of the service manager carry no pointer to an object, so they find it through
  // this global. The module constructed last wins, and it must outlive the dispatcher.
  g_serviceModule = this;
}

// Describes two keys under AppID: the id, with the service name as its default value, and the
// executable name leading back to the id. A service named Foo gives a key Foo.exe. The AppID key
// itself is NoRemove because other servers keep their entries there.
platform::RegistryScript CServiceModule::AppIdScript(const ServiceModuleNames& names) {
  const std::u16string service = Wide(names.serviceName);
  platform::RegistryScript script;
  platform::ScriptKey appIds{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {}};
  appIds.subkeys.push_back(
      {names.appId, platform::ScriptKeyMode::Normal, {{u"", REG_SZ, service, 0}}, {}});
  appIds.subkeys.push_back({service + u".exe",
                            platform::ScriptKeyMode::Normal,
                            {{u"AppID", REG_SZ, names.appId, 0}},
                            {}});
  script.keys.push_back(appIds);
  return script;
}

// The type library's key, naming the module that carries it.
platform::RegistryScript CServiceModule::TypeLibScript() const {
  platform::RegistryScript script;
  platform::ScriptKey typeLibs{u"TypeLib", platform::ScriptKeyMode::NoRemove, {}, {}};
  platform::ScriptKey version{
      u"1.0", platform::ScriptKeyMode::Normal, {{u"", REG_SZ, m_names.typeLibName, 0}}, {}};
  // The subkeys follow the registry layout of type libraries: version, then language (0 is
  // neutral), then platform. %MODULE% is filled in from the replacements passed along with the
  // script.
  version.subkeys.push_back(
      {u"0",
       platform::ScriptKeyMode::Normal,
       {},
       {{u"linux64", platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"%MODULE%", 0}}, {}}}});
  version.subkeys.push_back(
      {u"FLAGS", platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"0", 0}}, {}});
  typeLibs.subkeys.push_back(
      {m_names.typeLibId, platform::ScriptKeyMode::Normal, {}, {version}});
  script.keys.push_back(typeLibs);
  return script;
}

void CServiceModule::Init(CAtlModule* module) {
  m_module = module;
  // The callback captures this, so the object must stay alive for as long as the module can still
  // be unlocked.
  m_module->SetOnLastUnlock([this] { OnLastUnlock(); });
  m_runAsService = true;
  // Stop is the sole control announced as accepted, so the manager has no cause to send pause or
  // shutdown.
  m_status =
      SERVICE_STATUS{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, SERVICE_ACCEPT_STOP, 0, 0, 0, 0};
  m_statusHandle = nullptr;
}

// A switch counts only when it ends the command line, since the whole rest after each '-' or '/'
// is compared. With "-x -RegServer" the first rest is "x -RegServer", which matches nothing; the
// second is "RegServer", which registers. "-RegServer x" matches nothing and goes on to start the
// server. Case is ignored.
int CServiceModule::Main(int argc, const char* const* argv) {
  m_runAsService = true;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  for (size_t pos = commandLine.find_first_of("-/"); pos != std::string::npos;
       pos = commandLine.find_first_of("-/", pos + 1)) {
    const std::string_view rest = std::string_view(commandLine).substr(pos + 1);
    if (EqualsIgnoringCase(rest, "UnregServer")) return UnregisterServer();
    if (EqualsIgnoringCase(rest, "RegServer")) return RegisterServer(true, false);
    if (EqualsIgnoringCase(rest, "Service")) return RegisterServer(true, true);
  }
  HKEY appIds = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, u"AppID", 0, KEY_READ, &appIds);
  // Without its AppID key the server doesn't start; the registry error becomes the exit code.
  if (rc != ERROR_SUCCESS) return rc;
  HKEY appId = nullptr;
  rc = RegOpenKeyExW(appIds, m_names.appId, 0, KEY_READ, &appId);
  RegCloseKey(appIds);
  if (rc != ERROR_SUCCESS) return rc;
  char16_t localService[kLocalServiceBytes / sizeof(char16_t)] = {};
  DWORD size = kLocalServiceBytes;
  // Just the success of the read matters, not the text: RegisterServer writes the value for a
  // service and deletes it for a plain server.
  m_runAsService = RegQueryValueExW(appId, u"LocalService", nullptr, nullptr,
                                    reinterpret_cast<BYTE*>(localService), &size) == ERROR_SUCCESS;
  RegCloseKey(appId);
  Start();
  return static_cast<int>(m_status.dwWin32ExitCode);
}

// The dispatcher blocks until the service has stopped, so success means the work is over. It fails
// when the process wasn't started by the service manager, for example from a shell; the server
// then runs as a plain process, and clearing m_runAsService sends the log to stdout and keeps Run
// from reporting a status.
void CServiceModule::Start() {
  if (m_runAsService) {
    std::u16string name = Wide(m_names.serviceName);
    const SERVICE_TABLE_ENTRYW table[] = {{name.data(), WINAPI_ServiceMain}, {nullptr, nullptr}};
    if (StartServiceCtrlDispatcherW(table)) return;
    m_runAsService = false;
  }
  Run();
}

void CServiceModule::WINAPI_ServiceMain(DWORD, LPWSTR*) { g_serviceModule->ServiceMain(); }

void CServiceModule::WINAPI_Handler(DWORD control) { g_serviceModule->Handler(control); }

void CServiceModule::ServiceMain() {
  m_status.dwCurrentState = SERVICE_START_PENDING;
  // Needed before any report, as SetServiceStatus sends nothing without this handle.
  m_statusHandle = RegisterServiceCtrlHandlerW(Wide(m_names.serviceName).c_str(), WINAPI_Handler);
  if (!m_statusHandle) {
    LogEvent(_T("Handler not installed"));
    return;
  }
  SetServiceStatus(SERVICE_START_PENDING);
  m_status.dwWin32ExitCode = 0;
  m_status.dwCheckPoint = 0;
  m_status.dwWaitHint = 0;
  if (m_names.startingText) LogEvent(m_names.startingText);
  Run();
  // Logged before the stop is reported: whoever waits for the stop finds the entry.
  LogEvent(_T("Service stopped"));
  SetServiceStatus(SERVICE_STOPPED);
}

void CServiceModule::Handler(DWORD control) {
  FLOW_METHOD(CServiceModule, "Handler");
  FLOW_STATE_CHANGE(static_cast<int>(control));
  switch (control) {
    case SERVICE_CONTROL_STOP:
      // Reported before the quit is posted: the other way round, ServiceMain could already have
      // reported SERVICE_STOPPED and this pending state would replace it.
      SetServiceStatus(SERVICE_STOP_PENDING);
      PostQuit();
      break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_INTERROGATE:
    case SERVICE_CONTROL_SHUTDOWN:
      break;
    default:
      LogEvent(_T("Bad service request"));
  }
}

// Changes the state under the lock but reports a copy after releasing it, so that the mutex isn't
// held during the call to the manager. In a plain process there is no handle, and the state is
// merely stored for GetServiceState.
void CServiceModule::SetServiceStatus(DWORD state) {
  FLOW_METHOD(CServiceModule, "SetServiceStatus");
  SERVICE_STATUS status;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status.dwCurrentState = state;
    status = m_status;
  }
  if (m_statusHandle) ::SetServiceStatus(m_statusHandle, &status);
  FLOW_STATE_CHANGE(static_cast<int>(state));
}

DWORD CServiceModule::GetServiceState() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_status.dwCurrentState;
}

// Writes to the event log as a service and to stdout otherwise. An entry is dropped silently when
// the event source can't be opened.
void CServiceModule::LogEvent(const MString& text) {
  if (m_runAsService) {
    const std::u16string wide = Wide(text);
    if (HEVENTSOURCE source = RegisterEventSourceW(nullptr, Wide(m_names.serviceName).c_str())) {
      // Holds a bare pointer into wide, which therefore has to live until ReportEventW returns.
      LPCWSTR strings[] = {wide.c_str()};
      ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
      DeregisterEventSource(source);
    }
  } else {
    std::fputs(
        platform::ToTString<char>(std::basic_string_view<TCHAR>(text, text.GetLength())).c_str(),
        stdout);
    std::fputc('\n', stdout);
    // Flushed so that the line shows at once even when stdout is a pipe or a file.
    std::fflush(stdout);
  }
}

void CServiceModule::Run() {
  FLOW_METHOD(CServiceModule, "Run");
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Clears a quit left by an earlier run, which would otherwise end WaitForQuit at once.
    m_quit = false;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // The class objects serve activations of this machine only (never remote ones).
  std::vector<DWORD> cookies;
  for (const platform::ObjectMapEntry& entry : m_module->ObjectMap()) {
    CComPtr<IUnknown> factory;
    DWORD cookie = 0;
    // A class whose factory can't be had or registered is skipped and the others still serve; the
    // cookies list just the successful registrations, to be revoked below.
    if (SUCCEEDED(m_module->GetClassObject(*entry.clsid, IID_IUnknown,
                                           reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(CoRegisterClassObject(*entry.clsid, factory, CLSCTX_LOCAL_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie))) {
      cookies.push_back(cookie);
    }
  }
  LogEvent(_T("Service started"));
  // Reported after the class objects are registered, so a client that waits for the running state
  // can activate them.
  if (m_runAsService) SetServiceStatus(SERVICE_RUNNING);
  RunBody();
  // Revoked first, so that no new activation comes in while EndRun and CoUninitialize take the
  // rest down.
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
  EndRun();
  CoUninitialize();
}

void CServiceModule::RunBody() { WaitForQuit(); }

void CServiceModule::WaitForQuit() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate covers spurious wakeups and also a quit posted before the wait began, when the
  // notification itself would have been missed.
  m_quitChanged.wait(lock, [this] { return m_quit; });
}

// Ends the run in both modes: a service too stops once its last lock is gone, without a stop
// request.
void CServiceModule::OnLastUnlock() { PostQuit(); }

void CServiceModule::PostQuit() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_quit = true;
  m_quitChanged.notify_all();
}

// Starts from a clean state by removing an existing service, so registering with asService false
// turns a former service into a plain server. The AppID script has to be applied before the key is
// opened, because it creates that key.
HRESULT CServiceModule::RegisterServer(bool registerTypeLib, bool asService) {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return hr;
  Uninstall();
  const platform::Replacements replacements =
      platform::ModuleReplacements(*m_module, platform::ServerKind::LocalServer);
  hr = platform::ApplyRegistryScript(AppIdScript(m_names), replacements, TRUE,
                                     m_module->RegistryView());
  HKEY appId = nullptr;
  // ERROR_ACCESS_DENIED merely marks the failed script here; the caller gets the script's own hr.
  LONG rc = FAILED(hr) ? ERROR_ACCESS_DENIED
                       : RegOpenKeyExW(HKEY_CLASSES_ROOT,
                                       (std::u16string(u"AppID\\") + m_names.appId).c_str(), 0,
                                       KEY_ALL_ACCESS, &appId);
  if (rc != ERROR_SUCCESS) {
    CoUninitialize();
    return FAILED(hr) ? hr : HRESULT_FROM_WIN32(rc);
  }
  // Deleted in any case and written again just for a service, because Main takes its mere presence
  // as the sign to run as one.
  RegDeleteValueW(appId, u"LocalService");
  if (asService) {
    const std::u16string name = Wide(m_names.serviceName);
    const std::u16string parameters = u"-Service";
    // The size is in bytes and includes the terminator: a name of 5 characters is written as (5 +
    // 1) * 2 = 12 bytes.
    RegSetValueExW(appId, u"LocalService", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * sizeof(char16_t)));
    RegSetValueExW(appId, u"ServiceParameters", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(parameters.c_str()),
                   static_cast<DWORD>((parameters.size() + 1) * sizeof(char16_t)));
    Install();
  }
  RegCloseKey(appId);
  hr = m_module->RegisterServer(platform::ServerKind::LocalServer);
  if (SUCCEEDED(hr) && registerTypeLib) {
    hr = platform::ApplyRegistryScript(TypeLibScript(), replacements, TRUE,
                                       m_module->RegistryView());
  }
  CoUninitialize();
  return hr;
}

// Goes through all steps even if one fails, so that a partial registration can be removed too.
// S_OK says no more than that COM could be initialised.
HRESULT CServiceModule::UnregisterServer() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return hr;
  const platform::Replacements replacements =
      platform::ModuleReplacements(*m_module, platform::ServerKind::LocalServer);
  platform::ApplyRegistryScript(AppIdScript(m_names), replacements, FALSE,
                                m_module->RegistryView());
  Uninstall();
  m_module->UnregisterServer(platform::ServerKind::LocalServer);
  platform::ApplyRegistryScript(TypeLibScript(), replacements, FALSE, m_module->RegistryView());
  CoUninitialize();
  return S_OK;
}

// Also false when the service manager can't be opened. The handle is closed before the return,
// which tests just whether it was null.
bool CServiceModule::IsInstalled() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  SC_HANDLE service =
      OpenServiceW(manager, Wide(m_names.serviceName).c_str(), SERVICE_QUERY_CONFIG);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return service != nullptr;
}

// Leaves a service that already exists as it is and reports success. A new one starts on demand
// and depends on RPCSS; the dependency list must end in two terminators, which the written \0 and
// the literal's own provide.
bool CServiceModule::Install() {
  if (IsInstalled()) return true;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    MessageBox(_T("Couldn't open service manager"));
    return false;
  }
  // The quotes keep a path with spaces together as one program name.
  const std::u16string path = u"\"" + platform::Utf8ToUtf16(ExecutablePath()) + u"\"";
  // An ordinary (not interactive) service of its own process.
  SC_HANDLE service = CreateServiceW(
      manager, Wide(m_names.serviceName).c_str(), Wide(m_names.displayName).c_str(),
      SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
      path.c_str(), nullptr, nullptr, u"RPCSS\0", nullptr, nullptr);
  if (!service) {
    CloseServiceHandle(manager);
    MessageBox(_T("Couldn't create service"));
    return false;
  }
  // A local copy, because the structure takes a pointer to writable text. The outcome of setting
  // the description isn't checked, so the install succeeds without it.
  std::u16string description = Wide(m_names.description);
  SERVICE_DESCRIPTIONW info{description.data()};
  ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &info);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return true;
}

// A service that isn't there counts as removed. True means that the deletion was accepted; the
// manager completes it once the service has stopped and the open handles to it are closed.
bool CServiceModule::Uninstall() {
  if (!IsInstalled()) return true;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    MessageBox(_T("Couldn't open service manager"));
    return false;
  }
  SC_HANDLE service = OpenServiceW(manager, Wide(m_names.serviceName).c_str(),
                                   SERVICE_STOP | SERVICE_DELETE_ACCESS);
  if (!service) {
    CloseServiceHandle(manager);
    MessageBox(_T("Couldn't open service"));
    return false;
  }
  SERVICE_STATUS status;
  // The result is ignored because the request fails for a service that isn't running, which can be
  // deleted all the same.
  ControlService(service, SERVICE_CONTROL_STOP, &status);
  const BOOL deleted = DeleteService(service);
  // Read before the handles are closed, since those calls may change the last error.
  const DWORD error = GetLastError();
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  // A service already marked by an earlier deletion will go as well, so that error counts as
  // success.
  if (deleted || error == ERROR_SERVICE_MARKED_FOR_DELETE) return true;
  // Zeroed so that the message simply ends after the error number if the system has no text for
  // it.
  char system[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0, system, sizeof system, nullptr);
  TCHAR text[512];
  std::snprintf(text, sizeof text, "Service could not be deleted. Error: %d: %s",
                static_cast<int>(error), system);
  MessageBox(text);
  return false;
}

// Prints to stderr and returns at once, so registering from a script doesn't wait for anyone to
// confirm.
void CServiceModule::MessageBox(const MString& text) {
  std::fprintf(stderr, "%s: %s\n", m_names.serviceName, static_cast<const TCHAR*>(text));
}
