/*
 * Translates a capture run's dispatch events into four Win32 events that other threads can wait
 * on. Advise connects a counted Sink to the run; the run calls its Invoke, which forwards to the
 * shared Events object, where the arguments are checked and the handles set. WaitForEnd then waits
 * on the end and stopped events and uses the line event as a sign that the run is still alive.
 * Nothing here resets the end and stopped events, so once set they answer later waits too.
 */
#include "api/QuorinApi/pipeline/mcaptureruneventreceiver.h"

#include <atomic>
#include <utility>

#include "framework/core/tracing.h"
#include "platform/oleaut/invokeonly.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"

FLOW_CLASS(MCaptureRunEventReceiver);

namespace {

// The 32-bit arguments of an event, first parameter first; false when there are not exactly n
// or one is no number.
template <size_t n>
HRESULT TakeArguments(const DISPPARAMS* params, LONG (&values)[n], UINT* argError) {
  if (params == nullptr || params->cArgs != n) return DISP_E_BADPARAMCOUNT;
  for (size_t i = 0; i < n; ++i) {
    // For n = 3, values[0] comes from rgvarg[2] and values[2], the rejection type, from rgvarg[0].
    // A conversion failure reports this rgvarg index, not the parameter's number.
    const UINT position = static_cast<UINT>(n - 1 - i);  // COM passes them in reverse
    VARIANT value;
    VariantInit(&value);
    // The result is a plain VT_I4 that owns nothing, so it needs no VariantClear.
    if (FAILED(VariantChangeType(&value, &params->rgvarg[position], 0, VT_I4))) {
      if (argError) *argError = position;
      return DISP_E_TYPEMISMATCH;
    }
    values[i] = value.lVal;
  }
  return S_OK;
}

}  // namespace

// The receiver's events, shared with its sinks.
struct MCaptureRunEventReceiver::Events {
  // End and stopped are manual-reset so that a signal given before WaitForEnd is called is still
  // seen by it.
  explicit Events(DWORD silenceMs)
      : silence(silenceMs),
        line(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
        accepted(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
        end(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
        stopped(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
  ~Events() {
    CloseHandle(stopped);
    CloseHandle(end);
    CloseHandle(accepted);
    CloseHandle(line);
  }
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;

  void Rejected(LONG rejectionType) {
    SetEvent(line);
    if (rejectionType == kRejectedAfterEndFrame) SetEvent(end);
  }
  void Accepted() {
    SetEvent(line);
    SetEvent(accepted);
  }
  void Stopped() {
    FLOW_METHOD(MCaptureRunEventReceiver, "OnStopped");
    SetEvent(stopped);
  }
  // DISPIDs 1 to 3 with their 32-bit arguments (in reverse order in rgvarg).
  HRESULT Invoke(DISPID dispid, DISPPARAMS* params, UINT* argError) {
    LONG values[3] = {};
    HRESULT hr = S_OK;
    switch (dispid) {
      case DISPID_OnScanlineRejectedChannel:
        hr = TakeArguments(params, values, argError);
        if (SUCCEEDED(hr)) Rejected(values[2]);
        return hr;
      case DISPID_OnScanlineAcceptedChannel:
        // The values are checked but not used; a malformed call is refused without setting an
        // event.
        hr = TakeArguments(params, values, argError);
        if (SUCCEEDED(hr)) Accepted();
        return hr;
      case DISPID_OnStopped:
        if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        Stopped();
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  const DWORD silence;
  const HANDLE line;
  const HANDLE accepted;
  const HANDLE end;
  const HANDLE stopped;
};

// The sink a receiver subscribes: counted, so that an event the run fires while the receiver
// unsubscribes or goes reaches live events.
class MCaptureRunEventReceiver::Sink final : public platform::InvokeOnly<_DCoMCaptureRunEvents2> {
 public:
  explicit Sink(std::shared_ptr<Events> events) : m_events(std::move(events)) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // All three identifiers get the same IDispatch pointer, since a dispinterface has no methods
    // of its own beyond Invoke.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__DCoMCaptureRunEvents2) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_count; }
  ULONG Release() override {
    // Kept in a local because m_count is gone after the delete.
    const ULONG count = --m_count;
    if (count == 0) delete this;
    return count;
  }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT* argError) override {
    return m_events->Invoke(dispid, params, argError);
  }

 private:
  ~Sink() = default;

  std::atomic<ULONG> m_count{1};  // the creator's reference
  std::shared_ptr<Events> m_events;
};

MCaptureRunEventReceiver::MCaptureRunEventReceiver(DWORD silence)
    : m_events(std::make_shared<Events>(silence)) {}

MCaptureRunEventReceiver::~MCaptureRunEventReceiver() { Unadvise(); }

HRESULT MCaptureRunEventReceiver::Advise(IUnknown* run) {
  // Done before any check, so a failed Advise leaves the receiver unsubscribed; the members are
  // set only once the run has accepted the sink.
  Unadvise();
  if (run == nullptr) return E_POINTER;
  CComPtr<IConnectionPointContainer> container;
  HRESULT hr =
      run->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  CComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(DIID__DCoMCaptureRunEvents2, &point);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> sink;
  // Attach takes over the count of 1 the sink is born with; adding another reference here would
  // keep it alive for good.
  sink.Attach(new Sink(m_events));
  DWORD cookie = kNotAdvised;
  hr = point->Advise(sink, &cookie);
  if (FAILED(hr)) return hr;
  m_point = point;
  m_sink = sink;
  m_cookie = cookie;
  return S_OK;
}

void MCaptureRunEventReceiver::Unadvise() {
  // Without a connection point this is skipped, so repeated calls and the destructor's call do no
  // harm.
  if (m_point) m_point->Unadvise(m_cookie);
  m_point.Release();
  m_sink.Release();
  m_cookie = kNotAdvised;
}

LONG MCaptureRunEventReceiver::WaitForEnd() {
  const HANDLE ends[2] = {m_events->end, m_events->stopped};
  for (;;) {
    // If both events are set the lower index wins, so the result is 0 rather than -1.
    const DWORD result = WaitForMultipleObjects(2, ends, FALSE, m_events->silence);
    if (result == WAIT_OBJECT_0) return 0;
    if (result == WAIT_OBJECT_0 + 1) return -1;
    if (result != WAIT_TIMEOUT) return -3;
    // Testing the auto-reset line event also clears it, so each round needs a new line. With 4000
    // ms of silence and a last line at 1000 ms, the timeout at 4000 finds it and waits again, and
    // the one at 8000 returns -2.
    if (WaitForSingleObject(m_events->line, 0) != WAIT_OBJECT_0) return -2;
  }
}

void MCaptureRunEventReceiver::OnScanlineRejectedChannel(LONG, LONG, LONG rejectionType) {
  m_events->Rejected(rejectionType);
}

void MCaptureRunEventReceiver::OnScanlineAcceptedChannel(LONG, LONG, LONG) { m_events->Accepted(); }

void MCaptureRunEventReceiver::OnStopped() { m_events->Stopped(); }

// The handle belongs to the shared events and must not be closed by the caller. Being auto-reset,
// it may stand for several accepted lines at once.
HANDLE MCaptureRunEventReceiver::GetAcceptedEvent() const { return m_events->accepted; }
