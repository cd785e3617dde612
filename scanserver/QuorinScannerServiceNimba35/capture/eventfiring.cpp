#include "scanserver/QuorinScannerServiceNimba35/capture/eventfiring.h"

#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/clientgone.h"

LONG FireEvent(IConnectionPoint* point, DISPID dispid, std::initializer_list<VARIANT> args,
               int* clientsGone) {
  if (clientsGone) *clientsGone = 0;
  // Most events have no sink: those cost no enumeration.
  auto* own = dynamic_cast<platform::ConnectionPoint*>(point);
  if (own && own->Sinks().empty()) return 0;
  CComPtr<IEnumConnections> connections;
  if (FAILED(point->EnumConnections(&connections))) return 0;
  LONG result = 0;
  CONNECTDATA data;
  while (connections->Next(1, &data, nullptr) == S_OK) {
    CComPtr<IUnknown> sink;
    sink.Attach(data.pUnk);
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr =
        platform::InvokeEventSink(reinterpret_cast<IDispatch*>(sink.p), dispid, args, &value);
    if (IsClientGone(hr)) {
      point->Unadvise(data.dwCookie);
      if (clientsGone) ++*clientsGone;
    } else {
      VARIANT asLong;
      VariantInit(&asLong);
      result = SUCCEEDED(VariantChangeType(&asLong, &value, 0, VT_I4)) ? asLong.lVal : 0;
    }
    VariantClear(&value);
  }
  return result;
}
