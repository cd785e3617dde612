// CCoMQuorinApiDiagnostics: writes the flow logs of the controls library and of this module
// into files named by a pattern (each expanded for its own module name), as private files.
#pragma once

#include "api/interfaces/quorinapi.h"
#include "framework/core/mstring.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/provideclassinfo.h"
#include "platform/com/registrar.h"

// The module's AppID, which is also the identifier of its type library.
inline constexpr GUID kQuorinApiAppId = LIBID_QuorinApi;

extern const platform::ClassRegistration kQuorinApiDiagnosticsRegistration;

class CCoMQuorinApiDiagnostics
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMQuorinApiDiagnostics, &CLSID_CCoMQuorinApiDiagnostics>,
      public IQuorinApiDiagnostics,
      public IProvideClassInfoImpl<&CLSID_CCoMQuorinApiDiagnostics, &IID_IQuorinApiDiagnostics> {
 public:
  BEGIN_COM_MAP(CCoMQuorinApiDiagnostics)
    COM_INTERFACE_ENTRY(IQuorinApiDiagnostics)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()

  DECLARE_REGISTRY_CLASS(kQuorinApiDiagnosticsRegistration)

  HRESULT DumpFlowLogs(BSTR logFilePattern, IQuorinApiError** error) override;

  // Has the controls library write its flow log into fileName.
  static void DumpGuiModuleFlowLogs(const MString& fileName);
};
