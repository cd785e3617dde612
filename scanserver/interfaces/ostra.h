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

// The scan server object: the scan runtime's interface version and the scanner service's
// logging settings, each read from or written to the registry at once.
inline constexpr const char16_t* kScanServerProgId = u"Quorin.Ostra.ScanServer.3";
inline constexpr CLSID CLSID_CoMScanServer = {
    0xFDC97D47, 0xB8B7, 0x31C5, {0xB4, 0xCA, 0x3E, 0x72, 0x00, 0x8A, 0x87, 0x42}};

// The default interface, without members.
struct DICoMScanServer : IDispatch {};
QUORIN_DEFINE_IID(DICoMScanServer, 0xD40C8790, 0xD4E2, 0x3367, 0xA7, 0x9C, 0x8E, 0xA4, 0x0A, 0xFF,
                  0xBF, 0xCF);

// GetVersion([out] LONG* major, [out] LONG* minor, [out] LONG* build).
struct DIScanVersion : IDispatch {};
QUORIN_DEFINE_IID(DIScanVersion, 0xF3E41336, 0x8BFC, 0x3A70, 0xA9, 0x1C, 0x59, 0x4D, 0x27, 0x0D,
                  0xCC, 0x3E);
inline constexpr DISPID DISPID_ScanVersion_GetVersion = 1;

// Properties (get and put under one DISPID): ClearLogFileUponStart and LogAllModules
// (VARIANT_BOOL), LoggingDevice and LogOutputFolder (BSTR), Severity (LONG, ScanLogSeverity).
struct DIScanLogging : IDispatch {};
QUORIN_DEFINE_IID(DIScanLogging, 0xF7B17F8A, 0xC2F6, 0x3857, 0x90, 0xF6, 0xED, 0x18, 0xB6, 0x10,
                  0xEF, 0x20);
inline constexpr DISPID DISPID_ScanLogging_ClearLogFileUponStart = 1;
inline constexpr DISPID DISPID_ScanLogging_LogAllModules = 2;
inline constexpr DISPID DISPID_ScanLogging_LoggingDevice = 3;
inline constexpr DISPID DISPID_ScanLogging_LogOutputFolder = 4;
inline constexpr DISPID DISPID_ScanLogging_Severity = 5;

enum ScanLogSeverity : LONG {
  SCAN_LOG_ERROR = 0,
  SCAN_LOG_WARNING = 1,
  SCAN_LOG_MESSAGE = 2,
  SCAN_LOG_FLOW = 3,
};
