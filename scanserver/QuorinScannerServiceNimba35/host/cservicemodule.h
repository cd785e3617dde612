// CServiceModule: the scanner service's host. One process-wide instance reads the command line
// (-RegServer, -UnregServer, -Service), registers the classes, the AppID and the type library
// and installs the service, and otherwise runs the service thread, as a service under the
// service manager or as a plain local server: COM, the class objects, an optional client of its
// own (KeepServicesAlive), and a loop that runs until a quit request (the stop control, the
// last client gone, or the last object of the process released). It also holds the hooks that
// push a competing "ScannerService" aside while the scanner is in use, and the crash handler.
#pragma once

#include <condition_variable>
#include <mutex>

#include "framework/core/finalerrorhandler.h"
#include "framework/core/mstring.h"
#include "platform/com/comptr.h"
#include "platform/service/winsvc.h"
#include "scanserver/interfaces/scannerservice.h"

class CAtlModule;

inline constexpr const TCHAR* kServiceName = _T("QuorinScannerServiceNimba35");
inline constexpr const char16_t* kServiceAppId = u"{B23AADA7-EAB2-3A41-B9E3-E922FD6CC7D0}";
// The competing scanner server that the service stops while it holds the scanner.
inline constexpr const TCHAR* kCompetingServiceName = _T("ScannerService");

class CServiceModule {
 public:
  // The process's instance over the module whose classes it serves and registers.
  static CServiceModule& Instance();
  CServiceModule(const CServiceModule&) = delete;
  CServiceModule& operator=(const CServiceModule&) = delete;

  // The module of the classes (set once, by the library, before the entry runs).
  void Init(CAtlModule* module);
  // The program entry: the exit code.
  int Main(int argc, const char* const* argv);

  void Start();
  void Run();
  // The service control handler: stop ends the service thread's loop.
  void Handler(DWORD control);
  void SetServiceStatus(DWORD state);
  DWORD GetServiceState() const;
  // As a service: an event of the system log; otherwise a line on standard output.
  void LogEvent(const MString& text);

  HRESULT RegisterServer(bool registerTypeLib, bool asService);
  HRESULT UnregisterServer();
  bool IsInstalled();
  bool Install();
  bool Uninstall();

  // The module's lock count fell to 0: the service thread ends its loop.
  void OnLastUnlock();
  // Ends the service thread's loop (from any thread).
  void PostQuit();

  // Hooks of the scanner control singleton.
  void InitialiseServiceModule();
  void UninitialiseServiceModule();
  void ShutdownServiceModule();

  MFinalErrorHandler& GetCrashHandler() { return m_crashHandler; }
  bool IsRunningAsService() const { return m_runAsService; }

 private:
  CServiceModule();

  static void WINAPI_ServiceMain(DWORD argc, LPWSTR* argv);
  static void WINAPI_Handler(DWORD control);
  void ServiceMain();
  void RunServiceThread();
  void CreateLocalClient();
  void WriteExitLog();
  // Installation and removal errors (the message boxes of a Windows service): standard error.
  void MessageBox(const MString& text);

  CAtlModule* m_module = nullptr;
  MString m_displayName;
  MString m_description;
  bool m_runAsService = false;
  SERVICE_STATUS m_status{};
  SERVICE_STATUS_HANDLE m_statusHandle = nullptr;
  MFinalErrorHandler m_crashHandler;
  bool m_competingServiceStopped = false;
  CComPtr<DIScannerService> m_localScannerControl;
  CComPtr<IUnknown> m_localLifetickResponder;

  mutable std::mutex m_mutex;
  std::condition_variable m_quitChanged;
  bool m_quit = false;
};
