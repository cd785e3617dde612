// The router helper proxy.
#include "localisers/QuorinOcmmDriver/orbis/morrowhelperproxy.h"

#include "framework/core/klogger.h"
#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/orbis/routermessages.h"

namespace {

// Turns each route or status call into a request to the router helper service over UDP. The public
// calls build a message and pass it to Request, which opens the sockets when needed and lets the
// message generate its event. Exchange sends a message and waits for the reply that refers to its
// sequence number. Arriving messages go through ReactToEvent, which checks the sender and lets the
// message act on the proxy. The names registered here let the logger put text to the codes.
void RegisterProxyNames() {
  KLogger* logger = KLogger::GetInstance();
  if (!logger) return;
  static const struct {
    int id;
    const char* name;
  } kNames[] = {{93300, "MorrowHelperProxy"},
                {93301, "OpenSockets()"},
                {93302, "CloseSockets()"},
                {93304, "UpdateLANnetworkGateway()"},
                {93305, "SetNetworkStatus()"},
                {93306, "AddRoute()"},
                {93307, "DeleteRoute()"},
                {93308, "TestNetworkConnection()"},
                {93309, "WaitForReplyOnNetworkConnection()"},
                {93310, "ReactToAllPendingEventsOnNetworkConnection()"},
                {93311, "ReactToEvent()"},
                {93313, "DeleteRoutes()"},
                {93314, "AddRoute(): with destination and interface"},
                {93400, "KMessage2RouterGetNetworkStatus"},
                {93500, "KMessageFromRouter_NetworkStatus"},
                {93600, "KMessageFromRouter_acknowledgement"},
                {93700, "KMessage2RouterAddIPAddress"},
                {93800, "KMessage2RouterDeleteIPAddress"},
                {94000, "KMessageFromRouter_gatewayIPaddress"},
                {94100, "KMessage2RouterUpdateLANnetworkGateway"},
                {94200, "KMessage2RouterDeleteRoutes"},
                {94300, "KMessageFromRouter_Error"},
                {94301, "GenerateEvent()"},
                {94302, "ReactToEvent()"}};
  for (const auto& entry : kNames) logger->RegisterName(entry.id, entry.name);
}

}  // namespace

MorrowHelperProxy::MorrowHelperProxy(std::string serviceAddress, std::uint16_t servicePort)
    : m_serviceAddress(std::move(serviceAddress)), m_servicePort(servicePort) {
  RegisterProxyNames();
}

MorrowHelperProxy::~MorrowHelperProxy() { CloseSockets(); }

int MorrowHelperProxy::OpenSockets() {
  // The new socket stays in a local until it is known to be open, so a failed attempt leaves the
  // members as they were.
  auto udp = MakeRouterNetObject(m_serviceAddress.c_str(), m_servicePort);
  if (!udp->IsOpen()) return K_CASCADE_ERROR(93308, this);
  m_udp = std::move(udp);
  // The handler is built on *m_udp, so the socket has to be moved into the member first.
  m_handler = std::make_unique<KMessageEventHandler<MorrowHelperProxy>>(*this, *m_udp);
  m_open = true;
  return 0;
}

void MorrowHelperProxy::CloseSockets() {
  // The handler goes before the socket it was built on.
  m_handler.reset();
  m_udp.reset();
  m_open = false;
}

int MorrowHelperProxy::Request(KMessage& request, int failureCode) {
  if (!m_open && OpenSockets() != 0) return K_CASCADE_ERROR(failureCode, this);
  if (request.GenerateEvent(this) != 0) {
    // A request that fails on a socket still open, for instance by a timeout, keeps the socket for
    // the next one. A closed socket is dropped together with m_open, so the next request opens a
    // new one.
    if (m_udp && m_udp->IsClosed()) CloseSockets();
    return K_CASCADE_ERROR(failureCode, this);
  }
  return 0;
}

int MorrowHelperProxy::Exchange(KMessage& request, std::uint32_t replyWaitMs, int messageCode) {
  // A missing socket is treated like a failed send, and no wait is started for a request that did
  // not go out.
  if (!m_udp || m_udp->Send(request) != 0) return K_CASCADE_ERROR(messageCode, &request);
  if (WaitForReplyOnNetworkConnection(request.GetSequence(), replyWaitMs) != 0) {
    return K_CASCADE_ERROR(messageCode, &request);
  }
  return 0;
}

int MorrowHelperProxy::WaitForReplyOnNetworkConnection(std::uint16_t reference,
                                                       std::uint32_t timeoutMs) {
  // Within Request the sockets are already open. The check serves a wait called on its own, since
  // m_handler is null until OpenSockets has succeeded.
  if (!m_open && OpenSockets() != 0) return K_CASCADE_ERROR(93304, this);
  if (m_handler->WaitForReply(reference, timeoutMs) != 0) return K_CASCADE_ERROR(93304, this);
  return 0;
}

int MorrowHelperProxy::ReactToEvent(KMessage* message) {
  // A datagram from anyone but the service is not the service's word.
  if (m_udp->GetLastSenderAddress() != m_serviceAddress ||
      m_udp->GetLastSenderPort() != m_servicePort) {
    // A foreign datagram is dropped with 0, so it does not count as an error.
    return 0;
  }
  // The message carries out its own effect on the proxy it is given; this function knows no
  // message kinds.
  if (message->ReactToEvent(this) != 0) return K_CASCADE_ERROR(93306, this);
  return 0;
}

int MorrowHelperProxy::UpdateLANnetworkGateway(std::uint32_t replyWaitMs) {
  KMessage2RouterUpdateLANnetworkGateway request(replyWaitMs);
  return Request(request, 93305);
}

int MorrowHelperProxy::TestNetworkConnection() {
  KMessage2RouterGetNetworkStatus request;
  // The exchange is checked first because m_networkStatus keeps its value between calls: after a
  // failed exchange it may still hold an earlier answer.
  if (const int result = Request(request, 93302)) return result;
  if (!m_networkStatus) return K_ROOT_ERROR(93303, this);
  return 0;
}

int MorrowHelperProxy::AddRoute(const std::string& first, const std::string& second) {
  KMessage2RouterAddIPAddressWithInterface request(first, second);
  // Both forms of AddRoute report 93300, so the code alone does not tell which of them failed.
  return Request(request, 93300);
}

int MorrowHelperProxy::AddRoute(const std::string& address) {
  KMessage2RouterAddIPAddress request(address, 0);
  return Request(request, 93300);
}

int MorrowHelperProxy::DeleteRoute(const std::string& address) {
  KMessage2RouterDeleteIPAddress request(address, 0);
  return Request(request, 93301);
}

int MorrowHelperProxy::DeleteRoutes() {
  KMessage2RouterDeleteRoutes request;
  return Request(request, 93312);
}
