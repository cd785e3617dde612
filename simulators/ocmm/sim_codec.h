// The optical-CMM server simulator's own codec of the link, written from its wire tables: the
// 8-byte frame header (little-endian u16 total length, class id, sequence, reference), the body
// fields (little-endian integers, u16-counted strings), the settings documents' zlib form (u32
// plain length, then the zlib stream), error chains ("code§text§code§text", § the byte A7) and
// the few XML texts of discovery and connection set-up, read and written as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ocmmsim {

constexpr std::size_t kHeaderSize = 8;

struct Frame {
  std::uint16_t classId = 0;
  std::uint16_t sequence = 0;
  std::uint16_t reference = 0;
  std::vector<std::uint8_t> body;
};

// The frame's bytes: header then body (the body must leave the total within 65535).
std::vector<std::uint8_t> EncodeFrame(const Frame& frame);
// The frame at the start of bytes, and its length in *used; none while it is incomplete, and
// *bad set for a total length below 8.
std::optional<Frame> DecodeFrame(const std::uint8_t* bytes, std::size_t count, std::size_t* used,
                                 bool* bad);

class BodyWriter {
 public:
  BodyWriter& U8(std::uint8_t value);
  BodyWriter& U16(std::uint16_t value);
  BodyWriter& U32(std::uint32_t value);
  BodyWriter& F64(double value);
  BodyWriter& Bytes(const void* data, std::size_t count);
  BodyWriter& String(const std::string& text);
  std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// Reads fields in order; a field past the end leaves ok() false and reads as zero or empty.
class BodyReader {
 public:
  explicit BodyReader(const std::vector<std::uint8_t>& body) : m_body(body) {}
  std::uint16_t U16();
  std::uint32_t U32();
  std::string String();
  bool ok() const { return m_ok; }
  bool AtEnd() const { return m_pos == m_body.size(); }

 private:
  bool Need(std::size_t count);
  const std::vector<std::uint8_t>& m_body;
  std::size_t m_pos = 0;
  bool m_ok = true;
};

// The u32 plain length and the zlib stream at level 9.
std::string Compress(const std::string& plain);
// None for a text that is not of that form (or claims more than 16 MiB).
std::optional<std::string> Decompress(const std::string& packed);

struct ChainEntry {
  int code;
  std::string text;
};
std::string ChainText(const std::vector<ChainEntry>& entries);

// The text of the first element called name, nothing looked at but the tags; none when absent.
std::optional<std::string> ElementText(const std::string& xml, const std::string& name);

}  // namespace ocmmsim
