// The Arvo link frame: DLE STX, the stuffed payload, a checksum (NOT of the payload's 8-bit
// sum), DLE ETX. A payload byte 0x10 and a checksum 0x10 are sent twice.
#pragma once

#include <cstdint>

namespace arvo {

inline constexpr std::uint8_t kDle = 0x10;
inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;

inline constexpr unsigned kCommandBytes = 128;  // a whole command frame
inline constexpr unsigned kReplyBytes = 1024;   // an unstuffed reply payload
inline constexpr unsigned kStrayBytes = 256;    // out-of-packet bytes logged at once

}  // namespace arvo
