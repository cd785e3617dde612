// What the auto-adjusters share: objects made by ProgID, event sinks that call a function,
// events and the capture run of an adjustment, the saturation test of a scan line, and the
// scanner settings an adjustment changes (the sensor's dynamic laser power control off, the
// laser in all-channel mode) and puts back on every way out.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/objectroot.h"
#include "scanserver/interfaces/scannerservice.h"

// Creates the class of progId in any context, asking for iid.
HRESULT CreateByProgId(const char16_t* progId, const IID& iid, void** object);

// The intensity values of a line (a one-dimensional array of doubles; any other type: none).
std::vector<double> LineIntensities(DICoMScannerLine* line);

// Saturated: the mean of the top tenth of the values (at least one) is 255 or more; a line
// without values is not.
bool IsSaturated(std::vector<double> values);

// The values of a line's array (a one-dimensional array of doubles; any other type: none).
std::vector<double> LineDoubles(const VARIANT& array);

// What a sink calls: m_onEvent with the event's arguments for one dispid, until the
// connection cuts it (also while a firing is under way).
class MEventTarget {
 public:
  using Handler = std::function<void(const DISPPARAMS*)>;
  void Call(DISPID dispid, const DISPPARAMS* arguments);
  void Set(DISPID dispid, Handler onEvent);
  void Cut();

 private:
  std::mutex m_mutex;
  DISPID m_dispid = 0;
  Handler m_onEvent;
};

// A dispatch sink of the event interface Events.
template <const IID& Events>
class CEventSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch, public MEventTarget {
 public:
  BEGIN_COM_MAP(CEventSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(Events, IDispatch)
  END_COM_MAP()

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    Call(dispid, params);
    return S_OK;
  }
};

// The connection of one sink to an event source; cut by Disconnect or destruction.
class MSinkConnection {
 public:
  MSinkConnection() = default;
  ~MSinkConnection() { Disconnect(); }
  MSinkConnection(const MSinkConnection&) = delete;
  MSinkConnection& operator=(const MSinkConnection&) = delete;

  template <const IID& Events>
  HRESULT Connect(IUnknown* source, DISPID dispid, std::function<void()> onEvent) {
    return Connect<Events>(source, dispid, MEventTarget::Handler([onEvent](const DISPPARAMS*) { onEvent(); }));
  }
  template <const IID& Events>
  HRESULT Connect(IUnknown* source, DISPID dispid, MEventTarget::Handler onEvent) {
    CComObject<CEventSink<Events>>* sink = nullptr;
    HRESULT hr = CComObject<CEventSink<Events>>::CreateInstance(&sink);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> held;
    sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&held));
    sink->Set(dispid, std::move(onEvent));
    return Advise(source, Events, held, sink);
  }
  void Disconnect();

 private:
  HRESULT Advise(IUnknown* source, const IID& events, IDispatch* sink, MEventTarget* target);

  CComPtr<IDispatch> m_sink;
  MEventTarget* m_target = nullptr;
  CComPtr<IConnectionPoint> m_point;
  DWORD m_cookie = 0;
};

// The scanner settings of one adjustment. Prepare switches the dynamic laser power control off
// and the laser into all-channel mode; Restore (also at destruction) puts back what Prepare
// changed, once.
class MAdjusterEnvironment {
 public:
  MAdjusterEnvironment(const TCHAR* location) : m_location(location) {}
  ~MAdjusterEnvironment() { Restore(); }
  MAdjusterEnvironment(const MAdjusterEnvironment&) = delete;
  MAdjusterEnvironment& operator=(const MAdjusterEnvironment&) = delete;

  // The result of switching the laser to all-channel mode, when that fails.
  HRESULT Prepare(DICoMScannerControl* control, DILaser* laser);
  // Whether the scanner control's frame grabber is the frame-grabber emulator.
  static bool IsEmulated(DICoMScannerControl* control);
  // The result of putting the channel mode back (S_OK when there was nothing to do).
  HRESULT Restore();

 private:
  const TCHAR* m_location;
  CComPtr<DILaser2> m_laser2;
  CComPtr<DICoKeskDstsDLPControl> m_dlpc;
  bool m_dlpcWasEnabled = false;
  LONG m_channelMode = 0;  // the mode to put back; 0 or 7: none
  bool m_restored = true;
};

// An adjuster's running flag, held for one adjustment: Held is false while another adjustment
// of the object holds it.
class MOneAdjustment {
 public:
  explicit MOneAdjustment(std::atomic<bool>& running) : m_running(running), m_held(!running.exchange(true)) {}
  ~MOneAdjustment() {
    if (m_held) m_running = false;
  }
  MOneAdjustment(const MOneAdjustment&) = delete;
  MOneAdjustment& operator=(const MOneAdjustment&) = delete;
  bool Held() const { return m_held; }

 private:
  std::atomic<bool>& m_running;
  const bool m_held;
};

// An automatic-reset event, closed with its owner.
class MEvent {
 public:
  MEvent();
  ~MEvent();
  MEvent(const MEvent&) = delete;
  MEvent& operator=(const MEvent&) = delete;
  HANDLE Get() const { return m_handle; }
  void Set() const;

 private:
  HANDLE m_handle;
};

// Waits for event, giving up early when abort is set; true when event came.
bool WaitFor(const MEvent& event, const MEvent& abort, DWORD ms);

// The capture run of one adjustment, in scanner control and started; stopped and left at the
// end unless the scanner stopped it.
struct MAdjusterRun {
  CComPtr<DICoMCaptureRun> run;
  CComPtr<DICaptureSettings2> settings;
  CComPtr<DICapturedData2> data;
  CComPtr<DICookie> cookie;
  bool entered = false;
  bool forcedOut = false;

  ~MAdjusterRun() {
    if (cookie && !forcedOut) run->Stop(cookie);
    if (entered && !forcedOut) run->LeaveScannerControl();
  }
};

// Creates the run and its captured data, logging createFailed (a format with the result code)
// or noData (E_FAIL) under unit and location.
HRESULT MakeRun(MAdjusterRun& r, const TCHAR* unit, const TCHAR* location, const TCHAR* createFailed,
                const TCHAR* noData);

// Logs an Error record of an adjuster: its location and the message with a result code.
void LogAdjusterResult(const TCHAR* location, int line, const TCHAR* format, HRESULT hr);
void LogAdjusterError(const TCHAR* location, int line, const TCHAR* message);
