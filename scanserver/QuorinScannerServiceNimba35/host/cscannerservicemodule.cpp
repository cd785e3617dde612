/*
 * Runs the scanner service's process and moves a competing service out of its way. The constructor
 * of the single instance hands three hooks and the crash handler to the scanner control singleton,
 * which links the two. A run is RunBody, which may create a local client and then blocks until a
 * quit request, followed by EndRun, which lets that client go and may dump the flow log. The
 * initialise and uninitialise hooks share one flag, so the competing service is started again only
 * after it was pushed aside. The shutdown hook posts the quit request that RunBody waits for.
 */
#include "scanserver/QuorinScannerServiceNimba35/host/cscannerservicemodule.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>

#include "framework/core/flowlog.h"
#include "framework/core/merrorcom.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/mlogfolder.h"
#include "framework/core/mlogger.h"
#include "framework/core/tracing.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/com/objbase.h"
#include "platform/crash/exception.h"
#include "platform/files/private_file.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"
#include "scanserver/QuorinScannerServiceNimba35/host/mservicemanager.h"

FLOW_CLASS(CServiceModule);

namespace {

const ServiceModuleNames kScannerServiceNames{
    kServiceName,
    kServiceAppId,
    _T("Quorin Scanner Service (Nimba 3.6)"),
    _T("Drives Quorin laser scanners."),
    u"SCANNERSERVICELib",
    u"{BC197047-9293-3C10-B57B-55DAA8B3BF54}",
    _T("Service starting")};

// A missing or unreadable value counts as false: false is the default given to the read, and a
// failed read also gives false.
bool ReadServiceBool(const TCHAR* subKey, const TCHAR* name) {
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + subKey);
  registry.SetRootKey(1);
  bool value = false;
  return registry.ReadBool(name, &value, false) && value;
}

LONG WINAPI_Filter(EXCEPTION_POINTERS* exception) {
  CScannerServiceModule::Instance().GetCrashHandler().OnUnhandledException(exception);
  // Passes the exception on after the crash handler has seen it, so the system's normal handling
  // of a crash still follows.
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

CScannerServiceModule& CScannerServiceModule::Instance() {
  // Allocated once and never deleted, so no destructor runs at process exit and the crash filter
  // and the hooks can still reach the object then.
  static CScannerServiceModule* module = new CScannerServiceModule();
  return *module;
}

CScannerServiceModule::CScannerServiceModule()
    : CServiceModule(kScannerServiceNames), m_crashHandler(kServiceName, GetLogFolder()) {
  m_crashHandler.SetLogger(&GetServiceLogger());
  // The hooks call Instance() when they run, not here. None may run before this constructor
  // returns, because the static in Instance() is still being initialised and entering it again is
  // undefined.
  MScannerControlSingleton::SetServiceModuleHooks(
      {[] { Instance().InitialiseServiceModule(); }, [] { Instance().UninitialiseServiceModule(); },
       [] { Instance().ShutdownServiceModule(); }, &m_crashHandler});
}

int CScannerServiceModule::Main(int argc, const char* const* argv) {
  // Only the service's own process routes its crashes here (the library may be loaded into a
  // client's process too).
  SetUnhandledExceptionFilter(WINAPI_Filter);
  return CServiceModule::Main(argc, argv);
}

void CScannerServiceModule::RunBody() {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Service thread"));
  }
  MLoggerScope logScope(&GetServiceLogger(), _T("CServiceModule::Run()"), _T(__FILE__), __LINE__);
  // getpriority can return -1 as a real priority, so only errno, cleared beforehand, tells a
  // failure. Priority 0 needs no action; with 5, say, setpriority sets 0, and the event is logged
  // only if that fails.
  errno = 0;
  if (getpriority(PRIO_PROCESS, 0) != 0 && (errno != 0 || setpriority(PRIO_PROCESS, 0, 0) != 0)) {
    LogEvent(_T("Failed to set priority class"));
  }
  try {
    // A static, so the formatter is added once per process even if the body runs again.
    static const bool formatterAdded = [] {
      MErrorFormatter* formatter = GetErrorFormatter();
      if (formatter) formatter->AddFormatter(MErrorFormatterResource::GetInstance());
      return formatter != nullptr;
    }();
    (void)formatterAdded;
    // The client is created before the wait. If that throws, the wait is skipped and the error is
    // logged below, which ends the run.
    if (ReadServiceBool(_T("General"), _T("KeepServicesAlive"))) CreateLocalClient();
    WaitForQuit();
  } catch (const MException& chain) {
    MString codes;
    MErrorFormatter* formatter = GetErrorFormatter();
    const MString message = formatter ? formatter->Format(chain, &codes) : MString();
    // Without a formatter the message stays empty, but the codes are still taken straight from the
    // chain.
    if (!formatter) codes = MErrorFormatter::FormatCodes(chain);
    LogEvent(message + _T("\nError codes:\n") + codes);
  }
}

// The client's objects are released before the log is written, so whatever their release traces is
// still in the dump.
void CScannerServiceModule::EndRun() {
  m_localLifetickResponder.Release();
  m_localScannerControl.Release();
  WriteExitLog();
}

void CScannerServiceModule::CreateLocalClient() {
  FLOW_METHOD(CServiceModule, "Run");
  // Looks up the class by ProgID, then creates it. A failed lookup returns its own HRESULT, so the
  // caller checks one result for both steps.
  auto create = [](const char16_t* progId, DWORD context, REFIID iid, void** object) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    return SUCCEEDED(hr) ? CoCreateInstance(clsid, nullptr, context, iid, object) : hr;
  };
  HRESULT hr = create(kScannerControlProgId, CLSCTX_ALL, IID_DIScannerService,
                      reinterpret_cast<void**>(&m_localScannerControl));
  if (FAILED(hr))
    FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, nullptr)), "CreateLocalScannerControl");
  hr = create(kLifetickResponderProgId, CLSCTX_INPROC_SERVER, IID_IUnknown,
              reinterpret_cast<void**>(&m_localLifetickResponder));
  if (FAILED(hr))
    FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, nullptr)), "CreateLifetickResponder");
  hr = m_localScannerControl->Initialise(m_localLifetickResponder);
  if (FAILED(hr)) {
    FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, m_localScannerControl)), "Initialise");
  }
}

void CScannerServiceModule::WriteExitLog() {
  if (!ReadServiceBool(_T("Logging\\Modules"), _T("DumpFlowOnExit"))) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  TCHAR name[512];
  const MString folder = GetLogFolder();
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. The name goes down to the
  // minute, so two exits within the same minute share a file and the later one replaces the
  // content.
  std::snprintf(name, sizeof name / sizeof name[0],
                "%s\\ScannerService_exit_%04d%02d%02d_%02d%02d.log",
                static_cast<const TCHAR*>(folder), local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min);
  const int fd =
      platform::CreatePrivateFile(std::string_view(name), platform::PrivateFileMode::Truncate);
  if (fd < 0) return;
  std::ostringstream text;
  if (MFlowLogger* logger = MFlowLogger::GetInstance()) logger->DumpFlowLog(text);
  const std::string bytes = text.str();
  size_t written = 0;
  // write may take only part of the bytes, so the loop goes on from where it stopped. An error or
  // a count of 0 ends it and leaves a shorter file.
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(fd);
}

void CScannerServiceModule::InitialiseServiceModule() {
  FLOW_METHOD(CServiceModule, "InitialiseServiceModule");
  MServiceManager manager;
  // A failed stop is dismissed because the kill below is the second means to the same end. Errors
  // from opening the manager or from Kill do reach the caller, and the flag then stays unset.
  try {
    manager.Stop(kCompetingServiceName);
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  manager.Kill(kCompetingServiceName);
  m_competingServiceStopped = true;
}

void CScannerServiceModule::UninitialiseServiceModule() {
  FLOW_METHOD(CServiceModule, "UninitialiseServiceModule");
  if (!m_competingServiceStopped) return;
  // Cleared before the start, so a second call does nothing even if Start throws. If no competing
  // service is installed, Start just returns false.
  m_competingServiceStopped = false;
  MServiceManager manager;
  manager.Start(kCompetingServiceName);
}

void CScannerServiceModule::ShutdownServiceModule() {
  FLOW_METHOD(CServiceModule, "ShutdownServiceModule");
  // The pending stop is reported before the quit is posted, while the service thread's loop has
  // not yet been told to end.
  SetServiceStatus(SERVICE_STOP_PENDING);
  PostQuit();
}
