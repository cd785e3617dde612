/*
 * Invokes one dispatch event on each sink of a connection point and gathers the last answer and
 * the number of sinks gone.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/eventfiring.h"

#include "platform/com/cpimpl.h"
#include "platform/com/eventfiring.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/clientgone.h"

LONG FireEvent(IConnectionPoint* point, DISPID dispid, std::initializer_list<VARIANT> args,
               int* clientsGone) {
  LONG result = 0;
  const int gone = platform::FireSinks(
      point,
      [&](IUnknown* sink) {
        VARIANT value;
        VariantInit(&value);
        const HRESULT hr =
            platform::InvokeEventSink(reinterpret_cast<IDispatch*>(sink), dispid, args, &value);
        // A gone sink leaves the earlier answer standing: 5 followed by a gone sink stays 5, but a
        // live sink's unconvertible value resets it to 0.
        if (!IsClientGone(hr)) {
          VARIANT asLong;
          VariantInit(&asLong);
          result = SUCCEEDED(VariantChangeType(&asLong, &value, 0, VT_I4)) ? asLong.lVal : 0;
        }
        VariantClear(&value);
        return hr;
      },
      IsClientGone);
  if (clientsGone) *clientsGone = gone;
  return result;
}
