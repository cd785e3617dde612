/*
 * Free functions for a COM driver object: firing events at its connection point, logging errors,
 * dumping the flow log, registering texts and state names, and running disconnection work on a
 * thread of its own. Events go through the sinks' IDispatch, and the caller's rule on each HRESULT
 * decides which sinks are dropped. FireEvent passes the failures of such sinks to LogFailure,
 * which writes a warning when a logger exists. The log dump takes its directory from LogFolder,
 * which also creates it.
 */
#include "framework/driverfw/ccomdrivershell.h"

#include <unistd.h>

#include <sstream>
#include <string>
#include <utility>

#include "framework/core/exceptionchain.h"
#include "framework/core/flowlog.h"
#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/merrorcom.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/mlogger.h"
#include "framework/core/mresourcelocale.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/chars/utf.h"
#include "platform/com/eventfiring.h"
#include "platform/files/path.h"
#include "platform/files/private_file.h"
#include "platform/files/root.h"
#include "platform/files/shell_folders.h"
#include "platform/sync/thread.h"
#include "platform/time/system_time.h"

FLOW_CLASS(CCoMLocaliserDriver);

namespace localiser_driver_detail {
namespace {

constexpr TCHAR kLogsFolder[] = _T("\\Quorin\\Logs\\");
// Indexed by the numeric driver state, 0 for Disconnected to 5 for Error, so the order must follow
// the state values. RegisterStateNames walks exactly these six entries.
const TCHAR* const kStateNames[] = {_T("Disconnected"), _T("Idle"),        _T("Busy"),
                                    _T("Running"),      _T("Interrupted"), _T("Error")};

std::string Utf8(const MString& text) {
  return platform::ToTString<char>(std::basic_string_view<TCHAR>(text, text.GetLength()));
}

// The event at a sink through its IDispatch; E_NOINTERFACE for a sink without one.
HRESULT InvokeDispatchSink(IUnknown* sink, DISPID dispid, std::initializer_list<VARIANT> args) {
  CComQIPtr<IDispatch> dispatch(sink);
  return dispatch ? platform::InvokeEventSink(dispatch, dispid, args) : E_NOINTERFACE;
}

// A driver's events drop a sink that neither took the event nor answered E_FAIL.
bool RefusesEvent(HRESULT hr) { return FAILED(hr) && hr != E_FAIL; }

// Handed over to the thread, which deletes it. identity carries one reference, which the thread
// releases.
struct DisconnectionWork {
  IUnknown* identity;
  std::function<void()> work;
};

DWORD WINAPI DisconnectionThread(LPVOID context) {
  std::unique_ptr<DisconnectionWork> disconnection(static_cast<DisconnectionWork*>(context));
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  disconnection->work();
  // Cuts the remaining remote connections once the work is done. It needs a live object, so the
  // thread's reference is released only afterwards, and COM is left last because that release may
  // destroy the object.
  CoDisconnectObject(disconnection->identity, 0);
  disconnection->identity->Release();
  CoUninitialize();
  return 0;
}

}  // namespace

// The result ends in a backslash. When the common application data folder can't be found, C:\Temp
// takes its place.
MString LogFolder() {
  TCHAR common[MAX_PATH] = {};
  MString folder =
      SUCCEEDED(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common))
          ? MString(common)
          : MString(_T("C:\\Temp"));
  folder += kLogsFolder;
  platform::EnsurePrivateFolder(platform::MapPath(Utf8(folder)));
  return folder;
}

// True when at least one sink took the event or answered E_FAIL; with no sinks it is false. E_FAIL
// counts as delivered: that sink is neither logged nor dropped.
bool FireEvent(IConnectionPoint* point, DISPID dispid, std::initializer_list<VARIANT> args) {
  FLOW_STATIC_METHOD(CCoMLocaliserDriver, "FireEvent");
  bool delivered = false;
  platform::FireSinks(
      point,
      [&](IUnknown* sink) {
        const HRESULT hr = InvokeDispatchSink(sink, dispid, args);
        if (!RefusesEvent(hr)) {
          delivered = true;
        } else {
          LogFailure(MakeComError(hr, nullptr, _T("CCoMLocaliserDriver"), _T("FireEvent"),
                                  _T("SinkFailed")));
        }
        return hr;
      },
      RefusesEvent);
  return delivered;
}

void DropSinks(IConnectionPoint* point) {
  CComPtr<IEnumConnections> connections;
  if (FAILED(point->EnumConnections(&connections))) return;
  CONNECTDATA data{};
  ULONG fetched = 0;
  while (connections->Next(1, &data, &fetched) == S_OK && fetched == 1) {
    // Next hands out each sink with a reference of its own, which is given back here; Unadvise
    // then ends the subscription itself.
    data.pUnk->Release();
    point->Unadvise(data.dwCookie);
  }
}

// Stricter than FireEvent: here E_FAIL also drops the sink, and only successful calls are counted.
int ProbeSinks(IConnectionPoint* point, LocaliserState state) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = state;
  int reached = 0;
  platform::FireSinks(
      point,
      [&](IUnknown* sink) {
        const HRESULT hr = InvokeDispatchSink(sink, DISPID_OnStateChange, {value});
        if (SUCCEEDED(hr)) ++reached;
        return hr;
      },
      [](HRESULT hr) { return FAILED(hr); });
  return reached;
}

// The caller owns both strings and frees them with SysFreeString. Without a formatter the message
// is empty, while the document is still written from the chain.
void ErrorTexts(const MException& error, BSTR* message, BSTR* document) {
  MErrorFormatter* formatter = GetErrorFormatter();
  const MString text = formatter ? formatter->Format(error, nullptr) : MString();
  *message = text.IsEmpty() ? SysAllocString(u"") : text.AllocSysString();
  MString chain;
  WriteExceptionChain(error, chain);
  *document = chain.IsEmpty() ? SysAllocString(u"") : chain.AllocSysString();
}

void LogFailure(const MException& error) {
  FLOW_STATIC_METHOD(CCoMLocaliserDriver, "LogFailure");
  FLOW_DISMISSED();
  if (MLogger* logger = MDiagnosticsAtl::GetLogger()) {
    logger->Log(MLogWarning, _T(".\\CCoMLocaliserDriver"), __LINE__, _T("CCoMLocaliserDriver"),
                MFinalErrorHandler::ReportText(error));
  }
}

void DumpFlowOnExit(const TCHAR* moduleName) {
  IInFilerTaggedRegistry registry(_T("API\\Logging"));
  registry.SetRootKey(1);  // HKEY_LOCAL_MACHINE
  bool dump = false;
  // Off unless the registry value is present and true.
  if (!registry.ReadBool(_T("DumpFlowOnExit"), &dump, false) || !dump) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  MString path;
  // The folder's trailing backslash is cut because the format adds one. The name resolves to the
  // minute (9:05 gives _0905), so a second dump of the same module within that minute replaces the
  // first.
  path.Format(_T("%s\\%s_exit_%04d%02d%02d_%02d%02d.log"),
              static_cast<const TCHAR*>(LogFolder().Left(LogFolder().GetLength() - 1)), moduleName,
              now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
  std::ostringstream text;
  if (MFlowLogger* logger = MFlowLogger::GetInstance()) logger->DumpFlowLog(text);
  const int fd = platform::CreatePrivateFile(Utf8(path), platform::PrivateFileMode::Truncate);
  if (fd < 0) return;
  const std::string bytes = text.str();
  (void)!write(fd, bytes.data(), bytes.size());
  close(fd);
}

void RegisterErrorMessages(std::once_flag& once) {
  std::call_once(once, [] {
    // The module's own string table, unless a satellite was loaded already.
    if (!MResourceLocale::GetResourceModule()) {
      MResourceLocale::SetResourceModule(MLocalisationHelper::GetCurrentModule());
    }
    if (MErrorFormatter* formatter = GetErrorFormatter()) {
      formatter->AddFormatter(MErrorFormatterResource::GetInstance());
    }
  });
}

void RegisterStateNames(const TCHAR* flowClass) {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    for (int state = 0; state < 6; ++state) {
      registry->RegisterStateName(flowClass, state, kStateNames[state]);
    }
  }
}

void StartDisconnectionThread(IUnknown* identity, std::function<void()> work) {
  // Taken before the thread starts, since the thread may finish and release it before CreateThread
  // returns.
  identity->AddRef();  // the thread's
  auto* disconnection = new DisconnectionWork{identity, std::move(work)};
  HANDLE thread = CreateThread(nullptr, 0, &DisconnectionThread, disconnection, 0, nullptr);
  if (thread) {
    // Closing the handle doesn't stop the thread; nobody waits for it.
    CloseHandle(thread);
  } else {
    // Without a thread the work is discarded unrun and the reference is given back here.
    delete disconnection;
    identity->Release();
  }
}

}  // namespace localiser_driver_detail
