// A COM local server program that can also be installed and run as a Windows service, as ATL's
// service module does it:
//   "RegServer"    registers the module's classes as a local server, removes the AppID's
//                  value "LocalService" and an installed service of the server's name
//   "Service"      the same registration, then installs the service (own process, demand
//                  start, normal error control, depending on RPCSS, the executable's quoted
//                  path) under the server's account and sets "LocalService" to its name
//   "UnregServer"  removes the service and the module's registration
// (after a minus sign or a slash, in any letter case). Without a switch the program runs as
// the service when the AppID names one (falling back to a plain server when it was not
// started by the service manager), else as a plain local server: it registers its class
// objects for this machine only, and ends when its last object has been released or the
// service is stopped. As a service it reports "Service started" and "Service stopped" to the
// event log under its name.
//
// The account is recorded as given; the least-privileged one is the default. A service whose
// account is not LocalSystem gives up, before it starts any thread, every capability of its
// process and the means to gain new ones (it keeps only what its user owns).
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/com/module.h"
#include "platform/service/winsvc.h"

namespace platform {

inline constexpr char16_t kLocalServiceAccount[] = u"NT AUTHORITY\\LocalService";
inline constexpr char16_t kLocalSystemAccount[] = u"LocalSystem";

struct ServiceServerDefinition {
  std::u16string serviceName;  // also the display name and the value of "LocalService"
  GUID appId{};
  std::u16string account = kLocalServiceAccount;
};

class ServiceServer {
 public:
  ServiceServer(CAtlModule& module, ServiceServerDefinition definition);
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;

  // The program: a switch's result (0 or the failing HRESULT), else Run's exit code.
  int Main(int argc, const char* const* argv);

  HRESULT Register(bool asService);
  HRESULT Unregister();
  // The AppID has a value "LocalService".
  bool ConfiguredAsService() const;
  // The service's recorded account is LocalSystem (or it has none).
  bool RunsAsLocalSystem() const;
  // Runs until the last object goes or Stop; the exit code.
  int Run();
  // Ends Run (the service's stop control).
  void Stop();

  // Gives up the process's capabilities and the means to gain new ones (for the calling
  // thread and the threads it starts from then on). False when the system refused.
  static bool DropPrivileges();

 private:
  bool Install();
  bool Uninstall();
  int Serve();
  void ServiceMain();
  void Handler(DWORD control);
  void SetStatus(DWORD state);
  void LogEvent(const char16_t* text);
  static void ServiceMainEntry(DWORD argc, LPWSTR* argv);
  static void HandlerEntry(DWORD control);

  CAtlModule& m_module;
  const ServiceServerDefinition m_definition;
  bool m_asService = false;
  SERVICE_STATUS_HANDLE m_statusHandle = nullptr;
  SERVICE_STATUS m_status{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, SERVICE_ACCEPT_STOP, 0, 0, 0, 0};
  std::mutex m_mutex;
  std::condition_variable m_quitChanged;
  bool m_quit = false;
};

}  // namespace platform
