// The value calls (query, set, delete, enumerate, get, and the old default-value calls) in
// both character forms.
#include <cstdlib>

#include "platform/registry/key_ops.h"
#include "platform/registry/names.h"
#include "platform/registry/registry.h"
#include "platform/registry/text_forms.h"

namespace platform::registry {
namespace {

// The callback copies type and data out, because the HiveKey reference is meant for use only
// inside it. If the key cannot be read or has no such value, both outputs keep what the caller put
// there.
LONG ReadValue(const KeyRef& ref, std::u16string_view name, DWORD* type,
               std::vector<uint8_t>* data) {
  return ReadKey(ref, KEY_QUERY_VALUE, [&](const HiveKey& key) {
    const HiveValue* value = FindValue(key, name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    *type = value->type;
    *data = value->data;
    return ERROR_SUCCESS;
  });
}

LONG WriteValue(const KeyRef& ref, std::u16string_view name, DWORD type,
                const std::vector<uint8_t>& data) {
  // The length is counted in UTF-16 units. The hive decoder refuses names above this same limit,
  // so storing a longer one would produce a file that no longer decodes.
  if (name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  // The change is reported even when the value already held the same type and data.
  return WriteKey(ref, KEY_SET_VALUE, true, [&](HiveKey& key, bool* changed) {
    StoreValue(key, name, type, data.data(), data.size());
    *changed = true;
    return ERROR_SUCCESS;
  });
}

template <class C>
LONG QueryValueEx(HKEY key, const C* name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                  LPDWORD size) {
  // A buffer without a size cannot be bounded, so it is refused. A size without a buffer is
  // allowed and asks only how many bytes are needed.
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  LONG rc = LookupKey(key, &ref);
  if (rc != ERROR_SUCCESS) return rc;
  DWORD stored_type = REG_NONE;
  std::vector<uint8_t> bytes;
  rc = ReadValue(ref, ToWide(name), &stored_type, &bytes);
  if (rc != ERROR_SUCCESS) return rc;
  // The type is handed over before the copy, so a caller whose buffer turns out too small still
  // learns it.
  if (type) *type = stored_type;
  return CopyData(DataOut<C>(stored_type, std::move(bytes)), data, size);
}

template <class C>
LONG SetValueEx(HKEY key, const C* name, DWORD type, const BYTE* data, DWORD size) {
  // Null data is fine together with size 0, which stores an empty value.
  if (!data && size) return ERROR_NOACCESS;
  KeyRef ref;
  LONG rc = LookupKey(key, &ref);
  if (rc != ERROR_SUCCESS) return rc;
  return WriteValue(ref, ToWide(name), type, DataIn<C>(type, data, size));
}

template <class C>
LONG DeleteValue(HKEY key, const C* name) {
  KeyRef ref;
  LONG rc = LookupKey(key, &ref);
  if (rc != ERROR_SUCCESS) return rc;
  // The name is converted once here, since the loop below compares it with the stored values one
  // by one.
  std::u16string wanted = ToWide(name);
  return WriteKey(ref, KEY_SET_VALUE, false, [&](HiveKey& k, bool* changed) {
    for (auto it = k.values.begin(); it != k.values.end(); ++it) {
      if (NamesEqual(it->name, wanted)) {
        // Erasing moves later values down one place and invalidates the iterator, hence the
        // immediate return. With three values, deleting index 1 turns the old index 2 into index
        // 1, so a caller that deletes while counting EnumValue indexes upwards skips one.
        k.values.erase(it);
        *changed = true;
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

template <class C>
LONG EnumValue(HKEY key, DWORD index, C* name, LPDWORD name_chars, LPDWORD reserved,
               LPDWORD type, LPBYTE data, LPDWORD size) {
  if (reserved || !name || !name_chars || (data && !size)) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  LONG rc = LookupKey(key, &ref);
  if (rc != ERROR_SUCCESS) return rc;
  // The whole value is copied in one read, so that name, type and data belong together even if
  // another writer changes the key afterwards.
  HiveValue value;
  rc = ReadKey(ref, KEY_QUERY_VALUE, [&](const HiveKey& k) {
    // With three values the indexes 0 to 2 succeed and 3 ends the enumeration.
    if (index >= k.values.size()) return ERROR_NO_MORE_ITEMS;
    value = k.values[index];
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  // The name goes first: if its buffer is refused, the call returns before type, data or size is
  // written.
  rc = CopyName(value.name, name, name_chars);
  if (rc != ERROR_SUCCESS) return rc;
  if (type) *type = value.type;
  return CopyData(DataOut<C>(value.type, std::move(value.data)), data, size);
}

// %NAME% replaced by the environment variable NAME; unknown names stay as they are.
std::u16string ExpandEnvironment(std::u16string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    // `end` is npos both for an ordinary character and for a percent sign with no partner, so both
    // are copied as they stand.
    size_t end = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string_view::npos;
    if (end == std::u16string_view::npos) {
      out += text[i++];
      continue;
    }
    std::string name = Utf16ToUtf8(text.substr(i + 1, end - i - 1));
    // In "%%" the closing sign directly follows the opening one (end == i + 1), so the name is
    // empty and is not looked up.
    const char* value = end > i + 1 ? std::getenv(name.c_str()) : nullptr;
    if (value) {
      // The value goes to the output and is not scanned again: a variable holding "%QF%" yields
      // that text literally.
      out += Utf8ToUtf16(value);
      i = end + 1;
    } else {
      out += text.substr(i, end - i);
      // The closing percent sign is not consumed, because it may open the next name. In
      // "%NO%HOME%" with NO unset, "%NO" is copied and the scan resumes at index 3, where "%HOME%"
      // is found.
      i = end;
    }
  }
  return out;
}

// Takes string data as little-endian UTF-16 bytes and returns it in the same form with the
// variables expanded. The result carries no terminator; FetchForGet adds one through Terminate.
std::vector<uint8_t> Expanded(const std::vector<uint8_t>& stored) {
  // The division drops an odd last byte, so the loop never reads past the end of `stored`.
  std::u16string text(stored.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(stored[2 * i] | (stored[2 * i + 1] << 8));
  }
  // Cuts the text at its first NUL, so a stored terminator and whatever follows it take no part in
  // the expansion.
  text.resize(std::u16string_view(text.c_str()).size());
  std::u16string expanded = ExpandEnvironment(text);
  std::vector<uint8_t> out;
  for (char16_t c : expanded) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// Makes string data end with a NUL (two for REG_MULTI_SZ), in characters of `unit` bytes.
void Terminate(DWORD type, size_t unit, std::vector<uint8_t>* data) {
  // Drops an incomplete last character: 5 bytes in units of 2 become 4.
  data->resize(data->size() - data->size() % unit);
  // Tells whether the character `from_end` places from the end is a NUL, 1 being the last. Data
  // too short to have such a character counts as not having it.
  auto nul_at = [&](size_t from_end) {
    if (data->size() < from_end * unit) return false;
    for (size_t i = data->size() - from_end * unit; i < data->size() - (from_end - 1) * unit; ++i) {
      if ((*data)[i]) return false;
    }
    return true;
  };
  if (!nul_at(1)) data->resize(data->size() + unit, 0);
  // Runs after the first NUL is ensured, so empty REG_MULTI_SZ data grows by one unit above and by
  // a second one here. Data that already ends with two NULs stays as it is.
  if (type == REG_MULTI_SZ && !nul_at(2)) data->resize(data->size() + unit, 0);
}

// Types without a flag of their own map to the full RRF_RT_ANY mask, so CheckType lets them
// through only when the caller allows every type.
DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return RRF_RT_ANY;
  }
}

// Whether a value of `type` and `size` bytes satisfies the RRF_RT_* restriction of `flags`.
LONG CheckType(DWORD flags, DWORD type, size_t size) {
  // Masks off the behaviour flags such as RRF_NOEXPAND, leaving only the type bits for the
  // comparisons below.
  DWORD allowed = flags & RRF_RT_ANY;
  DWORD flag = TypeFlag(type);
  if ((allowed & flag) != flag) return ERROR_UNSUPPORTED_TYPE;
  // Binary data counts as a number only if the restriction is exactly RRF_RT_DWORD or
  // RRF_RT_QWORD. Under RRF_RT_DWORD, 4 bytes of REG_BINARY pass and 3 give
  // ERROR_DATATYPE_MISMATCH.
  bool dword = type == REG_DWORD || (type == REG_BINARY && allowed == RRF_RT_DWORD);
  bool qword = type == REG_QWORD || (type == REG_BINARY && allowed == RRF_RT_QWORD);
  // With every type allowed, sizes are not checked, so a REG_DWORD of odd length is still
  // returned.
  bool checked = allowed != RRF_RT_ANY;
  if (checked && ((dword && size != 4) || (qword && size != 8))) return ERROR_DATATYPE_MISMATCH;
  return ERROR_SUCCESS;
}

// The steps depend on their order: expansion turns REG_EXPAND_SZ into REG_SZ before CheckType sees
// the type, and termination comes after the conversion because it counts in the caller's character
// size.
template <class C>
LONG FetchForGet(HKEY key, const C* subkey, const C* value, DWORD flags, DWORD* type,
                 std::vector<uint8_t>* data) {
  KeyRef ref;
  LONG rc = LookupKey(key, &ref);
  if (rc != ERROR_SUCCESS) return rc;
  if (subkey && *subkey) {
    REGSAM view = (flags & RRF_SUBKEY_WOW6432KEY) ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    // OpenKey writes its result into `ref`, so the starting key is moved out first to keep input
    // and output apart.
    KeyRef base = std::move(ref);
    rc = OpenKey(base, ToWide(subkey), KEY_QUERY_VALUE | view, false, &ref, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
  }
  rc = ReadValue(ref, ToWide(value), type, data);
  if (rc != ERROR_SUCCESS) return rc;
  if (*type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
    *data = Expanded(*data);
    *type = REG_SZ;
  }
  rc = CheckType(flags, *type, data->size());
  if (rc != ERROR_SUCCESS) return rc;
  *data = DataOut<C>(*type, std::move(*data));
  if (IsStringType(*type)) Terminate(*type, sizeof(C), data);
  return ERROR_SUCCESS;
}

template <class C>
LONG GetValue(HKEY key, const C* subkey, const C* value, DWORD flags, LPDWORD type, PVOID data,
              LPDWORD size) {
  DWORD allowed = flags & RRF_RT_ANY;
  // Besides a missing type restriction, this refuses REG_EXPAND_SZ alone without RRF_NOEXPAND:
  // expansion would already have made such a value REG_SZ, so nothing could match.
  if (!allowed || (data && !size) ||
      (allowed == RRF_RT_REG_EXPAND_SZ && !(flags & RRF_NOEXPAND))) {
    return ERROR_INVALID_PARAMETER;
  }
  // The buffer size is remembered because CopyData replaces *size with the size needed. Zeroing by
  // that larger number would run past the caller's buffer.
  DWORD room = size ? *size : 0;
  DWORD found_type = REG_NONE;
  std::vector<uint8_t> bytes;
  LONG rc = FetchForGet(key, subkey, value, flags, &found_type, &bytes);
  if (rc == ERROR_SUCCESS) {
    if (type) *type = found_type;
    rc = CopyData(bytes, static_cast<LPBYTE>(data), size);
  }
  // Covers failures of the fetch and of the copy alike, but not the parameter errors above, which
  // return before the buffer is touched.
  if (rc != ERROR_SUCCESS && (flags & RRF_ZEROONFAILURE) && data) std::memset(data, 0, room);
  return rc;
}

template <class C>
LONG OldSetValue(HKEY key, const C* subkey, DWORD type, const C* data, REGSAM view) {
  if (type != REG_SZ || !data) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  LONG rc = LookupKey(key, &ref);
  if (rc != ERROR_SUCCESS) return rc;
  if (subkey && *subkey) {
    KeyRef base = std::move(ref);
    rc = OpenKey(base, ToWide(subkey), KEY_SET_VALUE | view, true, &ref, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
  }
  std::u16string text = ToWide(data);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
  // The terminating NUL is stored too: "ab" takes 2 * (2 + 1) = 6 bytes. The empty name selects
  // the key's default value.
  return WriteValue(ref, u"", REG_SZ, std::vector<uint8_t>(bytes, bytes + 2 * (text.size() + 1)));
}

template <class C>
LONG OldQueryValue(HKEY key, const C* subkey, C* data, PLONG size, REGSAM view) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  LONG rc = LookupKey(key, &ref);
  if (rc != ERROR_SUCCESS) return rc;
  if (subkey && *subkey) {
    KeyRef base = std::move(ref);
    rc = OpenKey(base, ToWide(subkey), KEY_QUERY_VALUE | view, false, &ref, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
  }
  DWORD type = REG_SZ;
  std::vector<uint8_t> bytes;
  rc = ReadValue(ref, u"", &type, &bytes);
  if (rc == ERROR_FILE_NOT_FOUND) {  // an unset default value reads as the empty text
    // Two zero bytes are one UTF-16 NUL, which DataOut then converts to the caller's form like any
    // stored text.
    bytes.assign(2, 0);
    rc = ERROR_SUCCESS;
  }
  if (rc != ERROR_SUCCESS) return rc;
  DWORD room = size ? static_cast<DWORD>(*size) : 0;
  rc = CopyData(DataOut<C>(REG_SZ, std::move(bytes)), reinterpret_cast<LPBYTE>(data),
                size ? &room : nullptr);
  // Written back on failure as well, so a caller whose buffer was too small learns the size
  // needed.
  if (size) *size = static_cast<LONG>(room);
  return rc;
}

}  // namespace

LONG RegGetValueW(HKEY key, LPCWSTR subkey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data,
                  LPDWORD size) {
  return GetValue(key, subkey, value, flags, type, data, size);
}
LONG RegGetValueA(HKEY key, LPCSTR subkey, LPCSTR value, DWORD flags, LPDWORD type, PVOID data,
                  LPDWORD size) {
  return GetValue(key, subkey, value, flags, type, data, size);
}
// The unnamed DWORD is ignored; the length comes from the text's own terminator.
LONG RegSetValueW(HKEY key, LPCWSTR subkey, DWORD type, LPCWSTR data, DWORD, REGSAM view) {
  return OldSetValue(key, subkey, type, data, view);
}
LONG RegSetValueA(HKEY key, LPCSTR subkey, DWORD type, LPCSTR data, DWORD, REGSAM view) {
  return OldSetValue(key, subkey, type, data, view);
}
LONG RegQueryValueW(HKEY key, LPCWSTR subkey, LPWSTR data, PLONG size, REGSAM view) {
  return OldQueryValue(key, subkey, data, size, view);
}
LONG RegQueryValueA(HKEY key, LPCSTR subkey, LPSTR data, PLONG size, REGSAM view) {
  return OldQueryValue(key, subkey, data, size, view);
}

}  // namespace platform::registry

using platform::registry::DeleteValue;
using platform::registry::EnumValue;
using platform::registry::QueryValueEx;
using platform::registry::SetValueEx;

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  return QueryValueEx(key, name, reserved, type, data, size);
}
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  return QueryValueEx(key, name, reserved, type, data, size);
}
// The unnamed DWORD is not looked at, so a non-zero value passes here, whereas `reserved` in the
// query and enumerate calls must be null.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return SetValueEx(key, name, type, data, size);
}
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return SetValueEx(key, name, type, data, size);
}
LONG RegDeleteValueW(HKEY key, LPCWSTR name) { return DeleteValue(key, name); }
LONG RegDeleteValueA(HKEY key, LPCSTR name) { return DeleteValue(key, name); }
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD size) {
  return EnumValue(key, index, name, name_chars, reserved, type, data, size);
}
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_chars, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD size) {
  return EnumValue(key, index, name, name_chars, reserved, type, data, size);
}
