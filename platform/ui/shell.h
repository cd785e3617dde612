// The shell's file information with its small system image list, and the logical drives.
//
// The system image list holds four images in this order: a file, a closed folder, an open
// folder and a drive (their icons are set by the drawing layer). Drives are C: and every
// folder <root>/drives/<letter> (see platform/files/path.h).
#pragma once

#include "platform/ui/commctrl.h"

constexpr UINT SHGFI_LARGEICON = 0x000000000;
constexpr UINT SHGFI_SMALLICON = 0x000000001;
constexpr UINT SHGFI_OPENICON = 0x000000002;
constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x000000010;
constexpr UINT SHGFI_ICON = 0x000000100;
constexpr UINT SHGFI_DISPLAYNAME = 0x000000200;
constexpr UINT SHGFI_TYPENAME = 0x000000400;
constexpr UINT SHGFI_ATTRIBUTES = 0x000000800;
constexpr UINT SHGFI_SYSICONINDEX = 0x000004000;

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY_FOR_SHELL = 0x00000010;

struct SHFILEINFOW {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  WCHAR szDisplayName[260];
  WCHAR szTypeName[80];
};
struct SHFILEINFOA {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  CHAR szDisplayName[260];
  CHAR szTypeName[80];
};

// With SHGFI_SYSICONINDEX the system image list (small or large) as the result and the image's
// index in iIcon; otherwise TRUE. 0 for a path that does not exist (unless
// SHGFI_USEFILEATTRIBUTES says what it is).
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags);
DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size, UINT flags);
inline DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags) {
  return SHGetFileInfoW(path, attributes, info, size, flags);
}
inline DWORD_PTR SHGetFileInfo(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size, UINT flags) {
  return SHGetFileInfoA(path, attributes, info, size, flags);
}

// "C:\<NUL>D:\<NUL><NUL>": the length without the last NUL, or the size needed when `size` is
// too small.
DWORD GetLogicalDriveStringsW(DWORD size, LPWSTR buffer);
DWORD GetLogicalDriveStringsA(DWORD size, LPSTR buffer);
inline DWORD GetLogicalDriveStrings(DWORD size, LPWSTR buffer) { return GetLogicalDriveStringsW(size, buffer); }
inline DWORD GetLogicalDriveStrings(DWORD size, LPSTR buffer) { return GetLogicalDriveStringsA(size, buffer); }

namespace platform::ui {

inline constexpr int kShellFileImage = 0;
inline constexpr int kShellFolderImage = 1;
inline constexpr int kShellOpenFolderImage = 2;
inline constexpr int kShellDriveImage = 3;

}  // namespace platform::ui
