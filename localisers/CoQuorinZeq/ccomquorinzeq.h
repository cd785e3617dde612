// CCoMQuorinZeq: the COM class of the qualification component. Each object is a module of its
// own; IQuorinZeq converts the type library's records and forwards to it.
#pragma once

#include "localisers/CoQuorinZeq/czeqintmodule.h"
#include "platform/com/coclass.h"

class CCoMQuorinZeq : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CCoMQuorinZeq, &CLSID_CoMQuorinZeq>,
                      public IQuorinZeq,
                      public cZeqIntModule {
 public:
  static HRESULT UpdateRegistry(BOOL bRegister);

  BEGIN_COM_MAP(CCoMQuorinZeq)
    COM_INTERFACE_ENTRY(IQuorinZeq)
  END_COM_MAP()

  HRESULT Zeq_Initialize(BSTR xmlFileName, BSTR localeName) override;
  HRESULT Zeq_Terminate() override;
  HRESULT Zeq_IsInitialized(LONG* initialized) override;
  HRESULT Zeq_OnPosInfo(const ZeqPosInfo* position) override;
  HRESULT Zeq_SetProbeInfo(const ZeqProbeInfo* info) override;
  HRESULT Zeq_GetResults(ZeqResults* results) override;
  HRESULT Zeq_DoCalibration(LONG parentHwnd) override;
};
