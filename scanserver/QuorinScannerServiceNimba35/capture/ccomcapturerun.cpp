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

FLOW_CLASS(CCoMCaptureRun);

namespace {

const TCHAR kClass[] = _T("CCoMCaptureRun");

// The flow scope of the run's method that runs on this thread, for the errors it raises.
thread_local const MFlowTraceScope* t_scope = nullptr;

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
  FlowError(RootError, error, line);
  throw MException(MError(kClass, _T(""), error));
}

// An error named after a failed call, carrying its result and the callee's error information.
[[noreturn]] void RaiseCall(int line, const TCHAR* error, HRESULT hr, IUnknown* callee) {
  FlowError(CascadeError, error, line);
  MException chain{MErrorCom(hr, callee)};
  chain.Add(MError(kClass, _T(""), error));
  throw chain;
}

void Check(int line, HRESULT hr, const TCHAR* error, IUnknown* callee) {
  if (FAILED(hr)) RaiseCall(line, error, hr, callee);
}

template <class F>
HRESULT Guarded(const void* run, const IID& iid, const TCHAR* method, F work) {
  MTracedCall traced(method, run);
  try {
    work();
    return S_OK;
  } catch (const MException& chain) {
    MException reported(chain);
    reported.Add(MError(kClass, method, _T("")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_CoMCaptureRun, reported, iid, E_FAIL);
  }
}

}  // namespace

CCoMCaptureRun::CCoMCaptureRun() = default;

HRESULT CCoMCaptureRun::FinalConstruct() {
  return Guarded(this, IID_IUnknown, TRACE_NAME("FinalConstruct"), [&] {
    CComObject<CCoMCapturedData>* data = nullptr;
    HRESULT hr = CComObject<CCoMCapturedData>::CreateInstance(&data);
    if (SUCCEEDED(hr)) {
      hr = data->QueryInterface(IID_DICapturedData2, reinterpret_cast<void**>(&m_capturedData));
    }
    Check(__LINE__, hr, _T("CreateCapturedData"), nullptr);
    Check(__LINE__, m_state.moduleEvents.Create(this), _T("CreateCapturedData"), nullptr);
  });
}

void CCoMCaptureRun::FinalRelease() {
  m_state.moduleEvents.Close();
  if (m_state.holdsReady) ReleaseScannerHold(m_state.control, m_state.start);
  m_state.control.Release();
  m_capturedData.Release();
}

// --- DICoMCaptureRun -------------------------------------------------------------------------

HRESULT CCoMCaptureRun::GetCapturedData(DICoMCapturedData** data) {
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("GetCapturedData"), [&] {
    if (!data) Raise(__LINE__, _T("ArgumentNull"));
    ObjectLock lock(this);
    Check(__LINE__, m_capturedData->QueryInterface(IID_DICoMCapturedData, reinterpret_cast<void**>(data)),
          _T("QueryCapturedData"), m_capturedData);
  });
}

HRESULT CCoMCaptureRun::EnterScannerControl(DICoMScannerControl* control) {
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("EnterScannerControl"), [&] { DoEnter(control); });
}

HRESULT CCoMCaptureRun::LeaveScannerControl() {
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("LeaveScannerControl"), [&] { DoLeave(); });
}

HRESULT CCoMCaptureRun::IsReady(VARIANT_BOOL* ready) {
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("IsReady"), [&] {
    if (!ready) Raise(__LINE__, _T("ArgumentNull"));
    ObjectLock lock(this);
    *ready = m_state.control ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CCoMCaptureRun::Start(DICookie** cookie) {
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("Start"), [&] { DoStart(cookie); });
}

HRESULT CCoMCaptureRun::Stop(DICookie* cookie) {
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("Stop"), [&] { DoStop(cookie); });
}

HRESULT CCoMCaptureRun::IsRunning(VARIANT_BOOL* running) {
  return Guarded(this, IID_DICoMCaptureRun, TRACE_NAME("IsRunning"), [&] {
    if (!running) Raise(__LINE__, _T("ArgumentNull"));
    ObjectLock lock(this);
    *running = m_state.running ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

// --- DICaptureRunD ---------------------------------------------------------------------------

HRESULT CCoMCaptureRun::GetCapturedData(IUnknown** data) {
  return Guarded(this, IID_DICaptureRunD, TRACE_NAME("GetCapturedData"), [&] {
    if (!data) Raise(__LINE__, _T("ArgumentNull"));
    ObjectLock lock(this);
    Check(__LINE__, m_capturedData->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(data)),
          _T("QueryCapturedData"), m_capturedData);
  });
}

HRESULT CCoMCaptureRun::ReadyScanner() {
  return Guarded(this, IID_DICaptureRunD, TRACE_NAME("ReadyScanner"), [&] {
    CComPtr<DICoMScannerControl> control;
    Check(__LINE__, CreateScannerControl(&control), _T("CreateScannerControl"), nullptr);
    DoEnter(control);
  });
}

HRESULT CCoMCaptureRun::FinishScanner() {
  return Guarded(this, IID_DICaptureRunD, TRACE_NAME("FinishScanner"), [&] { DoLeave(); });
}

HRESULT CCoMCaptureRun::Start(IUnknown** cookie) {
  return Guarded(this, IID_DICaptureRunD, TRACE_NAME("Start"), [&] {
    DICookie* issued = nullptr;
    DoStart(cookie ? &issued : nullptr);
    *cookie = issued;
  });
}

HRESULT CCoMCaptureRun::Stop(IUnknown* cookie) {
  return Guarded(this, IID_DICaptureRunD, TRACE_NAME("Stop"), [&] {
    CComPtr<DICookie> asCookie;
    if (!cookie) Raise(__LINE__, _T("ArgumentNull"));
    Check(__LINE__, cookie->QueryInterface(IID_DICookie, reinterpret_cast<void**>(&asCookie)),
          _T("QueryCookie"), nullptr);
    DoStop(asCookie);
  });
}

// --- DICaptureSettings -----------------------------------------------------------------------

namespace {

HRESULT Put(CComObjectRootEx<CComMultiThreadModel>* run, LONG& field, LONG value) {
  CComObjectRootEx<CComMultiThreadModel>::ObjectLock lock(run);
  field = value;
  return S_OK;
}

HRESULT Get(CComObjectRootEx<CComMultiThreadModel>* run, const LONG& field, LONG* value) {
  if (!value) return E_POINTER;
  CComObjectRootEx<CComMultiThreadModel>::ObjectLock lock(run);
  *value = field;
  return S_OK;
}

}  // namespace

HRESULT CCoMCaptureRun::put_NumScanLines(LONG count) { return Put(this, m_settings.quota[0], count); }
HRESULT CCoMCaptureRun::get_NumScanLines(LONG* count) { return Get(this, m_settings.quota[0], count); }
HRESULT CCoMCaptureRun::put_Mode(LONG mode) { return Put(this, m_settings.mode, mode); }
HRESULT CCoMCaptureRun::get_Mode(LONG* mode) { return Get(this, m_settings.mode, mode); }
HRESULT CCoMCaptureRun::put_TriggerMode(LONG mode) { return Put(this, m_settings.triggerMode, mode); }
HRESULT CCoMCaptureRun::get_TriggerMode(LONG* mode) { return Get(this, m_settings.triggerMode, mode); }
HRESULT CCoMCaptureRun::put_TriggerFrequency(LONG frequency) {
  return Put(this, m_settings.triggerFrequency, frequency);
}
HRESULT CCoMCaptureRun::get_TriggerFrequency(LONG* frequency) {
  return Get(this, m_settings.triggerFrequency, frequency);
}
HRESULT CCoMCaptureRun::put_StartFrame(LONG frame) { return Put(this, m_settings.startFrame, frame); }
HRESULT CCoMCaptureRun::get_StartFrame(LONG* frame) { return Get(this, m_settings.startFrame, frame); }
HRESULT CCoMCaptureRun::put_EndFrame(LONG frame) { return Put(this, m_settings.endFrame, frame); }
HRESULT CCoMCaptureRun::get_EndFrame(LONG* frame) { return Get(this, m_settings.endFrame, frame); }

HRESULT CCoMCaptureRun::IsFrameValid(LONG frame, LONG numCaptured, VARIANT_BOOL* valid) {
  if (!valid) return E_POINTER;
  ObjectLock lock(this);
  *valid = m_settings.IsFrameValid(frame, numCaptured) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMCaptureRun::IncrementNumScanLines(LONG count) {
  ObjectLock lock(this);
  MCaptureSettings::Increment(m_settings.quota[0], count);
  return S_OK;
}

HRESULT CCoMCaptureRun::EndWithCurrentFrame(LONG* frame) {
  if (frame) *frame = -1;
  return Guarded(this, IID_DICaptureSettings, TRACE_NAME("EndWithCurrentFrame"), [&] {
    if (!frame) Raise(__LINE__, _T("ArgumentNull"));
    CComPtr<DICoMScannerControl> control;
    {
      ObjectLock lock(this);
      control = m_state.control;
    }
    if (!control) Raise(__LINE__, _T("NotReady"));
    CComPtr<DIFrameCounter> counter;
    Check(__LINE__, control->GetFrameCounter(&counter), _T("GetFrameCounter"), control);
    if (!counter) RaiseCall(__LINE__, _T("GetFrameCounter"), E_POINTER, nullptr);
    LONG current = -1;
    Check(__LINE__, counter->GetCurrentValue(&current), _T("GetCurrentValue"), counter);
    ObjectLock lock(this);
    m_settings.endFrame = current;
    *frame = current;
    FlowValue(current);
  });
}

HRESULT CCoMCaptureRun::IsCriticalScan(VARIANT_BOOL* critical) {
  return Guarded(this, IID_DICaptureSettings, TRACE_NAME("IsCriticalScan"), [&] {
    if (!critical) Raise(__LINE__, _T("ArgumentNull"));
    *critical = VARIANT_TRUE;
  });
}

HRESULT CCoMCaptureRun::put_PointType(LONG type) {
  return Guarded(this, IID_DICaptureSettings, TRACE_NAME("put_PointType"), [&] {
    if (type != 0 && type != 1) Raise(__LINE__, _T("ArgumentOutOfRange"));
    ObjectLock lock(this);
    m_settings.pointType = type;
  });
}

HRESULT CCoMCaptureRun::get_PointType(LONG* type) {
  return Guarded(this, IID_DICaptureSettings, TRACE_NAME("get_PointType"), [&] {
    if (!type) Raise(__LINE__, _T("ArgumentNull"));
    ObjectLock lock(this);
    *type = m_settings.pointType;
  });
}

// --- DICaptureSettings2 ----------------------------------------------------------------------

HRESULT CCoMCaptureRun::put_NumScanLinesForChannel(LONG channel, LONG count) {
  return Guarded(this, IID_DICaptureSettings2, TRACE_NAME("put_NumScanLinesForChannel"), [&] {
    if (!MCaptureSettings::IsChannel(channel)) Raise(__LINE__, _T("ArgumentOutOfRange"));
    ObjectLock lock(this);
    m_settings.quota[channel] = count;
  });
}

HRESULT CCoMCaptureRun::get_NumScanLinesForChannel(LONG channel, LONG* count) {
  return Guarded(this, IID_DICaptureSettings2, TRACE_NAME("get_NumScanLinesForChannel"), [&] {
    if (!MCaptureSettings::IsChannel(channel)) Raise(__LINE__, _T("ArgumentOutOfRange"));
    if (!count) Raise(__LINE__, _T("ArgumentNull"));
    ObjectLock lock(this);
    *count = m_settings.quota[channel];
  });
}

HRESULT CCoMCaptureRun::SetNumScanLinesForAllChannels(LONG count) {
  ObjectLock lock(this);
  for (LONG& quota : m_settings.quota) quota = count;
  return S_OK;
}

HRESULT CCoMCaptureRun::IncrementNumScanLinesForChannel(LONG channel, LONG count) {
  return Guarded(this, IID_DICaptureSettings2, TRACE_NAME("IncrementNumScanLinesForChannel"), [&] {
    if (!MCaptureSettings::IsChannel(channel)) Raise(__LINE__, _T("ArgumentOutOfRange"));
    ObjectLock lock(this);
    MCaptureSettings::Increment(m_settings.quota[channel], count);
  });
}

HRESULT CCoMCaptureRun::IncrementNumScanLinesForAllChannels(LONG count) {
  ObjectLock lock(this);
  for (LONG& quota : m_settings.quota) MCaptureSettings::Increment(quota, count);
  return S_OK;
}

HRESULT CCoMCaptureRun::ForceStop(LONG /*pos*/) {
  // The store that forces the stop removes the registration itself; the run only stops
  // taking lines and gives its hold on the acquisition back, outside its lock.
  CComPtr<DICoMScannerControl> control;
  LONG start = -1;
  {
    ObjectLock lock(this);
    m_state.forceStopped = true;
    m_state.running = false;
    if (m_state.holdsReady) {
      control = m_state.control;
      start = m_state.start;
      m_state.holdsReady = false;
    }
  }
  if (control) ReleaseScannerHold(control, start);
  ObjectLock lock(this);
  FireEvent(RunEvents2::ConnectionPointInterface(), DISPID_OnStopped, {});
  return S_OK;
}

// --- DICaptureStoreElement -------------------------------------------------------------------

HRESULT CCoMCaptureRun::NewScanline(DICoMScannerLine* line) {
  HRESULT result = S_OK;
  const HRESULT hr = Guarded(this, IID_DICaptureStoreElement, TRACE_NAME("NewScanline"), [&] {
    if (!line) Raise(__LINE__, _T("ArgumentNull"));
    CComPtr<DIScannerLine2> line2;
    Check(__LINE__, line->QueryInterface(IID_DIScannerLine2, reinterpret_cast<void**>(&line2)),
          _T("QueryScannerLine2"), line);
    CComPtr<DIScannerLineRealTime> realTime;
    Check(__LINE__, line->QueryInterface(IID_DIScannerLineRealTime, reinterpret_cast<void**>(&realTime)),
          _T("QueryScannerLineRealTime"), line);
    ObjectLock lock(this);
    LONG frame = 0;
    LONG channel = 0;
    VARIANT_BOOL isRealTime = VARIANT_FALSE;
    Check(__LINE__, line->get_FrameNumber(&frame), _T("GetFrameNumber"), line);
    Check(__LINE__, line2->get_ChannelNumber(&channel), _T("GetChannelNumber"), line2);
    Check(__LINE__, realTime->get_RealTimeData(&isRealTime), _T("GetRealTimeData"), realTime);
    if (!MCaptureSettings::IsChannel(channel)) Raise(__LINE__, _T("ArgumentOutOfRange"));
    RejectionType type = m_settings.TestRealTime(isRealTime == VARIANT_TRUE);
    if (type == kAccepted) {
      LONG added = 2147483647;
      Check(__LINE__, m_capturedData->NumLinesAddedForChannel(channel, &added), _T("NumLinesAddedForChannel"),
            m_capturedData);
      type = m_settings.TestFrame(frame, channel, added);
    }
    if (type != kAccepted) {
      FireEvent(RunEvents::ConnectionPointInterface(), DISPID_OnScanlineRejected,
                {LongArgument(frame), LongArgument(type)});
      FireEvent(RunEvents2::ConnectionPointInterface(), DISPID_OnScanlineRejectedChannel,
                {LongArgument(frame), LongArgument(channel), LongArgument(type)});
      result = kScanItemRejected;
      return;
    }
    Check(__LINE__, m_capturedData->AddScanLine(line), _T("AddScanLine"), m_capturedData);
    LONG total = 0;
    LONG onChannel = 0;
    Check(__LINE__, m_capturedData->NumLinesAdded(&total), _T("NumLinesAdded"), m_capturedData);
    Check(__LINE__, m_capturedData->NumLinesAddedForChannel(channel, &onChannel),
          _T("NumLinesAddedForChannel"), m_capturedData);
    FireEvent(RunEvents::ConnectionPointInterface(), DISPID_OnScanlineAccepted,
              {LongArgument(frame), LongArgument(total)});
    FireEvent(RunEvents2::ConnectionPointInterface(), DISPID_OnScanlineAcceptedChannel,
              {LongArgument(frame), LongArgument(channel), LongArgument(onChannel)});
  });
  return FAILED(hr) ? hr : result;
}

HRESULT CCoMCaptureRun::OnCaptureStopped() {
  return Guarded(this, IID_DIScannerControlD, TRACE_NAME("OnCaptureStopped"), [&] { DoLeave(); });
}

// --- The work ----------------------------------------------------------------------------

void CCoMCaptureRun::DoEnter(DICoMScannerControl* control) {
  if (!control) Raise(__LINE__, _T("ArgumentNull"));
  bool entered = false;
  {
    ObjectLock lock(this);
    entered = m_state.control != nullptr;
  }
  if (entered) DoLeave();  // one scanner control, one event connection and one hold at a time
  AdviseModule(control);
  CComPtr<DICoMScannerControl2> control2;
  HRESULT hr = control->QueryInterface(IID_DICoMScannerControl2, reinterpret_cast<void**>(&control2));
  if (FAILED(hr)) {
    m_state.moduleEvents.Unadvise();
    RaiseCall(__LINE__, _T("QueryScannerControl2"), hr, control);
  }
  LONG start = -1;
  hr = control2->RefReady2(&start);
  if (FAILED(hr)) {
    m_state.moduleEvents.Unadvise();
    RaiseCall(__LINE__, _T("RefReady2"), hr, control2);
  }
  ObjectLock lock(this);
  m_state.control = control;
  m_state.start = start;
  m_state.holdsReady = true;
  m_state.forceStopped = false;
}

void CCoMCaptureRun::DoLeave() {
  CComPtr<DICoMScannerControl> control;
  LONG start = -1;
  bool holds = false;
  {
    ObjectLock lock(this);
    if (!m_state.control || m_state.forceStopped) return;
    if (m_state.running) Raise(__LINE__, _T("Running"));
    control = m_state.control;
  }
  CComPtr<DICoMScannerControl2> control2;
  Check(__LINE__, control->QueryInterface(IID_DICoMScannerControl2, reinterpret_cast<void**>(&control2)),
        _T("QueryScannerControl2"), control);
  {
    ObjectLock lock(this);
    start = m_state.start;
    holds = m_state.holdsReady;
    m_state.holdsReady = false;
    m_state.control.Release();
  }
  m_state.moduleEvents.Unadvise();
  if (holds) Check(__LINE__, control2->ReleaseReady2(start), _T("ReleaseReady2"), control2);
}

void CCoMCaptureRun::DoStart(DICookie** cookie) {
  if (!cookie) Raise(__LINE__, _T("ArgumentNull"));
  CComPtr<DICoMScannerControl> control;
  {
    ObjectLock lock(this);
    if (!m_state.control) Raise(__LINE__, _T("NotReady"));
    if (m_state.running) Raise(__LINE__, _T("AlreadyStarted"));
    control = m_state.control;
  }
  CComPtr<DICoMCaptureStore> store;
  Check(__LINE__, control->GetCaptureStore(&store), _T("GetCaptureStore"), control);
  if (!store) RaiseCall(__LINE__, _T("GetCaptureStore"), E_POINTER, nullptr);
  CComPtr<DIFrameCounter> counter;
  Check(__LINE__, control->GetFrameCounter(&counter), _T("GetFrameCounter"), control);
  if (!counter) RaiseCall(__LINE__, _T("GetFrameCounter"), E_POINTER, nullptr);
  // The wait for the next frame holds no lock, so the store goes on delivering meanwhile.
  LONG frame = -1;
  Check(__LINE__, counter->WaitForNextRTValue(&frame), _T("WaitForNextRTValue"), counter);
  ObjectLock lock(this);
  if (m_state.running) Raise(__LINE__, _T("AlreadyStarted"));
  m_settings.startFrame = frame;
  Check(__LINE__, store->AddCaptureRun(static_cast<DICoMCaptureRun*>(this), cookie), _T("AddCaptureRun"),
        store);
  m_state.running = true;
  m_state.forceStopped = false;
}

void CCoMCaptureRun::DoStop(DICookie* cookie) {
  CComPtr<DICoMScannerControl> control;
  {
    ObjectLock lock(this);
    if (!m_state.control) Raise(__LINE__, _T("NotReady"));
    control = m_state.control;
  }
  CComPtr<DICoMCaptureStore> store;
  Check(__LINE__, control->GetCaptureStore(&store), _T("GetCaptureStore"), control);
  if (!store) RaiseCall(__LINE__, _T("GetCaptureStore"), E_POINTER, nullptr);
  ObjectLock lock(this);
  if (m_state.forceStopped || !m_state.running) return;
  Check(__LINE__, store->RemoveCaptureRun(cookie), _T("RemoveCaptureRun"), store);
  m_state.running = false;
}

void CCoMCaptureRun::AdviseModule(DICoMScannerControl* control) {
  const HRESULT hr = m_state.moduleEvents.Advise(control);
  if (FAILED(hr)) RaiseCall(__LINE__, _T("DispEventAdvise"), hr, nullptr);
}
