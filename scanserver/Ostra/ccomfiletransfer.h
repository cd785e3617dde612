// CCoMFileTransfer: the scan runtime's file transfer object, through which a client reads and
// writes the scanner service's configuration and calibration files over COM: a configuration
// object by type as its binary form in a byte array, stored back into its file in the file's
// own form; files of the service's installation folder as raw bytes; and the service restarter
// started to stop or restart the scanner services. The object keeps no state between calls
// and takes no lock: every call builds its own readers and buffers. The calls that write or
// stop anything are open only to the callers MCallerAccess admits.
#pragma once

#include "framework/core/mstring.h"
#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mscannerprofile.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/interfaces/ostra.h"

inline constexpr GUID kOstraAppId = {
    0xF6B389BF, 0x5C9E, 0x319E, {0x85, 0xEE, 0x6D, 0x0B, 0x70, 0xB6, 0x64, 0x10}};
inline constexpr GUID kOstraTypeLib = {
    0x56F8C99F, 0x0634, 0x3847, {0xBE, 0xF9, 0x39, 0x67, 0xDE, 0x56, 0x2B, 0x55}};

inline constexpr platform::ClassRegistration kFileTransferClass = {
    &CLSID_CoMFileTransfer, kFileTransferProgId, u"Quorin.Ostra.FileTransfer",
    u"CoMFileTransfer Class", nullptr, &kOstraAppId, &kOstraTypeLib, true};

// The service restarter, beside the scan runtime's executable.
inline constexpr const char* kRestarterProgram = "Recyclo.exe";

class CCoMFileTransfer : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CCoMFileTransfer, &CLSID_CoMFileTransfer>,
                         public IDispatchImpl<CCoMFileTransfer, DIFileTransfer>,
                         public ISupportErrorInfo {
 public:
  DECLARE_REGISTRY_CLASS(kFileTransferClass)

  BEGIN_COM_MAP(CCoMFileTransfer)
    COM_INTERFACE_ENTRY(DIFileTransfer)
    COM_INTERFACE_ENTRY2(IDispatch, DIFileTransfer)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CCoMFileTransfer, DIFileTransfer)
    DISP_METHOD(DISPID_FileTransfer_SetFile, u"SetFile", SetFile)
    DISP_METHOD(DISPID_FileTransfer_GetFile, u"GetFile", GetFile)
    DISP_METHOD(DISPID_FileTransfer_UpdateConfiguration, u"UpdateConfiguration",
                UpdateConfiguration)
    DISP_METHOD(DISPID_FileTransfer_ExportConfiguration, u"ExportConfiguration",
                ExportConfiguration)
    DISP_METHOD(DISPID_FileTransfer_RestartServices, u"RestartServices", RestartServices)
    DISP_METHOD(DISPID_FileTransfer_StopServices, u"StopServices", StopServices)
    DISP_METHOD(DISPID_FileTransfer_SetConfigurationFile, u"SetConfigurationFile",
                SetConfigurationFile)
    DISP_METHOD(DISPID_FileTransfer_GetConfigurationFile, u"GetConfigurationFile",
                GetConfigurationFile)
  END_DISPATCH_MAP()

  // Replaces the file with the stream's bytes (written under a temporary name, then renamed).
  // S_OK when written, S_FALSE when it cannot be written, E_INVALIDARG for a stream that is
  // not a one-dimensional byte array, E_ACCESSDENIED for a name outside the installation
  // folder or a caller the access rule refuses; nothing is touched but on S_OK.
  HRESULT SetFile(BSTR fileName, VARIANT stream);
  // The file's bytes in a new byte array (the caller's VARIANT cleared first). E_FAIL when it
  // cannot be read, E_ACCESSDENIED for a name outside the installation folder, E_POINTER for
  // a null stream; the stream is untouched on failure.
  HRESULT GetFile(BSTR fileName, VARIANT* stream);
  HRESULT UpdateConfiguration(LONG type, BSTR fileName);
  HRESULT ExportConfiguration(LONG type, BSTR fileName);
  // Starts the restarter to stop the services, waits 5 s, then starts it to start them
  // again; S_OK when the second start succeeded, else S_FALSE.
  HRESULT RestartServices();
  // Starts the restarter to stop the services; S_OK when started, else S_FALSE.
  HRESULT StopServices();
  // Stores the configuration object of the type from its binary form into its file in the
  // file's own form (the calibration, type 3, always in the plain binary form). E_FAIL when
  // the file's name or the profile cannot be read or the stream holds no valid object (the
  // file is then untouched); type 0: E_FAIL; negative types, 5 and 7 and above: S_OK with
  // nothing written. E_ACCESSDENIED for a caller the access rule refuses.
  HRESULT SetConfigurationFile(LONG type, VARIANT stream);
  // The configuration object of the type as its binary form in stream. Type 3: the scanner
  // calibration from its compressed or plain file. E_FAIL when the name, the profile or the
  // file cannot be read; type 0: E_FAIL; negative types, 5 and 7 and above: S_OK with stream
  // untouched. E_POINTER for a null stream.
  HRESULT GetConfigurationFile(LONG type, VARIANT* stream);

  // S_OK for DIFileTransfer, S_FALSE for the others.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // The scanner service's profile: the group "Scanner Profile" of the file the registry names
  // (value "Scanner Service Configuration File Name" of the service key's "Configuration"
  // below HKEY_LOCAL_MACHINE), the installation's default file when the value is missing.
  static bool ReadScannerProfile(MScannerProfile& profile);
  // A one-channel scanner description from a file in the compressed or the plain binary
  // filer form.
  static bool ReadCalibration(const MString& fileName, MQuorinScanner& calibration);
};
