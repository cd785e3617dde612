/*
 * Records events fired through a COM connection point so that a test can inspect them. Advise
 * connects the sink, after which the source calls Invoke, possibly on another thread. Invoke
 * stores each event and wakes WaitFor, and Events hands out copies. The stored list is shared
 * under one mutex.
 */
#include "framework/driverfw/tests/support/eventsink.h"
#include "platform/testing/stubs.h"

#include <chrono>

namespace drivertest {
namespace {

template <class T>
CComPtr<T> Make() {
  CComObjectNoLock<T>* object = nullptr;
  CComObjectNoLock<T>::CreateInstance(&object);
  return CComPtr<T>(object);
}

}  // namespace

CComPtr<EventSink> EventSink::Create() { return Make<EventSink>(); }

CComPtr<NoDispatchSink> NoDispatchSink::Create() { return Make<NoDispatchSink>(); }

HRESULT EventSink::GetTypeInfoCount(UINT* count) {
  // Zero tells callers that no type information is offered.
  if (count) *count = 0;
  return S_OK;
}

HRESULT EventSink::GetTypeInfo(UINT, LCID, ITypeInfo**) { return stubs::Unexpected(__func__); }

HRESULT EventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return stubs::Unexpected(__func__);
}

HRESULT EventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                          EXCEPINFO*, UINT*) {
  RecordedEvent event{dispid, {}, {}};
  // COM passes arguments last first, so counting down restores their order: with two, index 1 is
  // read, then 0. Testing before decrementing keeps the unsigned index from wrapping inside the
  // loop.
  for (UINT i = params->cArgs; i-- > 0;) {  // natural order
    const VARIANT& arg = params->rgvarg[i];
    // A null BSTR is kept as an empty text, so later texts keep their positions. Arguments of
    // other types are dropped.
    if (arg.vt == VT_BSTR) event.texts.emplace_back(arg.bstrVal ? arg.bstrVal : u"");
    if (arg.vt == VT_I4) event.numbers.push_back(arg.lVal);
    if (arg.vt == VT_UI1) event.numbers.push_back(arg.bVal);
  }
  std::lock_guard lock(m_mutex);
  m_events.push_back(std::move(event));
  m_changed.notify_all();
  // The event is already stored, so it counts even when the test makes the sink answer with a
  // failure.
  return result;
}

DWORD EventSink::Advise(IUnknown* object) {
  CComQIPtr<IConnectionPointContainer> container(object);
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  if (container &&
      SUCCEEDED(container->FindConnectionPoint(DIID__ILocaliserDriverEvents, &point))) {
    point->Advise(GetUnknown(), &cookie);
  }
  // Stays 0 when the object has no connection points or lacks this one.
  return cookie;
}

std::vector<RecordedEvent> EventSink::Events(DISPID dispid) {
  std::lock_guard lock(m_mutex);
  std::vector<RecordedEvent> found;
  for (const RecordedEvent& event : m_events) {
    if (event.dispid == dispid) found.push_back(event);
  }
  return found;
}

bool EventSink::WaitFor(DISPID dispid, size_t n) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
    size_t count = 0;
    for (const RecordedEvent& event : m_events) count += event.dispid == dispid;
    return count >= n;
  });
}

}  // namespace drivertest
