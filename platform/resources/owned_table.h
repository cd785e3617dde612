// A resource table read from a resource data file, with the storage its views point into.
#pragma once

#include <vector>

#include "platform/resources/script.h"
#include "platform/resources/table.h"

namespace platform::resources {

class OwnedTable {
 public:
  explicit OwnedTable(ResourceScript script);
  OwnedTable(const OwnedTable&) = delete;
  OwnedTable& operator=(const OwnedTable&) = delete;

  const ResourceTable& table() const { return table_; }

 private:
  ResourceScript script_;
  std::vector<ResourceString> strings_;
  std::vector<VersionString> versionStrings_;
  std::vector<ResourceData> data_;
  VersionResource version_{};
  ResourceTable table_{};
};

// The entry `id` of `table`, or null.
const ResourceString* FindString(const ResourceTable& table, UINT id);

// The resource of type `typeId` (or, when 0, the name `typeName`, compared without case) and
// `id` in `table`, or null.
const ResourceData* FindData(const ResourceTable& table, UINT typeId, std::u16string_view typeName,
                             UINT id);

}  // namespace platform::resources
