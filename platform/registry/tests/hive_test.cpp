// The hive file codec: round trips, and refusal of damaged or hostile bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/hive.h"

namespace {

using platform::registry::DecodeHive;
using platform::registry::EncodeHive;
using platform::registry::HiveData;
using platform::registry::HiveKey;
using platform::registry::HiveStatus;

// Turns key trees into bytes with EncodeHive, reads them back with DecodeHive, and checks that
// altered bytes are refused. A file is a 32-byte header followed by the payload, with one checksum
// for each. Damage tests leave the checksums wrong, while Reseal uses Put32 and Crc to correct
// them after an edit, so that the decoder's checks on the structure itself are reached. Sample
// supplies a small tree for the round trip, the damage test and one fuzz seed.
uint32_t Crc(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

// Writes the lowest byte first, so 0x01020304 becomes 04 03 02 01. There is no bounds check: the
// caller must leave four bytes from at onwards.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Makes both checksums right again after an edit, as a hostile writer would.
void Reseal(std::vector<uint8_t>& b) {
  // The order matters: the header checksum covers bytes 0 to 27, which include the payload length
  // at 12 and the payload checksum at 24, so it comes last. The buffer must hold at least the 32
  // header bytes, or the subtraction wraps.
  Put32(b, 12, static_cast<uint32_t>(b.size() - 32));
  Put32(b, 24, Crc(b.data() + 32, b.size() - 32));
  Put32(b, 28, Crc(b.data(), 28));
}

HiveData Sample() {
  HiveData hive;
  hive.generation = 7;
  HiveKey software{u"Software", 2, {}, {}};
  // The tree covers the awkward cases: a value with an empty name, a key name outside ASCII, and
  // data holding the bytes 0 and 255.
  HiveKey quorin{u"Quorin", 3, {{u"", 1, {'x', 0, 0, 0}}, {u"Severity", 4, {2, 0, 0, 0}}}, {}};
  quorin.subkeys.push_back(HiveKey{u"\u00C9cole", 4, {{u"bin", 3, {0, 255, 7}}}, {}});
  software.subkeys.push_back(std::move(quorin));
  hive.root.subkeys.push_back(std::move(software));
  // One past the highest id used above, which is 4.
  hive.next_id = 5;
  return hive;
}

TEST(RegistryHive, EncodingDecodesToTheSameContent) {
  std::vector<uint8_t> bytes = EncodeHive(Sample());
  HiveData back;
  ASSERT_EQ(DecodeHive(bytes.data(), bytes.size(), &back).status, HiveStatus::kOk);
  EXPECT_EQ(back.generation, 7u);
  EXPECT_EQ(back.next_id, 5u);
  // Comparing a second encoding covers the whole tree, including the fields not looked at one by
  // one below.
  EXPECT_EQ(EncodeHive(back), bytes);
  const HiveKey& quorin = back.root.subkeys.at(0).subkeys.at(0);
  EXPECT_EQ(quorin.name, u"Quorin");
  EXPECT_EQ(quorin.values.at(1).name, u"Severity");
  EXPECT_EQ(quorin.subkeys.at(0).values.at(0).data, (std::vector<uint8_t>{0, 255, 7}));
}

TEST(RegistryHive, EveryTruncationAndEveryFlippedByteIsRefused) {
  std::vector<uint8_t> bytes = EncodeHive(Sample());
  HiveData out;
  // Runs from no bytes at all to one byte short; the full length is left out because it decodes.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_EQ(DecodeHive(bytes.data(), n, &out).status, HiveStatus::kCorrupt) << n;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::vector<uint8_t> damaged = bytes;
    damaged[i] ^= 0x01;
    // Asks only that the result is not kOk, whereas the truncation loop insists on kCorrupt.
    EXPECT_NE(DecodeHive(damaged.data(), damaged.size(), &out).status, HiveStatus::kOk) << i;
  }
}

TEST(RegistryHive, ResealedHostileStructuresAreRefused) {
  std::vector<uint8_t> base = EncodeHive(HiveData{});
  // Payload: next id (8), root id (8), name length (2), value count (4), subkey count (4).
  struct Case {
    const char* what;
    // Counted from the start of the file: 32 for the header plus the field's place in the payload.
    // The value count follows 8 + 8 + 2 bytes, hence 32 + 18 = 50.
    size_t at;
    uint32_t value;
  } cases[] = {
      {"huge value count", 32 + 18, 0xFFFFFFFFu},
      {"huge subkey count", 32 + 22, 0x7FFFFFFFu},
      {"root id zero", 32 + 8, 0},
      {"root id beyond next id", 32 + 8, 9},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = base;
    Put32(bytes, c.at, c.value);
    Reseal(bytes);
    HiveData out;
    EXPECT_EQ(DecodeHive(bytes.data(), bytes.size(), &out).status, HiveStatus::kCorrupt) << c.what;
  }
}

TEST(RegistryHive, NestingDeeperThanTheLimitIsRefused) {
  // The two depths sit on either side of the limit: 512 levels below the root are accepted, 513
  // are not.
  for (size_t depth : {size_t{512}, size_t{513}}) {
    HiveData hive;
    HiveKey* key = &hive.root;
    for (size_t i = 0; i < depth; ++i) {
      key->subkeys.push_back(HiveKey{u"k", hive.next_id++, {}, {}});
      // The pointer stays valid because each subkeys vector receives a single element and so never
      // reallocates after this.
      key = &key->subkeys.back();
    }
    std::vector<uint8_t> bytes = EncodeHive(hive);
    HiveData out;
    EXPECT_EQ(DecodeHive(bytes.data(), bytes.size(), &out).status,
              depth <= 512 ? HiveStatus::kOk : HiveStatus::kCorrupt)
        << depth;
  }
}

TEST(RegistryHive, DuplicateOrUnsortedSubkeysAreRefused) {
  HiveData hive;
  hive.root.subkeys.push_back(HiveKey{u"b", 2, {}, {}});
  // A sorts before b, so this order is wrong. The encoder writes the keys as given, with correct
  // checksums, which leaves the refusal to the decoder's order check.
  hive.root.subkeys.push_back(HiveKey{u"A", 3, {}, {}});
  hive.next_id = 4;
  std::vector<uint8_t> bytes = EncodeHive(hive);
  HiveData out;
  EXPECT_EQ(DecodeHive(bytes.data(), bytes.size(), &out).status, HiveStatus::kCorrupt);
  // Registry key names ignore case, so b and B are the same name twice.
  hive.root.subkeys[1] = HiveKey{u"B", 3, {}, {}};
  bytes = EncodeHive(hive);
  EXPECT_EQ(DecodeHive(bytes.data(), bytes.size(), &out).status, HiveStatus::kCorrupt);
}

// The fuzz seeds are hives of this encoder; they must keep decoding (a format change shows
// here). QUORIN_WRITE_HIVE_CORPUS=1 writes them anew.
TEST(RegistryHive, FuzzSeedsDecode) {
  std::filesystem::path dir = QUORIN_HIVE_CORPUS_DIR;
  std::vector<std::pair<std::string, HiveData>> seeds = {{"empty.hive", HiveData{}}, {"sample.hive", Sample()}};
  // The null test has to come first, as a std::string cannot be built from a null pointer.
  if (const char* env = std::getenv("QUORIN_WRITE_HIVE_CORPUS"); env && std::string(env) == "1") {
    for (const auto& [name, hive] : seeds) {
      std::vector<uint8_t> bytes = EncodeHive(hive);
      std::ofstream(dir / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  for (const auto& [name, hive] : seeds) {
    std::ifstream in(dir / name, std::ios::binary);
    // A missing seed file reads as no bytes, which the decoder refuses, so the test fails instead
    // of passing unnoticed.
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    HiveData out;
    EXPECT_EQ(DecodeHive(bytes.data(), bytes.size(), &out).status, HiveStatus::kOk) << name;
    // Also catches an encoder change that leaves the old seeds readable but writes different
    // bytes.
    EXPECT_EQ(bytes, EncodeHive(hive)) << name;
  }
}

}  // namespace
