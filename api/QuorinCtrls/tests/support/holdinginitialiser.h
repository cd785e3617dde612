// The controls' initialiser as the API leaves it: holding the API, which the test sets.
#pragma once

#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinctrls.h"
#include "platform/com/coclass.h"

namespace ctrls_test {

class CHoldingInitialiser : public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CHoldingInitialiser, &CLSID_QuorinCtrlsInitialiser>,
                            public IQuorinCtrlsInitialiser {
 public:
  BEGIN_COM_MAP(CHoldingInitialiser)
    COM_INTERFACE_ENTRY(IQuorinCtrlsInitialiser)
  END_COM_MAP()
  static HRESULT UpdateRegistry(BOOL) { return S_OK; }
  HRESULT Initialise(IQuorinApi*, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT Deinitialise() override { return S_OK; }
  HRESULT GetQuorinApi(IQuorinApi** api) override {
    *api = held;
    if (held) held->AddRef();
    return S_OK;
  }
  static inline IQuorinApi* held = nullptr;
};

}  // namespace ctrls_test
