// The scripted loopback peer and byte helpers.
#include "localisers/QuorinOcmmDriver/k/tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "framework/k/kerrors.h"

namespace ocmmtest {

WireBytes WireHex(const std::string& text) {
  WireBytes bytes;
  std::istringstream in(text);
  std::string word;
  while (in >> word) bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
  return bytes;
}

std::string WireText(const WireBytes& bytes) {
  std::string text;
  char cell[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(cell, sizeof(cell), "%02X", b);
    if (!text.empty()) text += ' ';
    text += cell;
  }
  return text;
}

WireBytes WireFrame(std::uint16_t classId, std::uint16_t sequence, std::uint16_t reference,
            const WireBytes& body, int length) {
  const auto total = static_cast<std::uint16_t>(length < 0 ? body.size() + 8 : length);
  WireBytes frame;
  for (std::uint16_t field : {total, classId, sequence, reference}) {
    frame.push_back(static_cast<std::uint8_t>(field & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(field >> 8));
  }
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

WireBytes WireJoin(const std::vector<WireBytes>& parts) {
  WireBytes all;
  for (const WireBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<int> TreeCodes() {
  const KErrorHandler* tree = KErrorHandler::GetForCurrentThread();
  std::vector<int> codes;
  for (int i = 0; i <= tree->GetLastIndex(); ++i) codes.push_back(tree->GetCode(i));
  return codes;
}

Peer::Peer() {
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

Peer::~Peer() {
  CloseConnection();
  if (m_listener >= 0) ::close(m_listener);
}

bool Peer::Accept(int timeoutMs) {
  ::pollfd p{m_listener, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
  return m_connection >= 0;
}

bool Peer::Write(const WireBytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(m_connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

WireBytes Peer::Read(std::size_t count, int timeoutMs) {
  WireBytes out(count);
  std::size_t done = 0;
  while (done < count) {
    ::pollfd p{m_connection, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) break;
    const ssize_t n = ::recv(m_connection, out.data() + done, count - done, 0);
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

std::unique_ptr<KNetObjectEthernetTCP> Connect(Peer& peer, std::uint32_t size,
                                               std::uint32_t remainderTimeoutMs,
                                               std::uint32_t flowControlTimeoutMs) {
  auto net = std::make_unique<KNetObjectEthernetTCP>("127.0.0.1", peer.port(), size, size, true,
                                                     false, 0, 0, 1, 0, remainderTimeoutMs,
                                                     flowControlTimeoutMs);
  if (!net->IsOpen() || !peer.Accept()) return nullptr;
  return net;
}

}  // namespace ocmmtest
