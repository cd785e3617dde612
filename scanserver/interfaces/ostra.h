// Type library of the scan runtime (OstraLib), as far as its clients use it: the file transfer
// object, created by ProgID, through which a client reads the configuration and calibration
// files of the scanner service on the machine that runs the scan runtime. DIFileTransfer is a
// dispatch interface: its members are called through Invoke by their DISPIDs.
#pragma once

#include "platform/com/typelib.h"

inline constexpr const char16_t* kFileTransferProgId = u"Quorin.Ostra.FileTransfer.3";

struct DIFileTransfer : IDispatch {};
QUORIN_DEFINE_IID(DIFileTransfer, 0x0472570F, 0xE54D, 0x3DF5, 0xB4, 0x08, 0x90, 0x9B, 0x35, 0xB6,
                  0x33, 0x75);

inline constexpr CLSID CLSID_CoMFileTransfer = {
    0x8BBD0C78, 0x9539, 0x3DE4, {0x9E, 0x20, 0x72, 0xCF, 0x92, 0x11, 0xDA, 0xB8}};

// The members of DIFileTransfer. Streams are one-dimensional arrays of bytes
// (VT_ARRAY | VT_UI1).
//   SetFile([in] BSTR fileName, [in] VARIANT stream)
//   GetFile([in] BSTR fileName, [out] VARIANT* stream)
//   UpdateConfiguration([in] LONG type, [in] BSTR fileName), ExportConfiguration(same)
//   RestartServices(), StopServices()
//   SetConfigurationFile([in] LONG type, [in] VARIANT stream)
//   GetConfigurationFile([in] LONG type, [out] VARIANT* stream): the configuration object of
//     the type as its binary form.
inline constexpr DISPID DISPID_FileTransfer_SetFile = 1;
inline constexpr DISPID DISPID_FileTransfer_GetFile = 2;
inline constexpr DISPID DISPID_FileTransfer_UpdateConfiguration = 3;
inline constexpr DISPID DISPID_FileTransfer_ExportConfiguration = 4;
inline constexpr DISPID DISPID_FileTransfer_RestartServices = 5;
inline constexpr DISPID DISPID_FileTransfer_StopServices = 6;
inline constexpr DISPID DISPID_FileTransfer_SetConfigurationFile = 7;
inline constexpr DISPID DISPID_FileTransfer_GetConfigurationFile = 8;
// The configuration types: the position service configuration, the frame-grabber device
// information the scanner profile names, the scanner calibration the profile names (a
// one-channel scanner description), the counter board configuration, the scan hardware
// configuration.
inline constexpr LONG kConfigurationPositionService = 1;
inline constexpr LONG kConfigurationDeviceInfoROZE = 2;
inline constexpr LONG kConfigurationScannerCalibration = 3;
inline constexpr LONG kConfigurationRTPApci1710 = 4;
inline constexpr LONG kConfigurationScanHardware = 6;
