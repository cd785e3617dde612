// Known folders: SHGetFolderPath and GetTempPath, all under platform::RootFolder():
//   CSIDL_COMMON_APPDATA -> <root>/ProgramData      CSIDL_APPDATA  -> <root>/AppData/Roaming
//   CSIDL_LOCAL_APPDATA  -> <root>/AppData/Local    CSIDL_PERSONAL -> <root>/Documents
//   CSIDL_PROGRAM_FILES  -> <root>/Program Files
//   GetTempPath          -> <root>/Temp/
// The folders are created (0700) when missing. Results are Linux paths.
#pragma once

#include "platform/files/fileapi.h"
#include "platform/types/hresult.h"

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// `path` receives at most MAX_PATH characters with the terminator. S_OK on success,
// E_INVALIDARG for another folder id, HRESULT_FROM_WIN32 of the error when the folder cannot be
// created or does not fit. The window and token arguments are not used.
HRESULT SHGetFolderPathA(const void* window, int folder, HANDLE token, DWORD flags, char* path);
HRESULT SHGetFolderPathW(const void* window, int folder, HANDLE token, DWORD flags,
                         char16_t* path);
inline HRESULT SHGetFolderPath(const void* w, int f, HANDLE t, DWORD fl, char* p) {
  return SHGetFolderPathA(w, f, t, fl, p);
}
inline HRESULT SHGetFolderPath(const void* w, int f, HANDLE t, DWORD fl, char16_t* p) {
  return SHGetFolderPathW(w, f, t, fl, p);
}

// Length without the terminator, or the size needed when `size` is too small, 0 on failure.
DWORD GetTempPathA(DWORD size, char* buffer);
DWORD GetTempPathW(DWORD size, char16_t* buffer);
inline DWORD GetTempPath(DWORD size, char* buffer) { return GetTempPathA(size, buffer); }
inline DWORD GetTempPath(DWORD size, char16_t* buffer) { return GetTempPathW(size, buffer); }
