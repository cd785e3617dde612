// The registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER kept in hive files under
// platform::RootFolder() + "/registry/", HKEY_CLASSES_ROOT as a view of
// HKEY_LOCAL_MACHINE\Software\Classes.
//
// Every call opens, locks and (when another process changed it) re-reads the hive file; a key
// handle only names a key, so a key deleted meanwhile by anyone gives ERROR_KEY_DELETED.
//
// Views. Calls that take a key path choose the 64-bit or the 32-bit view (KEY_WOW64_64KEY,
// KEY_WOW64_32KEY). When a call names neither, it uses QUORIN_DEFAULT_REGISTRY_VIEW, which is
// the 32-bit view in code compiled with QUORIN_VIEW32 and the 64-bit view otherwise. The
// global Reg* functions that take a path are inline with internal linkage, so the default
// follows the compile definitions of the calling source file: modules of both views can live in
// one process. A library that calls on behalf of a 32-bit deliverable must be compiled with
// QUORIN_VIEW32 too, or pass KEY_WOW64_32KEY. The platform::registry functions of the same
// names take the view explicitly (no flag: 64-bit view).
//
// In the 32-bit view, as on Windows, HKLM\Software\X is HKLM\Software\Wow6432Node\X except for
// the shared keys (Classes, Clients, Policies, RegisteredApplications and a few Microsoft keys),
// and <hive>\Software\Classes\{CLSID, Interface, DirectShow, Media Type, MediaFoundation}\...
// is <hive>\Software\Classes\Wow6432Node\... (also through HKCR). A redirection happens only at
// a component that the call itself names: a handle always stands for the key it was opened on.
//
// Writing HKEY_LOCAL_MACHINE (and so HKEY_CLASSES_ROOT) takes an administrator: a process
// whose effective uid is 0 or that may write the hive file and its folder, unless the
// environment variable QUORIN_REGISTRY_NONADMIN is 1. Others get ERROR_ACCESS_DENIED when they
// open a key for writing, create a key or change anything there.
//
// Strings are kept in UTF-16. The W functions pass value data through unchanged; the A functions
// convert names and the data of REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ values to and from UTF-8,
// with sizes in bytes of the converted form. A corrupt hive file gives ERROR_REGISTRY_CORRUPT
// (see hive_store.h for its recovery); unnamed default values are the empty (or null) name.
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/types/winerror.h"
#include "platform/types/wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;
using PVOID = void*;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Last-write times are not kept; calls that return a FILETIME give zero.

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000000u))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000001u))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000002u))))

constexpr LONG ERROR_DATATYPE_MISMATCH = 1629;
constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_WOW64_RES = 0x0300;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// RegGetValue flags.
constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;
constexpr DWORD RRF_RT_QWORD = RRF_RT_REG_BINARY | RRF_RT_REG_QWORD;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
constexpr DWORD RRF_SUBKEY_WOW6464KEY = 0x00010000;
constexpr DWORD RRF_SUBKEY_WOW6432KEY = 0x00020000;
constexpr DWORD RRF_NOEXPAND = 0x10000000;
constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

#if defined(QUORIN_VIEW32) && QUORIN_VIEW32
#define QUORIN_DEFAULT_REGISTRY_VIEW KEY_WOW64_32KEY
#else
#define QUORIN_DEFAULT_REGISTRY_VIEW KEY_WOW64_64KEY
#endif

// Calls that need no view.
LONG RegCloseKey(HKEY key);
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size);
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size);
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
LONG RegDeleteValueA(HKEY key, LPCSTR name);
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD reserved,
                   LPWSTR key_class, LPDWORD class_chars, PFILETIME last_write);
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_chars, LPDWORD reserved,
                   LPSTR key_class, LPDWORD class_chars, PFILETIME last_write);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_chars, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD class_chars, LPDWORD reserved,
                      LPDWORD subkeys, LPDWORD max_subkey_len, LPDWORD max_class_len,
                      LPDWORD values, LPDWORD max_value_name_len, LPDWORD max_value_len,
                      LPDWORD security_descriptor_size, PFILETIME last_write);
LONG RegQueryInfoKeyA(HKEY key, LPSTR key_class, LPDWORD class_chars, LPDWORD reserved,
                      LPDWORD subkeys, LPDWORD max_subkey_len, LPDWORD max_class_len,
                      LPDWORD values, LPDWORD max_value_name_len, LPDWORD max_value_len,
                      LPDWORD security_descriptor_size, PFILETIME last_write);

namespace platform::registry {

// Calls that take a path, with the view given explicitly: KEY_WOW64_32KEY or KEY_WOW64_64KEY in
// `sam`/`view` (neither: 64-bit view), RRF_SUBKEY_WOW64xxKEY in RegGetValue's flags.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subkey, DWORD options, REGSAM sam, PHKEY result);
LONG RegOpenKeyExA(HKEY key, LPCSTR subkey, DWORD options, REGSAM sam, PHKEY result);
LONG RegCreateKeyExW(HKEY key, LPCWSTR subkey, DWORD reserved, LPWSTR key_class, DWORD options,
                     REGSAM sam, const SECURITY_ATTRIBUTES* security, PHKEY result,
                     LPDWORD disposition);
LONG RegCreateKeyExA(HKEY key, LPCSTR subkey, DWORD reserved, LPSTR key_class, DWORD options,
                     REGSAM sam, const SECURITY_ATTRIBUTES* security, PHKEY result,
                     LPDWORD disposition);
LONG RegDeleteKeyExW(HKEY key, LPCWSTR subkey, REGSAM view, DWORD reserved);
LONG RegDeleteKeyExA(HKEY key, LPCSTR subkey, REGSAM view, DWORD reserved);
LONG RegDeleteTreeW(HKEY key, LPCWSTR subkey, REGSAM view);
LONG RegDeleteTreeA(HKEY key, LPCSTR subkey, REGSAM view);
LONG RegGetValueW(HKEY key, LPCWSTR subkey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data,
                  LPDWORD size);
LONG RegGetValueA(HKEY key, LPCSTR subkey, LPCSTR value, DWORD flags, LPDWORD type, PVOID data,
                  LPDWORD size);
LONG RegOpenKeyW(HKEY key, LPCWSTR subkey, PHKEY result, REGSAM view);
LONG RegOpenKeyA(HKEY key, LPCSTR subkey, PHKEY result, REGSAM view);
LONG RegCreateKeyW(HKEY key, LPCWSTR subkey, PHKEY result, REGSAM view);
LONG RegCreateKeyA(HKEY key, LPCSTR subkey, PHKEY result, REGSAM view);
LONG RegSetValueW(HKEY key, LPCWSTR subkey, DWORD type, LPCWSTR data, DWORD size, REGSAM view);
LONG RegSetValueA(HKEY key, LPCSTR subkey, DWORD type, LPCSTR data, DWORD size, REGSAM view);
LONG RegQueryValueW(HKEY key, LPCWSTR subkey, LPWSTR data, PLONG size, REGSAM view);
LONG RegQueryValueA(HKEY key, LPCSTR subkey, LPSTR data, PLONG size, REGSAM view);

}  // namespace platform::registry

// `sam` with the caller's default view when it names none.
static inline REGSAM QuorinRegistryView(REGSAM sam) {
  return (sam & KEY_WOW64_RES) ? sam : (sam | QUORIN_DEFAULT_REGISTRY_VIEW);
}

static inline DWORD QuorinRegistryGetFlags(DWORD flags) {
  constexpr DWORD views = RRF_SUBKEY_WOW6464KEY | RRF_SUBKEY_WOW6432KEY;
  if (flags & views) return flags;
  return flags | ((QUORIN_DEFAULT_REGISTRY_VIEW == KEY_WOW64_32KEY) ? RRF_SUBKEY_WOW6432KEY
                                                                   : RRF_SUBKEY_WOW6464KEY);
}

// The calls that take a path, in the caller's default view (internal linkage, see above).
#define QUORIN_REG_VIEW_CALLS(S, I, C)                                                            \
  static inline LONG RegOpenKeyEx##S(HKEY k, const C* sub, DWORD options, REGSAM sam,         \
                                     PHKEY r) {                                               \
    return platform::registry::RegOpenKeyEx##I(k, sub, options, QuorinRegistryView(sam), r);  \
  }                                                                                           \
  static inline LONG RegCreateKeyEx##S(HKEY k, const C* sub, DWORD reserved, C* cls,          \
                                       DWORD options, REGSAM sam,                             \
                                       const SECURITY_ATTRIBUTES* sa, PHKEY r, LPDWORD disp) { \
    return platform::registry::RegCreateKeyEx##I(k, sub, reserved, cls, options,             \
                                                 QuorinRegistryView(sam), sa, r, disp);       \
  }                                                                                           \
  static inline LONG RegDeleteKeyEx##S(HKEY k, const C* sub, REGSAM sam, DWORD reserved) {    \
    return platform::registry::RegDeleteKeyEx##I(k, sub, QuorinRegistryView(sam), reserved); \
  }                                                                                           \
  static inline LONG RegDeleteKey##S(HKEY k, const C* sub) {                                  \
    return platform::registry::RegDeleteKeyEx##I(k, sub, QUORIN_DEFAULT_REGISTRY_VIEW, 0);    \
  }                                                                                           \
  static inline LONG RegDeleteTree##S(HKEY k, const C* sub) {                                 \
    return platform::registry::RegDeleteTree##I(k, sub, QUORIN_DEFAULT_REGISTRY_VIEW);        \
  }                                                                                           \
  static inline LONG RegGetValue##S(HKEY k, const C* sub, const C* value, DWORD flags,        \
                                    LPDWORD type, PVOID data, LPDWORD size) {                 \
    return platform::registry::RegGetValue##I(k, sub, value, QuorinRegistryGetFlags(flags),   \
                                              type, data, size);                              \
  }                                                                                           \
  static inline LONG RegOpenKey##S(HKEY k, const C* sub, PHKEY r) {                           \
    return platform::registry::RegOpenKey##I(k, sub, r, QUORIN_DEFAULT_REGISTRY_VIEW);        \
  }                                                                                           \
  static inline LONG RegCreateKey##S(HKEY k, const C* sub, PHKEY r) {                         \
    return platform::registry::RegCreateKey##I(k, sub, r, QUORIN_DEFAULT_REGISTRY_VIEW);      \
  }                                                                                           \
  static inline LONG RegSetValue##S(HKEY k, const C* sub, DWORD type, const C* data,          \
                                    DWORD size) {                                             \
    return platform::registry::RegSetValue##I(k, sub, type, data, size,                       \
                                              QUORIN_DEFAULT_REGISTRY_VIEW);                  \
  }                                                                                           \
  static inline LONG RegQueryValue##S(HKEY k, const C* sub, C* data, PLONG size) {            \
    return platform::registry::RegQueryValue##I(k, sub, data, size,                           \
                                                QUORIN_DEFAULT_REGISTRY_VIEW);                \
  }

QUORIN_REG_VIEW_CALLS(W, W, char16_t)
QUORIN_REG_VIEW_CALLS(A, A, char)
// Un-suffixed overloads, so that TCHAR code picks the form of its character type.
QUORIN_REG_VIEW_CALLS(, W, char16_t)
QUORIN_REG_VIEW_CALLS(, A, char)
#undef QUORIN_REG_VIEW_CALLS

#define QUORIN_REG_CALLS(S, C)                                                                 \
  inline LONG RegQueryValueEx(HKEY k, const C* name, LPDWORD reserved, LPDWORD type,          \
                              LPBYTE data, LPDWORD size) {                                    \
    return RegQueryValueEx##S(k, name, reserved, type, data, size);                           \
  }                                                                                           \
  inline LONG RegSetValueEx(HKEY k, const C* name, DWORD reserved, DWORD type,                \
                            const BYTE* data, DWORD size) {                                   \
    return RegSetValueEx##S(k, name, reserved, type, data, size);                             \
  }                                                                                           \
  inline LONG RegDeleteValue(HKEY k, const C* name) { return RegDeleteValue##S(k, name); }    \
  inline LONG RegEnumKeyEx(HKEY k, DWORD index, C* name, LPDWORD name_chars, LPDWORD reserved,\
                           C* cls, LPDWORD class_chars, PFILETIME last_write) {               \
    return RegEnumKeyEx##S(k, index, name, name_chars, reserved, cls, class_chars,            \
                           last_write);                                                       \
  }                                                                                           \
  inline LONG RegEnumValue(HKEY k, DWORD index, C* name, LPDWORD name_chars, LPDWORD reserved,\
                           LPDWORD type, LPBYTE data, LPDWORD size) {                         \
    return RegEnumValue##S(k, index, name, name_chars, reserved, type, data, size);           \
  }                                                                                           \
  inline LONG RegQueryInfoKey(HKEY k, C* cls, LPDWORD class_chars, LPDWORD reserved,          \
                              LPDWORD subkeys, LPDWORD max_subkey_len, LPDWORD max_class_len, \
                              LPDWORD values, LPDWORD max_value_name_len,                     \
                              LPDWORD max_value_len, LPDWORD sd_size, PFILETIME last_write) { \
    return RegQueryInfoKey##S(k, cls, class_chars, reserved, subkeys, max_subkey_len,         \
                              max_class_len, values, max_value_name_len, max_value_len,       \
                              sd_size, last_write);                                           \
  }

QUORIN_REG_CALLS(W, char16_t)
QUORIN_REG_CALLS(A, char)
#undef QUORIN_REG_CALLS

// A null name or class (`nullptr`; NULL is ambiguous between the two forms) goes to the form of
// the caller's character build.
#if defined(QUORIN_WIDE) && QUORIN_WIDE
#define QUORIN_REG_TCHAR_NULL static_cast<const char16_t*>(nullptr)
#else
#define QUORIN_REG_TCHAR_NULL static_cast<const char*>(nullptr)
#endif
static inline LONG RegOpenKeyEx(HKEY k, std::nullptr_t, DWORD options, REGSAM sam, PHKEY r) {
  return RegOpenKeyEx(k, QUORIN_REG_TCHAR_NULL, options, sam, r);
}
static inline LONG RegDeleteTree(HKEY k, std::nullptr_t) {
  return RegDeleteTree(k, QUORIN_REG_TCHAR_NULL);
}
static inline LONG RegQueryValueEx(HKEY k, std::nullptr_t, LPDWORD reserved, LPDWORD type,
                                   LPBYTE data, LPDWORD size) {
  return RegQueryValueEx(k, QUORIN_REG_TCHAR_NULL, reserved, type, data, size);
}
static inline LONG RegSetValueEx(HKEY k, std::nullptr_t, DWORD reserved, DWORD type,
                                 const BYTE* data, DWORD size) {
  return RegSetValueEx(k, QUORIN_REG_TCHAR_NULL, reserved, type, data, size);
}
static inline LONG RegDeleteValue(HKEY k, std::nullptr_t) {
  return RegDeleteValue(k, QUORIN_REG_TCHAR_NULL);
}
static inline LONG RegQueryInfoKey(HKEY k, std::nullptr_t, LPDWORD class_chars, LPDWORD reserved,
                                   LPDWORD subkeys, LPDWORD max_subkey_len,
                                   LPDWORD max_class_len, LPDWORD values,
                                   LPDWORD max_value_name_len, LPDWORD max_value_len,
                                   LPDWORD sd_size, PFILETIME last_write) {
  using C = std::remove_const_t<std::remove_pointer_t<decltype(QUORIN_REG_TCHAR_NULL)>>;
  return RegQueryInfoKey(k, static_cast<C*>(nullptr), class_chars, reserved, subkeys,
                         max_subkey_len, max_class_len, values, max_value_name_len,
                         max_value_len, sd_size, last_write);
}
#undef QUORIN_REG_TCHAR_NULL
