// CEventsRelay: the events of the API or of a facet for a window object that may go before the
// source lets go of its sink. The relay is a counted object of its own that hands each event of
// its events interface to its handler, under one lock, until Detach; after Detach no event
// reaches the window object.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/com/comptr.h"
#include "platform/oleaut/dispatch.h"

class CEventsRelay final : public IDispatch {
 public:
  using Handler = std::function<void(DISPID dispid, DISPPARAMS* params)>;

  // A relay with one reference, for the caller.
  static CComPtr<CEventsRelay> Create(REFIID events, Handler handler);
  // Drops the handler; waits for an event it is handling.
  void Detach();

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override;

 private:
  CEventsRelay(REFIID events, Handler handler) : m_events(events), m_handler(std::move(handler)) {}
  ~CEventsRelay() = default;

  const IID m_events;
  std::atomic<ULONG> m_references{0};
  std::mutex m_lock;
  Handler m_handler;
};
