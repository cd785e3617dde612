// The scripted loopback peer and byte helpers.
#include "localisers/QuorinOcmmDriver/k/tests/support/loopback.h"

#include <cstdio>
#include <sstream>

#include "framework/k/kerrors.h"
#include "framework/k/testing/errortree.h"

namespace ocmmtest {

// Words are split at white space and read in base 16, so an empty text gives an empty body. A word
// that is not hexadecimal makes std::stoul throw.
WireBytes WireHex(const std::string& text) {
  WireBytes bytes;
  std::istringstream in(text);
  std::string word;
  while (in >> word) bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
  return bytes;
}

std::string WireText(const WireBytes& bytes) {
  std::string text;
  // Two digits and the terminator fit in the cell.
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
  // A negative length means the true one, so a body of 4 bytes announces 12. Any other value goes
  // into the header as given, which lets a test announce a length that does not match the body.
  const auto total = static_cast<std::uint16_t>(length < 0 ? body.size() + 8 : length);
  WireBytes frame;
  // Four 16-bit fields, low byte first: a total of 8 becomes 08 00.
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

std::vector<int> TreeCodes() { return ktest::ErrorCodes(); }

std::unique_ptr<KNetObjectEthernetTCP> Connect(Peer& peer, std::uint32_t size,
                                               std::uint32_t remainderTimeoutMs,
                                               std::uint32_t flowControlTimeoutMs) {
  auto net = std::make_unique<KNetObjectEthernetTCP>("127.0.0.1", peer.port(), size, size, true,
                                                     false, 0, 0, 1, 0, remainderTimeoutMs,
                                                     flowControlTimeoutMs);
  // The object connects in its constructor and the peer accepts afterwards on the same thread.
  // This works because a listening socket completes the connection before it is accepted.
  if (!net->IsOpen() || !peer.Accept()) return nullptr;
  return net;
}

}  // namespace ocmmtest
