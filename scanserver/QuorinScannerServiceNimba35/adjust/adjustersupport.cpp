/*
 * An intensity adjustment gets its surroundings here: a capture run, event connections, waits that
 * can be aborted, a saturation test on line intensities, and a scanner state that is changed for
 * the adjustment and put back afterwards. MSinkConnection ties a source to a sink and cuts the
 * sink's MEventTarget when it disconnects. MAdjusterEnvironment notes in Prepare what Restore
 * later needs, so Restore belongs after Prepare, even one that failed.
 */
#include "scanserver/QuorinScannerServiceNimba35/adjust/adjustersupport.h"

#include <algorithm>

#include "platform/com/connectionpoint.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"

namespace {

// Names the unit for the two adjuster log helpers; MakeRun logs under the unit its caller passes.
const TCHAR kUnit[] = _T("CoMAutoAdjusterIntensity");

}  // namespace

HRESULT CreateByProgId(const char16_t* progId, const IID& iid, void** object) {
  CLSID clsid;
  const HRESULT hr = CLSIDFromProgID(progId, &clsid);
  return FAILED(hr) ? hr : CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, object);
}

std::vector<double> LineDoubles(const VARIANT& v) {
  std::vector<double> values;
  // Anything but a one-dimensional array of doubles gives an empty result, the same as an array
  // without elements.
  if (v.vt != (VT_ARRAY | VT_R8) || !v.parray || SafeArrayGetDim(v.parray) != 1) return values;
  LONG lower = 0;
  LONG upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  void* data = nullptr;
  if (upper >= lower && SUCCEEDED(SafeArrayAccessData(v.parray, &data))) {
    const double* first = static_cast<const double*>(data);
    // Both bounds are inclusive, so 0 to 9 makes ten values. They are copied before the array is
    // unlocked.
    values.assign(first, first + (upper - lower + 1));
    SafeArrayUnaccessData(v.parray);
  }
  return values;
}

std::vector<double> LineIntensities(DICoMScannerLine* line) {
  VARIANT v;
  VariantInit(&v);
  std::vector<double> values;
  if (SUCCEEDED(line->GetIntensity(&v))) values = LineDoubles(v);
  // The values are copies by now, so the variant can be cleared. VariantInit makes this valid
  // after a failed call too.
  VariantClear(&v);
  return values;
}

bool IsSaturated(std::vector<double> values) {
  if (values.empty()) return false;
  std::sort(values.begin(), values.end());
  // Averages the brightest tenth: of 20 values, those at 18 and 19. With 255 and 254 there the
  // mean is 254.5, which is not saturated. The index stays below the size, so at least one value
  // is averaged and the divisor is not zero.
  const size_t first = values.size() * 9 / 10;
  double sum = 0;
  for (size_t i = first; i < values.size(); ++i) sum += values[i];
  return sum / static_cast<double>(values.size() - first) >= 255.0;
}

void MEventTarget::Call(DISPID dispid, const DISPPARAMS* arguments) {
  // The handler runs under the lock, so Set and Cut wait until it has finished. A handler must not
  // call either on its own target, since the mutex is not recursive.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (dispid == m_dispid && m_onEvent) m_onEvent(arguments);
}

void MEventTarget::Set(DISPID dispid, Handler onEvent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_dispid = dispid;
  m_onEvent = std::move(onEvent);
}

void MEventTarget::Cut() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Once this returns, no handler is running and none starts until the next Set.
  m_onEvent = nullptr;
}

HRESULT MSinkConnection::Advise(IUnknown* source, const IID& events, IDispatch* sink,
                                MEventTarget* target) {
  // This cuts the previous target. When the same one is passed again it has lost its handler, and
  // Set must be called anew.
  Disconnect();
  m_sink = sink;
  m_target = target;
  if (!source) return E_POINTER;
  CComPtr<IConnectionPointContainer> container;
  HRESULT hr =
      source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  CComPtr<IConnectionPoint> point;
  if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(events, &point);
  DWORD cookie = 0;
  if (SUCCEEDED(hr)) hr = point->Advise(sink, &cookie);
  if (FAILED(hr)) return hr;
  // Kept only after success, so Disconnect does not unadvise a connection that was never made.
  m_point = point;
  m_cookie = cookie;
  return S_OK;
}

void MSinkConnection::Disconnect() {
  // The source is told to stop first, then the target is cut, which waits for a running handler,
  // and the sink is released last. A second call finds nothing left to do.
  if (m_point) m_point->Unadvise(m_cookie);
  m_point.Release();
  m_cookie = 0;
  if (m_target) m_target->Cut();
  m_target = nullptr;
  m_sink.Release();
}

HRESULT MAdjusterEnvironment::Prepare(DICoMScannerControl* control, DILaser* laser) {
  // The result is not checked: a laser without this interface leaves the pointer null, which is
  // tested below.
  laser->QueryInterface(IID_DILaser2, reinterpret_cast<void**>(&m_laser2));
  CComPtr<DIScannerControlD> controlD;
  CComPtr<IUnknown> module;
  CComPtr<DIScannerModule> scannerModule;
  CComPtr<DICoMScannerModuleKeskD> keskD;
  if (SUCCEEDED(control->QueryInterface(IID_DIScannerControlD, reinterpret_cast<void**>(&controlD))) &&
      SUCCEEDED(controlD->GetScannerModule(&module)) && module) {
    module->QueryInterface(IID_DIScannerModule, reinterpret_cast<void**>(&scannerModule));
    module->QueryInterface(IID_DICoMScannerModuleKeskD, reinterpret_cast<void**>(&keskD));
  }
  CComPtr<IUnknown> sensor;
  CComPtr<DICoKeskDstsCapture> capture;
  if (scannerModule && keskD && SUCCEEDED(keskD->GetScanner(&sensor)) && sensor &&
      SUCCEEDED(sensor->QueryInterface(IID_DICoKeskDstsCapture, reinterpret_cast<void**>(&capture)))) {
    capture->QueryInterface(IID_DICoKeskDstsDLPControl, reinterpret_cast<void**>(&m_dlpc));
  }
  m_restored = false;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  if (m_dlpc && SUCCEEDED(m_dlpc->GetDLPCEnabled(&enabled)) && enabled != VARIANT_FALSE) {
    m_dlpcWasEnabled = true;
    m_dlpc->SetDLPCEnabled(VARIANT_FALSE);
  }
  if (!scannerModule || !keskD || !m_laser2) return S_OK;
  LONG mode = 0;
  if (FAILED(m_laser2->GetChannelMode(&mode)) || mode == 7) return S_OK;
  // Noted before the switch, so Restore can put the mode back even if the switch fails. On the
  // earlier returns the mode is neither changed nor noted.
  m_channelMode = mode;
  const HRESULT hr = m_laser2->EnableAllChannelMode();
  if (FAILED(hr)) {
    LogAdjusterResult(m_location, __LINE__, _T("spLaser2->EnableAllChannelMode() returned %#08x"), hr);
  }
  return hr;
}

bool MAdjusterEnvironment::IsEmulated(DICoMScannerControl* control) {
  CComPtr<DIFrameGrabber> grabber;
  CComPtr<IUnknown> emulator;
  return SUCCEEDED(control->GetFrameGrabber(&grabber)) && grabber &&
         SUCCEEDED(grabber->QueryInterface(IID_ICoMFrameEmulator, reinterpret_cast<void**>(&emulator)));
}

HRESULT MAdjusterEnvironment::Restore() {
  if (m_restored) return S_OK;
  // Set before the work, so a later call returns S_OK at once and a failed restore is not
  // repeated.
  m_restored = true;
  if (m_dlpcWasEnabled) m_dlpc->SetDLPCEnabled(VARIANT_TRUE);
  if (!m_laser2 || m_channelMode == 0 || m_channelMode == 7) return S_OK;
  const HRESULT hr = m_laser2->EnableSingleChannelMode(m_channelMode);
  if (FAILED(hr)) {
    LogAdjusterResult(m_location, __LINE__,
                      _T("spLaser2->EnableSingleChannelMode(iChannelMode) returned %#08x"), hr);
  }
  return hr;
}

// The event resets itself and starts unset: each Set lets one wait through, and a Set before the
// wait is not lost.
MEvent::MEvent() : m_handle(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {}

MEvent::~MEvent() { CloseHandle(m_handle); }

void MEvent::Set() const { SetEvent(m_handle); }

bool WaitFor(const MEvent& event, const MEvent& abort, DWORD ms) {
  // The abort comes first because the lowest signalled index is reported, so it wins when both are
  // set. A timeout gives false as well.
  HANDLE handles[] = {abort.Get(), event.Get()};
  return WaitForMultipleObjects(2, handles, FALSE, ms) == WAIT_OBJECT_0 + 1;
}

HRESULT MakeRun(MAdjusterRun& r, const TCHAR* unit, const TCHAR* location, const TCHAR* createFailed,
                const TCHAR* noData) {
  HRESULT hr = CreateByProgId(kCaptureRunProgId, IID_DICoMCaptureRun, reinterpret_cast<void**>(&r.run));
  if (FAILED(hr)) {
    LogServiceResult(unit, __LINE__, location, createFailed, hr);
    return hr;
  }
  r.run->QueryInterface(IID_DICaptureSettings2, reinterpret_cast<void**>(&r.settings));
  CComPtr<DICoMCapturedData> data;
  if (SUCCEEDED(r.run->GetCapturedData(&data)) && data) {
    data->QueryInterface(IID_DICapturedData2, reinterpret_cast<void**>(&r.data));
  }
  // The queries above go unchecked because a missing interface shows here as a null pointer. The
  // run needs both, and r.run stays set on this failure.
  if (!r.settings || !r.data) {
    LogServiceError(unit, __LINE__, location, MString(noData));
    return E_FAIL;
  }
  return S_OK;
}

// The line comes from the caller, so the log names the place of the failure and not this helper.
void LogAdjusterResult(const TCHAR* location, int line, const TCHAR* format, HRESULT hr) {
  LogServiceResult(kUnit, line, location, format, hr);
}

void LogAdjusterError(const TCHAR* location, int line, const TCHAR* message) {
  LogServiceError(kUnit, line, location, MString(message));
}
