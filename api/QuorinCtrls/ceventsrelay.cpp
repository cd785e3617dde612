/*
 * Passes events from a source to a handler that can be cut off while the source still holds the
 * relay. Invoke and Detach share m_lock, and the handler runs with it held, so the handler must
 * not call Detach on its own relay: the mutex is not recursive.
 */
#include "api/QuorinCtrls/ceventsrelay.h"

CComPtr<CEventsRelay> CEventsRelay::Create(REFIID events, Handler handler) {
  CComPtr<CEventsRelay> relay;
  // The count starts at 0, and assigning to the CComPtr takes the first reference.
  relay = new CEventsRelay(events, std::move(handler));
  return relay;
}

void CEventsRelay::Detach() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_handler = nullptr;
}

HRESULT CEventsRelay::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // Sources ask a sink for their own events interface, so m_events is answered with the same
  // IDispatch pointer.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_events) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CEventsRelay::AddRef() { return ++m_references; }

ULONG CEventsRelay::Release() {
  const ULONG left = --m_references;
  if (left == 0) delete this;
  return left;
}

HRESULT CEventsRelay::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT CEventsRelay::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                EXCEPINFO*, UINT*) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_handler) m_handler(dispid, params);
  return S_OK;
}
