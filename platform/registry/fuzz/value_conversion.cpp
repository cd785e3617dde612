// Registry values of every type from the data, written through the wide or the narrow calls
// and read back through both, by RegQueryValueEx and by RegGetValue with its type restrictions
// and the expansion of environment variables (some set, one referring to another, one long).
// The first byte chooses the type, the second the writing form; the rest is the value data.
// What the wide calls write reads back unchanged through them; every string read is
// terminated within the size reported; sizes asked for first are never exceeded.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {

constexpr DWORD kTypes[] = {REG_NONE,  REG_SZ,       REG_EXPAND_SZ, REG_BINARY,
                            REG_DWORD, REG_MULTI_SZ, REG_QWORD,     0x12345678};
constexpr DWORD kRestrictions[] = {RRF_RT_ANY, RRF_RT_ANY | RRF_NOEXPAND, RRF_RT_REG_SZ,
                                   RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, RRF_RT_REG_MULTI_SZ,
                                   RRF_RT_DWORD, RRF_RT_QWORD, RRF_RT_REG_BINARY};

HKEY g_key = nullptr;

bool IsString(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Whether the string data of `size` bytes in units of `unit` ends with one NUL (two for
// REG_MULTI_SZ).
bool Terminated(DWORD type, const std::vector<std::uint8_t>& data, DWORD size,
                std::size_t unit) {
  const std::size_t nuls = type == REG_MULTI_SZ ? 2 : 1;
  if (size % unit != 0 || size < nuls * unit) return false;
  for (std::size_t i = size - nuls * unit; i < size; ++i) {
    if (data[i] != 0) return false;
  }
  return true;
}

template <class C>
void Query(const C* name, const std::vector<std::uint8_t>* expected) {
  DWORD type = 0, size = 0;
  if (RegQueryValueEx(g_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    __builtin_trap();
  }
  std::vector<std::uint8_t> data(size + 1);
  DWORD got = size;
  if (RegQueryValueEx(g_key, name, nullptr, &type, data.data(), &got) != ERROR_SUCCESS ||
      got > size) {
    __builtin_trap();
  }
  if (expected && (got != expected->size() ||
                   (got > 0 && std::memcmp(data.data(), expected->data(), got) != 0))) {
    __builtin_trap();
  }
  // A buffer one byte short is refused with the size needed.
  if (size > 0) {
    DWORD small = size - 1;
    if (RegQueryValueEx(g_key, name, nullptr, &type, data.data(), &small) != ERROR_MORE_DATA ||
        small != size) {
      __builtin_trap();
    }
  }
}

template <class C>
void Get(const C* name, DWORD flags) {
  DWORD type = 0, size = 0;
  if (RegGetValue(g_key, static_cast<const C*>(nullptr), name, flags, &type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return;
  }
  std::vector<std::uint8_t> data(size + 1);
  DWORD got = size;
  const LONG rc =
      RegGetValue(g_key, static_cast<const C*>(nullptr), name, flags, &type, data.data(), &got);
  if (rc != ERROR_SUCCESS || got > size) __builtin_trap();
  if (IsString(type) && !Terminated(type, data, got, sizeof(C))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_registry_XXXXXX";
  if (!mkdtemp(root.data())) __builtin_trap();
  setenv("QUORIN_ROOT", root.c_str(), 1);
  setenv("QF", "x", 1);
  setenv("QF_EMPTY", "", 1);
  setenv("QF_REF", "%QF%", 1);
  setenv("QF_LONG", std::string(5000, 'y').c_str(), 1);
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &g_key, nullptr) != ERROR_SUCCESS) {
    __builtin_trap();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const DWORD type = kTypes[data[0] % 8];
  const bool narrow = data[1] & 1;
  const std::vector<std::uint8_t> value(data + 2, data + size);
  const DWORD bytes = static_cast<DWORD>(value.size());
  const LONG rc = narrow ? RegSetValueExA(g_key, "v", 0, type, value.data(), bytes)
                         : RegSetValueExW(g_key, u"v", 0, type, value.data(), bytes);
  if (rc != ERROR_SUCCESS) return 0;
  Query(u"v", narrow && IsString(type) ? nullptr : &value);
  Query("v", IsString(type) ? nullptr : &value);
  for (DWORD flags : kRestrictions) {
    Get(u"v", flags);
    Get("v", flags);
  }
  return 0;
}
