// The part of the device set-up interface that finds COM ports: the present devices of a device
// interface class, as the port map (port_map.h) records them.
#pragma once

#include "platform/types/winerror.h"
#include "platform/types/wintypes.h"

struct DeviceInfoSet;
using HDEVINFO = DeviceInfoSet*;
struct HWND__;
using HWND = HWND__*;

struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

constexpr DWORD DIGCF_DEFAULT = 0x1;
constexpr DWORD DIGCF_PRESENT = 0x2;
constexpr DWORD DIGCF_ALLCLASSES = 0x4;
constexpr DWORD DIGCF_PROFILE = 0x8;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;
constexpr LONG ERROR_INVALID_USER_BUFFER = 1784;

inline constexpr GUID GUID_DEVINTERFACE_COMPORT = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
inline constexpr GUID GUID_DEVCLASS_PORTS = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
#define INVALID_DEVINFO_HANDLE (reinterpret_cast<HDEVINFO>(static_cast<intptr_t>(-1)))

// The present devices of interface class `interfaceClass` (DIGCF_DEVICEINTERFACE and
// DIGCF_PRESENT are required; enumerator and window are ignored), or INVALID_DEVINFO_HANDLE
// with ERROR_INVALID_PARAMETER or ERROR_INVALID_FLAGS.
HDEVINFO SetupDiGetClassDevsW(const GUID* interfaceClass, const char16_t* enumerator,
                              HWND parent, DWORD flags);
// FALSE with ERROR_NO_MORE_ITEMS past the last device; ERROR_INVALID_USER_BUFFER when cbSize
// is not sizeof(SP_DEVINFO_DATA).
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data);
// The instance identifier with its terminator; ERROR_INSUFFICIENT_BUFFER (and the size needed,
// terminator included) when it does not fit.
BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO set, PSP_DEVINFO_DATA data, char16_t* id, DWORD size,
                                 LPDWORD required);
BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, PSP_DEVINFO_DATA data, char* id, DWORD size,
                                 LPDWORD required);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
