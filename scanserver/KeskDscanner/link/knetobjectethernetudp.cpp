// The UDP transport.
#include "scanserver/KeskDscanner/link/knetobjectethernetudp.h"

#include "scanserver/KeskDscanner/link/kerrors.h"

// Carries the frames of the base class as datagrams over one owned UDP socket bound through the
// given local port. The constructor opens it and sets the options asked for; if a step fails the
// socket is dropped, and sending and receiving then answer with their own errors. Outgoing data
// uses the peer name and port held by the base, while each receive records where its datagram came
// from.
KNetObjectEthernetUDP::KNetObjectEthernetUDP(std::uint32_t sendSize, std::uint32_t receiveSize,
                                             const char* peerName, int peerPort,
                                             std::uint16_t localPort, bool nonBlocking,
                                             bool minimumLatency, long waitSeconds,
                                             long waitMicroseconds)
    : KNetObjectEthernet(sendSize, receiveSize, peerName, peerPort, nonBlocking, minimumLatency,
                         waitSeconds, waitMicroseconds, kReceiveTimeoutMs, kSendTimeoutMs),
      m_socket(std::make_unique<KSocketUDP>()) {
  // The conditions run from left to right and stop at the first failure, so the options are tried
  // only on an opened socket.
  if (m_socket->Open(localPort) != 0 || (nonBlocking && m_socket->SetNonBlocking() != 0) ||
      (minimumLatency && m_socket->SetMinimumLatency() != 0)) {
    K_CASCADE_ERROR(2300, this);
    m_socket.reset();
  }
}

KNetObjectEthernetUDP::~KNetObjectEthernetUDP() = default;

int KNetObjectEthernetUDP::WaitForIncomingData(bool* available) {
  *available = false;
  return K_ROOT_ERROR(1, this);
}

winsock::SOCKET KNetObjectEthernetUDP::GetSocketHandle() const {
  return m_socket ? m_socket->GetHandle() : winsock::INVALID_SOCKET;
}

void KNetObjectEthernetUDP::CloseSocket() {
  if (m_socket) m_socket->Close();
}

int KNetObjectEthernetUDP::Send_interfaceFunction(const std::uint8_t* bytes, std::uint32_t count,
                                                  std::uint32_t* sent) {
  *sent = 0;
  if (!m_socket) return K_ROOT_ERROR(2301, this);
  // The peer is named on every send, as no connection is set up here.
  return m_socket->Send(bytes, count, m_peerName.c_str(), static_cast<std::uint16_t>(m_peerPort),
                        sent);
}

int KNetObjectEthernetUDP::Receive_interfaceFunction(std::uint8_t* buffer, std::uint32_t room,
                                                     std::uint32_t* received) {
  *received = 0;
  if (!m_socket) return K_ROOT_ERROR(2302, this);
  // The sender is stored beside the peer, not over it: receiving from another address does not
  // redirect later sends.
  return m_socket->Receive(buffer, room, &m_lastSenderAddress, &m_lastSenderPort, received);
}
