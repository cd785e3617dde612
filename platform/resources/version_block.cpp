/*
 * Serializes version resources into one contiguous block and finds values in it again.
 * BuildVersionBlock appends fields and records to a string, and QueryVersionBlock splits a query
 * into parts and lets BlockReader walk the same layout. Numbers are stored in the machine's own
 * byte order, so writer and reader must agree on each offset and width. Results point into the
 * caller's block rather than to copies, so they last only as long as that block.
 */
#include "platform/resources/version_block.h"

#include <cstring>
#include <vector>

#include "platform/resources/utf.h"

namespace platform::resources {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'I', 'B'};
// The magic and the total size take 4 bytes each, so the fixed info starts at 8.
constexpr std::size_t kFixedOffset = 8;
// Five numbers lead each record: record size, block, name, UTF-16 value and UTF-8 value lengths,
// 20 bytes in all. The lengths leave out the terminating NUL.
constexpr std::size_t kRecordHeader = 5 * sizeof(DWORD);

void PutNumber(std::string& out, DWORD v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

void PutText(std::string& out, std::u16string_view s) {
  out.append(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t));
  out.append(sizeof(char16_t), '\0');
}

// The value is stored in both encodings so that a query can return a pointer for either form
// without converting or allocating.
void PutRecord(std::string& out, const VersionString& v) {
  const std::u16string_view block(v.block), name(v.name), value(v.value);
  const std::string narrow = Utf16ToUtf8(value);
  std::string body;
  PutText(body, block);
  PutText(body, name);
  PutText(body, value);
  body += narrow;
  body += '\0';
  // Padding counts the header too. With lengths 8, 11, 3 and 3 the body is 18 + 24 + 8 + 4 = 54
  // bytes; 20 + 54 = 74 leaves remainder 2, so 2 bytes are added and the record size is 76. The
  // outer % 4 turns a padding of 4 into 0. This keeps the following record's numbers and UTF-16
  // texts aligned relative to the block start.
  body.append((4 - (kRecordHeader + body.size()) % 4) % 4, '\0');
  PutNumber(out, static_cast<DWORD>(kRecordHeader + body.size()));
  PutNumber(out, static_cast<DWORD>(block.size()));
  PutNumber(out, static_cast<DWORD>(name.size()));
  PutNumber(out, static_cast<DWORD>(value.size()));
  PutNumber(out, static_cast<DWORD>(narrow.size()));
  out += body;
}

// Copying with memcpy avoids a misaligned read, since the caller's block may start at any address.
DWORD GetNumber(const unsigned char* p) {
  DWORD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Folds the ASCII letters A to Z only; other characters must match exactly.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Empty parts are dropped, so a lone backslash and an empty query both give no parts, and a
// leading or doubled backslash makes no difference.
std::vector<std::u16string_view> SplitPath(std::u16string_view query) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find(u'\\', start);
    if (end == std::u16string_view::npos) end = query.size();
    if (end > start) parts.push_back(query.substr(start, end - start));
    // Stepping past the separator also ends the loop: when no backslash is left, end is the query
    // size and start becomes one more than it.
    start = end + 1;
  }
  return parts;
}

std::u16string_view TextAt(const unsigned char* p, DWORD length) {
  return {reinterpret_cast<const char16_t*>(p), length};
}

class BlockReader {
 public:
  explicit BlockReader(const void* block) : p_(static_cast<const unsigned char*>(block)) {}

  // The total size must cover the counted translations and the value count behind them. With one
  // translation the value count sits at 60 + 4 + 4 = 68, so at least 72 bytes are required.
  bool Valid() const {
    return std::memcmp(p_, kMagic, sizeof kMagic) == 0 && Size() >= ValuesOffset() + sizeof(DWORD);
  }
  const void* Fixed() const { return p_ + kFixedOffset; }
  const void* Translations(UINT& bytes) const {
    bytes = TranslationCount() * sizeof(DWORD);
    return p_ + TranslationOffset() + sizeof(DWORD);
  }

  bool FindString(std::u16string_view block, std::u16string_view name, bool wide, void** value,
                  UINT* length) const {
    std::size_t pos = ValuesOffset() + sizeof(DWORD);
    for (DWORD k = 0, n = GetNumber(p_ + ValuesOffset()); k < n; ++k) {
      // Valid and the size check below keep pos at or under Size(), so this subtraction cannot
      // wrap.
      if (Size() - pos < kRecordHeader) return false;
      const unsigned char* r = p_ + pos;
      const DWORD size = GetNumber(r), blockLen = GetNumber(r + 4), nameLen = GetNumber(r + 8),
                  valueLen = GetNumber(r + 12), narrowLen = GetNumber(r + 16);
      // The least size the lengths call for: the 3 stands for the UTF-16 NULs and the last 1 for
      // the UTF-8 NUL. Widening to std::size_t before adding keeps large lengths from wrapping at
      // 32 bits. As need is at least the header size, an accepted record also moves pos forward.
      const std::size_t need = kRecordHeader + 2 * (std::size_t{blockLen} + nameLen + valueLen + 3) + narrowLen + 1;
      if (size < need || size > Size() - pos) return false;
      const unsigned char* text = r + kRecordHeader;
      const unsigned char* nameAt = text + 2 * (std::size_t{blockLen} + 1);
      const unsigned char* valueAt = nameAt + 2 * (std::size_t{nameLen} + 1);
      // The first match wins, so a later record with the same block and name is not reached.
      if (EqualNoCase(TextAt(text, blockLen), block) && EqualNoCase(TextAt(nameAt, nameLen), name)) {
        const unsigned char* narrowAt = valueAt + 2 * (std::size_t{valueLen} + 1);
        *value = const_cast<unsigned char*>(wide ? valueAt : narrowAt);
        *length = (wide ? valueLen : narrowLen) + 1;
        return true;
      }
      pos += size;
    }
    return false;
  }

 private:
  DWORD Size() const { return GetNumber(p_ + 4); }
  static std::size_t TranslationOffset() { return kFixedOffset + sizeof(VS_FIXEDFILEINFO); }
  DWORD TranslationCount() const { return GetNumber(p_ + TranslationOffset()); }
  std::size_t ValuesOffset() const {
    return TranslationOffset() + sizeof(DWORD) + std::size_t{TranslationCount()} * sizeof(DWORD);
  }

  const unsigned char* p_;
};

}  // namespace

std::string BuildVersionBlock(const VersionResource& version) {
  std::string out(kMagic, sizeof kMagic);
  PutNumber(out, 0);  // total size, set below
  out.append(reinterpret_cast<const char*>(&version.fixed), sizeof version.fixed);
  PutNumber(out, version.translationCount);
  for (UINT k = 0; k < version.translationCount; ++k) PutNumber(out, version.translations[k]);
  PutNumber(out, version.stringCount);
  for (UINT k = 0; k < version.stringCount; ++k) PutRecord(out, version.strings[k]);
  const DWORD size = static_cast<DWORD>(out.size());
  // The size is known only now, so it overwrites the zero placed behind the magic.
  std::memcpy(out.data() + 4, &size, sizeof size);
  return out;
}

bool QueryVersionBlock(const void* block, std::u16string_view query, bool wide, void** value,
                       UINT* length) {
  const BlockReader reader(block);
  if (!reader.Valid()) return false;
  const auto parts = SplitPath(query);
  // No parts asks for the fixed info, whose length is in bytes, as for translations; texts count
  // characters including the NUL.
  if (parts.empty()) {
    *value = const_cast<void*>(reader.Fixed());
    *length = sizeof(VS_FIXEDFILEINFO);
    return true;
  }
  if (parts.size() == 2 && EqualNoCase(parts[0], u"VarFileInfo") && EqualNoCase(parts[1], u"Translation")) {
    *value = const_cast<void*>(reader.Translations(*length));
    return true;
  }
  if (parts.size() == 3 && EqualNoCase(parts[0], u"StringFileInfo")) {
    return reader.FindString(parts[1], parts[2], wide, value, length);
  }
  return false;
}

}  // namespace platform::resources
