// The simulator's own framing of the controller link: a 10-byte big-endian header (frame
// length including the header, class id, sequence, reference) and the body. A reader finds
// frames in a byte stream; it trusts no length and gives up on a stream whose length is out of
// range, counting the bytes it dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scansim {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kHeaderSize = 10;

struct Frame {
  std::uint16_t classId = 0;
  std::uint16_t sequence = 0;
  std::uint16_t reference = 0;
  Bytes body;
};

// Appends the frame's bytes to out.
void AppendFrame(Bytes& out, std::uint16_t classId, std::uint16_t sequence,
                 std::uint16_t reference, const std::uint8_t* body, std::size_t bodyLength);

class FrameReader {
 public:
  explicit FrameReader(std::size_t maxFrame) : m_maxFrame(maxFrame) {}
  void Feed(const std::uint8_t* bytes, std::size_t count);
  // The next whole frame, if one is buffered.
  std::optional<Frame> Next();
  // A length field below 10 or above the limit: the stream cannot be followed any more.
  bool Broken() const { return m_broken; }
  std::size_t Dropped() const { return m_dropped; }

 private:
  std::size_t m_maxFrame;
  Bytes m_buffer;
  std::size_t m_start = 0;
  bool m_broken = false;
  std::size_t m_dropped = 0;
};

// Big-endian reading within a body: every read answers false past its end.
class BodyReader {
 public:
  explicit BodyReader(const Bytes& body) : m_body(body) {}
  bool U8(std::uint8_t* v);
  bool U16(std::uint16_t* v);
  bool U32(std::uint32_t* v);
  bool F64(double* v);
  // A NUL-terminated text.
  bool Text(std::string* text);
  // A u32 count, then that many bytes.
  bool String(std::string* text);
  bool Raw(std::size_t count, const std::uint8_t** bytes);
  std::size_t Left() const { return m_body.size() - m_at; }

 private:
  const Bytes& m_body;
  std::size_t m_at = 0;
};

// Big-endian writing.
void PutU8(Bytes& b, std::uint8_t v);
void PutU16(Bytes& b, std::uint16_t v);
void PutU32(Bytes& b, std::uint32_t v);
void PutF64(Bytes& b, double v);

}  // namespace scansim
