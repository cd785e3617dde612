// CScannerServiceModule: the scanner service's host, the service module with the scanner
// service's names. Its run creates an optional client of its own (KeepServicesAlive) and
// waits for the quit request; an error chain that ends the run is logged with its codes, and
// the flow log is dumped on exit when DumpFlowOnExit is set. It also holds the hooks that push
// a competing "ScannerService" aside while the scanner is in use, and the crash handler.
#pragma once

#include "framework/core/finalerrorhandler.h"
#include "platform/com/comptr.h"
#include "scanserver/interfaces/scannerservice.h"
#include "scanserver/servicehost/cservicemodule.h"

inline constexpr const TCHAR* kServiceName = _T("QuorinScannerServiceNimba35");
inline constexpr const char16_t* kServiceAppId = u"{B23AADA7-EAB2-3A41-B9E3-E922FD6CC7D0}";
// The competing scanner server that the service stops while it holds the scanner.
inline constexpr const TCHAR* kCompetingServiceName = _T("ScannerService");

class CScannerServiceModule : public CServiceModule {
 public:
  // The process's instance.
  static CScannerServiceModule& Instance();

  // The program entry: routes this process's crashes to the crash handler, then runs the
  // command line.
  int Main(int argc, const char* const* argv);

  // Hooks of the scanner control singleton.
  void InitialiseServiceModule();
  void UninitialiseServiceModule();
  void ShutdownServiceModule();

  MFinalErrorHandler& GetCrashHandler() { return m_crashHandler; }

 protected:
  void RunBody() override;
  void EndRun() override;

 private:
  CScannerServiceModule();

  void CreateLocalClient();
  void WriteExitLog();

  MFinalErrorHandler m_crashHandler;
  bool m_competingServiceStopped = false;
  CComPtr<DIScannerService> m_localScannerControl;
  CComPtr<IUnknown> m_localLifetickResponder;
};
