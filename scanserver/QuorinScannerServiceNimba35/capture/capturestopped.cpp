/*
 * Connects a sink to the scanner module's capture events and passes the stop event on to the run.
 * Create must come before Advise, which hands the sink to the module's connection point and keeps
 * the point and cookie for Unadvise. Close disconnects first and then clears the sink's pointer to
 * the run, so an event that still arrives finds null and returns S_OK.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/capturestopped.h"

#include "platform/com/connectionpoint.h"

HRESULT CCaptureStoppedSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT CCaptureStoppedSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                    EXCEPINFO*, UINT*) {
  if (dispid != 1) return DISP_E_MEMBERNOTFOUND;
  ObjectLock lock(this);
  return m_run ? m_run->OnCaptureStopped() : S_OK;
}

HRESULT MCaptureStoppedConnection::Create(MCaptureStoppedTarget* run) {
  CComObject<CCaptureStoppedSink>* sink = nullptr;
  HRESULT hr = CComObject<CCaptureStoppedSink>::CreateInstance(&sink);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sink = sink;
  // This reference keeps the sink alive; m_sink is only a plain pointer to it.
  m_sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_sinkHolder));
  m_sink->m_run = run;
  return S_OK;
}

HRESULT MCaptureStoppedConnection::Advise(DICoMScannerControl* control) {
  CComPtr<DIScannerControlD> controlD;
  CComPtr<IUnknown> module;
  CComPtr<IConnectionPointContainer> container;
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  HRESULT hr = control->QueryInterface(IID_DIScannerControlD, reinterpret_cast<void**>(&controlD));
  if (SUCCEEDED(hr)) hr = controlD->GetScannerModule(&module);
  if (SUCCEEDED(hr) && !module) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) {
    hr = module->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  }
  if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(DIID__DImageCaptureEvents, &point);
  if (SUCCEEDED(hr)) hr = point->Advise(m_sinkHolder, &cookie);
  if (FAILED(hr)) return hr;
  // Taken only now, so that the mutex is not held across the calls into the module.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_point = point;
  m_cookie = cookie;
  return S_OK;
}

HRESULT MCaptureStoppedConnection::Unadvise() {
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Moving the point out under the lock means that of two concurrent calls only one reaches the
    // module; the other finds null and returns S_OK.
    point.Attach(m_point.Detach());
    cookie = m_cookie;
    m_cookie = 0;
  }
  return point ? point->Unadvise(cookie) : S_OK;
}

void MCaptureStoppedConnection::Close() {
  Unadvise();
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_sink) return;
  CComObjectRootEx<CComMultiThreadModel>::ObjectLock sinkLock(m_sink);
  m_sink->m_run = nullptr;
}
