/*
 * Lays a table of plain pointers and counts over a parsed script, and looks up entries in such
 * tables. The constructor takes the script over, fills arrays whose entries point into it, then
 * points the table at the arrays.
 */
#include "platform/resources/owned_table.h"

#include <algorithm>

namespace platform::resources {

OwnedTable::OwnedTable(ResourceScript script) : script_(std::move(script)) {
  // The map yields ascending ids, the order FindString's binary search needs.
  for (const auto& [id, text] : script_.strings) {
    strings_.push_back({id, static_cast<UINT>(text.size()), text.c_str()});
  }
  for (const ResourceItem& item : script_.items) {
    data_.push_back({item.typeId, item.typeName.c_str(), item.id, static_cast<UINT>(item.bytes.size()),
                     reinterpret_cast<const unsigned char*>(item.bytes.data())});
  }
  // Taken only once both arrays are full, since a later push_back could move their storage and
  // leave these pointers dangling.
  table_ = {kResourceTableFormat, strings_.data(), static_cast<UINT>(strings_.size()), nullptr,
            data_.data(), static_cast<UINT>(data_.size())};
  if (!script_.version) return;
  const VersionScript& v = *script_.version;
  for (const auto& value : v.values) {
    versionStrings_.push_back({value.block.c_str(), value.name.c_str(), value.value.c_str()});
  }
  version_ = {v.fixed, v.translations.data(), static_cast<UINT>(v.translations.size()),
              versionStrings_.data(), static_cast<UINT>(versionStrings_.size())};
  // The table now points into its own object, so a member-wise copy would refer back to the
  // original.
  table_.version = &version_;
}

const ResourceString* FindString(const ResourceTable& table, UINT id) {
  if (table.stringCount == 0) return nullptr;
  const ResourceString* end = table.strings + table.stringCount;
  const ResourceString* it =
      std::lower_bound(table.strings, end, id, [](const ResourceString& s, UINT v) { return s.id < v; });
  // lower_bound stops at the first id not below the wanted one: with ids 2 and 5, a search for 3
  // stops at 5 and gives null.
  return it != end && it->id == id ? it : nullptr;
}

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

bool SameTypeName(std::u16string_view a, const char16_t* b) {
  std::size_t k = 0;
  for (; k < a.size() && b[k]; ++k) {
    if (Upper(a[k]) != Upper(b[k])) return false;
  }
  // Both names must end together, so "PNG" does not match "PNGX".
  return k == a.size() && !b[k];
}

}  // namespace

const ResourceData* FindData(const ResourceTable& table, UINT typeId, std::u16string_view typeName,
                             UINT id) {
  for (UINT k = 0; k < table.dataCount; ++k) {
    const ResourceData& d = table.data[k];
    // Items are in no sorted order, hence the linear scan; the name counts only when typeId is 0.
    if (d.id == id && d.typeId == typeId && (typeId != 0 || SameTypeName(typeName, d.typeName))) {
      return &d;
    }
  }
  return nullptr;
}

}  // namespace platform::resources
