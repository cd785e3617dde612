// The router helper service's messages.
#include "localisers/QuorinOcmmDriver/orbis/routermessages.h"

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/orbis/morrowhelperproxy.h"

// Ties each router message class to its base and class id, and defines what the messages do when
// sent or received. A request hands itself to the proxy's Exchange with a reply wait and a code of
// its own, the message number followed by 01, so 934 gives 93401. Status and gateway replies store
// their content in the proxy, while the error report becomes a failure on the thread's error
// chain.
K_REGISTER_CLASS(KMessage2RouterGetNetworkStatus, KMessageEmpty,
                 kClassKMessage2RouterGetNetworkStatus);
K_REGISTER_CLASS(KMessageFromRouter_NetworkStatus, KMessageByte,
                 kClassKMessageFromRouter_NetworkStatus);
K_REGISTER_CLASS(KMessageFromRouter_acknowledgement, KMessageAcknowledgement,
                 kClassKMessageFromRouter_acknowledgement);
K_REGISTER_CLASS(KMessage2RouterAddIPAddress, KMessageString, kClassKMessage2RouterAddIPAddress);
K_REGISTER_CLASS(KMessage2RouterDeleteIPAddress, KMessageString,
                 kClassKMessage2RouterDeleteIPAddress);
K_REGISTER_CLASS(KMessage2RouterSetLANname, KMessageString, kClassKMessage2RouterSetLANname);
K_REGISTER_CLASS(KMessageFromRouter_gatewayIPaddress, KMessageString,
                 kClassKMessageFromRouter_gatewayIPaddress);
K_REGISTER_CLASS(KMessage2RouterUpdateLANnetworkGateway, KMessageEmpty,
                 kClassKMessage2RouterUpdateLANnetworkGateway);
K_REGISTER_CLASS(KMessage2RouterDeleteRoutes, KMessageEmpty, kClassKMessage2RouterDeleteRoutes);
K_REGISTER_CLASS(KMessageFromRouter_Error, KMessageString, kClassKMessageFromRouter_Error);
K_REGISTER_CLASS(KMessage2RouterAddIPAddressWithInterface, KMessageEmpty,
                 kClassKMessage2RouterAddIPAddressWithInterface);

int KMessage2RouterGetNetworkStatus::GenerateEvent(MorrowHelperProxy* proxy) {
  return proxy->Exchange(*this, kRouterReplyWaitMs, 93401);
}
int KMessage2RouterAddIPAddress::GenerateEvent(MorrowHelperProxy* proxy) {
  return proxy->Exchange(*this, kRouterReplyWaitMs, 93701);
}
int KMessage2RouterDeleteIPAddress::GenerateEvent(MorrowHelperProxy* proxy) {
  return proxy->Exchange(*this, kRouterReplyWaitMs, 93801);
}
int KMessage2RouterDeleteRoutes::GenerateEvent(MorrowHelperProxy* proxy) {
  return proxy->Exchange(*this, kRouterReplyWaitMs, 94201);
}
int KMessage2RouterUpdateLANnetworkGateway::GenerateEvent(MorrowHelperProxy* proxy) {
  // Uses the wait carried by the object, 20000 ms by default, instead of the 2003 ms of the other
  // requests.
  return proxy->Exchange(*this, m_replyWaitMs, 94101);
}

int KMessage2RouterAddIPAddressWithInterface::EncodeBody(KEncodeCursor& cursor) const {
  // The u16 count holds at most 65535, so longer texts are refused before the casts below could
  // cut their length.
  if (m_first.size() > 0xFFFF || m_second.size() > 0xFFFF) return K_ROOT_ERROR(2114, this);
  // Checks room for the whole body first, so too small a buffer gets no partial write. For the
  // texts ab and cde that is 4 + 2 + 3 = 9 bytes.
  if (cursor.Remaining() < GetBodyLength()) return BadBody();
  cursor.PutU16(static_cast<std::uint16_t>(m_first.size()));
  cursor.PutBytes(m_first.data(), m_first.size());
  cursor.PutU16(static_cast<std::uint16_t>(m_second.size()));
  cursor.PutBytes(m_second.data(), m_second.size());
  return 0;
}

int KMessage2RouterAddIPAddressWithInterface::GenerateEvent(MorrowHelperProxy* proxy) {
  return proxy->Exchange(*this, kRouterReplyWaitMs, 94401);
}

int KMessageFromRouter_NetworkStatus::ReactToEvent(MorrowHelperProxy* proxy) {
  // Only 1 means up; any other byte counts as down.
  proxy->SetNetworkStatus(GetValue() == 1);
  return 0;
}

int KMessageFromRouter_gatewayIPaddress::ReactToEvent(MorrowHelperProxy* proxy) {
  proxy->SetLANnetworkGateway(GetText());
  return 0;
}

int KMessageFromRouter_Error::ReactToEvent(MorrowHelperProxy*) {
  // Must precede the cascade, so that 94301 is added to the service's chain instead of being
  // replaced by it.
  KErrorHandler::SetErrorChainText(GetText());
  return K_CASCADE_ERROR(94301, this);
}
