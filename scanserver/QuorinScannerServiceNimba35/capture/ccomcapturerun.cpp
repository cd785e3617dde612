/*
 * Exposes a scan line capture run to COM clients and takes in the lines a capture store offers it.
 * Entering and leaving a scanner control, starting, stopping and the settings are delegated to
 * m_core, while accepted lines go into m_capturedData. GetStore, Register and Unregister give the
 * core its access to the store. Most methods run inside Guarded, where Raise and Check throw and
 * the exception becomes a COM result with error information. NewScanline is the data path: it
 * tests a line against the settings, adds it under the object lock and then fires the events.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturerun.h"

#include <atomic>

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/merror.h"
#include "framework/core/merrorcom.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "platform/com/objbase.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureddata.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/eventfiring.h"

// Supplies kFlowClass_CCoMCaptureRun, under which the trace scopes and method texts below are
// recorded.
FLOW_CLASS(CCoMCaptureRun);

namespace {

const TCHAR kClass[] = _T("CCoMCaptureRun");

// The flow scope of the run's method that runs on this thread, for the errors it raises.
thread_local const MFlowTraceScope* t_scope = nullptr;

// Makes its scope the current one of the thread for as long as it lives. The scopes nest: if a
// method of this or another run is called on the same thread in the meantime, the inner call puts
// the outer scope back when it ends. Copying is barred because a second destructor would restore
// the pointer twice.
class MTracedCall {
 public:
  MTracedCall(const TCHAR* method, const void* run)
      : m_scope(0, 0, kFlowClass_CCoMCaptureRun, method, run), m_outer(t_scope) {
    t_scope = &m_scope;
  }
  ~MTracedCall() { t_scope = m_outer; }
  MTracedCall(const MTracedCall&) = delete;
  MTracedCall& operator=(const MTracedCall&) = delete;

 private:
  MFlowTraceScope m_scope;
  const MFlowTraceScope* m_outer;
};

// A method text of the run, registered with the flow log on its first use.
#define TRACE_NAME(method)                                                                \
  ([]() -> const TCHAR* {                                                                 \
    static const TCHAR text[] = _T(method);                                               \
    static std::atomic<bool> registered{false};                                           \
    RegisterFlowMethod(registered, kFlowClass_CCoMCaptureRun, text);                      \
    return text;                                                                          \
  }())

void FlowError(unsigned kind, const TCHAR* error, int line) {
  // Outside a traced method there is no scope to attach the error to, and nothing is written.
  if (t_scope) FlowLogError(kind, error, line, *t_scope);
}

// Records a value of the method in the flow log.
void FlowValue(LONG value) {
  if (t_scope) {
    LogFlowEvent(StateChange, value, 0, t_scope->GetClassName(), t_scope->GetMethodName(),
                 t_scope->GetObject());
  }
}

[[noreturn]] void Raise(int line, const TCHAR* error) {
  // Logged before the throw, while the scope of the failing method is still current; the line is
  // the caller's, passed in as __LINE__.
  FlowError(RootError, error, line);
  throw MException(MError(kClass, _T(""), error));
}

// An error named after a failed call, carrying its result and the callee's error information.
[[noreturn]] void RaiseCall(int line, const TCHAR* error, HRESULT hr, IUnknown* callee) {
  FlowError(CascadeError, error, line);
  // The callee's error goes into the chain first and the run's own name for the failed step is
  // added on top, so the cause stays readable beneath it.
  MException chain{MErrorCom(hr, callee)};
  chain.Add(MError(kClass, _T(""), error));
  throw chain;
}

void Check(int line, HRESULT hr, const TCHAR* error, IUnknown* callee) {
  // Success codes other than S_OK, such as S_FALSE, pass as success.
  if (FAILED(hr)) RaiseCall(line, error, hr, callee);
}

// The error names of the run's steps.
const TCHAR* NameOf(RunStep step) {
  // A step without an entry here is reported with an empty name rather than failing, so a new
  // RunStep needs its line in this table.
  static const struct {
    RunStep step;
    const TCHAR* name;
  } names[] = {
      {RunStep::kArgumentNull, _T("ArgumentNull")},
      {RunStep::kNotReady, _T("NotReady")},
      {RunStep::kAlreadyStarted, _T("AlreadyStarted")},
      {RunStep::kRunning, _T("Running")},
      {RunStep::kGetCaptureStore, _T("GetCaptureStore")},
      {RunStep::kGetFrameCounter, _T("GetFrameCounter")},
      {RunStep::kWaitForNextRTValue, _T("WaitForNextRTValue")},
      {RunStep::kAddCaptureRun, _T("AddCaptureRun")},
      {RunStep::kRemoveCaptureRun, _T("RemoveCaptureRun")},
      {RunStep::kNoScannerModule, _T("DispEventAdvise")},
      {RunStep::kDispEventAdvise, _T("DispEventAdvise")},
      {RunStep::kQueryScannerControl2, _T("QueryScannerControl2")},
      {RunStep::kRefReady2, _T("RefReady2")},
      {RunStep::kDispEventUnadvise, _T("DispEventUnadvise")},
      {RunStep::kReleaseReady2, _T("ReleaseReady2")},
      {RunStep::kGetCurrentValue, _T("GetCurrentValue")},
  };
  for (const auto& entry : names) {
    if (entry.step == step) return entry.name;
  }
  return _T("");
}

// Raises the failed step of a core operation, if any: a refusal of the run's own, or the
// failed call with its result and callee.
void Check(int line, const MRunResult& result) {
  if (!result.Failed()) return;
  // A failed step whose hr is a success code means that no call failed and the run itself refused.
  // For example kNotReady with S_OK is raised as the root error "NotReady", whereas kAddCaptureRun
  // with E_FAIL goes on as a cascade error carrying that result.
  if (SUCCEEDED(result.hr)) Raise(line, NameOf(result.step));
  RaiseCall(line, NameOf(result.step), result.hr, result.callee);
}

// Runs the body of a COM method and turns its outcome into an HRESULT. Only MException is caught,
// so the body has to report failures through Raise or Check. The iid names the interface the error
// is reported for and should be the one the method belongs to.
template <class F>
HRESULT Guarded(const void* run, const IID& iid, const TCHAR* method, F work) {
  // Declared outside the try block, so that the scope is still current while the handler builds
  // its report.
  MTracedCall traced(method, run);
  try {
    work();
    return S_OK;
  } catch (const MException& chain) {
    // The caught chain is const, so a copy receives the closing entry that names the method.
    MException reported(chain);
    reported.Add(MError(kClass, method, _T("")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_CoMCaptureRun, reported, iid, E_FAIL);
  }
}

}  // namespace

// The core receives this object in two roles and refers back to it, so it has to be a member that
// lives no longer than the run.
CCoMCaptureRun::CCoMCaptureRun() : m_core(*this, *this) {}

HRESULT CCoMCaptureRun::FinalConstruct() {
  return Guarded(this, IID_IUnknown, TRACE_NAME("FinalConstruct"), [&] {
    CComObject<CCoMCapturedData>* data = nullptr;
    HRESULT hr = CComObject<CCoMCapturedData>::CreateInstance(&data);
    // The query takes the reference that keeps the new object alive. After a failed creation data
    // is not touched, and Check raises the creation's own result.
    if (SUCCEEDED(hr)) {
      hr = data->QueryInterface(IID_DICapturedData2, reinterpret_cast<void**>(&m_capturedData));
    }
    Check(__LINE__, hr, _T("CreateCapturedData"), nullptr);
    Check(__LINE__, m_core.Create(this), _T("CreateCapturedData"), nullptr);
  });
}

void CCoMCaptureRun::FinalRelease() {
  // The core is closed while m_capturedData is still held, so that whatever it ends on the way
  // finds the data object in place.
  m_core.Close();
  m_capturedData.Release();
}

// --- DICoMCaptureRun -------------------------------------------------------------------------

HRESULT CCoMCaptureRun::GetCapturedData(DICoMCapturedData** data) {
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("GetCapturedData"), [&] {
    if (!data) Raise(__LINE__, _T("ArgumentNull"));
    // The caller gets a reference of its own to the run's one data object, so the data can outlive
    // the run.
    Check(__LINE__, m_capturedData->QueryInterface(IID_DICoMCapturedData, reinterpret_cast<void**>(data)),
          _T("QueryCapturedData"), m_capturedData);
  });
}

HRESULT CCoMCaptureRun::EnterScannerControl(DICoMScannerControl* control) {
  // The control is not tested here; a refusal comes back from the core as a failed step and is
  // raised by Check.
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("EnterScannerControl"),
                 [&] { Check(__LINE__, m_core.Enter(control)); });
}

HRESULT CCoMCaptureRun::LeaveScannerControl() {
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("LeaveScannerControl"),
                 [&] { Check(__LINE__, m_core.Leave()); });
}

HRESULT CCoMCaptureRun::IsReady(VARIANT_BOOL* ready) {
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("IsReady"), [&] {
    if (!ready) Raise(__LINE__, _T("ArgumentNull"));
    *ready = m_core.IsReady() ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CCoMCaptureRun::Start(DICookie** cookie) {
  // The cookie pointer goes to the core untested, so a refusal of it would arrive as a step of the
  // core's result.
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("Start"), [&] { Check(__LINE__, m_core.Start(cookie)); });
}

HRESULT CCoMCaptureRun::Stop(DICookie* cookie) {
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("Stop"), [&] { Check(__LINE__, m_core.Stop(cookie)); });
}

HRESULT CCoMCaptureRun::IsRunning(VARIANT_BOOL* running) {
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("IsRunning"), [&] {
    if (!running) Raise(__LINE__, _T("ArgumentNull"));
    *running = m_core.IsRunning() ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

// --- DICaptureRunD ---------------------------------------------------------------------------

HRESULT CCoMCaptureRun::GetCapturedData(IUnknown** data) {
  return Guarded(this, IID_DICaptureRunD, TRACE_NAME("GetCapturedData"), [&] {
    if (!data) Raise(__LINE__, _T("ArgumentNull"));
    Check(__LINE__, m_capturedData->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(data)),
          _T("QueryCapturedData"), m_capturedData);
  });
}

HRESULT CCoMCaptureRun::ReadyScanner() {
  return Guarded(this, IID_DICaptureRunD, TRACE_NAME("ReadyScanner"), [&] {
    // This interface has no control parameter, so the run creates a control itself and enters it
    // as EnterScannerControl would. The local reference ends with the lambda.
    CComPtr<DICoMScannerControl> control;
    Check(__LINE__, CreateScannerControl(&control), _T("CreateScannerControl"), nullptr);
    Check(__LINE__, m_core.Enter(control));
  });
}

HRESULT CCoMCaptureRun::FinishScanner() {
  return Guarded(this, IID_DICaptureRunD, TRACE_NAME("FinishScanner"), [&] { Check(__LINE__, m_core.Leave()); });
}

HRESULT CCoMCaptureRun::Start(IUnknown** cookie) {
  return Guarded(this, IID_DICaptureRunD, TRACE_NAME("Start"), [&] {
    DICookie* issued = nullptr;
    // A null cookie is passed on as null, leaving its refusal to the core. The assignment that
    // follows depends on Check having thrown in that case, because it writes through cookie
    // without a test.
    Check(__LINE__, m_core.Start(cookie ? &issued : nullptr));
    *cookie = issued;
  });
}

HRESULT CCoMCaptureRun::Stop(IUnknown* cookie) {
  return Guarded(this, IID_DICaptureRunD, TRACE_NAME("Stop"), [&] {
    CComPtr<DICookie> asCookie;
    // Tested before the query, which would otherwise be called through a null pointer.
    if (!cookie) Raise(__LINE__, _T("ArgumentNull"));
    Check(__LINE__, cookie->QueryInterface(IID_DICookie, reinterpret_cast<void**>(&asCookie)),
          _T("QueryCookie"), nullptr);
    Check(__LINE__, m_core.Stop(asCookie));
  });
}

// --- DICaptureSettings -----------------------------------------------------------------------

HRESULT CCoMCaptureRun::put_NumScanLines(LONG count) { return m_core.PutQuota(0, count); }
// NumScanLines is the quota of index 0 in the core; put_NumScanLines and IncrementNumScanLines
// work on the same entry.
HRESULT CCoMCaptureRun::get_NumScanLines(LONG* count) { return m_core.GetQuota(0, count); }
// The plain settings return the core's result directly, without Guarded, so a failure here leaves
// neither a flow record nor error information.
HRESULT CCoMCaptureRun::put_Mode(LONG mode) { return m_core.Put(&MCaptureSettings::mode, mode); }
HRESULT CCoMCaptureRun::get_Mode(LONG* mode) { return m_core.Get(&MCaptureSettings::mode, mode); }
HRESULT CCoMCaptureRun::put_TriggerMode(LONG mode) { return m_core.Put(&MCaptureSettings::triggerMode, mode); }
HRESULT CCoMCaptureRun::get_TriggerMode(LONG* mode) { return m_core.Get(&MCaptureSettings::triggerMode, mode); }
HRESULT CCoMCaptureRun::put_TriggerFrequency(LONG frequency) {
  return m_core.Put(&MCaptureSettings::triggerFrequency, frequency);
}
HRESULT CCoMCaptureRun::get_TriggerFrequency(LONG* frequency) {
  return m_core.Get(&MCaptureSettings::triggerFrequency, frequency);
}
HRESULT CCoMCaptureRun::put_StartFrame(LONG frame) { return m_core.Put(&MCaptureSettings::startFrame, frame); }
HRESULT CCoMCaptureRun::get_StartFrame(LONG* frame) { return m_core.Get(&MCaptureSettings::startFrame, frame); }
HRESULT CCoMCaptureRun::put_EndFrame(LONG frame) { return m_core.Put(&MCaptureSettings::endFrame, frame); }
HRESULT CCoMCaptureRun::get_EndFrame(LONG* frame) { return m_core.Get(&MCaptureSettings::endFrame, frame); }

HRESULT CCoMCaptureRun::IsFrameValid(LONG frame, LONG numCaptured, VARIANT_BOOL* valid) {
  if (!valid) return E_POINTER;
  *valid = m_core.WithSettings([&](MCaptureSettings& s) { return s.IsFrameValid(frame, numCaptured); })
               ? VARIANT_TRUE
               : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMCaptureRun::IncrementNumScanLines(LONG count) { return m_core.Increment(0, count); }

HRESULT CCoMCaptureRun::EndWithCurrentFrame(LONG* frame) {
  // Set before anything can fail, so that a caller who ignores the result reads -1 and not an old
  // frame number.
  if (frame) *frame = -1;
  return Guarded(this, IID_DICaptureSettings, TRACE_NAME("EndWithCurrentFrame"), [&] {
    if (!frame) Raise(__LINE__, _T("ArgumentNull"));
    // The core writes to a local variable, and the caller's value changes only after Check has
    // passed.
    LONG current = -1;
    Check(__LINE__, m_core.EndWithCurrentFrame(current));
    *frame = current;
    FlowValue(current);
  });
}

HRESULT CCoMCaptureRun::IsCriticalScan(VARIANT_BOOL* critical) {
  return Guarded(this, IID_DICaptureSettings, TRACE_NAME("IsCriticalScan"), [&] {
    // No state is looked at: a run of this class reports itself critical whether or not it has
    // been started.
    if (!critical) Raise(__LINE__, _T("ArgumentNull"));
    *critical = VARIANT_TRUE;
  });
}

HRESULT CCoMCaptureRun::put_PointType(LONG type) {
  return Guarded(this, IID_DICaptureSettings, TRACE_NAME("put_PointType"), [&] {
    // Tested before the core is touched, so a refused value such as 2 or -1 leaves the earlier
    // point type in force.
    if (type != 0 && type != 1) Raise(__LINE__, _T("ArgumentOutOfRange"));
    m_core.Put(&MCaptureSettings::pointType, type);
  });
}

HRESULT CCoMCaptureRun::get_PointType(LONG* type) {
  return Guarded(this, IID_DICaptureSettings, TRACE_NAME("get_PointType"), [&] {
    if (!type) Raise(__LINE__, _T("ArgumentNull"));
    m_core.Get(&MCaptureSettings::pointType, type);
  });
}

// --- DICaptureSettings2 ----------------------------------------------------------------------

HRESULT CCoMCaptureRun::put_NumScanLinesForChannel(LONG channel, LONG count) {
  return Guarded(this, IID_DICaptureSettings2, TRACE_NAME("put_NumScanLinesForChannel"), [&] {
    // The channel selects a quota entry, so it is tested before the core uses it. A refused
    // channel changes nothing.
    if (!MCaptureSettings::IsChannel(channel)) Raise(__LINE__, _T("ArgumentOutOfRange"));
    m_core.PutQuota(channel, count);
  });
}

HRESULT CCoMCaptureRun::get_NumScanLinesForChannel(LONG channel, LONG* count) {
  return Guarded(this, IID_DICaptureSettings2, TRACE_NAME("get_NumScanLinesForChannel"), [&] {
    // The channel is tested first: a call with both a bad channel and a null pointer reports
    // ArgumentOutOfRange.
    if (!MCaptureSettings::IsChannel(channel)) Raise(__LINE__, _T("ArgumentOutOfRange"));
    if (!count) Raise(__LINE__, _T("ArgumentNull"));
    m_core.GetQuota(channel, count);
  });
}

// No channel is named, so there is no range to test and the core's result is returned as it is.
HRESULT CCoMCaptureRun::SetNumScanLinesForAllChannels(LONG count) { return m_core.SetAllQuotas(count); }

HRESULT CCoMCaptureRun::IncrementNumScanLinesForChannel(LONG channel, LONG count) {
  return Guarded(this, IID_DICaptureSettings2, TRACE_NAME("IncrementNumScanLinesForChannel"), [&] {
    if (!MCaptureSettings::IsChannel(channel)) Raise(__LINE__, _T("ArgumentOutOfRange"));
    m_core.Increment(channel, count);
  });
}

HRESULT CCoMCaptureRun::IncrementNumScanLinesForAllChannels(LONG count) { return m_core.IncrementAll(count); }

HRESULT CCoMCaptureRun::ForceStop(LONG /*pos*/) {
  // The registration goes by the run's own identity, never by a position a caller names.
  MTracedCall traced(TRACE_NAME("ForceStop"), this);
  // The cast selects one of the object's several interface bases, through which the core can
  // identify this run. Removal and leave come back as separate results, so a failure of one does
  // not hide the other.
  const MCaptureRunCore::ForceStopResult result =
      m_core.ForceStop(static_cast<DICaptureStoreElement*>(this));
  // Reported and dropped: a forced stop always succeeds (without a scanner control it has
  // nothing to do).
  for (const MRunResult* step : {&result.removal, &result.leave}) {
    if (step->Failed() && step->step != RunStep::kNotReady) {
      FlowError(CascadeError, NameOf(step->step), __LINE__);
    }
  }
  // Fired whatever the two steps returned, so listeners learn of the stop even if the removal or
  // the leave failed.
  FireEvent(RunEvents2::ConnectionPointInterface(), DISPID_OnStopped, {});
  return S_OK;
}

// --- DICaptureStoreElement -------------------------------------------------------------------

HRESULT CCoMCaptureRun::NewScanline(DICoMScannerLine* line) {
  // The test and the addition hold the lock, so that the quota counts every line once; the
  // events are fired after it (the store's one delivery thread keeps them in line order).
  LONG frame = 0;
  // These values live outside the lambda because the events are fired after it has ended and the
  // lock is gone.
  LONG channel = 0;
  RejectionType type = kAccepted;
  LONG total = 0;
  LONG onChannel = 0;
  const HRESULT hr = Guarded(this, IID_DICaptureStoreElement, TRACE_NAME("NewScanline"), [&] {
    if (!line) Raise(__LINE__, _T("ArgumentNull"));
    // Both extra interfaces are required. A line lacking either one fails here, before the lock,
    // and neither counts nor fires an event.
    CComPtr<DIScannerLine2> line2;
    Check(__LINE__, line->QueryInterface(IID_DIScannerLine2, reinterpret_cast<void**>(&line2)),
          _T("QueryScannerLine2"), line);
    CComPtr<DIScannerLineRealTime> realTime;
    Check(__LINE__, line->QueryInterface(IID_DIScannerLineRealTime, reinterpret_cast<void**>(&realTime)),
          _T("QueryScannerLineRealTime"), line);
    VARIANT_BOOL isRealTime = VARIANT_FALSE;
    Check(__LINE__, line->get_FrameNumber(&frame), _T("GetFrameNumber"), line);
    Check(__LINE__, line2->get_ChannelNumber(&channel), _T("GetChannelNumber"), line2);
    Check(__LINE__, realTime->get_RealTimeData(&isRealTime), _T("GetRealTimeData"), realTime);
    // Tested before the channel is used to look up a count or a quota.
    if (!MCaptureSettings::IsChannel(channel)) Raise(__LINE__, _T("ArgumentOutOfRange"));
    ObjectLock lock(this);
    // A single copy serves both tests, so a setting changed in between cannot make them judge by
    // different values.
    const MCaptureSettings settings = m_core.WithSettings([](MCaptureSettings& s) { return s; });
    // This test needs no count and goes first. Only the exact VARIANT_TRUE, which is -1, is taken
    // as real time; a 1 would be treated as false.
    type = settings.TestRealTime(isRealTime == VARIANT_TRUE);
    if (type == kAccepted) {
      // Starts at the highest LONG and is replaced by the data object's count. If that call fails,
      // Check throws before TestFrame can see the starting value.
      LONG added = 2147483647;
      Check(__LINE__, m_capturedData->NumLinesAddedForChannel(channel, &added), _T("NumLinesAddedForChannel"),
            m_capturedData);
      // The count is the one before this line is added: with 4 lines held for channel 1 the test
      // gets 4, and taking the line brings onChannel to 5.
      type = settings.TestFrame(frame, channel, added);
    }
    // A rejection is an ordinary outcome, not an error: the lambda returns normally, Guarded
    // yields S_OK, and type carries the reason out.
    if (type != kAccepted) return;
    Check(__LINE__, m_capturedData->AddScanLine(line), _T("AddScanLine"), m_capturedData);
    // Both counts are read in the same lock hold as the addition, so the events report the state
    // this line produced and not that after a later one.
    Check(__LINE__, m_capturedData->NumLinesAdded(&total), _T("NumLinesAdded"), m_capturedData);
    Check(__LINE__, m_capturedData->NumLinesAddedForChannel(channel, &onChannel),
          _T("NumLinesAddedForChannel"), m_capturedData);
  });
  // A failed line fires neither an accepted nor a rejected event; the sender learns of it from the
  // result alone.
  if (FAILED(hr)) return hr;
  if (type != kAccepted) {
    // Each outcome is fired on two connection points, the second adding the channel. The return
    // code differs from S_OK, so the store can tell a rejected line from one taken.
    FireEvent(RunEvents::ConnectionPointInterface(), DISPID_OnScanlineRejected,
              {variantarg::Long(frame), variantarg::Long(type)});
    FireEvent(RunEvents2::ConnectionPointInterface(), DISPID_OnScanlineRejectedChannel,
              {variantarg::Long(frame), variantarg::Long(channel), variantarg::Long(type)});
    return kScanItemRejected;
  }
  // The first event carries the total over all channels, the second that of the line's channel.
  // Frame 7 on channel 2, as the 12th line overall and the 5th on its channel, gives (7, 12) and
  // (7, 2, 5).
  FireEvent(RunEvents::ConnectionPointInterface(), DISPID_OnScanlineAccepted,
            {variantarg::Long(frame), variantarg::Long(total)});
  FireEvent(RunEvents2::ConnectionPointInterface(), DISPID_OnScanlineAcceptedChannel,
            {variantarg::Long(frame), variantarg::Long(channel), variantarg::Long(onChannel)});
  return S_OK;
}

HRESULT CCoMCaptureRun::OnCaptureStopped() {
  // Notice from the scanner side ends in the same Leave as a client's LeaveScannerControl, so both
  // routes share one way of giving up the control.
  return Guarded(this, IID_DIScannerControlD, TRACE_NAME("OnCaptureStopped"), [&] { Check(__LINE__, m_core.Leave()); });
}

// --- MCaptureRunStore ------------------------------------------------------------------------

HRESULT CCoMCaptureRun::GetStore(DICoMScannerControl* control, CComPtr<IUnknown>& store) {
  CComPtr<DICoMCaptureStore> captureStore;
  HRESULT hr = control->GetCaptureStore(&captureStore);
  // A call that succeeds without delivering a store is turned into a failure, so that success here
  // means a usable store.
  if (SUCCEEDED(hr) && !captureStore) hr = E_POINTER;
  if (SUCCEEDED(hr)) store = captureStore;
  return hr;
}

HRESULT CCoMCaptureRun::Register(IUnknown* store, DICookie** cookie) {
  CComPtr<DICoMCaptureStore> captureStore;
  // The core keeps the store only as IUnknown, so the typed interface is queried for each call and
  // released on return.
  const HRESULT hr = store->QueryInterface(IID_DICoMCaptureStore, reinterpret_cast<void**>(&captureStore));
  return FAILED(hr) ? hr : captureStore->AddCaptureRun(static_cast<DICoMCaptureRun*>(this), cookie);
}

HRESULT CCoMCaptureRun::Unregister(IUnknown* store, DICookie* cookie) {
  CComPtr<DICoMCaptureStore> captureStore;
  const HRESULT hr = store->QueryInterface(IID_DICoMCaptureStore, reinterpret_cast<void**>(&captureStore));
  // Uses the cookie issued at Register; the store's own result is returned, so a cookie it refuses
  // shows up as a failed step.
  return FAILED(hr) ? hr : captureStore->RemoveCaptureRun(cookie);
}
