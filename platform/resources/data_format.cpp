/*
 * Turns a resource script into the flat layout of a resource data file and back. Encoding writes
 * the fields unchecked; decoding reads them in the same order and returns nothing at the first
 * short read, bad value or duplicate, so callers do not see a half-filled script. Counts that size
 * a vector are first checked against the bytes left, while strings are added one by one and simply
 * fail when the data runs out.
 */
#include "platform/resources/data_format.h"

#include "platform/resources/binary_io.h"

namespace platform::resources {
namespace {

// The decoder accepts this value alone, so a change of layout needs a new one.
constexpr DWORD kFormat = 2;
using Writer = BinaryWriter;
using Reader = BinaryReader;

// Type id, empty type name, id, empty bytes.
constexpr std::size_t kMinResourceItemSize = 4 * 4;

using Field = DWORD VS_FIXEDFILEINFO::*;
// Both directions loop over this table, so its order is the file's order; the 13 fields take 52
// bytes.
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
  // The file has no such flag, but it does carry the file type, so the type counts as given.
  v.fileTypeGiven = true;
  DWORD n = 0;
  if (!r.Count(n, 4)) return false;
  v.translations.resize(n);
  for (DWORD& t : v.translations) {
    if (!r.Number(t)) return false;
  }
  // Three texts of at least a 4-byte length each make 12 bytes; with 30 bytes left, a count above
  // 2 fails.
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
  w.Number(static_cast<DWORD>(script.items.size()));
  for (const ResourceItem& item : script.items) {
    w.Number(item.typeId);
    w.Text(item.typeName);
    w.Number(item.id);
    w.Bytes(item.bytes);
  }
  return w.Take();
}

std::optional<ResourceScript> DecodeResourceData(std::string_view bytes) {
  // On input shorter than the magic, substr yields a shorter view that compares unequal, so the
  // next substr starts within the data.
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
    // emplace leaves an existing entry alone and reports it, which makes a repeated string id an
    // error.
    if (!script.strings.emplace(id, std::move(text)).second) return std::nullopt;
  }
  if (hasVersion && !DecodeVersion(r, script.version.emplace())) return std::nullopt;
  if (!r.Count(count, kMinResourceItemSize)) return std::nullopt;
  script.items.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    ResourceItem& item = script.items[k];
    // Exactly one of type id and type name must be given: id 5 with an empty name passes, while 0
    // with an empty name, or 5 with a name, fails.
    if (!r.Number(item.typeId) || !r.Text(item.typeName) || !r.Number(item.id) ||
        !r.Bytes(item.bytes) || item.id == 0 || item.id > 0xFFFF || item.typeId > 0xFFFF ||
        (item.typeId == 0) == item.typeName.empty()) {
      return std::nullopt;
    }
    // Each item is compared with those before it, so the cost grows with the square of the count:
    // 10 items take 45 comparisons.
    for (std::size_t j = 0; j < k; ++j) {
      const ResourceItem& other = script.items[j];
      if (other.id == item.id && other.typeId == item.typeId && other.typeName == item.typeName) {
        return std::nullopt;
      }
    }
  }
  if (!r.AtEnd()) return std::nullopt;
  return script;
}

}  // namespace platform::resources
