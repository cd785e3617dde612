// CCoMDiagnosticsTranslator: renders a diagnostics message of the sensor device object, a string
// identifier of the driver's string table and an array of argument strings, as one line. Keeps
// no state besides the module its texts come from; free-threaded; may be aggregated; sets no
// error information.
#pragma once

#include "platform/com/aggobject.h"
#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/interfaces/keskdscanner.h"

extern const platform::ClassRegistration kDiagnosticsTranslatorRegistration;

class CCoMDiagnosticsTranslator
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMDiagnosticsTranslator, &CLSID_CoMDiagnosticsTranslator>,
      public IDispatchImpl<CCoMDiagnosticsTranslator, DICoMDiagnosticsTranslator> {
 public:
  CCoMDiagnosticsTranslator();

  BEGIN_COM_MAP(CCoMDiagnosticsTranslator)
    COM_INTERFACE_ENTRY(DICoMDiagnosticsTranslator)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMDiagnosticsTranslator)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kDiagnosticsTranslatorRegistration)
  DECLARE_AGGREGATABLE(CCoMDiagnosticsTranslator)

  BEGIN_DISPATCH_MAP(CCoMDiagnosticsTranslator, DICoMDiagnosticsTranslator)
    DISP_METHOD(1, u"Initialise", Initialise)
    DISP_METHOD(2, u"Translate", Translate)
  END_DISPATCH_MAP()

  HRESULT Initialise(BSTR languageName) override;
  // E_FAIL, output untouched, for an identifier without text or an args that is neither
  // empty nor an array; an output given is freed and replaced by the text.
  HRESULT Translate(LONG stringId, VARIANT args, LONG errorCode, VARIANT errorArgs,
                    BSTR extraInfo, BSTR* translatedString) override;

 private:
  HMODULE m_resourceInstance;
};
