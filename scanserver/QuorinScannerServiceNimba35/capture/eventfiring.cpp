#include "scanserver/QuorinScannerServiceNimba35/capture/eventfiring.h"

#include <algorithm>
#include <iterator>

#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/clientgone.h"

namespace {

// Calls one sink; a client gone is unadvised and counted. The sink's result as a long, or
// `result` unchanged when the client is gone.
void CallSink(IConnectionPoint* point, IUnknown* sink, DWORD cookie, DISPID dispid,
              std::initializer_list<VARIANT> args, int* clientsGone, LONG& result) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = platform::InvokeEventSink(reinterpret_cast<IDispatch*>(sink), dispid, args, &value);
  if (IsClientGone(hr)) {
    point->Unadvise(cookie);
    if (clientsGone) ++*clientsGone;
  } else {
    VARIANT asLong;
    VariantInit(&asLong);
    result = SUCCEEDED(VariantChangeType(&asLong, &value, 0, VT_I4)) ? asLong.lVal : 0;
  }
  VariantClear(&value);
}

}  // namespace

LONG FireEvent(IConnectionPoint* point, DISPID dispid, std::initializer_list<VARIANT> args,
               int* clientsGone) {
  if (clientsGone) *clientsGone = 0;
  LONG result = 0;
  // Our own connection points hand their few sinks over without an enumerator.
  if (auto* own = dynamic_cast<platform::ConnectionPoint*>(point)) {
    IUnknown* sinks[8];
    DWORD cookies[8];
    const std::size_t count = own->CopyConnections(sinks, cookies, std::size(sinks));
    const std::size_t copied = std::min(count, std::size(sinks));
    for (std::size_t i = 0; i < copied; ++i) {
      CComPtr<IUnknown> sink;
      sink.Attach(sinks[i]);
      if (count <= std::size(sinks)) CallSink(point, sink, cookies[i], dispid, args, clientsGone, result);
    }
    if (count <= std::size(sinks)) return result;
  }
  CComPtr<IEnumConnections> connections;
  if (FAILED(point->EnumConnections(&connections))) return 0;
  CONNECTDATA data;
  while (connections->Next(1, &data, nullptr) == S_OK) {
    CComPtr<IUnknown> sink;
    sink.Attach(data.pUnk);
    CallSink(point, sink, data.dwCookie, dispid, args, clientsGone, result);
  }
  return result;
}
