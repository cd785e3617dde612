// The scripted peer of the optical-CMM link's framing tests: a listening socket on an ephemeral
// port of 127.0.0.1 and the raw bytes of the one connection it accepts, every wait bounded.
// Frames are built here by hand from the header layout, not by the code under test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/k/testing/loopbackpeer.h"
#include "localisers/QuorinOcmmDriver/k/knetobjectethernet.h"

namespace ocmmtest {

using WireBytes = std::vector<std::uint8_t>;
using Peer = ktest::LoopbackPeer;

// "08 00 98 00" -> bytes; bytes -> "08 00 98 00".
WireBytes WireHex(const std::string& text);
std::string WireText(const WireBytes& bytes);
// A frame with the given header fields and body; length defaults to 8 + the body's size.
WireBytes WireFrame(std::uint16_t classId, std::uint16_t sequence, std::uint16_t reference,
            const WireBytes& body, int length = -1);
WireBytes WireJoin(const std::vector<WireBytes>& parts);

// The codes of the calling thread's error tree, root first.
std::vector<int> TreeCodes();

// A network object connected to the peer, which has accepted it; null when that failed.
std::unique_ptr<KNetObjectEthernetTCP> Connect(Peer& peer, std::uint32_t size = 65535,
                                               std::uint32_t remainderTimeoutMs = 100,
                                               std::uint32_t flowControlTimeoutMs = 1000);

}  // namespace ocmmtest
