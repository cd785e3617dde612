// A sink of _ILocaliserDriverEvents that records the events and answers each call with a result
// the test sets; NoDispatchSink gives no IDispatch.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "api/interfaces/localiserdriver.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"

namespace drivertest {

struct RecordedEvent {
  DISPID dispid;
  std::vector<std::u16string> texts;  // BSTR arguments
  std::vector<LONG> numbers;          // VT_I4 and VT_UI1 arguments
};

class EventSink : public CComObjectRootEx<CComMultiThreadModel>, public _ILocaliserDriverEvents {
 public:
  BEGIN_COM_MAP(EventSink)
    COM_INTERFACE_ENTRY(_ILocaliserDriverEvents)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  static CComPtr<EventSink> Create();

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override;

  // Advises this sink at the object's connection point; the cookie.
  DWORD Advise(IUnknown* object);

  std::vector<RecordedEvent> Events(DISPID dispid);
  // Waits (bounded) until n events of dispid arrived.
  bool WaitFor(DISPID dispid, size_t n);

  std::atomic<HRESULT> result{S_OK};

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<RecordedEvent> m_events;
};

class NoDispatchSink : public EventSink {
 public:
  BEGIN_COM_MAP(NoDispatchSink)
    COM_INTERFACE_ENTRY(_ILocaliserDriverEvents)
  END_COM_MAP()

  static CComPtr<NoDispatchSink> Create();
};

}  // namespace drivertest
