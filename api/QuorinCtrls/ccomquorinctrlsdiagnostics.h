// CCoMQuorinCtrlsDiagnostics: writes this module's flow log into a file for the API.
#pragma once

#include "api/interfaces/quorinctrls.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/registrar.h"

extern const platform::ClassRegistration kQuorinCtrlsDiagnosticsRegistration;

// CComMultiThreadModel makes the reference count interlocked, so references may be taken and
// dropped on different threads. It guards nothing else: state added to this class would need its
// own lock.
class CCoMQuorinCtrlsDiagnostics
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMQuorinCtrlsDiagnostics, &CLSID_QuorinCtrlsDiagnostics>,
      public IQuorinCtrlsDiagnostics {
 public:
  // QueryInterface answers for IUnknown and the interfaces entered here; a further interface needs
  // its own entry.
  BEGIN_COM_MAP(CCoMQuorinCtrlsDiagnostics)
    COM_INTERFACE_ENTRY(IQuorinCtrlsDiagnostics)
  END_COM_MAP()

  DECLARE_REGISTRY_CLASS(kQuorinCtrlsDiagnosticsRegistration)

  HRESULT DumpFlowLogs(BSTR logFileName, BSTR* errorMessage) override;
};
