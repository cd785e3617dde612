// The simulator's codec.
#include "simulators/ocmm/sim_codec.h"

#include <zlib.h>

#include <cstring>

namespace ocmmsim {

// The header is four 16-bit fields, low byte first: length, class, sequence, reference. The length
// counts the header too, and class 1550 (0x060E) goes out as 0E 06.
std::vector<std::uint8_t> EncodeFrame(const Frame& frame) {
  const std::size_t total = kHeaderSize + frame.body.size();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(total);
  for (std::uint16_t field : {static_cast<std::uint16_t>(total), frame.classId, frame.sequence,
                              frame.reference}) {
    bytes.push_back(static_cast<std::uint8_t>(field));
    bytes.push_back(static_cast<std::uint8_t>(field >> 8));
  }
  bytes.insert(bytes.end(), frame.body.begin(), frame.body.end());
  return bytes;
}

// Takes one frame off the front of a stream buffer. An empty result with bad false means more
// bytes are needed; with bad true the length field is impossible, so the next frame's start cannot
// be found. On success used is the number of bytes to drop.
std::optional<Frame> DecodeFrame(const std::uint8_t* bytes, std::size_t count, std::size_t* used,
                                 bool* bad) {
  *used = 0;
  *bad = false;
  if (count < kHeaderSize) return std::nullopt;
  auto field = [bytes](int i) {
    return static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  };
  const std::size_t total = field(0);
  if (total < kHeaderSize) {
    *bad = true;
    return std::nullopt;
  }
  if (count < total) return std::nullopt;
  Frame frame;
  frame.classId = field(1);
  frame.sequence = field(2);
  frame.reference = field(3);
  frame.body.assign(bytes + kHeaderSize, bytes + total);
  *used = total;
  return frame;
}

BodyWriter& BodyWriter::U8(std::uint8_t value) {
  m_bytes.push_back(value);
  return *this;
}
BodyWriter& BodyWriter::U16(std::uint16_t value) {
  return U8(static_cast<std::uint8_t>(value)).U8(static_cast<std::uint8_t>(value >> 8));
}
BodyWriter& BodyWriter::U32(std::uint32_t value) {
  return U16(static_cast<std::uint16_t>(value)).U16(static_cast<std::uint16_t>(value >> 16));
}
// Copies the bit pattern and sends the low half first, so 1.0 becomes six zero bytes, then F0 3F.
BodyWriter& BodyWriter::F64(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return U32(static_cast<std::uint32_t>(bits)).U32(static_cast<std::uint32_t>(bits >> 32));
}
BodyWriter& BodyWriter::Bytes(const void* data, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  m_bytes.insert(m_bytes.end(), p, p + count);
  return *this;
}
BodyWriter& BodyWriter::String(const std::string& text) {
  return U16(static_cast<std::uint16_t>(text.size())).Bytes(text.data(), text.size());
}

// Failure is sticky: after one short read every later read fails too. m_pos advances only after a
// check has passed, so the subtraction cannot wrap.
bool BodyReader::Need(std::size_t count) {
  if (!m_ok || m_body.size() - m_pos < count) {
    m_ok = false;
    return false;
  }
  return true;
}
std::uint16_t BodyReader::U16() {
  if (!Need(2)) return 0;
  const auto value = static_cast<std::uint16_t>(m_body[m_pos] | m_body[m_pos + 1] << 8);
  m_pos += 2;
  return value;
}
std::uint32_t BodyReader::U32() {
  // Two statements fix the order of the reads; inside one expression it would be unspecified.
  const std::uint32_t low = U16();
  const std::uint32_t high = U16();
  return m_ok ? low | high << 16 : 0;
}
std::string BodyReader::String() {
  const std::uint16_t count = U16();
  // If the count itself could not be read it is 0, and this still fails because m_ok is already
  // false.
  if (!Need(count)) return std::string();
  std::string text(reinterpret_cast<const char*>(m_body.data() + m_pos), count);
  m_pos += count;
  return text;
}

// The result is the plain length in four bytes, low byte first (300 gives 2C 01 00 00), then the
// zlib stream.
std::string Compress(const std::string& plain) {
  uLongf room = compressBound(plain.size());
  std::string packed(4 + room, '\0');
  const auto length = static_cast<std::uint32_t>(plain.size());
  for (int i = 0; i < 4; ++i) packed[i] = static_cast<char>(length >> (8 * i));
  compress2(reinterpret_cast<Bytef*>(&packed[4]), &room,
            reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9);
  // compress2 has changed room from the capacity to the bytes written.
  packed.resize(4 + room);
  return packed;
}

std::optional<std::string> Decompress(const std::string& packed) {
  if (packed.size() < 4) return std::nullopt;
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= std::uint32_t{static_cast<std::uint8_t>(packed[i])} << (8 * i);
  // The length is the sender's claim, so it is capped at 16 MiB before anything is allocated.
  if (length > (16u << 20)) return std::nullopt;
  std::string plain(length, '\0');
  uLongf size = length;
  // A stream that inflates past the claimed length fails in uncompress; one that falls short is
  // caught by the size comparison.
  if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &size,
                 reinterpret_cast<const Bytef*>(packed.data() + 4), packed.size() - 4) != Z_OK ||
      size != length) {
    return std::nullopt;
  }
  return plain;
}

// Codes and texts alternate, separated by the single byte A7: two entries give code, text, code,
// text with three separators.
std::string ChainText(const std::vector<ChainEntry>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) text += '\xA7';
    text += std::to_string(entries[i].code) + '\xA7' + entries[i].text;
  }
  return text;
}

// Matches only a tag without attributes and ends at the first closing tag after it. The text comes
// back raw, with entities undecoded; an empty element gives an empty string, a missing one no
// value.
std::optional<std::string> ElementText(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">";
  const std::size_t start = xml.find(open);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t end = xml.find(close, start + open.size());
  if (end == std::string::npos) return std::nullopt;
  return xml.substr(start + open.size(), end - start - open.size());
}

}  // namespace ocmmsim
