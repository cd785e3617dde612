// Byte helpers of the link's tests.
#include "scanserver/KeskDscanner/link/tests/support/bytes.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace linktest {

// Converts between hex text, message bodies and whole frames, so that tests can state and compare
// the exact bytes on the wire. Hex splits at white space and throws on a token that is no hex
// number. The Put helpers append in big-endian order, the wider ones built from the narrower, and
// Frame uses them for its header.
Bytes Hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

std::string HexText(const Bytes& bytes) {
  std::string out;
  char b[4];
  for (std::uint8_t v : bytes) {
    std::snprintf(b, sizeof(b), "%02X", v);
    if (!out.empty()) out += ' ';
    out += b;
  }
  return out;
}

Bytes EncodeBody(const KMessage& message, int* result) {
  // The 16 spare bytes lie beyond the cursor's end, which is the exact body length. They also keep
  // the pointer valid for an empty body.
  Bytes out(message.GetBodyLength() + 16);
  KWriteCursor cursor(out.data(), out.data() + message.GetBodyLength());
  int r = message.Encode(cursor);
  if (result) *result = r;
  // Only what was written is kept, so an encoder that stops early shows as a short body.
  out.resize(cursor.Position() - out.data());
  return out;
}

int DecodeBody(KMessage& message, const Bytes& body, std::size_t* left) {
  KReadCursor cursor(body.data(), body.data() + body.size());
  int r = message.Decode(cursor);
  // Bytes left over after a successful decode show that the body was longer than the message
  // reads.
  if (left) *left = cursor.Remaining();
  return r;
}

Bytes Frame(std::uint16_t classId, std::uint16_t sequence, std::uint16_t reference,
            const Bytes& body) {
  Bytes out;
  // The length counts its own header of 4 + 2 + 2 + 2 bytes: a body of 3 bytes gives 13.
  PutU32(out, static_cast<std::uint32_t>(body.size() + 10));
  PutU16(out, classId);
  PutU16(out, sequence);
  PutU16(out, reference);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void PutU8(Bytes& b, std::uint8_t v) { b.push_back(v); }
void PutU16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void PutU32(Bytes& b, std::uint32_t v) {
  PutU16(b, static_cast<std::uint16_t>(v >> 16));
  PutU16(b, static_cast<std::uint16_t>(v));
}
void PutF64(Bytes& b, double v) {
  std::uint64_t bits;
  // Copying the bits avoids an aliasing cast; the high half goes out first.
  std::memcpy(&bits, &v, 8);
  PutU32(b, static_cast<std::uint32_t>(bits >> 32));
  PutU32(b, static_cast<std::uint32_t>(bits));
}
void PutText(Bytes& b, const std::string& text) {
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
}

}  // namespace linktest
