// The base of the controls' test stand-ins for the API: IQuorinApi with every method
// E_NOTIMPL and the connection point of its events. The stand-in T overrides what its test
// uses and gives the maps:
//   BEGIN_COM_MAP(T) COM_INTERFACE_ENTRY(IQuorinApi) COM_INTERFACE_ENTRY(IConnectionPointContainer)
//   BEGIN_CONNECTION_POINT_MAP(T) CONNECTION_POINT_ENTRY(IID__IQuorinApiEvents)
#pragma once

#include "api/interfaces/quorinapi.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"

namespace controls_test {

template <class T>
class CQuorinApiStub : public CComObjectRootEx<CComMultiThreadModel>,
                       public IQuorinApi,
                       public IConnectionPointContainerImpl<T>,
                       public IConnectionPointImpl<T, &IID__IQuorinApiEvents> {
 public:
  HRESULT CreateApiSettings(IQuorinApiSettings**) override { return E_NOTIMPL; }
  HRESULT InitialiseApi(IQuorinApiSettings*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT ReleaseApi(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetProfileStore(IProfileStore**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetGuiFactory(IGuiFactory**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetConnectionState(ConnectionState*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Connect(IProfile*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Disconnect(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Resume(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT CreateMeasurementFacet(GUID, IUnknown**, IQuorinApiError**) override {
    return E_NOTIMPL;
  }
};

}  // namespace controls_test
