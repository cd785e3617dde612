// The loopback peer of the K links' transport tests.
#include "framework/k/testing/loopbackpeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ktest {

// Plays the far end of a link with plain blocking sockets. The constructor opens the listener,
// port() tells the link where to connect, and Accept() must succeed before Write() or Read(),
// which both work on the accepted connection. A setup step that fails leaves the port at 0.
LoopbackPeer::LoopbackPeer() {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(m_listener, reinterpret_cast<::sockaddr*>(&address), sizeof(address)) == 0 &&
      ::listen(m_listener, 4) == 0 &&
      ::getsockname(m_listener, reinterpret_cast<::sockaddr*>(&address), &length) == 0) {
    m_port = ntohs(address.sin_port);
  }
}

LoopbackPeer::~LoopbackPeer() {
  CloseConnection();
  CloseListener();
}

bool LoopbackPeer::Accept(int timeoutMs) {
  ::pollfd p{m_listener, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
  return m_connection >= 0;
}

bool LoopbackPeer::Write(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer a false return instead of a SIGPIPE that would end the test
    // process. A short send continues from done.
    const ssize_t n = ::send(m_connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

LoopbackPeer::Bytes LoopbackPeer::Read(std::size_t count, int timeoutMs) {
  Bytes out(count);
  std::size_t done = 0;
  while (done < count) {
    ::pollfd p{m_connection, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) break;
    const ssize_t n = ::recv(m_connection, out.data() + done, count - done, 0);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Cuts off the places that were never filled: 3 bytes received of 8 give a vector of 3.
  out.resize(done);
  return out;
}

void LoopbackPeer::CloseConnection() {
  if (m_connection >= 0) ::close(m_connection);
  // The -1 makes a second close, such as the destructor's, do nothing.
  m_connection = -1;
}

void LoopbackPeer::CloseListener() {
  if (m_listener >= 0) ::close(m_listener);
  m_listener = -1;
}

}  // namespace ktest
