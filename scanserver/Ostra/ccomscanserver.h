// CCoMScanServer: the scan runtime's version and the scanner service's logging settings (the
// service key's Logging\Modules values under HKEY_LOCAL_MACHINE), each property read from or
// written to the registry at once. Changes are open only to the callers MCallerAccess admits;
// the log folder must be an existing folder under the common application data folder or the
// temporary folder, reached without links.
#pragma once

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/Ostra/ccomfiletransfer.h"
#include "scanserver/interfaces/ostra.h"

inline constexpr platform::ClassRegistration kScanServerClass = {
    &CLSID_CoMScanServer, kScanServerProgId, u"Quorin.Ostra.ScanServer",
    u"CoMScanServer Class", nullptr, &kOstraAppId, &kOstraTypeLib, true};

class CCoMScanServer : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CCoMScanServer, &CLSID_CoMScanServer>,
                       public IDispatchImpl<CCoMScanServer, DICoMScanServer>,
                       public IDispatchImpl<CCoMScanServer, DIScanVersion>,
                       public IDispatchImpl<CCoMScanServer, DIScanLogging> {
 public:
  DECLARE_REGISTRY_CLASS(kScanServerClass)

  BEGIN_COM_MAP(CCoMScanServer)
    COM_INTERFACE_ENTRY(DICoMScanServer)
    COM_INTERFACE_ENTRY(DIScanVersion)
    COM_INTERFACE_ENTRY(DIScanLogging)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMScanServer)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CCoMScanServer, DICoMScanServer)
  END_DISPATCH_MAP()
  // The tables of the other two interfaces (the map above declared _DispMapClass).
  static const platform::DispatchEntry<CCoMScanServer>* _GetDispatchEntries(DIScanVersion*) {
    static const platform::DispatchEntry<CCoMScanServer> entries[] = {
        DISP_METHOD(DISPID_ScanVersion_GetVersion, u"GetVersion", GetVersion)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScanServer>* _GetDispatchEntries(DIScanLogging*) {
    static const platform::DispatchEntry<CCoMScanServer> entries[] = {
        DISP_PROPGET(DISPID_ScanLogging_ClearLogFileUponStart, u"ClearLogFileUponStart",
                     get_ClearLogFileUponStart)
        DISP_PROPPUT(DISPID_ScanLogging_ClearLogFileUponStart, u"ClearLogFileUponStart",
                     put_ClearLogFileUponStart)
        DISP_PROPGET(DISPID_ScanLogging_LogAllModules, u"LogAllModules", get_LogAllModules)
        DISP_PROPPUT(DISPID_ScanLogging_LogAllModules, u"LogAllModules", put_LogAllModules)
        DISP_PROPGET(DISPID_ScanLogging_LoggingDevice, u"LoggingDevice", get_LoggingDevice)
        DISP_PROPPUT(DISPID_ScanLogging_LoggingDevice, u"LoggingDevice", put_LoggingDevice)
        DISP_PROPGET(DISPID_ScanLogging_LogOutputFolder, u"LogOutputFolder", get_LogOutputFolder)
        DISP_PROPPUT(DISPID_ScanLogging_LogOutputFolder, u"LogOutputFolder", put_LogOutputFolder)
        DISP_PROPGET(DISPID_ScanLogging_Severity, u"Severity", get_Severity)
        DISP_PROPPUT(DISPID_ScanLogging_Severity, u"Severity", put_Severity)
        END_DISPATCH_MAP()

  // 5, 4 and 0; E_POINTER (nothing written) when any pointer is null.
  HRESULT GetVersion(LONG* major, LONG* minor, LONG* build);

  // Puts: S_OK when written, E_FAIL when the registry cannot be written, E_ACCESSDENIED for a
  // caller the access rule refuses. A boolean put stores 1 only for VARIANT_TRUE.
  // Gets: S_OK when read, E_FAIL when the value is missing (Severity is set to 0 first; the
  // others are left as they were), E_POINTER for a null pointer.
  HRESULT get_ClearLogFileUponStart(VARIANT_BOOL* value);
  HRESULT put_ClearLogFileUponStart(VARIANT_BOOL value);
  HRESULT get_LogAllModules(VARIANT_BOOL* value);
  HRESULT put_LogAllModules(VARIANT_BOOL value);
  HRESULT get_LoggingDevice(BSTR* value);
  HRESULT put_LoggingDevice(BSTR value);
  HRESULT get_LogOutputFolder(BSTR* value);
  // E_INVALIDARG, nothing written, for a folder that is not absolute, does not exist, lies
  // outside the allowed folders or is reached through a link.
  HRESULT put_LogOutputFolder(BSTR value);
  HRESULT get_Severity(LONG* value);
  HRESULT put_Severity(LONG value);
};
