/*
 * Picks the implementation behind the device's scanner connection from a table of driver ids, and
 * registers the message for an unknown id. The constructor either sets m_connection or throws, so
 * the class's forwarding methods can use it without a null check.
 */
#include "api/QuorinApi/device/mscannercontrolconnection.h"

#include "api/QuorinApi/device/deviceflow.h"
#include "api/QuorinApi/device/mscannercontrolconnectionfamilies.h"
#include "api/QuorinApi/device/mscannercontrolconnectionnull.h"
#include "framework/core/merrorformatter.h"

FLOW_CLASS(MScannerControlConnection);

namespace {

const bool g_scannerControlConnectionMessagesRegistered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("MScannerControlConnection"), _T("MScannerControlConnection"), _T("InvalidScannerDriverId"),
     1086},
});

template <class Family>
std::unique_ptr<IScannerControlConnection> MakeFamily(IScannerEventHandler* handler) {
  return std::make_unique<Family>(handler);
}

// Takes the handler only to fit the function pointer type of the table in the constructor.
std::unique_ptr<IScannerControlConnection> MakeNull(IScannerEventHandler*) {
  return std::make_unique<MScannerControlConnectionNull>();
}

}  // namespace

MScannerControlConnection::MScannerControlConnection(const GUID& scannerDriverId,
                                                     IScannerEventHandler* handler)
    : m_scannerDriverId(scannerDriverId) {
  FLOW_METHOD(MScannerControlConnection, "MScannerControlConnection");
  // Holds functions, not connections: just the matching entry's make runs, so nothing is created
  // for the other kinds. A new kind needs its id and factory here, or it ends in
  // InvalidScannerDriverId.
  const struct {
    const GUID& id;
    std::unique_ptr<IScannerControlConnection> (*make)(IScannerEventHandler*);
  } kinds[] = {
      {kScannerDriverIdKeskD, &MakeFamily<MScannerControlConnectionKeskD>},
      {kScannerDriverIdKeskC, &MakeFamily<MScannerControlConnectionKeskC>},
      {kScannerDriverIdKeskDG2, &MakeFamily<MScannerControlConnectionKeskDG2>},
      {kScannerDriverIdKeskCG2, &MakeFamily<MScannerControlConnectionKeskCG2>},
      {kScannerDriverIdVintaD, &MakeFamily<MScannerControlConnectionVintaD>},
      {kScannerDriverIdNone, &MakeNull},
  };
  for (const auto& kind : kinds) {
    if (kind.id == scannerDriverId) {
      m_connection = kind.make(handler);
      FLOW_CONSTRUCTED();
      return;
    }
  }
  RaiseError(flowScope_, __LINE__, _T("InvalidScannerDriverId"));
}
