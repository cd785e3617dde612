// GUID and CLSID text from the data: the braced form, narrow and wide, IIDFromString and
// CLSIDFromString (with two ProgIDs registered, one through CurVer). The first byte chooses the
// reader. A GUID read writes back as the same text in upper case.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/com/objbase.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"

namespace {

constexpr GUID kRegistered = {0x44E505E5, 0x759E, 0x302D,
                              {0xA1, 0xC5, 0xE2, 0x46, 0x69, 0x54, 0x67, 0x4C}};

// Traps when the key cannot be created, so that a broken setup does not run on unnoticed. The size
// given to the registry is in bytes and includes the NUL.
void SetDefault(const std::u16string& key, const std::u16string& text) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                      nullptr) != ERROR_SUCCESS) {
    __builtin_trap();
  }
  RegSetValueExW(k, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(k);
}

template <class C>
std::basic_string<C> Upper(std::basic_string<C> text) {
  for (C& c : text) {
    // Only a to f need mapping, since an accepted text has no other letters.
    if (c >= C('a') && c <= C('f')) c = C(c - 32);
  }
  return text;
}

// Refused text is fine here; the property concerns accepted text, which must print back as itself
// in upper case.
template <class C>
void CheckText(const std::basic_string<C>& text) {
  GUID guid{};
  if (platform::GuidFromString(text, guid) && platform::GuidToString<C>(guid) != Upper(text)) {
    __builtin_trap();
  }
}

// Joins byte pairs with the low byte first, so 7B 00 becomes '{'. An odd last byte is dropped.
std::u16string Wide(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  }
  return text;
}

}  // namespace

// Runs once before the inputs. It makes a fresh directory and sets the root variable ahead of the
// first registry call, then registers a versioned ProgID with a CLSID and a second one that names
// it through CurVer.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_guid_XXXXXX";
  if (!mkdtemp(root.data())) __builtin_trap();
  setenv("QUORIN_ROOT", root.c_str(), 1);
  SetDefault(u"Quorin.Fuzz.1\\CLSID", platform::GuidToString<char16_t>(kRegistered));
  SetDefault(u"Quorin.Fuzz\\CurVer", u"Quorin.Fuzz.1");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Remainders 0 and 1 test the narrow and wide parser, 2 IIDFromString and 3 CLSIDFromString. The
  // byte is then skipped so that it does not become part of the text.
  const std::uint8_t choice = data[0] % 4;
  ++data;
  --size;
  if (choice == 0) {
    CheckText(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
  }
  const std::u16string text = Wide(data, size);
  if (choice == 1) {
    CheckText(text);
    return 0;
  }
  GUID guid{};
  // Cut at the first NUL, as the readers below take a terminated string; otherwise the comparison
  // would include units they do not see. Choice 1 keeps embedded NULs instead.
  const std::u16string terminated(text.c_str());
  if (choice == 2) {
    const HRESULT hr = IIDFromString(terminated.c_str(), &guid);
    if (SUCCEEDED(hr) && platform::GuidToString<char16_t>(guid) != Upper(terminated)) {
      __builtin_trap();
    }
    return 0;
  }
  const HRESULT hr = CLSIDFromString(terminated.c_str(), &guid);
  // A failed lookup has to leave the null CLSID in the output.
  if (FAILED(hr) && std::memcmp(&guid, &CLSID_NULL, sizeof guid) != 0) __builtin_trap();
  // A ProgID can succeed too, but its GUID does not print as the name, so just braced input is
  // compared.
  if (SUCCEEDED(hr) && !terminated.empty() && terminated[0] == u'{' &&
      platform::GuidToString<char16_t>(guid) != Upper(terminated)) {
    __builtin_trap();
  }
  return 0;
}
