// Resources other than strings and version: bitmaps, icons, PNG and wave data and dialog
// templates compiled into a module or held by a resource data file (see script.h). A null
// module means the program.
//
// Names and types are numbers given by MAKEINTRESOURCE or, for types, names compared without
// case ("PNG", "WAVE"). A resource's handle and bytes stay valid while its module is loaded;
// nothing needs freeing. Only numbered resource names exist.
#pragma once

#include "platform/types/wintypes.h"

struct PlatformResource;
using HRSRC = PlatformResource*;

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#if defined(QUORIN_WIDE) && QUORIN_WIDE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#else
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#endif
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

// Null with ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND when the module has
// no such resource, ERROR_RESOURCE_DATA_NOT_FOUND when it has no resources, or
// ERROR_INVALID_HANDLE for an unknown module.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);

// The resource's data (null for a null handle, ERROR_INVALID_HANDLE).
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The first byte of the data; the data is read-only.
LPVOID LockResource(HGLOBAL data);
// The size in bytes (0 for a null handle).
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Does nothing: a loaded resource lives as long as its module. Always FALSE.
BOOL FreeResource(HGLOBAL data);

inline HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
  return FindResourceA(module, name, type);
}
inline HRSRC FindResource(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return FindResourceW(module, name, type);
}
