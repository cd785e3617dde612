// The raw peer of a K link's transport tests: a listening socket on an ephemeral port of
// 127.0.0.1 and the bytes of the one connection it accepts, every wait bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ktest {

class LoopbackPeer {
 public:
  using Bytes = std::vector<std::uint8_t>;

  LoopbackPeer();  // listens
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::uint16_t port() const { return m_port; }
  // Accepts the connection within timeoutMs; false when none came.
  bool Accept(int timeoutMs = 2000);
  bool Write(const Bytes& bytes);
  // Exactly count bytes within timeoutMs, fewer when the time ran out or the connection closed.
  Bytes Read(std::size_t count, int timeoutMs = 2000);
  // Closes the accepted connection; the listener stays.
  void CloseConnection();
  void CloseListener();

 private:
  int m_listener = -1;
  int m_connection = -1;
  std::uint16_t m_port = 0;
};

}  // namespace ktest
