// The loopback peer of the transport tests.
#include "scanserver/KeskDscanner/link/tests/support/loopback.h"

namespace linktest {

// Supplies the two ends of a loopback connection, or a port that refuses one. The port comes from
// a peer that is destroyed on return, which leaves a number nobody listens on.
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
  // A null result covers failure on either side, so callers test it once.
  if (!transport->IsOpen() || !peer.Accept()) return nullptr;
  return transport;
}

}  // namespace linktest
