// Purpose: the archive cipher against the published Blowfish vectors and its hexadecimal text
// rules, and the archives' key: none compiled in, the default read only from a file that its
// owner alone may read, enciphering refused without one.
#include "localisers/QuorinOcmmDriver/k/karchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "localisers/QuorinOcmmDriver/k/karchivem.h"
#include "localisers/QuorinOcmmDriver/k/kblowfish.h"
#include "platform/files/path.h"

namespace {

// Spells a 64-bit number as 8 raw bytes, most significant first: i = 0 shifts by 56 and i = 7 by
// 0, so 0x0123456789ABCDEF begins with the byte 01. Keys and plain texts must use this order to
// agree with the halves that the block test cuts by shifting.
std::string Bytes(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (56 - 8 * i));
  return bytes;
}

// Sixteen digits and the closing zero fill text exactly. The leading zeros and capital letters
// matter, since the result is compared as a string with what EncryptText writes.
std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof(text), "%016llX", static_cast<unsigned long long>(value));
  return text;
}

TEST(KBlowfish, PublishedVectors) {
  struct Row {
    std::uint64_t key, plain, cipher;
  } rows[] = {
      {0x0000000000000000, 0x0000000000000000, 0x4EF997456198DD78},
      {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x51866FD5B85ECB8A},
      {0x3000000000000000, 0x1000000000000001, 0x7D856F9A613063F2},
      {0x1111111111111111, 0x1111111111111111, 0x2466DD878B963C9D},
      {0x0123456789ABCDEF, 0x1111111111111111, 0x61F9C3802281B096},
      {0xFEDCBA9876543210, 0x0123456789ABCDEF, 0x0ACEAB0FC6A0A28D},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Hex(row.key));
    const KBlowfish cipher(Bytes(row.key));
    // The high 32 bits go to left, the low ones to right. EncryptBlock changes both in place, so
    // DecryptBlock below starts from the enciphered halves and must bring back row.plain.
    std::uint32_t left = static_cast<std::uint32_t>(row.plain >> 32);
    std::uint32_t right = static_cast<std::uint32_t>(row.plain);
    cipher.EncryptBlock(left, right);
    // The half is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    EXPECT_EQ(std::uint64_t{left} << 32 | right, row.cipher);
    cipher.DecryptBlock(left, right);
    EXPECT_EQ(std::uint64_t{left} << 32 | right, row.plain);
    // The text form: the block big-endian, then a whole block of zero padding.
    std::string text = Bytes(row.plain);
    // Eight bytes become 16 digits, so the first 16 are the first block alone. They equal the bare
    // block cipher's result, so nothing else is mixed into that block.
    ASSERT_TRUE(cipher.EncryptText(text));
    EXPECT_EQ(text.substr(0, 16), Hex(row.cipher));
  }
}

TEST(KBlowfish, PaddingAndLengths) {
  const KBlowfish zeroKey(std::string(8, '\0'));
  std::string eight = "ABCDEFGH";
  ASSERT_TRUE(zeroKey.EncryptText(eight));
  // A text that already fills its blocks still gets a whole block of padding: 8 + 8 = 16 bytes,
  // which is 32 digits. Seven bytes need one zero byte only and give 16 digits.
  ASSERT_EQ(eight.size(), 32u);
  EXPECT_EQ(eight.substr(16), "4EF997456198DD78");  // the zero block under the zero key
  std::string seven = "ABCDEFG";
  ASSERT_TRUE(zeroKey.EncryptText(seven));
  EXPECT_EQ(seven.size(), 16u);
  std::string empty;
  EXPECT_FALSE(zeroKey.EncryptText(empty));
  EXPECT_EQ(empty, "");
}

TEST(KBlowfish, DecipheringGivesTheTextBack) {
  const KBlowfish cipher("archive key");
  // The lengths 1, 8 and 31 need 7, 8 and 1 bytes of padding. Comparing whole strings below also
  // shows that DecryptText takes the padding off again.
  for (const std::string plain : {"x", "settings", "<ORBISSettings classID=\"900\"/>\n"}) {
    std::string text = plain;
    ASSERT_TRUE(cipher.EncryptText(text));
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(cipher.DecryptText(text));
    EXPECT_EQ(text, plain);
    // Lower-case digits are accepted but not read with their values. A text of decimal digits
    // alone would be unchanged by the lowering and decipher correctly, so it is left out of this
    // check.
    if (lower.find_first_of("abcdef") != std::string::npos) {
      ASSERT_TRUE(cipher.DecryptText(lower));
      EXPECT_NE(lower, plain);
    }
  }
}

TEST(KBlowfish, HexRules) {
  const KBlowfish cipher("k");
  std::string plain = "12345678";
  std::string hex = plain;
  ASSERT_TRUE(cipher.EncryptText(hex));
  std::string odd = hex.substr(0, 16) + "7";  // 17 characters: 8 bytes, the last ignored
  std::string first = hex.substr(0, 16);
  ASSERT_TRUE(cipher.DecryptText(odd));
  ASSERT_TRUE(cipher.DecryptText(first));
  EXPECT_EQ(odd, first);
  // These hold 0, 0, 9 and 7 whole bytes, none of them a positive multiple of 8. The 17 digits
  // above pass because they round down to 8 bytes.
  for (const std::string& refused :
       {std::string(), std::string("A"), hex.substr(0, 18), hex.substr(0, 14)}) {
    std::string text = refused;
    EXPECT_FALSE(cipher.DecryptText(text));
    EXPECT_EQ(text, refused);
  }
  // A bad second digit keeps the first digit's value: "Dg" reads as the byte 0D.
  std::string bad = hex, good = hex;
  bad[0] = 'D';
  bad[1] = 'g';
  good[0] = '0';
  good[1] = 'D';
  ASSERT_TRUE(cipher.DecryptText(bad));
  ASSERT_TRUE(cipher.DecryptText(good));
  // DecryptText has replaced the digits, so the two readings are compared through the plain texts
  // they give.
  EXPECT_EQ(bad, good);
  // A bad first digit ends the byte at 0.
  std::string badFirst = hex, zero = hex;
  // Index 2 is the first digit of the second byte. The digit after it stays as it was in badFirst,
  // yet the byte must count as 00, hence both digits are cleared in zero.
  badFirst[2] = 'x';
  zero[2] = '0';
  zero[3] = '0';
  ASSERT_TRUE(cipher.DecryptText(badFirst));
  ASSERT_TRUE(cipher.DecryptText(zero));
  EXPECT_EQ(badFirst, zero);
}

TEST(KBlowfish, KeysAreCutAt56Bytes) {
  std::string key(60, '\0');
  // The factor 7 is odd, so no two of the 60 bytes are equal even after wrapping at 256. Cutting
  // at 55 therefore loses a byte that the 56-byte key has, and c must differ.
  for (int i = 0; i < 60; ++i) key[i] = static_cast<char>(i * 7 + 1);
  const KBlowfish whole(key), cut(key.substr(0, 56)), shorter(key.substr(0, 55));
  std::string a = "abcdefgh", b = a, c = a;
  whole.EncryptText(a);
  cut.EncryptText(b);
  shorter.EncryptText(c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

// Gives each test the mapped path of the default key file. SetUp makes the folder but leaves the
// file alone, so a test that needs it missing relies on a root that holds none.
class DefaultKey : public testing::Test {
 protected:
  void SetUp() override {
    path = platform::MapPath(KArchive::kDefaultKeyFile);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  }

  void Write(const std::string& content, mode_t mode) {
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the mode changes.
    std::ofstream(path, std::ios::binary) << content;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  std::string path;
};

TEST_F(DefaultKey, NoneWithoutTheFileAndEncipheringIsRefused) {
  EXPECT_EQ(KArchive::DefaultKey(), "");
  const KArchiveM archive;  // built with an empty key: takes the default
  std::string text = "settings";
  EXPECT_FALSE(archive.EncryptText(text));
  EXPECT_EQ(text, "settings");
  // Sixteen valid digits make one whole block, so the refusal comes from the missing key and not
  // from the length.
  std::string hex = "0123456789ABCDEF";
  EXPECT_FALSE(archive.DecryptText(hex));
}

TEST_F(DefaultKey, TheFirstLineOfAFileOnlyItsOwnerReads) {
  Write("s3cret key\r\nsecond line\n", 0600);
  EXPECT_EQ(KArchive::DefaultKey(), "s3cret key");
  const KArchiveM archive;
  std::string text = "settings", expected = "settings";
  ASSERT_TRUE(archive.EncryptText(text));
  // The archive must encipher exactly as a cipher built from the 10 characters before the CR LF. A
  // carriage return left in the key would change the result.
  ASSERT_TRUE(KBlowfish("s3cret key").EncryptText(expected));
  EXPECT_EQ(text, expected);
  ASSERT_TRUE(archive.DecryptText(text));
  EXPECT_EQ(text, "settings");
}

TEST_F(DefaultKey, AFileOthersMayReadOrALinkIsIgnored) {
  Write("open key\n", 0644);
  EXPECT_EQ(KArchive::DefaultKey(), "");
  // Reading by the group alone is enough to have the file ignored.
  Write("group key\n", 0640);
  EXPECT_EQ(KArchive::DefaultKey(), "");
  const std::string target = path + ".target";
  std::ofstream(target) << "linked key\n";
  // The target itself has the mode that the test above accepts, so the link is the only reason
  // left to ignore it.
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  // The old file has to go first, since create_symlink fails on a path that exists.
  std::filesystem::remove(path);
  std::filesystem::create_symlink(target, path);
  EXPECT_EQ(KArchive::DefaultKey(), "");
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(KArchive::DefaultKey(), "");
}

}  // namespace
