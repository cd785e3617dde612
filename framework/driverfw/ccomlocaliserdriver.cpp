/*
 * Does the class-independent work behind the driver COM templates, so that it is compiled once and
 * not for each driver class. Events go from a template method through one dispatch helper to the
 * sinks, and a predicate on each sink's answer decides whether that sink stays connected. Around
 * the driver's Initialise, the trigger parameters are read before the call and the properties are
 * written after it succeeds. Failures travel as MException until a caller logs them or turns them
 * into an HRESULT. The functions keep no state between calls; the once flag belongs to the caller.
 */
#include "framework/driverfw/ccomlocaliserdriver.h"

#include <unistd.h>

#include <limits>
#include <sstream>
#include <string>

#include "framework/core/exceptionchain.h"
#include "framework/core/flowlog.h"
#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/merrorcom.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/mlogger.h"
#include "framework/core/mresourcelocale.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/chars/utf.h"
#include "platform/com/eventfiring.h"
#include "platform/files/path.h"
#include "platform/files/private_file.h"
#include "platform/files/root.h"
#include "platform/files/shell_folders.h"
#include "platform/time/system_time.h"

FLOW_CLASS(CCoMLocaliserDriver);

namespace localiser_driver_detail {
namespace {

constexpr TCHAR kLogsFolder[] = _T("\\Quorin\\Logs\\");
constexpr DWORD kNoItemStatus = 0xF00B0000u;  // the entries past the sample's items

std::string Utf8(const MString& text) {
  return platform::ToTString<char>(std::basic_string_view<TCHAR>(text, text.GetLength()));
}

// The event at a sink through its IDispatch; E_NOINTERFACE for a sink without one.
HRESULT InvokeDispatchSink(IUnknown* sink, DISPID dispid, std::initializer_list<VARIANT> args) {
  // A sink without IDispatch yields E_NOINTERFACE, which both firing functions count as a refusal,
  // so it is dropped like one that failed the call.
  CComQIPtr<IDispatch> dispatch(sink);
  return dispatch ? platform::InvokeEventSink(dispatch, dispid, args) : E_NOINTERFACE;
}

// A driver's events drop a sink that neither took the event nor answered E_FAIL.
bool RefusesEvent(HRESULT hr) { return FAILED(hr) && hr != E_FAIL; }

}  // namespace

MString LogFolder() {
  TCHAR common[MAX_PATH] = {};
  MString folder =
      SUCCEEDED(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common))
          ? MString(common)
          : MString(_T("C:\\Temp"));
  // The constant brings its own leading backslash, so the base must not end in one: "C:\Temp"
  // becomes "C:\Temp\Quorin\Logs\". Callers rely on the trailing backslash.
  folder += kLogsFolder;
  platform::EnsurePrivateFolder(platform::MapPath(Utf8(folder)));
  return folder;
}

bool FireEvent(IConnectionPoint* point, DISPID dispid, std::initializer_list<VARIANT> args) {
  FLOW_STATIC_METHOD(CCoMLocaliserDriver, "FireEvent");
  bool delivered = false;
  // With no sinks connected the lambda never runs and the result stays false. The VARIANTs in args
  // are reused for each sink and still belong to the caller, which clears them after the return.
  platform::FireSinks(
      point,
      [&](IUnknown* sink) {
        const HRESULT hr = InvokeDispatchSink(sink, dispid, args);
        // E_FAIL counts as delivered: the sink was reached and its own handler failed, so it stays
        // connected.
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
    // Next hands out its own reference, which has to be released here. Unadvise needs just the
    // cookie, and the connection point holds its separate reference until then.
    data.pUnk->Release();
    point->Unadvise(data.dwCookie);
  }
}

int ProbeSinks(IConnectionPoint* point, LocaliserState state) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = state;
  int reached = 0;
  // Stricter than FireEvent: here E_FAIL is a failure too, so a sink answering it is neither
  // counted nor kept. Of three sinks answering S_OK, E_FAIL and E_NOINTERFACE, one is counted and
  // two are dropped.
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

void ErrorTexts(const MException& error, BSTR* message, BSTR* document) {
  MErrorFormatter* formatter = GetErrorFormatter();
  // Without a formatter the message is an empty string. Both results are newly allocated, and the
  // caller frees them.
  const MString text = formatter ? formatter->Format(error, nullptr) : MString();
  *message = text.IsEmpty() ? SysAllocString(u"") : text.AllocSysString();
  MString chain;
  WriteExceptionChain(error, chain);
  *document = chain.IsEmpty() ? SysAllocString(u"") : chain.AllocSysString();
}

HRESULT CopyPosition(const MCycleSamplingTool& sample, Item6D* toolPose, Item1D* toolTipRadius,
                     Item6D* mountPose, ULONG itemCapacity, ULONG* itemCount, Item1D* items) {
  // A capacity of 0 asks for the poses alone; itemCount and items may then be null and are not
  // touched.
  if (itemCapacity != 0) {
    *itemCount = MCycleSamplingTool::kItemCount;
    // The count is already stored, so a caller with too small an array learns the size it needs.
    // The poses and items are left unwritten.
    if (itemCapacity < MCycleSamplingTool::kItemCount) return LOCALISER_E_INVALIDARG;
    // Runs to the caller's capacity, not the sample's count, so no entry stays uninitialised: a
    // capacity of kItemCount + 2 ends with two NaN entries marked kNoItemStatus.
    for (ULONG i = 0; i < itemCapacity; ++i) {
      items[i] = i < MCycleSamplingTool::kItemCount
                     ? sample.items[i]
                     : Item1D{std::numeric_limits<double>::quiet_NaN(), kNoItemStatus};
    }
  }
  *toolPose = sample.toolPose;
  *toolTipRadius = sample.toolTipRadius;
  *mountPose = sample.mountPose;
  return S_OK;
}

// The method name that the COM errors of both trigger functions carry.
constexpr TCHAR kMethod[] = _T("ExecuteInitialise");

void ReadTriggerParameters(const TCHAR* className, ILocaliserTriggerParameters* parameters,
                           CComPtr<IUnknown>& consumer, double& frequency) {
  CComPtr<ILocaliserCycleConsumer> cycleConsumer;
  HRESULT hr = parameters->get_LocaliserCycleConsumer(&cycleConsumer);
  if (FAILED(hr)) {
    ThrowComError(hr, parameters, className, kMethod, _T("GetLocaliserCycleConsumer"));
  }
  // A null consumer is accepted and leaves the output as it was; Initialise passes it in empty.
  if (cycleConsumer) {
    hr = cycleConsumer.QueryInterface(&consumer);
    if (FAILED(hr)) ThrowComError(hr, cycleConsumer, className, kMethod, _T("QueryUnknown"));
  }
  hr = parameters->get_ExpectedTriggerFrequency(&frequency);
  if (FAILED(hr)) {
    ThrowComError(hr, parameters, className, kMethod, _T("GetExpectedTriggerFrequency"));
  }
}

void WriteTriggerProperties(const TCHAR* className, ILocaliserTriggerProperties* properties,
                            const MTriggerProperties& record) {
  // The puts stop at the first failure, and values put before it stay in the client's object.
  HRESULT hr = properties->put_MinimumTriggerFrequency(record.minimumTriggerFrequency);
  if (FAILED(hr)) {
    ThrowComError(hr, properties, className, kMethod, _T("put_MinimumTriggerFrequency"));
  }
  hr = properties->put_MaximumTriggerFrequency(record.maximumTriggerFrequency);
  if (FAILED(hr)) {
    ThrowComError(hr, properties, className, kMethod, _T("put_MaximumTriggerFrequency"));
  }
  hr = properties->put_MaximumReconstructedPositions(record.maximumReconstructedPositions);
  if (FAILED(hr)) {
    ThrowComError(hr, properties, className, kMethod,
                  _T("put_MaximumReconstructedPositions"));
  }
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
  // A missing value reads as false, so nothing is written unless the registry asks for it.
  if (!registry.ReadBool(_T("DumpFlowOnExit"), &dump, false) || !dump) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  MString path;
  // Left drops the folder's trailing backslash because the format adds one. The name resolves to
  // the minute, as in "_0905" for 9:05, so a second exit of the module within that minute reuses
  // the file.
  path.Format(_T("%s\\%s_exit_%04d%02d%02d_%02d%02d.log"),
              static_cast<const TCHAR*>(LogFolder().Left(LogFolder().GetLength() - 1)), moduleName,
              now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
  std::ostringstream text;
  if (MFlowLogger* logger = MFlowLogger::GetInstance()) logger->DumpFlowLog(text);
  const int fd = platform::CreatePrivateFile(Utf8(path), platform::PrivateFileMode::Truncate);
  // The dump is best effort: it runs during the object's final release, which has nobody to report
  // a failure to.
  if (fd < 0) return;
  const std::string bytes = text.str();
  (void)!write(fd, bytes.data(), bytes.size());
  close(fd);
}

void RegisterErrorMessages(std::once_flag& once) {
  // The shell's constructor keeps one static flag per driver class, so later objects of that class
  // skip this. If the body throws, the flag stays unset and the next construction tries again.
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

}  // namespace localiser_driver_detail
