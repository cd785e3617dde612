// The peer of the link's transport tests on 127.0.0.1 and a transport connected to it.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/k/testing/loopbackpeer.h"
#include "scanserver/KeskDscanner/link/knetobjectethernettcp.h"
#include "scanserver/KeskDscanner/link/tests/support/bytes.h"

namespace linktest {

using Peer = ktest::LoopbackPeer;

// A port of 127.0.0.1 on which nothing listens.
std::uint16_t ClosedPort();

// A transport connected to the peer (which has accepted it).
std::unique_ptr<KNetObjectEthernetTCP> Connect(Peer& peer, std::uint32_t sendSize = 65562,
                                               std::uint32_t receiveSize = 65562,
                                               std::uint32_t receiveTimeoutMs = 500,
                                               bool minimumLatency = false);

}  // namespace linktest
