// A dispatch event sink for the scanner objects' tests: records each Invoke's dispid and
// arguments (in the order the event declares them, by-reference values read through) and answers
// S_OK.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "platform/oleaut/ccomvariant.h"
#include "platform/oleaut/dispatch.h"
#include "platform/testing/stubs.h"

namespace objtest {

struct Event {
  DISPID dispid = 0;
  std::vector<CComVariant> args;
};

class EventSink : public stubs::NoTypeInfo<IDispatch> {
 public:
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override { return --m_refs; }  // owned by the test
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_iid) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    Event event;
    event.dispid = dispid;
    for (UINT i = params->cArgs; i-- > 0;) {
      const VARIANT& arg = params->rgvarg[i];
      event.args.emplace_back(arg.vt == (VT_BYREF | VT_VARIANT) ? *arg.pvarVal : arg);
    }
    std::lock_guard lock(m_lock);
    m_events.push_back(std::move(event));
    return S_OK;
  }

  // Advises the sink on the point of iid of source; false when refused.
  bool Advise(IUnknown* source, const IID& iid) {
    m_iid = iid;
    CComPtr<IConnectionPointContainer> container;
    if (FAILED(source->QueryInterface(IID_IConnectionPointContainer,
                                      reinterpret_cast<void**>(&container)))) {
      return false;
    }
    if (FAILED(container->FindConnectionPoint(iid, &m_point))) return false;
    return SUCCEEDED(m_point->Advise(static_cast<IDispatch*>(this), &m_cookie));
  }
  void Unadvise() {
    if (m_point) m_point->Unadvise(m_cookie);
    m_point.Release();
  }
  std::vector<Event> Events() {
    std::lock_guard lock(m_lock);
    return m_events;
  }

 private:
  std::atomic<ULONG> m_refs{0};
  IID m_iid{};
  CComPtr<IConnectionPoint> m_point;
  DWORD m_cookie = 0;
  std::mutex m_lock;
  std::vector<Event> m_events;
};

}  // namespace objtest
