// A peer for the link's transport tests on 127.0.0.1: a listening socket on an ephemeral port
// and the raw bytes of the accepted connection, with bounded waits.
#pragma once

#include <cstdint>
#include <memory>

#include "scanserver/KeskDscanner/link/knetobjectethernettcp.h"
#include "scanserver/KeskDscanner/link/tests/support/bytes.h"

namespace linktest {

class Peer {
 public:
  Peer();   // listens
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  std::uint16_t port() const { return m_port; }
  // Accepts the connection (at most timeoutMs); false when none came.
  bool Accept(int timeoutMs = 2000);
  bool Write(const Bytes& bytes);
  // Exactly count bytes within timeoutMs, or fewer when the time ran out or the peer closed.
  Bytes Read(std::size_t count, int timeoutMs = 2000);
  // Closes the accepted connection; the listener stays.
  void CloseConnection();
  void CloseListener();

 private:
  int m_listener = -1;
  int m_connection = -1;
  std::uint16_t m_port = 0;
};

// A port of 127.0.0.1 on which nothing listens.
std::uint16_t ClosedPort();

// A transport connected to the peer (which has accepted it).
std::unique_ptr<KNetObjectEthernetTCP> Connect(Peer& peer, std::uint32_t sendSize = 65562,
                                               std::uint32_t receiveSize = 65562,
                                               std::uint32_t receiveTimeoutMs = 500,
                                               bool minimumLatency = false);

}  // namespace linktest
