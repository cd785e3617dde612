// Win32 file and folder functions over the Linux file system. Every path goes through
// platform::MapPath (path.h); failures set the Win32 error code read by GetLastError.
// Paths returned (GetFullPathName, GetLongPathName, GetTempPath) are Linux paths.
#pragma once

#include "platform/sync/handle.h"
#include "platform/sync/security_attributes.h"
#include "platform/types/wintypes.h"

constexpr DWORD MAX_PATH = 260;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
// Set by the folder search for an entry that is neither a regular file nor a folder (a FIFO,
// a socket, a device, a dangling link).
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;


struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// Folders.
BOOL CreateDirectoryA(const char* path, LPSECURITY_ATTRIBUTES security);
BOOL CreateDirectoryW(const char16_t* path, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryA(const char* path);
BOOL RemoveDirectoryW(const char16_t* path);
// The process's current folder (relative paths resolve against it).
BOOL SetCurrentDirectoryA(const char* path);
BOOL SetCurrentDirectoryW(const char16_t* path);
// The process's current folder as this platform names it; the length without the terminator,
// or the size needed (with it) when the buffer is too small, 0 on failure.
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
DWORD GetCurrentDirectoryW(DWORD size, char16_t* buffer);

// Files by name.
BOOL DeleteFileA(const char* path);
BOOL DeleteFileW(const char16_t* path);
BOOL MoveFileExA(const char* from, const char* to, DWORD flags);
BOOL MoveFileExW(const char16_t* from, const char16_t* to, DWORD flags);
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists);
BOOL CopyFileW(const char16_t* from, const char16_t* to, BOOL failIfExists);
DWORD GetFileAttributesA(const char* path);
DWORD GetFileAttributesW(const char16_t* path);
// FILE_ATTRIBUTE_READONLY clears the owner's write permission, its absence sets it; the other
// attributes are not stored.
BOOL SetFileAttributesA(const char* path, DWORD attributes);
BOOL SetFileAttributesW(const char16_t* path, DWORD attributes);
BOOL PathFileExistsA(const char* path);
BOOL PathFileExistsW(const char16_t* path);

// Both return the length without the terminator, or the size needed (with it) when the buffer
// is too small, or 0 on failure. GetFullPathName resolves by text; GetLongPathName needs the
// file to exist and resolves links.
DWORD GetFullPathNameA(const char* path, DWORD size, char* buffer, char** filePart);
DWORD GetFullPathNameW(const char16_t* path, DWORD size, char16_t* buffer, char16_t** filePart);
DWORD GetLongPathNameA(const char* path, char* buffer, DWORD size);
DWORD GetLongPathNameW(const char16_t* path, char16_t* buffer, DWORD size);

// Open files (HANDLE closed by CloseHandle). Share modes are accepted and not enforced.
HANDLE CreateFileA(const char* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD share,
                   LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                   HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL FlushFileBuffers(HANDLE file);
BOOL SetEndOfFile(HANDLE file);

// Un-suffixed forms for TCHAR code.
inline BOOL CreateDirectory(const char* p, LPSECURITY_ATTRIBUTES s) { return CreateDirectoryA(p, s); }
inline BOOL CreateDirectory(const char16_t* p, LPSECURITY_ATTRIBUTES s) { return CreateDirectoryW(p, s); }
inline BOOL SetCurrentDirectory(const char* p) { return SetCurrentDirectoryA(p); }
inline BOOL SetCurrentDirectory(const char16_t* p) { return SetCurrentDirectoryW(p); }
inline DWORD GetCurrentDirectory(DWORD n, char* b) { return GetCurrentDirectoryA(n, b); }
inline DWORD GetCurrentDirectory(DWORD n, char16_t* b) { return GetCurrentDirectoryW(n, b); }
inline BOOL RemoveDirectory(const char* p) { return RemoveDirectoryA(p); }
inline BOOL RemoveDirectory(const char16_t* p) { return RemoveDirectoryW(p); }
inline BOOL DeleteFile(const char* p) { return DeleteFileA(p); }
inline BOOL DeleteFile(const char16_t* p) { return DeleteFileW(p); }
inline BOOL MoveFileEx(const char* a, const char* b, DWORD f) { return MoveFileExA(a, b, f); }
inline BOOL MoveFileEx(const char16_t* a, const char16_t* b, DWORD f) { return MoveFileExW(a, b, f); }
inline BOOL CopyFile(const char* a, const char* b, BOOL e) { return CopyFileA(a, b, e); }
inline BOOL CopyFile(const char16_t* a, const char16_t* b, BOOL e) { return CopyFileW(a, b, e); }
inline DWORD GetFileAttributes(const char* p) { return GetFileAttributesA(p); }
inline DWORD GetFileAttributes(const char16_t* p) { return GetFileAttributesW(p); }
inline BOOL SetFileAttributes(const char* p, DWORD a) { return SetFileAttributesA(p, a); }
inline BOOL SetFileAttributes(const char16_t* p, DWORD a) { return SetFileAttributesW(p, a); }
inline BOOL PathFileExists(const char* p) { return PathFileExistsA(p); }
inline BOOL PathFileExists(const char16_t* p) { return PathFileExistsW(p); }
inline DWORD GetFullPathName(const char* p, DWORD n, char* b, char** f) {
  return GetFullPathNameA(p, n, b, f);
}
inline DWORD GetFullPathName(const char16_t* p, DWORD n, char16_t* b, char16_t** f) {
  return GetFullPathNameW(p, n, b, f);
}
inline DWORD GetLongPathName(const char* p, char* b, DWORD n) { return GetLongPathNameA(p, b, n); }
inline DWORD GetLongPathName(const char16_t* p, char16_t* b, DWORD n) {
  return GetLongPathNameW(p, b, n);
}
inline HANDLE CreateFile(const char* p, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d,
                         DWORD f, HANDLE t) {
  return CreateFileA(p, a, s, sa, d, f, t);
}
inline HANDLE CreateFile(const char16_t* p, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d,
                         DWORD f, HANDLE t) {
  return CreateFileW(p, a, s, sa, d, f, t);
}
