// An API whose only answer is its settings, with the locale given; tests derive from it for the
// few other answers they need.
#pragma once

#include "api/interfaces/keskdscannerctrls.h"
#include "platform/com/comobject.h"

class LocaleApi : public CComObjectRootEx<CComSingleThreadModel>, public IQuorinApi, public IQuorinApiSettings {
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
  HRESULT put_Locale(BSTR) override { return E_NOTIMPL; }
  HRESULT get_PersistencePath(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_PersistencePath(BSTR) override { return E_NOTIMPL; }
  HRESULT InitialiseApi(IQuorinApiSettings*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT ReleaseApi(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetProfileStore(IProfileStore**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetGuiFactory(IGuiFactory**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetConnectionState(ConnectionState*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Connect(IProfile*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Disconnect(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Resume(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT CreateMeasurementFacet(GUID, IUnknown**, IQuorinApiError**) override { return E_NOTIMPL; }

  const char16_t* locale = u"de-DE";
};
