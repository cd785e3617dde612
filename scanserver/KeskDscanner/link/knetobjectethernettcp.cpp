// The TCP transport.
#include "scanserver/KeskDscanner/link/knetobjectethernettcp.h"

#include "scanserver/KeskDscanner/link/kerrors.h"

// Supplies the framing base class with a byte stream over one owned TCP socket, either opened here
// as a client or handed in by the caller. Both constructors pass the sizes, waits and time-outs to
// the base and then set the socket options; a failure on the way leaves the object with a null
// socket. That null is the state which the wait, send and receive functions turn into their own
// error numbers. Connect puts a new socket in its place.
KNetObjectEthernetTCP::KNetObjectEthernetTCP(const char* host, std::uint16_t port,
                                             std::uint32_t sendSize, std::uint32_t receiveSize,
                                             bool nonBlocking, bool minimumLatency,
                                             long waitSeconds, long waitMicroseconds,
                                             long connectSeconds, long connectMicroseconds,
                                             std::uint32_t receiveTimeoutMs,
                                             std::uint32_t sendTimeoutMs)
    : KNetObjectEthernet(sendSize, receiveSize, host, port, nonBlocking, minimumLatency,
                         waitSeconds, waitMicroseconds, receiveTimeoutMs, sendTimeoutMs),
      m_socket(std::make_unique<KSocketTCP>()) {
  // The socket is connected before ApplyOptions runs, so non-blocking mode is not yet set by this
  // class while the connection is made.
  if (m_socket->OpenClientSocket(host, port, connectSeconds, connectMicroseconds) != 0) {
    K_CASCADE_ERROR(2203, this);
    m_socket.reset();
    return;
  }
  ApplyOptions();
}

// Takes ownership of the socket, which is destroyed if an option cannot be set. The base gets no
// peer name and port 0, since the connection was made elsewhere.
KNetObjectEthernetTCP::KNetObjectEthernetTCP(KSocketTCP* socket, std::uint32_t sendSize,
                                             std::uint32_t receiveSize, bool nonBlocking,
                                             bool minimumLatency, long waitSeconds,
                                             long waitMicroseconds,
                                             std::uint32_t receiveTimeoutMs,
                                             std::uint32_t sendTimeoutMs)
    : KNetObjectEthernet(sendSize, receiveSize, nullptr, 0, nonBlocking, minimumLatency,
                         waitSeconds, waitMicroseconds, receiveTimeoutMs, sendTimeoutMs),
      m_socket(socket) {
  if (!m_socket) {
    K_ROOT_ERROR(2204, this);
    return;
  }
  ApplyOptions();
}

KNetObjectEthernetTCP::~KNetObjectEthernetTCP() = default;

bool KNetObjectEthernetTCP::ApplyOptions() {
  // Each option is touched only when its flag asks for it, and a failed first option skips the
  // second.
  if ((m_nonBlocking && m_socket->SetNonBlocking() != 0) ||
      (m_minimumLatency && m_socket->SetMinimumLatency() != 0)) {
    K_CASCADE_ERROR(2203, this);
    m_socket.reset();
    return false;
  }
  return true;
}

int KNetObjectEthernetTCP::Connect(const char* host, std::uint16_t port, long connectSeconds,
                                   long connectMicroseconds) {
  // The old connection is given up first, so a failed Connect leaves no connection at all, not the
  // earlier one.
  CloseSocket();
  m_socket = std::make_unique<KSocketTCP>();
  if (m_socket->OpenClientSocket(host, port, connectSeconds, connectMicroseconds) != 0 ||
      !ApplyOptions()) {
    m_socket.reset();
    return K_CASCADE_ERROR(2201, this);
  }
  // Both positions go back to zero so that bytes left from the previous connection are not read as
  // the start of the new stream.
  m_read = m_write = 0;
  return 0;
}

int KNetObjectEthernetTCP::WaitForIncomingData(bool* available) {
  *available = false;
  if (!m_socket) return K_ROOT_ERROR(2206, this);
  // A result of 0 says that the wait itself worked; whether data came is told by available alone.
  if (m_socket->WaitForIncomingData(available, GetWaitSeconds(), GetWaitMicroseconds()) != 0) {
    *available = false;
    return K_CASCADE_ERROR(2113, this);
  }
  return 0;
}

winsock::SOCKET KNetObjectEthernetTCP::GetSocketHandle() const {
  return m_socket ? m_socket->GetHandle() : winsock::INVALID_SOCKET;
}

void KNetObjectEthernetTCP::CloseSocket() {
  // The socket object stays in place after closing, so later calls still reach it and do not take
  // the null-socket errors.
  if (m_socket) m_socket->Close();
}

int KNetObjectEthernetTCP::Send_interfaceFunction(const std::uint8_t* bytes, std::uint32_t count,
                                                  std::uint32_t* sent) {
  *sent = 0;
  if (!m_socket) return K_ROOT_ERROR(2207, this);
  return m_socket->Send(bytes, count, sent);
}

int KNetObjectEthernetTCP::Receive_interfaceFunction(std::uint8_t* buffer, std::uint32_t room,
                                                     std::uint32_t* received) {
  *received = 0;
  if (!m_socket) return K_ROOT_ERROR(2208, this);
  return m_socket->Receive(buffer, room, received);
}
