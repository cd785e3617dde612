// The double-connection connector.
#include "localisers/QuorinOcmmDriver/orbis/kdoubleconnectionconnector.h"

#include <algorithm>
#include <vector>

#include "framework/core/klogger.h"
#include "framework/filers/mxmldocument.h"
#include "framework/k/kerrors.h"
#include "framework/k/ksocketudp.h"
#include "localisers/QuorinOcmmDriver/orbis/connectormessages.h"
#include "platform/winsock/winsock2.h"

namespace {

constexpr int kLogClass = 142100;

void RegisterConnectorNames() {
  KLogger* logger = KLogger::GetInstance();
  // Without a logger the connector works on, only its codes stay without names.
  if (!logger) return;
  logger->RegisterName(kLogClass, "KDoubleConnectionConnector");
  logger->RegisterName(142101, "AddRoute()");
  logger->RegisterName(142102, "OnEchoReply(): ignored unsupported version");
  logger->RegisterName(142200, "KMessageConnector2Acceptor_manifest");
  logger->RegisterName(142300, "KMessageAcceptor2Connector_accept");
  logger->RegisterName(142400, "KMessageConnector2Acceptor_token");
}

// A dotted IPv4 address, nothing else (no name, no padding).
bool IsIPv4Address(const std::string& text) {
  winsock::in_addr address;
  // inet_pton gives 1 only for a complete address, so both a malformed text (0) and an error (-1)
  // count as no address.
  return winsock::inet_pton(winsock::AF_INET, text.c_str(), &address) == 1;
}

// False means either that the address is not local or that the list could not be read; the caller
// has to look at failed to tell them apart.
bool IsLocalAddress(const std::string& address, bool* failed) {
  std::vector<std::string> locals;
  *failed = KSocket::GetLocalIpAddresses(&locals) != 0;
  return !*failed && std::find(locals.begin(), locals.end(), address) != locals.end();
}

}  // namespace

// The router proxy is built from m_network, as the network parameter has been moved from by then;
// this relies on m_network being declared before m_router.
KDoubleConnectionConnector::KDoubleConnectionConnector(KMessage& echoRequest,
                                                       OrbisNetworkSettings network,
                                                       KStopwatch::Clock clock)
    : m_echoRequest(echoRequest),
      m_network(std::move(network)),
      m_openingTimer(clock),
      m_scanTimer(clock),
      m_connectTimer(clock),
      m_router(std::make_unique<MorrowHelperProxy>(m_network.routerAddress,
                                                   m_network.routerPort)) {
  RegisterConnectorNames();
}

KDoubleConnectionConnector::~KDoubleConnectionConnector() { Reset(); }

// With 0 a refusal counts as a finished step; an override that returns something else makes
// GoConnectingSecondary report an error.
int KDoubleConnectionConnector::NotifyDenial(int, const std::string&) { return 0; }

void KDoubleConnectionConnector::SetState(int state) { m_state = state; }

// Sets the state directly instead of asking ChangeState, so it works from any state and cannot be
// refused. The timers run on: an owner that goes back to OPENING at once still waits for the rest
// of the opening interval.
void KDoubleConnectionConnector::Reset() {
  m_primary.reset();
  CloseUDPSocket();
  SetState(IDLE);
}

// Gives up the discovery socket as well, so the next attempt starts with a new one once the
// opening interval has passed.
void KDoubleConnectionConnector::FallBackToOpening() {
  m_primary.reset();
  CloseUDPSocket();
  SetState(OPENING);
}

// Acquires or releases what the transition needs before the state changes; a refused transition
// leaves the state as it was. The discovery socket lives from SCANNING to CONNECTINGSECONDARY, the
// primary connection only in CONNECTINGSECONDARY. Staying in the same state is allowed for IDLE
// alone.
int KDoubleConnectionConnector::ChangeState(int state) {
  const int from = m_state;
  bool allowed = false;
  switch (from) {
    case IDLE:
      allowed = state == IDLE || state == OPENING;
      break;
    case OPENING:
      if (state == SCANNING) {
        if (OpenUDPSocket() != 0) return K_CASCADE_ERROR(142102, this);
        allowed = true;
      } else {
        allowed = state == IDLE;
      }
      break;
    case SCANNING:
    case CONNECTINGPRIMARY:
      if (state == IDLE || state == OPENING) {
        CloseUDPSocket();
        allowed = true;
      } else {
        allowed = from == SCANNING ? state == CONNECTINGPRIMARY
                                   : state == SCANNING || state == CONNECTINGSECONDARY;
      }
      break;
    case CONNECTINGSECONDARY:
      if (state == IDLE || state == OPENING || state == CONNECTINGPRIMARY) {
        m_primary.reset();
        // CONNECTINGPRIMARY goes on receiving echo replies on the discovery socket, so it stays
        // open on the way back there.
        if (state != CONNECTINGPRIMARY) CloseUDPSocket();
        allowed = true;
      }
      break;
  }
  if (!allowed) return K_ROOT_ERROR(142103, this);
  SetState(state);
  return 0;
}

int KDoubleConnectionConnector::Go() {
  switch (m_state) {
    case OPENING:
      if (!m_openingTimer.Passed(kOpeningIntervalMs)) return 0;
      // Restarted before the attempt, so that failed openings are also spaced by the interval.
      m_openingTimer.Restart();
      return ChangeState(SCANNING);
    case SCANNING:
      return GoScanning();
    case CONNECTINGPRIMARY:
      return GoConnectingPrimary();
    case CONNECTINGSECONDARY:
      return GoConnectingSecondary();
    default:
      return 0;
  }
}

int KDoubleConnectionConnector::GoScanning() {
  if (!m_scanTimer.Passed(kScanIntervalMs)) return 0;
  m_scanTimer.Restart();
  if (Scan() != 0) {
    FallBackToOpening();
    return K_CASCADE_ERROR(142100, this);
  }
  return ChangeState(CONNECTINGPRIMARY);
}

int KDoubleConnectionConnector::GoConnectingPrimary() {
  KMessage* received = nullptr;
  const int result = m_udp->Receive(&received);
  std::unique_ptr<KMessage> message(received);
  // Code 2000 is no failure here: it goes on to the branch for a receive without a message.
  if (result != 0 && result != 2000) {
    FallBackToOpening();
    return K_CASCADE_ERROR(142100, this);
  }
  if (!message) {
    // Both tests read the timer that GoScanning restarted: 2017 ms after the scan the state goes
    // back, and since 1012 ms have then passed too, the next Go can scan at once.
    if (m_scanTimer.Passed(kConnectIntervalMs) && m_scanTimer.Passed(kScanIntervalMs)) {
      return ChangeState(SCANNING);
    }
    return 0;
  }
  // A reply to another request is dropped without an error, and the state goes on waiting.
  if (message->GetReference() != m_echoRequest.GetSequence()) return 0;
  const std::string sender = m_udp->GetLastSenderAddress();
  bool accept = false;
  int clientValue = -1;
  std::string first, second;
  // A failure here or in the steps below keeps the state and the discovery socket, so replies of
  // other servers can still be taken until the interval ends.
  if (PrepareManifest(sender, &accept, &clientValue, &first, &second) != 0) {
    return K_CASCADE_ERROR(142100, this);
  }
  if (!accept) return 0;
  // The reaction comes before the TCP connection, because a version-2 reply may first need a route
  // to its sender.
  if (message->ReactToEvent(this) != 0) return K_CASCADE_ERROR(142100, this);
  message.reset();
  if (ConnectPrimary(sender, clientValue, first, second) != 0) {
    return K_CASCADE_ERROR(142100, this);
  }
  m_serverAddress = sender;
  // Started once the manifest is sent, so the interval measures the wait for the accept message.
  m_connectTimer.Restart();
  return ChangeState(CONNECTINGSECONDARY);
}

int KDoubleConnectionConnector::GoConnectingSecondary() {
  // Tested before the receive: an accept message still unread after the interval is given up
  // together with the primary connection.
  if (m_connectTimer.Passed(kConnectIntervalMs)) return ChangeState(CONNECTINGPRIMARY);
  KMessage* received = nullptr;
  const int result = m_primary->Receive(&received);
  std::unique_ptr<KMessage> message(received);
  if (result == 2000 || (result == 0 && !message)) return 0;
  if (result != 0) {
    ChangeState(CONNECTINGPRIMARY);
    return K_CASCADE_ERROR(142100, this);
  }
  auto* accept = dynamic_cast<KMessageAcceptor2Connector_accept*>(message.get());
  if (!accept) {
    ChangeState(CONNECTINGPRIMARY);
    return K_ROOT_ERROR(142101, this);
  }
  if (!accept->GetRefusalText().empty()) {
    // Closes the primary connection; accept stays valid, as it points into the message this step
    // owns.
    ChangeState(CONNECTINGPRIMARY);
    // The server's error chain is set first, so that the local code is added to it.
    KErrorHandler::SetErrorChainText(accept->GetRefusalText());
    K_CASCADE_ERROR(142100, this);
    if (NotifyDenial(142100, accept->GetIdentityText()) != 0) {
      return K_CASCADE_ERROR(142100, this);
    }
    return 0;
  }
  std::unique_ptr<KNetObjectEthernetTCP> secondary;
  if (ConnectSecondary(m_serverAddress, accept->GetToken(), &secondary) != 0) {
    ChangeState(CONNECTINGPRIMARY);
    return K_CASCADE_ERROR(142100, this);
  }
  // m_primary is empty after the move whatever the result, so the ChangeState on failure has no
  // primary connection left to close.
  if (TransferDoubleConnection(m_serverAddress, accept->GetIdentityText(), std::move(m_primary),
                               std::move(secondary)) != 0) {
    ChangeState(CONNECTINGPRIMARY);
    return K_CASCADE_ERROR(142100, this);
  }
  // The search is over; the connector then rests in IDLE until its owner asks for OPENING again.
  CloseUDPSocket();
  SetState(IDLE);
  return 0;
}

int KDoubleConnectionConnector::OpenUDPSocket() {
  if (m_udp) return K_ROOT_ERROR(142106, this);
  auto udp = MakeDiscoveryNetObject(m_network.requestGroup.c_str(), m_network.discoveryPort);
  if (!udp->IsOpen()) return K_CASCADE_ERROR(142105, this);
  // Stored only when open, so a non-null m_udp stands for an opened socket.
  m_udp = std::move(udp);
  return 0;
}

void KDoubleConnectionConnector::CloseUDPSocket() {
  if (!m_udp) return;
  // The group is left while the socket still exists; the reset then closes it.
  if (JoinsReplyGroup()) m_udp->LeaveMulticastGroup(m_network.replyGroup.c_str());
  m_udp.reset();
}

bool KDoubleConnectionConnector::JoinsReplyGroup() const {
  return KSocketUDP::IsMulticastAddress(m_network.replyGroup.c_str());
}

int KDoubleConnectionConnector::Scan() {
  if (JoinsReplyGroup()) {
    // Each scan renews the membership. The result is ignored, since before the first join there is
    // no group to leave.
    m_udp->LeaveMulticastGroup(m_network.replyGroup.c_str());
    if (m_udp->JoinMulticastGroup(m_network.replyGroup.c_str(), "") != 0) {
      return K_CASCADE_ERROR(142104, this);
    }
  }
  // A version-2 reply may have pointed the socket at its sender: scans go to the group.
  m_udp->SetPeerName(m_network.requestGroup.c_str());
  m_udp->SetPeerPort(m_network.discoveryPort);
  if (m_udp->Send(m_echoRequest) != 0) return K_CASCADE_ERROR(142104, this);
  return 0;
}

int KDoubleConnectionConnector::ConnectPrimary(const std::string& address, int clientValue,
                                               const std::string& first,
                                               const std::string& second) {
  // Only a connection that does not open is tried again, up to four times and without a pause; a
  // manifest that cannot be sent ends the attempts at once.
  for (int attempt = 0; attempt < kPrimaryAttempts; ++attempt) {
    auto primary = MakeCommandNetObject(address.c_str(), m_network.primaryPort);
    if (!primary->IsOpen()) continue;
    KMessageConnector2Acceptor_manifest manifest(clientValue, first, second);
    if (primary->Send(manifest) != 0) return K_CASCADE_ERROR(142107, this);
    m_primary = std::move(primary);
    return 0;
  }
  return K_CASCADE_ERROR(142107, this);
}

// Fills secondary only after the token has been sent, so the caller's pointer stays untouched on
// failure.
int KDoubleConnectionConnector::ConnectSecondary(
    const std::string& address, std::uint16_t token,
    std::unique_ptr<KNetObjectEthernetTCP>* secondary) {
  auto connection = MakeDataNetObject(address.c_str(), m_network.secondaryPort);
  if (!connection->IsOpen()) return K_CASCADE_ERROR(142108, this);
  KMessageConnector2Acceptor_token message(token);
  if (connection->Send(message) != 0) return K_CASCADE_ERROR(142108, this);
  *secondary = std::move(connection);
  return 0;
}

std::string KDoubleConnectionConnector::ReadEchoReplyElement(const std::string& text,
                                                             const char* name) {
  MXmlDocument document(text.c_str());
  if (!document.FindElement() || !document.FindChildElement(name)) return std::string();
  return document.GetTextAt(document.GetChildPosition());
}

int KDoubleConnectionConnector::LeadingDecimal(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  // The value limit ends the loop after 1000000000 is reached, so value stays at or below
  // 9999999999 and cannot overflow a long long. "2.1" gives 2, "-7x" gives -7 and " 2" gives 0.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000000000; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return static_cast<int>(negative ? -value : value);
}

int KDoubleConnectionConnector::ReadEchoReplyVersion(const std::string& text) {
  // An empty text thus passes OnEchoReply as version 1 with nothing to do, while a text without a
  // Version element gives 0 and is refused there.
  return text.empty() ? 1 : LeadingDecimal(ReadEchoReplyElement(text, "Version"));
}

int KDoubleConnectionConnector::OnEchoReply(const std::string& text, std::uint16_t reference) {
  // Checked here too, as this method is public and can be called without the check in
  // GoConnectingPrimary.
  if (reference != m_echoRequest.GetSequence()) return K_ROOT_ERROR(142115, this);
  switch (ReadEchoReplyVersion(text)) {
    case 0:
      return K_ROOT_ERROR(142112, this);
    case 1:
      return 0;
    case 2:
      if (OnEchoReplyVersion2(text, reference) != 0) return K_CASCADE_ERROR(142111, this);
      return 0;
    default:
      return K_ROOT_ERROR(142113, this);
  }
}

int KDoubleConnectionConnector::OnEchoReplyVersion2(const std::string& text,
                                                    std::uint16_t reference) {
  const std::string remote = ReadEchoReplyElement(text, "IpAddressRemote");
  if (remote.empty()) return K_ROOT_ERROR(142110, this);
  const std::string sender = m_udp->GetLastSenderAddress();
  const std::uint16_t senderPort = m_udp->GetLastSenderPort();
  // Peer text goes into the route text and to the router only as a plain address.
  if (!IsIPv4Address(remote) || !IsIPv4Address(sender)) return K_ROOT_ERROR(142110, this);
  bool failed = false;
  // A server on this computer needs no route. The test of failed has to follow, because a list
  // that could not be read also gives false.
  if (IsLocalAddress(sender, &failed)) return 0;
  if (failed) return K_CASCADE_ERROR(142109, this);
  // Both addresses hold only digits and dots after the check above, so they need no XML escaping.
  const std::string route = "<Route><Version>2</Version><IpAddressRemote>" + remote +
                            "</IpAddressRemote><IpAddressConfig>" + sender +
                            "</IpAddressConfig></Route>";
  // The route is added first, so the sender is told of it only when it exists.
  if (AddRoute(sender, remote) != 0) return K_CASCADE_ERROR(142109, this);
  // The answer goes to the replying computer alone; the next Scan points the socket back at the
  // request group.
  m_udp->SetPeerName(sender.c_str());
  m_udp->SetPeerPort(senderPort);
  KMessageRemote2ParvoConfig_echoRoute echoRoute(route, reference);
  if (m_udp->Send(echoRoute) != 0) return K_CASCADE_ERROR(142109, this);
  return 0;
}

int KDoubleConnectionConnector::AddRoute(const std::string& sender, const std::string& remote) {
  if (m_router->AddRoute(sender, remote) != 0) return K_CASCADE_ERROR(142114, this);
  return 0;
}
