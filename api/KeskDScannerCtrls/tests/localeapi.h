// An API whose only answer is its settings, with the locale given; tests derive from it for the
// few other answers they need.
#pragma once

#include "api/interfaces/keskdscannerctrls.h"
#include "framework/controls/testing/quorinapistub.h"
#include "platform/com/comobject.h"
#include "platform/testing/stubs.h"

class LocaleApi : public CComObjectRootEx<CComSingleThreadModel>,
                  public controls_test::CQuorinApiMethods,
                  public IQuorinApiSettings {
 public:
  BEGIN_COM_MAP(LocaleApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
    COM_INTERFACE_ENTRY(IQuorinApiSettings)
  END_COM_MAP()

  HRESULT CreateApiSettings(IQuorinApiSettings** settings) override {
    *settings = this;
    static_cast<IQuorinApi*>(this)->AddRef();
    return S_OK;
  }
  HRESULT get_Locale(BSTR* name) override {
    *name = SysAllocString(locale);
    return S_OK;
  }
  HRESULT put_Locale(BSTR) override { return stubs::Unexpected(__func__); }
  HRESULT get_PersistencePath(BSTR*) override { return stubs::Unexpected(__func__); }
  HRESULT put_PersistencePath(BSTR) override { return stubs::Unexpected(__func__); }
  // The pages ask it for their facet and show the refusal: an answer, not a mistake.
  HRESULT CreateMeasurementFacet(GUID, IUnknown**, IQuorinApiError**) override { return E_NOTIMPL; }

  const char16_t* locale = u"de-DE";
};
