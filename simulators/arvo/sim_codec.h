// The simulator's own codec of the arm link: frames of DLE STX, payload with every 0x10 doubled,
// the checksum (NOT of the payload's byte sum, doubled when it is 0x10), DLE ETX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace arvosim {

using Bytes = std::vector<std::uint8_t>;

// The frame on the wire; badChecksum sends the checksum plus one.
Bytes EncodeFrame(const Bytes& payload, bool badChecksum = false);
// The same into wire, which keeps its storage.
void EncodeFrame(const Bytes& payload, Bytes& wire, bool badChecksum = false);

// Finds command frames in the bytes the driver sends. Bytes outside frames and frames that
// fail their checksum or break the stuffing are counted and dropped.
class FrameReader {
 public:
  // A whole, checked payload when byte ends one.
  std::optional<Bytes> Feed(std::uint8_t byte);
  std::size_t dropped() const { return m_dropped; }
  std::size_t badFrames() const { return m_badFrames; }

 private:
  enum class State { kOutside, kOutsideEscape, kInside, kInsideEscape };
  State m_state = State::kOutside;
  Bytes m_frame;  // payload and checksum, unstuffed
  std::size_t m_dropped = 0;
  std::size_t m_badFrames = 0;
  static constexpr std::size_t kLimit = 4096;
};

}  // namespace arvosim
