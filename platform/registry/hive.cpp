/*
 * Turns a hive tree into its file bytes and back. Encoding writes the key tree depth first into a
 * payload, then puts a header with the payload's size and checksum before it. Decoding goes the
 * other way: header, version, size and payload checksum are checked before a recursive decoder
 * reads records through a bounds-checked reader. Both directions must list the fields in the same
 * order, and a tree encodes to something decodable only if it already keeps the decoder's rules on
 * ids, names and subkey order.
 */
#include "platform/registry/hive.h"

#include <array>
#include <cstring>

#include "platform/registry/names.h"

namespace platform::registry {
namespace {

constexpr uint8_t kMagic[8] = {'Q', 'R', 'N', 'H', 'I', 'V', 'E', 0x1A};
// Id, name length and two counts make 18 bytes, the least a key record can take. Like the value
// minimum below, it serves to bound a count read from the file.
constexpr size_t kMinKeyRecord = 8 + 2 + 4 + 4;
constexpr size_t kMinValueRecord = 2 + 4 + 4;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // One step per bit, lowest first. For i = 128, seven shifts leave 1, and the eighth step gives
    // 0xEDB88320 itself as the entry.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// The running value starts inverted and is inverted again at the end, so empty input gives 0.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

class Writer {
 public:
  void U16(uint16_t v) { Le(v, 2); }
  void U32(uint32_t v) { Le(v, 4); }
  void U64(uint64_t v) { Le(v, 8); }
  // The length counts UTF-16 units, not bytes: "ab" becomes 02 00 61 00 62 00. It must fit in 16
  // bits.
  void Name(const std::u16string& s) {
    U16(static_cast<uint16_t>(s.size()));
    for (char16_t c : s) U16(c);
  }
  void Bytes(const std::vector<uint8_t>& b) { out_.insert(out_.end(), b.begin(), b.end()); }
  std::vector<uint8_t>& out() { return out_; }

 private:
  void Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> out_;
};

// Writes values and subkeys in the order they are held, without sorting. Subkeys out of
// CompareNames order would be written, but the decoder would refuse the file.
void EncodeKey(const HiveKey& key, Writer& w) {
  w.U64(key.id);
  w.Name(key.name);
  w.U32(static_cast<uint32_t>(key.values.size()));
  for (const HiveValue& v : key.values) {
    w.Name(v.name);
    w.U32(v.type);
    w.U32(static_cast<uint32_t>(v.data.size()));
    w.Bytes(v.data);
  }
  w.U32(static_cast<uint32_t>(key.subkeys.size()));
  for (const HiveKey& sub : key.subkeys) EncodeKey(sub, w);
}

uint64_t ReadLe(const uint8_t* p, int n) {
  uint64_t v = 0;
  // Goes from the last byte to the first, so bytes 34 12 (hex) give 0x1234 whatever the byte order
  // of the machine.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Each read compares the length it needs with left_ before touching p_, and returns false if the
// input is too short.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), left_(n) {}

  bool U16(uint16_t* v) { return Le(v, 2); }
  bool U32(uint32_t* v) { return Le(v, 4); }
  bool U64(uint64_t* v) { return Le(v, 8); }
  bool Name(std::u16string* s, size_t max) {
    uint16_t n = 0;
    if (!U16(&n) || n > max || size_t{n} * 2 > left_) return false;
    s->resize(n);
    for (uint16_t i = 0; i < n; ++i) (*s)[i] = static_cast<char16_t>(ReadLe(p_ + 2 * i, 2));
    Skip(size_t{n} * 2);
    return true;
  }
  bool Bytes(std::vector<uint8_t>* b, size_t n) {
    if (n > left_) return false;
    b->assign(p_, p_ + n);
    Skip(n);
    return true;
  }
  size_t left() const { return left_; }

 private:
  template <class T>
  bool Le(T* v, int n) {
    if (left_ < static_cast<size_t>(n)) return false;
    *v = static_cast<T>(ReadLe(p_, n));
    Skip(n);
    return true;
  }
  void Skip(size_t n) {
    p_ += n;
    left_ -= n;
  }
  const uint8_t* p_;
  size_t left_;
};

class KeyDecoder {
 public:
  KeyDecoder(Reader& r, uint64_t next_id) : r_(r), next_id_(next_id) {}

  bool Key(HiveKey* key, size_t depth) {
    // The recursion goes one level deeper per nested key, so this bound also limits how much stack
    // an input can use.
    if (depth > kMaxKeyDepth) return Fail("keys nested too deep");
    // The next key id must lie above every id in use, or a key created later could repeat one.
    if (!r_.U64(&key->id) || key->id == 0 || key->id >= next_id_) return Fail("bad key id");
    if (!r_.Name(&key->name, kMaxKeyNameLength)) return Fail("bad key name");
    bool root = depth == 0;
    // The root must have an empty name and every other key a non-empty one, so the two conditions
    // have to agree.
    if (root != key->name.empty() || key->name.find(u'\\') != std::u16string::npos) {
      return Fail("bad key name");
    }
    return Values(key) && Subkeys(key, depth);
  }
  const std::string& reason() const { return reason_; }

 private:
  bool Values(HiveKey* key) {
    uint32_t count = 0;
    // Checked before the resize, so a few bytes cannot demand a huge allocation: with 95 bytes
    // left, at most 9 records of 10 bytes are possible.
    if (!r_.U32(&count) || count > r_.left() / kMinValueRecord) return Fail("bad value count");
    key->values.resize(count);
    for (HiveValue& v : key->values) {
      uint32_t size = 0;
      if (!r_.Name(&v.name, kMaxValueNameLength) || !r_.U32(&v.type) || !r_.U32(&size) ||
          !r_.Bytes(&v.data, size)) {
        return Fail("bad value record");
      }
    }
    return true;
  }
  bool Subkeys(HiveKey* key, size_t depth) {
    uint32_t count = 0;
    if (!r_.U32(&count) || count > r_.left() / kMinKeyRecord) return Fail("bad subkey count");
    key->subkeys.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      if (!Key(&key->subkeys[i], depth + 1)) return false;
      // Equal names fail too, so two subkeys whose names compare equal cannot both be loaded.
      if (i > 0 && CompareNames(key->subkeys[i - 1].name, key->subkeys[i].name) >= 0) {
        return Fail("subkeys out of order");
      }
    }
    return true;
  }
  bool Fail(const char* why) {
    if (reason_.empty()) reason_ = why;
    return false;
  }
  Reader& r_;
  uint64_t next_id_;
  std::string reason_;
};

bool HeaderValid(const uint8_t* bytes, size_t size) {
  // The size test comes first because the other two read up to byte 31.
  return size >= kHiveHeaderSize && std::memcmp(bytes, kMagic, sizeof kMagic) == 0 &&
         ReadLe(bytes + 28, 4) == Crc32(bytes, 28);
}

}  // namespace

std::vector<uint8_t> EncodeHive(const HiveData& hive) {
  Writer payload;
  payload.U64(hive.next_id);
  EncodeKey(hive.root, payload);
  const std::vector<uint8_t>& body = payload.out();

  Writer file;
  file.out().assign(kMagic, kMagic + sizeof kMagic);
  file.U32(kHiveFormatVersion);
  file.U32(static_cast<uint32_t>(body.size()));
  file.U64(hive.generation);
  file.U32(Crc32(body.data(), body.size()));
  // The file holds exactly 28 bytes here (8 + 4 + 4 + 8 + 4), and the checksum covers them before
  // it is appended itself.
  file.U32(Crc32(file.out().data(), 28));
  file.Bytes(body);
  return std::move(file.out());
}

DecodeResult DecodeHive(const uint8_t* bytes, size_t size, HiveData* out) {
  auto corrupt = [](std::string why) { return DecodeResult{HiveStatus::kCorrupt, std::move(why)}; };
  if (!bytes || !HeaderValid(bytes, size)) return corrupt("bad or truncated header");
  uint32_t version = static_cast<uint32_t>(ReadLe(bytes + 8, 4));
  // Tested after the header checksum, so a damaged version field counts as corruption. HiveStore
  // treats the two differently: it leaves an unsupported version untouched.
  if (version != kHiveFormatVersion) {
    return {HiveStatus::kUnsupportedVersion, "format version " + std::to_string(version)};
  }
  uint64_t payload_size = ReadLe(bytes + 12, 4);
  // The subtraction cannot wrap, since HeaderValid has required at least a full header.
  if (payload_size != size - kHiveHeaderSize) return corrupt("truncated or overlong");
  const uint8_t* payload = bytes + kHiveHeaderSize;
  if (ReadLe(bytes + 24, 4) != Crc32(payload, payload_size)) return corrupt("checksum mismatch");

  // Decoding fills a local hive, so `out` keeps its old content on every failure.
  HiveData hive;
  hive.generation = ReadLe(bytes + 16, 8);
  Reader r(payload, payload_size);
  if (!r.U64(&hive.next_id)) return corrupt("truncated");
  KeyDecoder keys(r, hive.next_id);
  if (!keys.Key(&hive.root, 0)) return corrupt(keys.reason());
  if (r.left() != 0) return corrupt("trailing bytes");
  *out = std::move(hive);
  return {};
}

// Needs only the first 32 bytes, which lets HiveStore::Load recognise an unchanged file without
// reading the payload.
bool PeekHiveGeneration(const uint8_t* header, size_t size, uint64_t* generation) {
  if (!HeaderValid(header, size)) return false;
  *generation = ReadLe(header + 16, 8);
  return true;
}

}  // namespace platform::registry
