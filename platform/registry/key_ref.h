// What a key handle stands for, and the table that maps handles to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace platform::registry {

class HiveStore;

struct KeyRef {
  bool local_machine = false;
  std::vector<std::u16string> path;  // below the hive's root, as the names are stored
  uint64_t id = 0;                   // 0: a predefined key, found by its path alone
  REGSAM access = 0;

  HiveStore& Store() const;
  bool predefined() const { return id == 0; }
};

// Looks up an open or predefined key: ERROR_INVALID_HANDLE for anything else.
LONG LookupKey(HKEY key, KeyRef* ref);

// A new handle for `ref`.
HKEY RegisterKey(KeyRef ref);

// Closes an open key; predefined keys stay (ERROR_SUCCESS).
LONG ReleaseKey(HKEY key);

}  // namespace platform::registry
