// The driver's network objects.
#include "localisers/QuorinOcmmDriver/k/knetobjects.h"

namespace {

// The remainder time-out limits how long a frame that has started may take to complete; the
// flow-control one limits the wait for a socket that refuses data.
constexpr std::uint32_t kTcpRemainderTimeoutMs = 100;
constexpr std::uint32_t kTcpFlowControlTimeoutMs = 1000;

// One size serves as both send buffer and receive window, so it bounds a datagram's whole frame,
// header included, in either direction.
std::unique_ptr<KNetObjectEthernetUDP> MakeUdp(const char* peer, std::uint16_t port,
                                               std::uint32_t size) {
  return std::make_unique<KNetObjectEthernetUDP>(size, size, peer, port, 0, true, false, 0, 0);
}

std::unique_ptr<KNetObjectEthernetTCP> MakeTcp(const char* host, std::uint16_t port,
                                               std::uint32_t size, bool noDelay,
                                               long connectMicroseconds) {
  // The connect time is split into whole seconds and the rest: 250000 gives 0 s and 250000 us,
  // 1000000 gives 1 s and 0 us.
  return std::make_unique<KNetObjectEthernetTCP>(
      host, port, size, size, true, noDelay, 0, 0, connectMicroseconds / 1000000,
      connectMicroseconds % 1000000, kTcpRemainderTimeoutMs, kTcpFlowControlTimeoutMs);
}

}  // namespace

std::unique_ptr<KNetObjectEthernetUDP> MakeDiscoveryNetObject(const char* peer,
                                                              std::uint16_t port) {
  return MakeUdp(peer, port, 1000);
}

std::unique_ptr<KNetObjectEthernetUDP> MakeRouterNetObject(const char* peer, std::uint16_t port) {
  return MakeUdp(peer, port, 32768);
}

std::unique_ptr<KNetObjectEthernetTCP> MakeCommandNetObject(const char* host,
                                                            std::uint16_t port) {
  // A frame above 40000 bytes is refused by Send even though the header could express its length.
  return MakeTcp(host, port, 40000, false, 250000);
}

std::unique_ptr<KNetObjectEthernetTCP> MakeDataNetObject(const char* host, std::uint16_t port) {
  // 65535 is the largest total the 16-bit length field can carry, so the buffers never limit a
  // frame further.
  return MakeTcp(host, port, 65535, true, 1000000);
}
