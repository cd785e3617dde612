#include "platform/resources/data_format.h"

namespace platform::resources {
namespace {

constexpr DWORD kFormat = 1;

class Writer {
 public:
  void Number(DWORD v) {
    for (int k = 0; k < 4; ++k) out_.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  }
  void Text(const std::u16string& s) {
    Number(static_cast<DWORD>(s.size()));
    for (char16_t c : s) {
      out_.push_back(static_cast<char>(c & 0xFF));
      out_.push_back(static_cast<char>(c >> 8));
    }
  }
  void Raw(std::string_view s) { out_ += s; }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool Number(DWORD& v) {
    if (bytes_.size() - pos_ < 4) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<DWORD>(static_cast<unsigned char>(bytes_[pos_ + k])) << (8 * k);
    pos_ += 4;
    return true;
  }
  bool Text(std::u16string& s) {
    DWORD n = 0;
    if (!Number(n) || (bytes_.size() - pos_) / 2 < n) return false;
    s.resize(n);
    for (DWORD k = 0; k < n; ++k, pos_ += 2) {
      s[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes_[pos_]) |
                                   static_cast<unsigned char>(bytes_[pos_ + 1]) << 8);
    }
    return true;
  }
  // A count of items that each take at least `minSize` bytes, checked against what is left.
  bool Count(DWORD& n, std::size_t minSize) { return Number(n) && n <= (bytes_.size() - pos_) / minSize; }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

using Field = DWORD VS_FIXEDFILEINFO::*;
constexpr Field kFixedFields[] = {
    &VS_FIXEDFILEINFO::dwSignature,        &VS_FIXEDFILEINFO::dwStrucVersion,
    &VS_FIXEDFILEINFO::dwFileVersionMS,    &VS_FIXEDFILEINFO::dwFileVersionLS,
    &VS_FIXEDFILEINFO::dwProductVersionMS, &VS_FIXEDFILEINFO::dwProductVersionLS,
    &VS_FIXEDFILEINFO::dwFileFlagsMask,    &VS_FIXEDFILEINFO::dwFileFlags,
    &VS_FIXEDFILEINFO::dwFileOS,           &VS_FIXEDFILEINFO::dwFileType,
    &VS_FIXEDFILEINFO::dwFileSubtype,      &VS_FIXEDFILEINFO::dwFileDateMS,
    &VS_FIXEDFILEINFO::dwFileDateLS,
};

void EncodeVersion(Writer& w, const VersionScript& v) {
  for (Field f : kFixedFields) w.Number(v.fixed.*f);
  w.Number(static_cast<DWORD>(v.translations.size()));
  for (DWORD t : v.translations) w.Number(t);
  w.Number(static_cast<DWORD>(v.values.size()));
  for (const auto& value : v.values) {
    w.Text(value.block);
    w.Text(value.name);
    w.Text(value.value);
  }
}

bool DecodeVersion(Reader& r, VersionScript& v) {
  for (Field f : kFixedFields) {
    if (!r.Number(v.fixed.*f)) return false;
  }
  v.fileTypeGiven = true;
  DWORD n = 0;
  if (!r.Count(n, 4)) return false;
  v.translations.resize(n);
  for (DWORD& t : v.translations) {
    if (!r.Number(t)) return false;
  }
  if (!r.Count(n, 12)) return false;
  v.values.resize(n);
  for (auto& value : v.values) {
    if (!r.Text(value.block) || !r.Text(value.name) || !r.Text(value.value)) return false;
  }
  return v.fixed.dwSignature == VS_FFI_SIGNATURE;
}

}  // namespace

std::string EncodeResourceData(const ResourceScript& script) {
  Writer w;
  w.Raw(kResourceDataMagic);
  w.Number(kFormat);
  w.Number(static_cast<DWORD>(script.strings.size()));
  w.Number(script.version ? 1 : 0);
  for (const auto& [id, text] : script.strings) {
    w.Number(id);
    w.Text(text);
  }
  if (script.version) EncodeVersion(w, *script.version);
  return w.Take();
}

std::optional<ResourceScript> DecodeResourceData(std::string_view bytes) {
  if (bytes.substr(0, kResourceDataMagic.size()) != kResourceDataMagic) return std::nullopt;
  Reader r(bytes.substr(kResourceDataMagic.size()));
  DWORD format = 0, count = 0, hasVersion = 0;
  if (!r.Number(format) || format != kFormat || !r.Number(count) || !r.Number(hasVersion) ||
      hasVersion > 1) {
    return std::nullopt;
  }
  ResourceScript script;
  for (DWORD k = 0; k < count; ++k) {
    DWORD id = 0;
    std::u16string text;
    if (!r.Number(id) || id > 0xFFFF || !r.Text(text)) return std::nullopt;
    if (!script.strings.emplace(id, std::move(text)).second) return std::nullopt;
  }
  if (hasVersion && !DecodeVersion(r, script.version.emplace())) return std::nullopt;
  if (!r.AtEnd()) return std::nullopt;
  return script;
}

}  // namespace platform::resources
