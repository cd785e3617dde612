#include "platform/resources/owned_table.h"

#include <algorithm>

namespace platform::resources {

OwnedTable::OwnedTable(ResourceScript script) : script_(std::move(script)) {
  for (const auto& [id, text] : script_.strings) {
    strings_.push_back({id, static_cast<UINT>(text.size()), text.c_str()});
  }
  table_ = {kResourceTableFormat, strings_.data(), static_cast<UINT>(strings_.size()), nullptr};
  if (!script_.version) return;
  const VersionScript& v = *script_.version;
  for (const auto& value : v.values) {
    versionStrings_.push_back({value.block.c_str(), value.name.c_str(), value.value.c_str()});
  }
  version_ = {v.fixed, v.translations.data(), static_cast<UINT>(v.translations.size()),
              versionStrings_.data(), static_cast<UINT>(versionStrings_.size())};
  table_.version = &version_;
}

const ResourceString* FindString(const ResourceTable& table, UINT id) {
  if (table.stringCount == 0) return nullptr;
  const ResourceString* end = table.strings + table.stringCount;
  const ResourceString* it =
      std::lower_bound(table.strings, end, id, [](const ResourceString& s, UINT v) { return s.id < v; });
  return it != end && it->id == id ? it : nullptr;
}

}  // namespace platform::resources
