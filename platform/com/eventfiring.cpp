/*
 * Calls the sinks of a connection point in turn and unadvises those whose answer the drops
 * predicate picks out. FireSinks copies up to eight sinks of a ConnectionPoint into stack arrays;
 * a larger set, or another implementation, goes through the COM enumerator. Both paths hold a
 * reference to the sink across CallSink, so it outlives its own removal.
 */
#include "platform/com/eventfiring.h"

#include <algorithm>
#include <iterator>

#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"

namespace platform {

namespace {

bool CallSink(IConnectionPoint* point, IUnknown* sink, DWORD cookie,
              const std::function<HRESULT(IUnknown*)>& call,
              const std::function<bool(HRESULT)>& drops) {
  if (!drops(call(sink))) return false;
  point->Unadvise(cookie);
  return true;
}

}  // namespace

int FireSinks(IConnectionPoint* point, const std::function<HRESULT(IUnknown* sink)>& call,
              const std::function<bool(HRESULT)>& drops) {
  int dropped = 0;
  // Our own connection points hand their few sinks over without an enumerator.
  if (auto* own = dynamic_cast<ConnectionPoint*>(point)) {
    IUnknown* sinks[8];
    DWORD cookies[8];
    const std::size_t count = own->CopyConnections(sinks, cookies, std::size(sinks));
    const std::size_t copied = std::min(count, std::size(sinks));
    for (std::size_t i = 0; i < copied; ++i) {
      CComPtr<IUnknown> sink;
      sink.Attach(sinks[i]);
      // With 10 connections, the 8 copied sinks are only released here, not called; the enumerator
      // below then serves the whole set, so no sink is called twice.
      if (count <= std::size(sinks) && CallSink(point, sink, cookies[i], call, drops)) ++dropped;
    }
    if (count <= std::size(sinks)) return dropped;
  }
  CComPtr<IEnumConnections> connections;
  if (FAILED(point->EnumConnections(&connections))) return 0;
  CONNECTDATA data{};
  ULONG fetched = 0;
  while (connections->Next(1, &data, &fetched) == S_OK && fetched == 1) {
    CComPtr<IUnknown> sink;
    sink.Attach(data.pUnk);
    if (CallSink(point, sink, data.dwCookie, call, drops)) ++dropped;
  }
  return dropped;
}

}  // namespace platform
