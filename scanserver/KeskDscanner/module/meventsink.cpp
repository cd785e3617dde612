/*
 * Connects a handler to a source's events and unpacks their arguments. Advise finds the connection
 * point and keeps it with its cookie, both of which Unadvise needs to disconnect; Invoke then
 * passes each event to the handler, which can read its arguments through the EventArg functions.
 */
#include "scanserver/KeskDscanner/module/meventsink.h"

#include <utility>

#include "platform/com/comptr.h"

MEventSink::MEventSink(const IID& eventIid, Handler handler)
    : m_iid(eventIid), m_handler(std::move(handler)) {}

HRESULT MEventSink::Advise(IUnknown* source) {
  if (source == nullptr) return E_POINTER;
  CComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  CComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(m_iid, &point);
  if (FAILED(hr)) return hr;
  DWORD cookie = 0;
  hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
  if (FAILED(hr)) return hr;
  // The old connection is dropped only once the new one stands, so a failed Advise leaves it
  // working.
  Unadvise();
  // Detach hands the reference over to m_point; Unadvise releases it.
  m_point = point.Detach();
  m_cookie = cookie;
  return S_OK;
}

HRESULT MEventSink::Unadvise() {
  if (m_point == nullptr) return S_OK;
  const HRESULT hr = m_point->Unadvise(m_cookie);
  // Released and cleared even if the source reports failure, so a second call does nothing.
  m_point->Release();
  m_point = nullptr;
  m_cookie = 0;
  return hr;
}

HRESULT MEventSink::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_iid) {
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT MEventSink::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT MEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                           EXCEPINFO*, UINT*) {
  std::vector<VARIANT*> args;
  if (params != nullptr) {
    // COM stores arguments last first; walking down from cArgs - 1 restores the declared order.
    for (UINT i = params->cArgs; i > 0; --i) args.push_back(&params->rgvarg[i - 1]);
  }
  return m_handler(dispid, args);
}

namespace {

const VARIANT* Deref(const VARIANT* arg) {
  if (arg != nullptr && arg->vt == (VT_BYREF | VT_VARIANT)) return arg->pvarVal;
  return arg;
}

}  // namespace

bool EventArgLong(const VARIANT* arg, LONG& value) {
  arg = Deref(arg);
  if (arg == nullptr) return false;
  VARIANT converted;
  VariantInit(&converted);
  // Converts into a local, so the event's own argument stays unchanged.
  if (FAILED(VariantChangeType(&converted, arg, 0, VT_I4))) return false;
  value = converted.lVal;
  return true;
}

bool EventArgBool(const VARIANT* arg, VARIANT_BOOL& value) {
  LONG number = 0;
  if (!EventArgLong(arg, number)) return false;
  value = number == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
  return true;
}

// The string still belongs to the event's argument; the caller must not free it.
BSTR EventArgBstr(const VARIANT* arg) {
  arg = Deref(arg);
  if (arg == nullptr) return nullptr;
  if (arg->vt == VT_BSTR) return arg->bstrVal;
  if (arg->vt == (VT_BYREF | VT_BSTR)) return *arg->pbstrVal;
  return nullptr;
}
