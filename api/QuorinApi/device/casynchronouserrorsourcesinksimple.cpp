/*
 * Receives a scanner module's error events through a COM connection point and passes them to an
 * IScannerEventHandler. Create builds the sink with its guard, Advise stores the connection point
 * and its cookie together, and the source then calls Invoke, which checks the argument and hands
 * the text to OnSpontaneousError. There the text becomes an MException chain that goes out through
 * m_guard, the object Detach acts on.
 */
#include "api/QuorinApi/device/casynchronouserrorsourcesinksimple.h"

#include "api/QuorinApi/device/deviceflow.h"
#include "framework/core/exceptionchain.h"

FLOW_CLASS(cAsynchronousErrorSourceSinkSimple);

CComPtr<cAsynchronousErrorSourceSinkSimple> cAsynchronousErrorSourceSinkSimple::Create(
    IScannerEventHandler* handler) {
  CComObjectNoLock<cAsynchronousErrorSourceSinkSimple>* sink = nullptr;
  CComObjectNoLock<cAsynchronousErrorSourceSinkSimple>::CreateInstance(&sink);
  if (!sink) ThrowOutOfMemory();
  // Takes the first reference before the guard is allocated, so a throwing make_unique frees the
  // sink.
  CComPtr<cAsynchronousErrorSourceSinkSimple> held(sink);
  held->m_guard = std::make_unique<MSinkGuard<IScannerEventHandler>>(handler);
  return held;
}

void cAsynchronousErrorSourceSinkSimple::Advise(IUnknown* source) {
  FLOW_METHOD(cAsynchronousErrorSourceSinkSimple, "Advise");
  if (!source || IsAdvised()) return;
  CComQIPtr<IConnectionPointContainer> container(source);
  CComPtr<IConnectionPoint> point;
  // A source without connection points takes the same failure path as a failed lookup.
  HRESULT hr = container ? container->FindConnectionPoint(DIID__DIAsynchronousErrorSource, &point)
                         : E_NOINTERFACE;
  DWORD cookie = kNotAdvised;
  if (SUCCEEDED(hr)) hr = point->Advise(GetUnknown(), &cookie);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("DispEventAdvise"), hr, point);
  // RaiseComError does not return, so cookie and point are stored only after both COM calls
  // succeeded and a failed Advise can be repeated.
  m_cookie = cookie;
  m_point = point;
}

void cAsynchronousErrorSourceSinkSimple::Unadvise() {
  FLOW_METHOD(cAsynchronousErrorSourceSinkSimple, "Unadvise");
  if (!IsAdvised()) return;
  m_point->Unadvise(m_cookie);
  m_point.Release();
  m_cookie = kNotAdvised;
}

HRESULT cAsynchronousErrorSourceSinkSimple::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }

HRESULT cAsynchronousErrorSourceSinkSimple::GetTypeInfo(UINT, LCID, ITypeInfo**) {
  return E_NOTIMPL;
}

HRESULT cAsynchronousErrorSourceSinkSimple::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID,
                                                          DISPID*) {
  return E_NOTIMPL;
}

HRESULT cAsynchronousErrorSourceSinkSimple::Invoke(DISPID dispid, REFIID, LCID, WORD,
                                                   DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                                   UINT*) {
  if (dispid != DISPID_OnSpontaneousError) return S_OK;
  if (!params || params->cArgs != 1 || !params->rgvarg) return DISP_E_BADPARAMCOUNT;
  // Nothing is converted: a BSTR passed by reference (VT_BYREF | VT_BSTR) is refused too.
  if (params->rgvarg[0].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
  return OnSpontaneousError(params->rgvarg[0].bstrVal);
}

HRESULT cAsynchronousErrorSourceSinkSimple::OnSpontaneousError(BSTR serialisedException) {
  FLOW_METHOD(cAsynchronousErrorSourceSinkSimple, "OnSpontaneousError");
  MException chain;
  if (!ReadExceptionChain(MString::FromBSTR(serialisedException), chain)) {
    DismissError(flowScope_, __LINE__);
    return S_OK;
  }
  m_guard->Forward(
      [&](IScannerEventHandler& handler) {
        // Stops an MException of the handler here, so that it does not travel back into the
        // calling COM source.
        RunDropped(flowScope_, __LINE__, [&] { handler.OnSpontaneousScannerError(chain); });
        return 0;
      },
      0);
  return S_OK;
}
