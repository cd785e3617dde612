// The API as the Arvo controls use it, scripted by the test: the connection state (and its
// event), the localiser calibration facet with the property document it returns, and the
// calibration handle that CreateHandle gives. Each step can be made to fail.
#pragma once

#include <vector>

#include "api/interfaces/localiserdriver.h"
#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/controls/testing/quorinapistub.h"
#include "framework/core/mstring.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"
#include "platform/oleaut/variant.h"

namespace arvoctrlstest {

// Stands in for the API in the control tests: it answers with values the test sets in public
// fields and notes the ids it was asked for. A control asks FakeApi for the connection state, a
// facet or a handle; the facet then returns the property document, and FireState reports a state
// change to the advised sinks. The result fields are read at each call, so a test can make a step
// fail, or work again, between two calls.
class FakeLocaliserFacet : public CComObjectRootEx<CComMultiThreadModel>,
                           public IMeasurementFacetLocaliserCalibration {
 public:
  BEGIN_COM_MAP(FakeLocaliserFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetLocaliserCalibration)
  END_COM_MAP()
  HRESULT GetState(DeviceState*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Initialise(ULONG, Channel*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Disable(IQuorinApiError**) override { return E_NOTIMPL; }
  // A scripted failure leaves the out parameter untouched. On success the caller gets a new BSTR,
  // which it must free.
  HRESULT GetLocaliserProperties(BSTR* xml, IQuorinApiError**) override {
    if (FAILED(result)) return result;
    *xml = document.AllocSysString();
    return S_OK;
  }

  MString document;
  HRESULT result = S_OK;
};

// A calibration handle that tells nothing.
class FakeHandle : public CComObjectRootEx<CComMultiThreadModel>,
                   public ILocaliserCalibrationHandle {
 public:
  // Only its identity is of use to a test: it can be queried for the handle interface, but each
  // method returns E_NOTIMPL.
  BEGIN_COM_MAP(FakeHandle)
    COM_INTERFACE_ENTRY(ILocaliserCalibrationHandle)
  END_COM_MAP()
  HRESULT IsValid(LONG*) override { return E_NOTIMPL; }
  HRESULT IsActive(LONG*) override { return E_NOTIMPL; }
  HRESULT GetDriverState(LocaliserState*) override { return E_NOTIMPL; }
};

class FakeApi : public controls_test::CQuorinApiStub<FakeApi>,
                public IQuorinApiInternal {
 public:
  BEGIN_COM_MAP(FakeApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
    COM_INTERFACE_ENTRY(IQuorinApiInternal)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(FakeApi)
    CONNECTION_POINT_ENTRY(IID__IQuorinApiEvents)
  END_CONNECTION_POINT_MAP()

  HRESULT FinalConstruct() {
    // The facet and the handle exist before the test sees the API, so it can fill in
    // facet->document at once. A failure here fails the creation of the whole object.
    CComObject<FakeLocaliserFacet>* made = nullptr;
    HRESULT hr = CComObject<FakeLocaliserFacet>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    facet = made;
    CComObject<FakeHandle>* handleMade = nullptr;
    hr = CComObject<FakeHandle>::CreateInstance(&handleMade);
    if (SUCCEEDED(hr)) handle = static_cast<ILocaliserCalibrationHandle*>(handleMade);
    return hr;
  }

  HRESULT GetConnectionState(ConnectionState* value, IQuorinApiError**) override {
    if (FAILED(stateResult)) return stateResult;
    *value = state;
    return S_OK;
  }
  HRESULT CreateMeasurementFacet(GUID id, IUnknown** made, IQuorinApiError**) override {
    // Noted before the failure checks, so a test can see what was asked for even when the call is
    // scripted to fail.
    facetIds.push_back(id);
    if (FAILED(facetResult)) return facetResult;
    // Success with a null pointer, a case apart from a failing result: the caller has to check
    // both.
    if (nullFacet) {
      *made = nullptr;
      return S_OK;
    }
    // QueryInterface adds the reference that the caller then owns.
    return facet->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(made));
  }
  HRESULT CreateHandle(GUID id, IUnknown** made, IQuorinApiError**) override {
    handleIds.push_back(id);
    *made = nullptr;
    if (FAILED(handleResult)) return handleResult;
    // A test may replace the handle, or clear it to get S_OK with a null pointer. CopyTo adds the
    // caller's reference.
    if (handle) handle.CopyTo(made);
    return S_OK;
  }

  void FireState(ConnectionState newState) {
    // Set before the event is fired, so a sink that calls GetConnectionState from its handler gets
    // the new state.
    state = newState;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = newState;
    FireDispatch(DISPID_QuorinApi_OnConnectionStateChange, {v});
  }
  IQuorinApi* Api() { return this; }
  // Whether a sink is advised on the events.
  bool Advised() { return !Sinks().empty(); }

  // The defaults describe a connected API on which each scripted step succeeds; a test changes
  // only what it is about.
  ConnectionState state = ConnectionStateConnected;
  HRESULT stateResult = S_OK;
  HRESULT facetResult = S_OK;
  bool nullFacet = false;
  HRESULT handleResult = S_OK;
  CComPtr<CComObject<FakeLocaliserFacet>> facet;
  CComPtr<IUnknown> handle;
  std::vector<GUID> facetIds, handleIds;
};

// The new object has no reference counted yet; the returned pointer takes the first, so keep it
// for as long as the API is used.
inline CComPtr<CComObject<FakeApi>> MakeFakeApi() {
  CComObject<FakeApi>* made = nullptr;
  CComObject<FakeApi>::CreateInstance(&made);
  return CComPtr<CComObject<FakeApi>>(made);
}

}  // namespace arvoctrlstest
