// Framing of the simulator.
#include "simulators/arvo/sim_codec.h"

namespace arvosim {
namespace {
// Wraps payloads in frames and recovers them from a byte stream. A frame is DLE STX, the payload,
// a checksum and DLE ETX, with each DLE in the payload or checksum doubled so that a single one
// marks control. FrameReader keeps its state between bytes, so a frame may arrive in pieces.
constexpr std::uint8_t DLE = 0x10, STX = 0x02, ETX = 0x03;
}

Bytes EncodeFrame(const Bytes& payload, bool badChecksum) {
  Bytes wire;
  EncodeFrame(payload, wire, badChecksum);
  return wire;
}

void EncodeFrame(const Bytes& payload, Bytes& wire, bool badChecksum) {
  wire.clear();
  wire.reserve(2 * payload.size() + 6);  // every byte and the checksum doubled at most
  wire.push_back(DLE);
  wire.push_back(STX);
  unsigned sum = 0;
  auto put = [&wire](std::uint8_t b) {
    wire.push_back(b);
    if (b == DLE) wire.push_back(DLE);
  };
  for (std::uint8_t b : payload) {
    sum += b;
    put(b);
  }
  // The complement makes payload and checksum add up to 0xFF modulo 256, which Feed tests. Payload
  // 10 05 sums to 15, so the checksum is EA and the wire carries 10 02 10 10 05 EA 10 03.
  auto checksum = static_cast<std::uint8_t>(~sum);
  if (badChecksum) ++checksum;
  put(checksum);
  wire.push_back(DLE);
  wire.push_back(ETX);
}

std::optional<Bytes> FrameReader::Feed(std::uint8_t byte) {
  switch (m_state) {
    case State::kOutside:
      if (byte == DLE) m_state = State::kOutsideEscape;
      else ++m_dropped;
      return std::nullopt;
    case State::kOutsideEscape:
      if (byte == STX) {
        m_frame.clear();
        m_state = State::kInside;
      } else {
        m_dropped += 2;
        // A second DLE may itself open a frame, so 10 10 02 still starts one.
        m_state = byte == DLE ? State::kOutsideEscape : State::kOutside;
      }
      return std::nullopt;
    case State::kInside:
      if (byte == DLE) {
        m_state = State::kInsideEscape;
      } else if (m_frame.size() < kLimit) {
        m_frame.push_back(byte);
      } else {
        ++m_badFrames;
        m_state = State::kOutside;
      }
      return std::nullopt;
    case State::kInsideEscape:
      if (byte == DLE && m_frame.size() < kLimit) {
        m_frame.push_back(DLE);
        m_state = State::kInside;
        return std::nullopt;
      }
      m_state = State::kOutside;
      if (byte == ETX && !m_frame.empty()) {
        unsigned sum = 0;
        for (std::uint8_t b : m_frame) sum += b;
        if ((sum & 0xFF) == 0xFF) {
          // Removes the checksum. A frame holding only FF yields an empty payload, which still
          // counts as a command.
          m_frame.pop_back();
          return m_frame;
        }
      }
      ++m_badFrames;
      if (byte == STX) {  // a new frame begins where the broken one stopped
        m_frame.clear();
        m_state = State::kInside;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace arvosim
