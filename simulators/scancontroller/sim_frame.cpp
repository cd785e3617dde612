// The simulator's framing.
#include "simulators/scancontroller/sim_frame.h"

#include <cstring>

namespace scansim {

void PutU8(Bytes& b, std::uint8_t v) { b.push_back(v); }
// The high byte goes first and each cast keeps the low eight bits, so 321 is written as 0x01 0x41.
void PutU16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void PutU32(Bytes& b, std::uint32_t v) {
  PutU16(b, static_cast<std::uint16_t>(v >> 16));
  PutU16(b, static_cast<std::uint16_t>(v));
}
// Copies the bit pattern into an integer, since reading a double through an integer pointer is
// undefined, then writes it high half first.
void PutF64(Bytes& b, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  PutU32(b, static_cast<std::uint32_t>(bits >> 32));
  PutU32(b, static_cast<std::uint32_t>(bits));
}

// The length field counts the header too: a 2-byte body gives 12. What out already holds stays, so
// several frames can share one buffer.
void AppendFrame(Bytes& out, std::uint16_t classId, std::uint16_t sequence,
                 std::uint16_t reference, const std::uint8_t* body, std::size_t bodyLength) {
  PutU32(out, static_cast<std::uint32_t>(bodyLength + kHeaderSize));
  PutU16(out, classId);
  PutU16(out, sequence);
  PutU16(out, reference);
  out.insert(out.end(), body, body + bodyLength);
}

void FrameReader::Feed(const std::uint8_t* bytes, std::size_t count) {
  if (m_broken) {
    m_dropped += count;
    return;
  }
  // With every byte consumed, the buffer can restart at zero without moving anything.
  if (m_start > 0 && m_start == m_buffer.size()) {
    m_buffer.clear();
    m_start = 0;
  }
  m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

// Answers nothing both for an incomplete frame and for a broken stream; Broken() tells them apart.
// One Feed may complete several frames, so callers repeat until nothing comes.
std::optional<Frame> FrameReader::Next() {
  std::size_t have = m_buffer.size() - m_start;
  if (m_broken || have < kHeaderSize) return std::nullopt;
  const std::uint8_t* h = m_buffer.data() + m_start;
  std::uint32_t length = (std::uint32_t{h[0]} << 24) | (std::uint32_t{h[1]} << 16) |
                         (std::uint32_t{h[2]} << 8) | h[3];
  // Checked before waiting for the body: a length of 5 would make the body's end lie before its
  // start, and a huge one would keep the reader buffering.
  if (length < kHeaderSize || length > m_maxFrame) {
    m_broken = true;
    m_dropped += have;
    return std::nullopt;
  }
  if (have < length) return std::nullopt;
  Frame frame;
  frame.classId = static_cast<std::uint16_t>((h[4] << 8) | h[5]);
  frame.sequence = static_cast<std::uint16_t>((h[6] << 8) | h[7]);
  frame.reference = static_cast<std::uint16_t>((h[8] << 8) | h[9]);
  frame.body.assign(h + kHeaderSize, h + length);
  m_start += length;
  // Done only after the body is copied, since h points into this buffer. Waiting for over 1 MiB of
  // consumed bytes avoids moving the unread tail after every frame.
  if (m_start > (1u << 20)) {
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
    m_start = 0;
  }
  return frame;
}

bool BodyReader::U8(std::uint8_t* v) {
  if (Left() < 1) return false;
  *v = m_body[m_at++];
  return true;
}

bool BodyReader::U16(std::uint16_t* v) {
  if (Left() < 2) return false;
  *v = static_cast<std::uint16_t>((m_body[m_at] << 8) | m_body[m_at + 1]);
  m_at += 2;
  return true;
}

// Asking for all four bytes first means a failed read consumes nothing, and neither half can fail.
bool BodyReader::U32(std::uint32_t* v) {
  std::uint16_t high = 0, low = 0;
  if (Left() < 4) return false;
  U16(&high);
  U16(&low);
  *v = (std::uint32_t{high} << 16) | low;
  return true;
}

bool BodyReader::F64(double* v) {
  std::uint32_t high = 0, low = 0;
  if (Left() < 8) return false;
  U32(&high);
  U32(&low);
  std::uint64_t bits = (std::uint64_t{high} << 32) | low;
  std::memcpy(v, &bits, sizeof(bits));
  return true;
}

// The NUL is skipped but not stored; without one, the position stays.
bool BodyReader::Text(std::string* text) {
  const void* nul = std::memchr(m_body.data() + m_at, 0, Left());
  if (!nul) return false;
  std::size_t n = static_cast<const std::uint8_t*>(nul) - (m_body.data() + m_at);
  text->assign(reinterpret_cast<const char*>(m_body.data() + m_at), n);
  m_at += n + 1;
  return true;
}

// If the count can be read but its bytes are missing, the position stays behind the count.
bool BodyReader::String(std::string* text) {
  std::uint32_t n = 0;
  if (!U32(&n) || Left() < n) return false;
  text->assign(reinterpret_cast<const char*>(m_body.data() + m_at), n);
  m_at += n;
  return true;
}

// Hands out a pointer into the body, valid only while that vector lives unchanged.
bool BodyReader::Raw(std::size_t count, const std::uint8_t** bytes) {
  if (Left() < count) return false;
  *bytes = m_body.data() + m_at;
  m_at += count;
  return true;
}

}  // namespace scansim
