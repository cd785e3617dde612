// The frame of the scanner controller link, the same on the control and the data connection:
// a 10-byte header, all fields big-endian, then the message body. The length counts the
// whole frame, header included; frames follow each other with nothing between them.
//
//   offset 0  u32 length     body length + 10
//   offset 4  u16 class id   the message's class
//   offset 6  u16 sequence   the sender's counter, never 0
//   offset 8  u16 reference  the sequence of the message answered, 0 for none
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/k/kcursor.h"

// The cursors of the link's message bodies.
using KWriteCursor = KWriteCursorOf<KByteOrder::kBigEndian>;
using KReadCursor = KReadCursorOf<KByteOrder::kBigEndian>;

namespace kframe {

inline constexpr std::size_t kHeaderSize = 10;
inline constexpr std::size_t kLengthOffset = 0;
inline constexpr std::size_t kClassIdOffset = 4;
inline constexpr std::size_t kSequenceOffset = 6;
inline constexpr std::size_t kReferenceOffset = 8;

// Ports of a controller.
inline constexpr std::uint16_t kControlPort = 50070;
inline constexpr std::uint16_t kDataPort = 50071;

struct Header {
  std::uint32_t length = 0;
  std::uint16_t classId = 0;
  std::uint16_t sequence = 0;
  std::uint16_t reference = 0;
};

inline void WriteHeader(std::uint8_t* out, const Header& h) {
  KToWire<KByteOrder::kBigEndian>(h.length, out + kLengthOffset);
  KToWire<KByteOrder::kBigEndian>(h.classId, out + kClassIdOffset);
  KToWire<KByteOrder::kBigEndian>(h.sequence, out + kSequenceOffset);
  KToWire<KByteOrder::kBigEndian>(h.reference, out + kReferenceOffset);
}

// The header at bytes; false when fewer than kHeaderSize bytes are available.
inline bool ReadHeader(const std::uint8_t* bytes, std::size_t available, Header* h) {
  if (available < kHeaderSize) return false;
  h->length = KFromWire<KByteOrder::kBigEndian, std::uint32_t>(bytes + kLengthOffset);
  h->classId = KFromWire<KByteOrder::kBigEndian, std::uint16_t>(bytes + kClassIdOffset);
  h->sequence = KFromWire<KByteOrder::kBigEndian, std::uint16_t>(bytes + kSequenceOffset);
  h->reference = KFromWire<KByteOrder::kBigEndian, std::uint16_t>(bytes + kReferenceOffset);
  return true;
}

// The sequence number that follows `counter`: 0 is skipped.
inline std::uint16_t NextSequence(std::uint16_t counter) {
  std::uint16_t next = static_cast<std::uint16_t>(counter + 1);
  return next == 0 ? 1 : next;
}

}  // namespace kframe
