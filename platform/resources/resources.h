// String tables: the entries compiled into a module, or those of a resource data file loaded
// with LoadLibraryEx(LOAD_LIBRARY_AS_DATAFILE). A null instance means the program.
#pragma once

#include "platform/types/wintypes.h"

// Copies entry `id` into `buffer`, cut to size - 1 characters (never within a character) and
// NUL-terminated, and returns the number of characters copied: 0 for a missing entry (last
// error ERROR_RESOURCE_NAME_NOT_FOUND) or an empty one.
// LoadStringW with size 0 stores a read-only pointer to the entry in *(LPCWSTR*)buffer and
// returns its length; the pointer stays valid while the module is loaded.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);

inline int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  return LoadStringA(instance, id, buffer, size);
}
inline int LoadString(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
  return LoadStringW(instance, id, buffer, size);
}
