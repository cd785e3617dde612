// Modules: the program and its shared libraries as code modules, and resource data files.
//
// A code module is a shared object loaded with dlopen; its handle stays the same for the life
// of the load and is known to GetModuleHandle. LoadLibraryEx with LOAD_LIBRARY_AS_DATAFILE,
// LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE or LOAD_LIBRARY_AS_IMAGE_RESOURCE reads the file as a
// resource data file: it is never mapped as code nor run, and anything else (an ELF file
// among them) fails with ERROR_BAD_FORMAT. Loading the same file again (same canonical path)
// gives the same handle and counts a reference; FreeLibrary releases one. As on Windows, a
// data module is found by neither GetModuleHandle nor GetModuleFileName nor GetProcAddress.
//
// Names: "QuorinApi.dll" stands for libQuorinApi.so (see module_name.h). A name without a
// folder is searched by the dynamic loader; a path may use `\` or `/` and Windows drive forms
// (platform::MapPath). A null module handle means the program.
#pragma once

#include <cstddef>

#include "platform/types/wintypes.h"

// `void (*)()` rather than Windows' INT_PTR result, so that casts to the real type are clean.
using FARPROC = void (*)();

constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002u;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008u;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020u;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040u;

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x00000001u;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x00000002u;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004u;

HMODULE LoadLibraryA(LPCSTR fileName);
HMODULE LoadLibraryW(LPCWSTR fileName);
// `file` must be null; flags other than those above fail with ERROR_INVALID_PARAMETER.
HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags);
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);

// Only symbols of the module itself, not of the libraries it depends on.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

HMODULE GetModuleHandleA(LPCSTR moduleName);
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS `moduleName` is an address inside the module.
// Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the caller owns a reference.
BOOL GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module);
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);

// The full path of the module file, NUL-terminated. A buffer too small gets the path cut to
// size - 1 (never within a character) and a NUL; the result is then `size` with last error
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

inline HMODULE LoadLibrary(LPCSTR fileName) { return LoadLibraryA(fileName); }
inline HMODULE LoadLibrary(LPCWSTR fileName) { return LoadLibraryW(fileName); }
inline HMODULE LoadLibraryEx(LPCSTR fileName, HANDLE file, DWORD flags) {
  return LoadLibraryExA(fileName, file, flags);
}
inline HMODULE LoadLibraryEx(LPCWSTR fileName, HANDLE file, DWORD flags) {
  return LoadLibraryExW(fileName, file, flags);
}
inline HMODULE GetModuleHandle(LPCSTR moduleName) { return GetModuleHandleA(moduleName); }
inline HMODULE GetModuleHandle(LPCWSTR moduleName) { return GetModuleHandleW(moduleName); }
inline HMODULE GetModuleHandle(std::nullptr_t) { return GetModuleHandleA(nullptr); }
inline BOOL GetModuleHandleEx(DWORD flags, LPCSTR moduleName, HMODULE* module) {
  return GetModuleHandleExA(flags, moduleName, module);
}
inline BOOL GetModuleHandleEx(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  return GetModuleHandleExW(flags, moduleName, module);
}
inline DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size) {
  return GetModuleFileNameA(module, fileName, size);
}
inline DWORD GetModuleFileName(HMODULE module, LPWSTR fileName, DWORD size) {
  return GetModuleFileNameW(module, fileName, size);
}
