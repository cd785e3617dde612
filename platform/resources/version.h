// File version information of modules and resource data files.
//
// GetFileVersionInfo answers for the file of a loaded module (from the table compiled into it)
// and for resource data files (satellites). The block it fills is this platform's own layout;
// only VerQueryValue reads it. VerQueryValue knows three queries, matched without regard to
// letter case:
//   "\"                                  VS_FIXEDFILEINFO, length in bytes
//   "\VarFileInfo\Translation"           DWORD pairs (low word language, high word code page),
//                                        length in bytes
//   "\StringFileInfo\<block>\<name>"     the text, length in characters including the NUL
// A block given to GetFileVersionInfo that is smaller than GetFileVersionInfoSize asks for is
// refused with ERROR_INSUFFICIENT_BUFFER.
#pragma once

#include "platform/types/wintypes.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BDu;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000u;
constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003Fu;
constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004u;
constexpr DWORD VFT_UNKNOWN = 0;
constexpr DWORD VFT_APP = 1;
constexpr DWORD VFT_DLL = 2;

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data);
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, LPVOID data);
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

inline DWORD GetFileVersionInfoSize(LPCSTR fileName, LPDWORD handle) {
  return GetFileVersionInfoSizeA(fileName, handle);
}
inline DWORD GetFileVersionInfoSize(LPCWSTR fileName, LPDWORD handle) {
  return GetFileVersionInfoSizeW(fileName, handle);
}
inline BOOL GetFileVersionInfo(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data) {
  return GetFileVersionInfoA(fileName, handle, length, data);
}
inline BOOL GetFileVersionInfo(LPCWSTR fileName, DWORD handle, DWORD length, LPVOID data) {
  return GetFileVersionInfoW(fileName, handle, length, data);
}
inline BOOL VerQueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
  return VerQueryValueA(block, subBlock, buffer, length);
}
inline BOOL VerQueryValue(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  return VerQueryValueW(block, subBlock, buffer, length);
}
