// The base of the controls' test stand-ins for the API. CQuorinApiMethods: IQuorinApi with every
// method failing the test as unexpected (but CreateApiSettings, which the controls ask and whose
// refusal they take). CQuorinApiStub<T> adds the COM object root and the connection point of
// its events; the stand-in T overrides what its test uses and gives the maps:
//   BEGIN_COM_MAP(T) COM_INTERFACE_ENTRY(IQuorinApi) COM_INTERFACE_ENTRY(IConnectionPointContainer)
//   BEGIN_CONNECTION_POINT_MAP(T) CONNECTION_POINT_ENTRY(IID__IQuorinApiEvents)
#pragma once

#include "api/interfaces/quorinapi.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/testing/stubs.h"

namespace controls_test {

class CQuorinApiMethods : public IQuorinApi {
 public:
  HRESULT CreateApiSettings(IQuorinApiSettings**) override { return E_NOTIMPL; }
  HRESULT InitialiseApi(IQuorinApiSettings*, IQuorinApiError**) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT ReleaseApi(IQuorinApiError**) override { return stubs::Unexpected(__func__); }
  HRESULT GetProfileStore(IProfileStore**, IQuorinApiError**) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetGuiFactory(IGuiFactory**, IQuorinApiError**) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetConnectionState(ConnectionState*, IQuorinApiError**) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Connect(IProfile*, IQuorinApiError**) override { return stubs::Unexpected(__func__); }
  HRESULT Disconnect(IQuorinApiError**) override { return stubs::Unexpected(__func__); }
  HRESULT Resume(IQuorinApiError**) override { return stubs::Unexpected(__func__); }
  HRESULT CreateMeasurementFacet(GUID, IUnknown**, IQuorinApiError**) override {
    return stubs::Unexpected(__func__);
  }
};

template <class T>
class CQuorinApiStub : public CComObjectRootEx<CComMultiThreadModel>,
                       public CQuorinApiMethods,
                       public IConnectionPointContainerImpl<T>,
                       public IConnectionPointImpl<T, &IID__IQuorinApiEvents> {};

}  // namespace controls_test
