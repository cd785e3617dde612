// The zlib codec against zlib itself: the plain length in front of compress2's stream, results
// that zlib's uncompress reads, streams compress2 made that Decode reads, and the refusals.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "localisers/QuorinOcmmDriver/k/kcodeczlib.h"
#include "localisers/QuorinOcmmDriver/k/tests/support/loopback.h"

namespace {

using ocmmtest::WireBytes;
using ocmmtest::TreeCodes;
using ocmmtest::WireText;

// Builds the expected encoded form by calling zlib directly, so that KCodecZLib is compared with
// an independent result in both directions. The length goes in low byte first: 4096 gives 00 10 00
// 00. ZlibEncoded takes the length apart from the text, which lets the tests put a false length in
// front of a sound stream. The refusal tests run tables of such inputs and check the returned code
// as well as the codes recorded in the error tree.
std::string LengthField(std::uint32_t n) {
  return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                     static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
}

// What zlib makes of plain at level 9, behind the length field.
std::string ZlibEncoded(const std::string& plain, std::uint32_t lengthField) {
  // compressBound gives the worst case for the buffer; compress2 then sets size to the bytes used,
  // and the resize below drops the rest.
  uLongf size = compressBound(plain.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9),
            Z_OK);
  out.resize(size);
  return LengthField(lengthField) + out;
}

std::string SettingsLikeText() {
  std::string text;
  // The lines differ only in their number, so the text shrinks to well under a quarter.
  for (int i = 0; i < 400; ++i) text += "<value" + std::to_string(i) + ">0.125</value>\r\n";
  return text;
}

TEST(KCodecZLib, TheEmptyStringIsTheLengthZeroAndZlibsEmptyStream) {
  std::string encoded;
  ASSERT_EQ(KCodecZLib(9).Encode(encoded, ""), 0);
  // The first four bytes are the length field, the other eight the stream.
  EXPECT_EQ(WireText(WireBytes(encoded.begin(), encoded.end())), "00 00 00 00 78 DA 03 00 00 00 00 01");
}

TEST(KCodecZLib, EncodedIsThePlainLengthThenWhatUncompressReads) {
  // The explicit length 3 is needed because the literal starts with a zero byte and would
  // otherwise make an empty string.
  const std::string plain = SettingsLikeText() + std::string("\0\x01\xFF", 3);
  std::string encoded;
  ASSERT_EQ(KCodecZLib(9).Encode(encoded, plain), 0);
  EXPECT_EQ(encoded.substr(0, 4), LengthField(static_cast<std::uint32_t>(plain.size())));
  EXPECT_LT(encoded.size(), plain.size() / 4);
  // Equal byte for byte because both sides compress at level 9.
  EXPECT_EQ(encoded, ZlibEncoded(plain, static_cast<std::uint32_t>(plain.size())));
  std::string back(plain.size(), '\0');
  uLongf size = back.size();
  // Skips the four bytes of the length field, which zlib does not know.
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size,
                       reinterpret_cast<const Bytef*>(encoded.data()) + 4, encoded.size() - 4),
            Z_OK);
  EXPECT_EQ(back, plain);
}

TEST(KCodecZLib, DecodesWhatZlibMadeAndShrinksToTheTrueSize) {
  const std::string plain = SettingsLikeText();
  // Old content shows that Decode replaces the string and does not append to it.
  std::string decoded = "old";
  ASSERT_EQ(KCodecZLib().Decode(decoded, ZlibEncoded(plain, plain.size())), 0);
  EXPECT_EQ(decoded, plain);
  // The length field works as an upper bound: 1000 too many still decodes, and the result is cut
  // to the real size.
  ASSERT_EQ(KCodecZLib().Decode(decoded, ZlibEncoded(plain, plain.size() + 1000)), 0);
  EXPECT_EQ(decoded, plain);
}

TEST(KCodecZLib, Refusals) {
  const std::string plain = SettingsLikeText();
  std::string corrupt = ZlibEncoded(plain, plain.size());
  // Index 4 is the first byte behind the length field.
  corrupt[4] = 0x12;  // no zlib header
  std::string truncated = ZlibEncoded(plain, plain.size());
  // The length field survives the cut, so the refusal comes from the stream.
  truncated.resize(truncated.size() / 2);
  struct Row {
    const char* name;
    std::string encoded;
    int code;
  };
  // The codes separate three cases: 1100204 for a stated length above the maximum, 1100205 for a
  // stream that yields more than its stated length, and 1100206 for input that cannot be read as a
  // whole stream.
  const Row rows[] = {
      {"empty", "", 1100206},
      {"shorter than its length field", std::string("\x05\x00\x00", 3), 1100206},
      {"corrupt stream", corrupt, 1100206},
      {"a length field below the plain size", ZlibEncoded(plain, plain.size() - 1), 1100205},
      {"a stream cut short", truncated, 1100206},
      {"a length above the cap", ZlibEncoded(plain, KCodecZLib::kMaxPlainLength + 1), 1100204},
      {"a length of 4 GiB", ZlibEncoded(plain, 0xFFFFFFFF), 1100204},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string decoded;
    EXPECT_EQ(KCodecZLib().Decode(decoded, row.encoded), row.code);
    EXPECT_EQ(TreeCodes(), std::vector<int>{row.code});
  }
  std::string encoded;
  // zlib's levels end at 9, so compression at 10 is refused.
  EXPECT_EQ(KCodecZLib(10).Encode(encoded, plain), 1100202);
  EXPECT_EQ(TreeCodes(), std::vector<int>{1100202});
}

// A codec given a lower maximum: a longer length field is refused before anything is inflated,
// and a stream that inflates past a length field within the maximum stops at it.
TEST(KCodecZLib, ALowerMaximumBoundsWhatIsInflated) {
  const std::uint32_t maximum = 4096;
  const std::string bomb(1u << 20, '\0');
  const std::string plain = SettingsLikeText();
  struct Row {
    const char* name;
    std::string encoded;
    int code;
  };
  const Row rows[] = {
      {"a length field above the maximum", ZlibEncoded(bomb, 1u << 20), 1100204},
      {"a stream longer than its length field", ZlibEncoded(bomb, maximum), 1100205},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string decoded = "old";
    EXPECT_EQ(KCodecZLib(9, maximum).Decode(decoded, row.encoded), row.code);
    EXPECT_EQ(TreeCodes(), std::vector<int>{row.code});
    // The old content must be gone: a refusal leaves the result empty.
    EXPECT_TRUE(decoded.empty());
  }
  std::string decoded;
  // A length equal to the maximum is still accepted.
  ASSERT_EQ(KCodecZLib(9, maximum).Decode(decoded, ZlibEncoded(plain.substr(0, maximum), maximum)),
            0);
  EXPECT_EQ(decoded, plain.substr(0, maximum));
}

TEST(KCodecZLib, AtTheCap) {
  const std::string plain(KCodecZLib::kMaxPlainLength, 'k');
  std::string encoded, decoded;
  ASSERT_EQ(KCodecZLib(9).Encode(encoded, plain), 0);
  ASSERT_EQ(KCodecZLib().Decode(decoded, encoded), 0);
  // Compared as a bool so that a failure does not print both long strings.
  EXPECT_EQ(decoded == plain, true);
}

}  // namespace
