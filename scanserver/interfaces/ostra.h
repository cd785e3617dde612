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

// GetConfigurationFile([in] LONG type, [out] VARIANT* stream): the configuration object of the
// type as its binary form, a one-dimensional array of bytes (VT_ARRAY | VT_UI1).
inline constexpr DISPID DISPID_FileTransfer_GetConfigurationFile = 8;
// The configuration type of the scanner calibration: the calibration file the scanner
// profile names, as a one-channel scanner description.
inline constexpr LONG kConfigurationScannerCalibration = 3;
