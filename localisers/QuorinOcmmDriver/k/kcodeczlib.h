// KCodec turns a byte string into another and back; KCodecZLib compresses with zlib behind the
// plain length: a little-endian u32 holding the plain string's length, then the zlib stream
// (RFC 1950) of compress2 at the codec's level. The settings documents of the optical-CMM link
// travel in this form. Both operations return 0 or a K error code (1100200 to 1100207) recorded
// as a new tree, and replace the out string, which after a failure holds nothing useful.
#pragma once

#include <cstdint>
#include <string>

class KCodec {
 public:
  virtual ~KCodec() = default;
  virtual int Encode(std::string& encoded, const std::string& plain) = 0;
  virtual int Decode(std::string& plain, const std::string& encoded) = 0;
};

class KCodecZLib : public KCodec {
 public:
  // The largest plain length Decode accepts unless the codec is given a lower one.
  static constexpr std::uint32_t kMaxPlainLength = 16u << 20;

  // maxPlainLength (at most kMaxPlainLength) bounds what Decode inflates.
  explicit KCodecZLib(int level = 9, std::uint32_t maxPlainLength = kMaxPlainLength)
      : m_level(level), m_maxPlainLength(maxPlainLength) {}

  // 1100201 no room, 1100200 no memory, 1100202 a bad level, 1100203 any other zlib failure.
  int Encode(std::string& encoded, const std::string& plain) override;
  // Inflates into at most the length the input gives, and the result shrinks to what came out:
  // a stream that would inflate further stops there (1100205). Input shorter than its length
  // field or not a zlib stream is 1100206, a length above the codec's maximum 1100204 (as no
  // memory) before anything is inflated; otherwise 1100205 no room, 1100204 no memory, 1100207
  // any other zlib failure. After a failure plain is empty.
  int Decode(std::string& plain, const std::string& encoded) override;

 private:
  int m_level;
  std::uint32_t m_maxPlainLength;
};
