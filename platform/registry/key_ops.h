// Registry operations on keys named by KeyRef, in UTF-16; the A and W calls build on these.
#pragma once

#include <functional>
#include <string_view>

#include "platform/registry/hive.h"
#include "platform/registry/key_ref.h"

namespace platform::registry {

// The access right that asks for whatever the caller may have.
constexpr REGSAM kMaximumAllowed = 0x02000000;

// Opens (or with `create`, creates) `subkey` below `base` in the view that `sam` names, with
// the rights of `sam`. `disposition` may be null.
LONG OpenKey(const KeyRef& base, std::u16string_view subkey, REGSAM sam, bool create, KeyRef* out,
             DWORD* disposition);

// Runs `fn` on the key under a shared lock, after checking that the handle has `right`. A
// predefined key that does not exist yet reads as an empty key.
LONG ReadKey(const KeyRef& ref, REGSAM right, const std::function<LONG(const HiveKey&)>& fn);

// Runs `fn` on the key under an exclusive lock (see HiveStore::Write), after checking `right`.
// A predefined key that does not exist is created first when `create_missing` is true, else
// the call fails with ERROR_FILE_NOT_FOUND.
LONG WriteKey(const KeyRef& ref, REGSAM right, bool create_missing,
              const std::function<LONG(HiveKey&, bool* changed)>& fn);

// Deletes `subkey` below `base` (empty: `base` itself) in the view of `view`; `tree` deletes
// its subkeys too, else a key with subkeys is refused (ERROR_ACCESS_DENIED).
LONG DeleteKey(const KeyRef& base, std::u16string_view subkey, REGSAM view, bool tree);

// Deletes every subkey and value of the key.
LONG ClearKey(const KeyRef& ref);

// The value named `name` (empty: the default value), or null.
const HiveValue* FindValue(const HiveKey& key, std::u16string_view name);

// Sets or replaces a value.
void StoreValue(HiveKey& key, std::u16string_view name, DWORD type, const uint8_t* data,
                size_t size);

}  // namespace platform::registry
