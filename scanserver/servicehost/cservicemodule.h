// CServiceModule: the host of a COM server program that runs as a service or as a plain local
// server, given its names (service, AppID, display strings, type library). One instance per
// process reads the command line (-RegServer, -UnregServer, -Service), registers the AppID,
// the classes and the type library and installs the service, and otherwise runs: as a service
// under the service manager when the AppID names one, else as a local server. A run
// initialises COM, registers the class objects for this machine, does the program's own work
// (RunBody) and ends on a quit request (the stop control, the last object of the process
// released, PostQuit).
#pragma once

#include <condition_variable>
#include <mutex>

#include "framework/core/mstring.h"
#include "platform/com/registrar.h"
#include "platform/service/winsvc.h"

class CAtlModule;

struct ServiceModuleNames {
  const TCHAR* serviceName;  // also the event source and the caption of installation errors
  const char16_t* appId;     // "{...}"
  const TCHAR* displayName;
  const TCHAR* description;
  const char16_t* typeLibName;
  const char16_t* typeLibId;  // "{...}", version 1.0
  const TCHAR* startingText;  // logged as a service starts its run; none when null
};

class CServiceModule {
 public:
  explicit CServiceModule(const ServiceModuleNames& names);
  virtual ~CServiceModule() = default;
  CServiceModule(const CServiceModule&) = delete;
  CServiceModule& operator=(const CServiceModule&) = delete;

  // The AppID entries: the AppID key named after the service and the executable's key.
  static platform::RegistryScript AppIdScript(const ServiceModuleNames& names);

  // The module of the classes (set once, before the entry runs).
  void Init(CAtlModule* module);
  // The program entry: the exit code.
  int Main(int argc, const char* const* argv);

  void Start();
  void Run();
  // The service control handler: stop ends the run.
  void Handler(DWORD control);
  void SetServiceStatus(DWORD state);
  DWORD GetServiceState() const;
  // As a service: an information event of the Application log; otherwise a line on standard
  // output.
  void LogEvent(const MString& text);

  HRESULT RegisterServer(bool registerTypeLib, bool asService);
  HRESULT UnregisterServer();
  bool IsInstalled();
  bool Install();
  bool Uninstall();

  // The module's lock count fell to 0: the run ends.
  void OnLastUnlock();
  // Ends the run (from any thread).
  void PostQuit();

  bool IsRunningAsService() const { return m_runAsService; }
  const ServiceModuleNames& Names() const { return m_names; }

 protected:
  // The run's own work, once the class objects are registered; by default it waits for the
  // quit request.
  virtual void RunBody();
  // After the class objects are revoked, before COM is uninitialised.
  virtual void EndRun() {}
  // Blocks until PostQuit.
  void WaitForQuit();
  CAtlModule* Module() const { return m_module; }

 private:
  static void WINAPI_ServiceMain(DWORD argc, LPWSTR* argv);
  static void WINAPI_Handler(DWORD control);
  void ServiceMain();
  platform::RegistryScript TypeLibScript() const;
  // Installation and removal errors (the message boxes of a Windows service): standard error.
  void MessageBox(const MString& text);

  ServiceModuleNames m_names;
  CAtlModule* m_module = nullptr;
  bool m_runAsService = false;
  SERVICE_STATUS m_status{};
  SERVICE_STATUS_HANDLE m_statusHandle = nullptr;

  mutable std::mutex m_mutex;
  std::condition_variable m_quitChanged;
  bool m_quit = false;
};
