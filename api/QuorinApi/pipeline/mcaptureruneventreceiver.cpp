#include "api/QuorinApi/pipeline/mcaptureruneventreceiver.h"

#include "framework/core/tracing.h"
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
    const UINT position = static_cast<UINT>(n - 1 - i);  // COM passes them in reverse
    VARIANT value;
    VariantInit(&value);
    if (FAILED(VariantChangeType(&value, &params->rgvarg[position], 0, VT_I4))) {
      if (argError) *argError = position;
      return DISP_E_TYPEMISMATCH;
    }
    values[i] = value.lVal;
  }
  return S_OK;
}

}  // namespace

MCaptureRunEventReceiver::MCaptureRunEventReceiver(DWORD silence)
    : m_silence(silence),
      m_line(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_accepted(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_end(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_stopped(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

MCaptureRunEventReceiver::~MCaptureRunEventReceiver() {
  Unadvise();
  CloseHandle(m_stopped);
  CloseHandle(m_end);
  CloseHandle(m_accepted);
  CloseHandle(m_line);
}

HRESULT MCaptureRunEventReceiver::Advise(IUnknown* run) {
  Unadvise();
  if (run == nullptr) return E_POINTER;
  CComPtr<IConnectionPointContainer> container;
  HRESULT hr =
      run->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  CComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(DIID__DCoMCaptureRunEvents2, &point);
  if (FAILED(hr)) return hr;
  DWORD cookie = kNotAdvised;
  hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
  if (FAILED(hr)) return hr;
  m_point = point;
  m_cookie = cookie;
  return S_OK;
}

void MCaptureRunEventReceiver::Unadvise() {
  if (m_point) m_point->Unadvise(m_cookie);
  m_point.Release();
  m_cookie = kNotAdvised;
}

LONG MCaptureRunEventReceiver::WaitForEnd() {
  const HANDLE ends[2] = {m_end, m_stopped};
  for (;;) {
    const DWORD result = WaitForMultipleObjects(2, ends, FALSE, m_silence);
    if (result == WAIT_OBJECT_0) return 0;
    if (result == WAIT_OBJECT_0 + 1) return -1;
    if (result != WAIT_TIMEOUT) return -3;
    if (WaitForSingleObject(m_line, 0) != WAIT_OBJECT_0) return -2;
  }
}

void MCaptureRunEventReceiver::OnScanlineRejectedChannel(LONG, LONG, LONG rejectionType) {
  SetEvent(m_line);
  if (rejectionType == kRejectedAfterEndFrame) SetEvent(m_end);
}

void MCaptureRunEventReceiver::OnScanlineAcceptedChannel(LONG, LONG, LONG) {
  SetEvent(m_line);
  SetEvent(m_accepted);
}

void MCaptureRunEventReceiver::OnStopped() {
  FLOW_METHOD(MCaptureRunEventReceiver, "OnStopped");
  SetEvent(m_stopped);
}

HRESULT MCaptureRunEventReceiver::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__DCoMCaptureRunEvents2) {
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT MCaptureRunEventReceiver::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }

HRESULT MCaptureRunEventReceiver::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

HRESULT MCaptureRunEventReceiver::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT MCaptureRunEventReceiver::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params,
                                         VARIANT*, EXCEPINFO*, UINT* argError) {
  LONG values[3] = {};
  HRESULT hr = S_OK;
  switch (dispid) {
    case DISPID_OnScanlineRejectedChannel:
      hr = TakeArguments(params, values, argError);
      if (SUCCEEDED(hr)) OnScanlineRejectedChannel(values[0], values[1], values[2]);
      return hr;
    case DISPID_OnScanlineAcceptedChannel:
      hr = TakeArguments(params, values, argError);
      if (SUCCEEDED(hr)) OnScanlineAcceptedChannel(values[0], values[1], values[2]);
      return hr;
    case DISPID_OnStopped:
      if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
      OnStopped();
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}
