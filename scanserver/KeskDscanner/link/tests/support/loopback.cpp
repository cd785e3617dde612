// The loopback peer of the transport tests.
#include "scanserver/KeskDscanner/link/tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace linktest {

Peer::Peer() {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(a);
  if (::bind(m_listener, reinterpret_cast<::sockaddr*>(&a), sizeof(a)) == 0 &&
      ::listen(m_listener, 4) == 0 &&
      ::getsockname(m_listener, reinterpret_cast<::sockaddr*>(&a), &length) == 0) {
    m_port = ntohs(a.sin_port);
  }
}

Peer::~Peer() {
  CloseConnection();
  CloseListener();
}

bool Peer::Accept(int timeoutMs) {
  ::pollfd p{m_listener, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
  return m_connection >= 0;
}

bool Peer::Write(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(m_connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

Bytes Peer::Read(std::size_t count, int timeoutMs) {
  Bytes out(count);
  std::size_t done = 0;
  while (done < count) {
    ::pollfd p{m_connection, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) break;
    ssize_t n = ::recv(m_connection, out.data() + done, count - done, 0);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

void Peer::CloseConnection() {
  if (m_connection >= 0) ::close(m_connection);
  m_connection = -1;
}

void Peer::CloseListener() {
  if (m_listener >= 0) ::close(m_listener);
  m_listener = -1;
}

std::uint16_t ClosedPort() {
  Peer peer;
  return peer.port();
}

std::unique_ptr<KNetObjectEthernetTCP> Connect(Peer& peer, std::uint32_t sendSize,
                                               std::uint32_t receiveSize,
                                               std::uint32_t receiveTimeoutMs,
                                               bool minimumLatency) {
  auto transport = std::make_unique<KNetObjectEthernetTCP>(
      "127.0.0.1", peer.port(), sendSize, receiveSize, true, minimumLatency, 0, 0, 1, 0,
      receiveTimeoutMs, 1000);
  if (!transport->IsOpen() || !peer.Accept()) return nullptr;
  return transport;
}

}  // namespace linktest
