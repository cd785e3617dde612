// Wildcard search of a folder: FindFirstFile / FindNextFile / FindClose.
// The last part of the pattern may hold `*` (any run of characters) and `?` (one character),
// matched without regard to letter case as on Windows; "*.*" matches every name. Entries are
// returned in case-insensitive name order, "." and ".." included as the folder lists them.
// Folders carry FILE_ATTRIBUTE_DIRECTORY, entries that are neither folders nor regular files
// FILE_ATTRIBUTE_DEVICE.
#pragma once

#include <string_view>

#include "platform/files/fileapi.h"

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];
  char cAlternateFileName[14];
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char16_t cFileName[MAX_PATH];
  char16_t cAlternateFileName[14];
};

// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND
// when the folder is missing. Names too long for cFileName are skipped.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

inline HANDLE FindFirstFile(const char* p, WIN32_FIND_DATAA* d) { return FindFirstFileA(p, d); }
inline HANDLE FindFirstFile(const char16_t* p, WIN32_FIND_DATAW* d) {
  return FindFirstFileW(p, d);
}
inline BOOL FindNextFile(HANDLE h, WIN32_FIND_DATAA* d) { return FindNextFileA(h, d); }
inline BOOL FindNextFile(HANDLE h, WIN32_FIND_DATAW* d) { return FindNextFileW(h, d); }

namespace platform {

// The wildcard rule above, on UTF-8 names (letter case folded for ASCII).
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace platform
