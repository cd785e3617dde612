// CCoMFileTransfer: the scan runtime's file transfer object, through which a client reads the
// scanner service's configuration files over COM. GetConfigurationFile of type 3 gives the
// scanner calibration that the scanner service's profile names, as the binary form of a
// one-channel scanner description in a byte array. The object keeps no state between calls
// and takes no lock: every call builds its own readers and buffers.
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
    DISP_METHOD(DISPID_FileTransfer_GetConfigurationFile, u"GetConfigurationFile",
                GetConfigurationFile)
  END_DISPATCH_MAP()

  // The configuration object of the type as its binary form in stream (a new one-dimensional
  // byte array, the caller's VARIANT cleared first). Type 3: the scanner calibration; E_FAIL
  // when the profile or the calibration cannot be read. Type 0: E_FAIL; negative types, 5 and
  // 7 and above: S_OK with stream untouched; the other types: E_NOTIMPL. E_POINTER for a null
  // stream.
  HRESULT GetConfigurationFile(LONG type, VARIANT* stream);

  // S_OK for DIFileTransfer, S_FALSE for the others.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // The scanner service's profile: the group "Scanner Profile" of the file the registry names
  // (value "Scanner Service Configuration File Name" of the service key's "Configuration"
  // below HKEY_LOCAL_MACHINE), the installation's default file when the value is missing.
  static bool ReadScannerProfile(MScannerProfile& profile);
  // A one-channel scanner description from a file in the binary filer form.
  static bool ReadCalibration(const MString& fileName, MQuorinScanner& calibration);
};
