// The zlib codec.
#include "localisers/QuorinOcmmDriver/k/kcodeczlib.h"

#include <zlib.h>

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/kmessage.h"

namespace {

// Packs a string as its plain length followed by a zlib stream, and unpacks it again. Encode
// compresses behind room left for the length and fills that in last; Decode reads the length first
// and uses it to size and bound the output. The two failure functions turn zlib results into
// separate error codes for each direction.
constexpr std::size_t kLengthField = 4;

int EncodeFailure(int zlibResult, const void* codec) {
  switch (zlibResult) {
    case Z_BUF_ERROR: return K_ROOT_ERROR(1100201, codec);
    case Z_MEM_ERROR: return K_ROOT_ERROR(1100200, codec);
    case Z_STREAM_ERROR: return K_ROOT_ERROR(1100202, codec);
    default: return K_ROOT_ERROR(1100203, codec);
  }
}

int DecodeFailure(int zlibResult, const void* codec) {
  switch (zlibResult) {
    case Z_BUF_ERROR: return K_ROOT_ERROR(1100205, codec);
    case Z_MEM_ERROR: return K_ROOT_ERROR(1100204, codec);
    case Z_DATA_ERROR: return K_ROOT_ERROR(1100206, codec);
    default: return K_ROOT_ERROR(1100207, codec);
  }
}

}  // namespace

int KCodecZLib::Encode(std::string& encoded, const std::string& plain) {
  const auto length = static_cast<std::uint32_t>(plain.size());
  // The room the peers give the stream: (n + 12) times 1.001 in single precision, rounded.
  const auto capacity =
      static_cast<uLongf>(static_cast<double>(length + 12u) * static_cast<double>(1.001f) + 0.5);
  // 100 plain bytes give a capacity of 112 (112 times 1.001 plus 0.5, cut to an integer), so 116
  // bytes with the length field.
  encoded.assign(capacity + kLengthField, '\0');
  auto* out = reinterpret_cast<Bytef*>(encoded.data());
  // Goes in as the room available and comes back as the size of the stream.
  uLongf compressed = capacity;
  const int result = compress2(out + kLengthField, &compressed,
                               reinterpret_cast<const Bytef*>(plain.data()), length, m_level);
  if (result != Z_OK) return EncodeFailure(result, this);
  // This only shrinks the string, as compressed cannot exceed capacity; out is used again below.
  encoded.resize(compressed + kLengthField);
  KEncodeCursor(out, out + kLengthField).PutU32(length);
  return 0;
}

int KCodecZLib::Decode(std::string& plain, const std::string& encoded) {
  plain.clear();
  const auto* in = reinterpret_cast<const std::uint8_t*>(encoded.data());
  std::uint32_t length = 0;
  if (!KDecodeCursor(in, in + encoded.size()).GetU32(&length)) {
    return K_ROOT_ERROR(1100206, this);
  }
  // Checked before the allocation, because the length is whatever the input claims, up to 4 GiB.
  if (length > m_maxPlainLength || length > kMaxPlainLength) return K_ROOT_ERROR(1100204, this);
  plain.assign(length, '\0');
  uLongf produced = length;
  const int result = uncompress(reinterpret_cast<Bytef*>(plain.data()), &produced,
                                in + kLengthField, encoded.size() - kLengthField);
  if (result != Z_OK) {
    plain.clear();
    return DecodeFailure(result, this);
  }
  plain.resize(produced);
  return 0;
}
