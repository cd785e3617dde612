// For the plate qualification wizard's tests: a facet that records what the wizard asks of it
// and raises the events a facet raises, an API that makes it (or fails as it is told), and the
// fixture that holds both beside the preview control's library.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/QuorinCtrls/tests/apitypelibrary.h"
#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/controls/testing/controlhost.h"
#include "framework/controls/testing/quorinapistub.h"
#include "platform/chars/utf.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/sound.h"

namespace plate_test {

// An error object with fixed texts, so a test can compare what the wizard displays with known
// strings. Both getters allocate a new string for the caller to free.
class CDetailedError : public CComObjectRootEx<CComMultiThreadModel>, public IQuorinApiError {
 public:
  BEGIN_COM_MAP(CDetailedError)
    COM_INTERFACE_ENTRY(IQuorinApiError)
  END_COM_MAP()
  HRESULT GetErrorMessage(BSTR* message) override {
    *message = SysAllocString(u"The scanner lost the plate.");
    return S_OK;
  }
  HRESULT GetDetails(BSTR* message, BSTR* details) override {
    *message = SysAllocString(u"The scanner lost the plate.");
    *details = SysAllocString(u"E_STRIPE_LOST");
    return S_OK;
  }
  HRESULT GetException(BSTR*) override { return E_NOTIMPL; }
};

// Lets a method return E_FAIL and fill its error argument in one expression. The new object starts
// with a count of zero, so the AddRef supplies the single reference the caller must release. The
// error pointer must not be null.
inline HRESULT Fail(IQuorinApiError** error) {
  CComObject<CDetailedError>* made = nullptr;
  CComObject<CDetailedError>::CreateInstance(&made);
  made->AddRef();
  *error = made;
  return E_FAIL;
}

// Commands are appended to calls in the order they arrive, while Configure just replaces settings,
// so a test can check the sequence and the last document separately.
class CRecordingFacet : public CComObjectRootEx<CComMultiThreadModel>,
                        public IMeasurementFacetHandheldPlateQualification,
                        public IMeasurementFacetConfiguration,
                        public IConnectionPointContainerImpl<CRecordingFacet>,
                        public IConnectionPointImpl<CRecordingFacet, &IID__IMeasurementFacetHandheldPlateQualificationEvents> {
 public:
  BEGIN_COM_MAP(CRecordingFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetHandheldPlateQualification)
    COM_INTERFACE_ENTRY(IMeasurementFacetConfiguration)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CRecordingFacet)
    CONNECTION_POINT_ENTRY(IID__IMeasurementFacetHandheldPlateQualificationEvents)
  END_CONNECTION_POINT_MAP()
  HRESULT GetState(DeviceState*, IQuorinApiError**) override { return E_NOTIMPL; }
  // One channel with value 2 records "Initialise(2)"; any other count records "Initialise(-1)" and
  // leaves the channel array unread, so a null array with a count of zero does no harm.
  HRESULT Initialise(ULONG count, Channel* channels, IQuorinApiError**) override {
    calls.push_back("Initialise(" + std::to_string(count == 1 ? channels[0] : -1) + ")");
    return S_OK;
  }
  HRESULT Disable(IQuorinApiError**) override {
    calls.push_back("Disable");
    return S_OK;
  }
  HRESULT Configure(BSTR xml, IQuorinApiError**) override {
    settings = platform::Utf16ToUtf8(xml);
    return S_OK;
  }
  // The call is recorded first, then the callback runs, and activationFails is read last. A
  // callback can therefore fire events in the middle of the call, or set activationFails to decide
  // this very answer.
  HRESULT OnControlActivated(QualificationControl control, IQuorinApiError** error) override {
    calls.push_back("Activated(" + std::to_string(control) + ")");
    if (onActivated) onActivated();
    return activationFails ? Fail(error) : S_OK;
  }
  // Succeeds with a null cycle, so the caller has to test the pointer as well as the result.
  HRESULT RetrieveTrackingCycle(ICycleScanning** cycle, IQuorinApiError**) override {
    *cycle = nullptr;
    return S_OK;
  }
  // The needed size is written before the size check, so a caller that gets E_INVALIDARG knows how
  // much to allocate. With three cells and a size of 2, required becomes 3 while out and length
  // stay untouched; a second call with size 3 copies all three.
  HRESULT GetFovCoverage(ULONG size, ULONG* length, QualificationFovCoverageCell* out, ULONG* required) override {
    *required = static_cast<ULONG>(cells.size());
    if (size < cells.size()) return E_INVALIDARG;
    for (std::size_t i = 0; i < cells.size(); ++i) out[i] = cells[i];
    *length = static_cast<ULONG>(cells.size());
    return S_OK;
  }
  // Zero for both counts tells the caller there is nothing to fetch, so no larger buffer is
  // needed.
  HRESULT GetLinearCoverage(ULONG, ULONG* length, QualificationLinearCoverageCell*, ULONG* required) override {
    *length = *required = 0;
    return S_OK;
  }

  // Arguments go on in the order given, and nothing is cleared here: a caller that passes a string
  // variant still has to free it.
  void Fire(DISPID dispid, std::initializer_list<VARIANT> args) { FireDispatch(dispid, args); }

  std::vector<std::string> calls;
  std::string settings;
  std::vector<QualificationFovCoverageCell> cells;
  bool activationFails = false;
  std::function<void()> onActivated;  // run on each button, before the answer
};

// A connection point whose Advise answers a failure.
class CRefusingPoint : public CComObjectRootEx<CComMultiThreadModel>, public IConnectionPoint {
 public:
  BEGIN_COM_MAP(CRefusingPoint)
    COM_INTERFACE_ENTRY(IConnectionPoint)
  END_COM_MAP()
  HRESULT GetConnectionInterface(IID*) override { return E_NOTIMPL; }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
  // Returns without writing the cookie, so the subscriber has no connection to undo later.
  HRESULT Advise(IUnknown*, DWORD*) override { return answer; }
  HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }
  HRESULT answer = E_FAIL;
};

// An API that reports itself connected and hands out the one facet the test prepared, so the test
// can watch the same object the wizard uses.
class CFacetApi : public controls_test::CQuorinApiStub<CFacetApi> {
 public:
  BEGIN_COM_MAP(CFacetApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CFacetApi)
    CONNECTION_POINT_ENTRY(IID__IQuorinApiEvents)
  END_CONNECTION_POINT_MAP()
  HRESULT GetConnectionState(ConnectionState* state, IQuorinApiError**) override {
    *state = ConnectionStateConnected;
    return S_OK;
  }
  // The creation result is tested before the id, so a failure set there applies whatever facet is
  // asked for. E_FAIL comes with an error object; another code, such as E_OUTOFMEMORY, is returned
  // alone with the error argument untouched. On success the caller gets its own reference to the
  // shared facet, which must have been set beforehand.
  HRESULT CreateMeasurementFacet(GUID id, IUnknown** made, IQuorinApiError** error) override {
    if (creation != S_OK) return creation == E_FAIL ? Fail(error) : creation;
    if (id != IID_IMeasurementFacetHandheldPlateQualification) return E_NOINTERFACE;
    return facet->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(made));
  }
  // With a failing adviseResult the lookup itself still succeeds, for whatever interface is asked,
  // and the failure appears one step later, when the caller calls Advise on the point it received.
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (SUCCEEDED(adviseResult)) return IConnectionPointContainerImpl<CFacetApi>::FindConnectionPoint(riid, point);
    CComObject<CRefusingPoint>* refusing = nullptr;
    CComObject<CRefusingPoint>::CreateInstance(&refusing);
    refusing->answer = adviseResult;
    return refusing->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(point));
  }
  CComPtr<CComObject<CRecordingFacet>> facet;
  HRESULT creation = S_OK;
  HRESULT adviseResult = S_OK;  // what subscribing to the API's events answers when it fails
};

// A VT_I4 variant owns no resource, so the result needs no VariantClear.
inline VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// The wizard's API and facet, and the API's type library and the preview control's library
// registered.
class PlateWizardTest : public testing::Test {
 protected:
  // A failed assertion leaves SetUp early with api and facet still null. Both objects start with a
  // count of zero, so the smart pointers assigned here take the first references. The sound log is
  // emptied last, so that it starts each test without earlier sounds.
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    ASSERT_TRUE(quorinctrls_test::RegisterApiTypeLibrary());
    CComObject<CFacetApi>::CreateInstance(&api);
    m_apiHeld = api;
    CComObject<CRecordingFacet>* made = nullptr;
    CComObject<CRecordingFacet>::CreateInstance(&made);
    api->facet = made;
    facet = made;
    platform::ui::ClearSoundLog();
  }

  // The preview control's library registered, as an installation has it.
  controls_test::ControlHost host{QUORIN_SCANPREVIEW_LIBRARY, 10, 10};
  // Not counted; m_apiHeld keeps the object alive and this pointer gives access to its test
  // settings.
  CComObject<CFacetApi>* api = nullptr;
  // Not counted either: the API's own facet member holds the reference, so replacing that member
  // can leave this pointer dangling.
  CComObject<CRecordingFacet>* facet = nullptr;
  CComPtr<IQuorinApi> m_apiHeld;
};

}  // namespace plate_test
