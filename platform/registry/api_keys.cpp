// The key calls (open, create, close, delete, enumerate, describe) in both character forms.
#include <algorithm>

#include "platform/registry/key_ops.h"
#include "platform/registry/registry.h"
#include "platform/registry/text_forms.h"

namespace platform::registry {
namespace {

// Shared by the open and create calls of both character forms: C is the caller's character type,
// and ToWide brings the subkey to the one form OpenKey takes. *result is cleared before the handle
// is looked up, so a failure after that point leaves a null handle and not a stale one. A handle
// is registered only once OpenKey has succeeded.
template <class C>
LONG OpenOrCreate(HKEY key, const C* subkey, REGSAM sam, bool create, PHKEY result,
                  LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyRef base;
  LONG rc = LookupKey(key, &base);
  if (rc != ERROR_SUCCESS) return rc;
  KeyRef ref;
  rc = OpenKey(base, ToWide(subkey), sam, create, &ref, disposition);
  if (rc == ERROR_SUCCESS) *result = RegisterKey(std::move(ref));
  return rc;
}

// The option is checked before OpenOrCreate runs, so this refusal leaves *result as the caller had
// it.
template <class C>
LONG CreateKeyEx(HKEY key, const C* subkey, DWORD options, REGSAM sam, PHKEY result,
                 LPDWORD disposition) {
  // Volatile keys (gone at restart) are not kept.
  if (options & REG_OPTION_VOLATILE) return ERROR_INVALID_PARAMETER;
  return OpenOrCreate(key, subkey, sam, true, result, disposition);
}

// A null subkey is refused here, where DeleteTree takes it to mean the key itself. The two calls
// of DeleteKey differ in the last argument: false here, true for a tree.
template <class C>
LONG DeleteKeyEx(HKEY key, const C* subkey, REGSAM view) {
  if (!subkey) return ERROR_INVALID_PARAMETER;
  KeyRef base;
  LONG rc = LookupKey(key, &base);
  return rc == ERROR_SUCCESS ? DeleteKey(base, ToWide(subkey), view, false) : rc;
}

template <class C>
LONG DeleteTree(HKEY key, const C* subkey, REGSAM view) {
  KeyRef base;
  LONG rc = LookupKey(key, &base);
  if (rc != ERROR_SUCCESS) return rc;
  // With no subkey named, the work is done on the open key itself through ClearKey, and view plays
  // no part.
  if (!subkey || !*subkey) return ClearKey(base);
  return DeleteKey(base, ToWide(subkey), view, true);
}

// The old calls: an empty subkey gives back the same handle.
template <class C>
LONG OldOpen(HKEY key, const C* subkey, PHKEY result, REGSAM view, bool create) {
  if (!result) return ERROR_INVALID_PARAMETER;
  if (!subkey || !*subkey) {
    KeyRef base;
    // The handle is looked up only to validate it, so a bad one gives an error instead of being
    // handed back.
    LONG rc = LookupKey(key, &base);
    // No new handle is registered: the caller's two variables now name the same one, and closing
    // it through either concerns both.
    if (rc == ERROR_SUCCESS) *result = key;
    return rc;
  }
  // These calls have no access parameter, so they ask for the maximum allowed and add the caller's
  // view bits. The disposition is not reported.
  return OpenOrCreate(key, subkey, kMaximumAllowed | view, create, result, nullptr);
}

// Reports an empty class name, as keys here carry none. unit is the size of one character in the
// caller's form, so exactly one terminator is written, and only when the buffer has room for it.
// Without class_chars the buffer's size is unknown and it stays untouched. A buffer of 16
// characters gets one zero character and a count of 0.
void EmptyClass(void* key_class, LPDWORD class_chars, size_t unit) {
  if (key_class && class_chars && *class_chars > 0) std::memset(key_class, 0, unit);
  if (class_chars) *class_chars = 0;
}

// Gives the name of the subkey at position index. A caller counts up from 0 until
// ERROR_NO_MORE_ITEMS: with three subkeys, 0 to 2 give names and 3 ends the loop. An index is a
// position and not a lasting identity, so creating or deleting subkeys between calls can shift
// what it refers to.
template <class C>
LONG EnumKeyEx(HKEY key, DWORD index, C* name, LPDWORD name_chars, LPDWORD reserved,
               C* key_class, LPDWORD class_chars, PFILETIME last_write) {
  if (reserved || !name || !name_chars) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  LONG rc = LookupKey(key, &ref);
  if (rc != ERROR_SUCCESS) return rc;
  std::u16string found;
  rc = ReadKey(ref, KEY_ENUMERATE_SUB_KEYS, [&](const HiveKey& k) {
    if (index >= k.subkeys.size()) return ERROR_NO_MORE_ITEMS;
    // Copied out, so that the conversion and the caller's buffer are dealt with after ReadKey has
    // returned.
    found = k.subkeys[index].name;
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  // On failure the class and time outputs are not written, and the call can be repeated with the
  // same index.
  rc = CopyName(found, name, name_chars);
  if (rc != ERROR_SUCCESS) return rc;
  EmptyClass(key_class, class_chars, sizeof(C));
  // No write time is given; zero stands in its place.
  if (last_write) *last_write = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

// Measures a name after conversion to the caller's form, since its length in char can differ from
// its length in wide characters.
template <class C>
DWORD Length(std::u16string_view name) {
  return static_cast<DWORD>(FromWide<C>(name).size());
}

// Collects the counts and the longest lengths in one ReadKey callback, so they all describe the
// same state of the key. Every output is optional, and each is written only inside the callback,
// so a bad handle leaves them all untouched.
template <class C>
LONG QueryInfoKey(HKEY key, C* key_class, LPDWORD class_chars, LPDWORD reserved, LPDWORD subkeys,
                  LPDWORD max_subkey_len, LPDWORD max_class_len, LPDWORD values,
                  LPDWORD max_value_name_len, LPDWORD max_value_len, LPDWORD sd_size,
                  PFILETIME last_write) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  LONG rc = LookupKey(key, &ref);
  if (rc != ERROR_SUCCESS) return rc;
  return ReadKey(ref, KEY_QUERY_VALUE, [&](const HiveKey& k) {
    // The maxima start at 0, which is also the answer for a key with no subkeys or values. Values
    // named "a" and "name" give a longest name of 4.
    DWORD longest_key = 0, longest_name = 0, longest_data = 0;
    for (const HiveKey& sub : k.subkeys) longest_key = std::max(longest_key, Length<C>(sub.name));
    for (const HiveValue& v : k.values) {
      longest_name = std::max(longest_name, Length<C>(v.name));
      // Data is measured as DataOut gives it for this character form, since the stored size can
      // differ from what the caller would receive.
      longest_data = std::max(longest_data, static_cast<DWORD>(DataOut<C>(v.type, v.data).size()));
    }
    EmptyClass(key_class, class_chars, sizeof(C));
    if (subkeys) *subkeys = static_cast<DWORD>(k.subkeys.size());
    if (max_subkey_len) *max_subkey_len = longest_key;
    if (max_class_len) *max_class_len = 0;
    if (values) *values = static_cast<DWORD>(k.values.size());
    if (max_value_name_len) *max_value_name_len = longest_name;
    if (max_value_len) *max_value_len = longest_data;
    // No security descriptor size is kept, so 0 is reported, as for the write time below.
    if (sd_size) *sd_size = 0;
    if (last_write) *last_write = FILETIME{0, 0};
    return ERROR_SUCCESS;
  });
}

}  // namespace

// The character type of subkey picks the template's form, so the W and A calls differ only in
// their signatures. The unnamed DWORD is ignored.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subkey, DWORD, REGSAM sam, PHKEY result) {
  return OpenOrCreate(key, subkey, sam, false, result, nullptr);
}
LONG RegOpenKeyExA(HKEY key, LPCSTR subkey, DWORD, REGSAM sam, PHKEY result) {
  return OpenOrCreate(key, subkey, sam, false, result, nullptr);
}
// The class string and the security attributes are accepted but ignored, which fits the empty
// class that the enumerate and describe calls report.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subkey, DWORD, LPWSTR, DWORD options, REGSAM sam,
                     const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
  return CreateKeyEx(key, subkey, options, sam, result, disposition);
}
LONG RegCreateKeyExA(HKEY key, LPCSTR subkey, DWORD, LPSTR, DWORD options, REGSAM sam,
                     const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
  return CreateKeyEx(key, subkey, options, sam, result, disposition);
}
// The unnamed last DWORD is ignored; view goes on to DeleteKey.
LONG RegDeleteKeyExW(HKEY key, LPCWSTR subkey, REGSAM view, DWORD) {
  return DeleteKeyEx(key, subkey, view);
}
LONG RegDeleteKeyExA(HKEY key, LPCSTR subkey, REGSAM view, DWORD) {
  return DeleteKeyEx(key, subkey, view);
}
// An empty subkey empties the open key, so callers who build the name at run time must make sure
// it is not empty by accident.
LONG RegDeleteTreeW(HKEY key, LPCWSTR subkey, REGSAM view) { return DeleteTree(key, subkey, view); }
LONG RegDeleteTreeA(HKEY key, LPCSTR subkey, REGSAM view) { return DeleteTree(key, subkey, view); }
LONG RegOpenKeyW(HKEY key, LPCWSTR subkey, PHKEY result, REGSAM view) {
  return OldOpen(key, subkey, result, view, false);
}
LONG RegOpenKeyA(HKEY key, LPCSTR subkey, PHKEY result, REGSAM view) {
  return OldOpen(key, subkey, result, view, false);
}
// As with RegOpenKeyW, an empty subkey creates nothing and gives back the same handle.
LONG RegCreateKeyW(HKEY key, LPCWSTR subkey, PHKEY result, REGSAM view) {
  return OldOpen(key, subkey, result, view, true);
}
LONG RegCreateKeyA(HKEY key, LPCSTR subkey, PHKEY result, REGSAM view) {
  return OldOpen(key, subkey, result, view, true);
}

}  // namespace platform::registry

using platform::registry::EnumKeyEx;
using platform::registry::QueryInfoKey;

// This call and those below are in the global namespace, while the open, create and delete calls
// above belong to platform::registry.
LONG RegCloseKey(HKEY key) { return platform::registry::ReleaseKey(key); }

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD reserved,
                   LPWSTR key_class, LPDWORD class_chars, PFILETIME last_write) {
  return EnumKeyEx(key, index, name, name_chars, reserved, key_class, class_chars, last_write);
}
// name_chars and class_chars count char here, and the class terminator is a single byte.
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_chars, LPDWORD reserved,
                   LPSTR key_class, LPDWORD class_chars, PFILETIME last_write) {
  return EnumKeyEx(key, index, name, name_chars, reserved, key_class, class_chars, last_write);
}
LONG RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD class_chars, LPDWORD reserved,
                      LPDWORD subkeys, LPDWORD max_subkey_len, LPDWORD max_class_len,
                      LPDWORD values, LPDWORD max_value_name_len, LPDWORD max_value_len,
                      LPDWORD sd_size, PFILETIME last_write) {
  return QueryInfoKey(key, key_class, class_chars, reserved, subkeys, max_subkey_len,
                      max_class_len, values, max_value_name_len, max_value_len, sd_size,
                      last_write);
}
// Lengths are those of the converted text, so they can differ from what the W call reports for the
// same key; buffers should be sized with the form that will read them.
LONG RegQueryInfoKeyA(HKEY key, LPSTR key_class, LPDWORD class_chars, LPDWORD reserved,
                      LPDWORD subkeys, LPDWORD max_subkey_len, LPDWORD max_class_len,
                      LPDWORD values, LPDWORD max_value_name_len, LPDWORD max_value_len,
                      LPDWORD sd_size, PFILETIME last_write) {
  return QueryInfoKey(key, key_class, class_chars, reserved, subkeys, max_subkey_len,
                      max_class_len, values, max_value_name_len, max_value_len, sd_size,
                      last_write);
}
