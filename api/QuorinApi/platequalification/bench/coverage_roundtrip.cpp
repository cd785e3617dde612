// The client's round trip on a coverage update: the plate qualification facet, in an
// orientation step with its ten field-of-view cells, fires OnFovCoverageUpdate to a sink in the
// same process, which asks for the cells with GetFovCoverage. Beside it, the same event to a
// sink that returns at once: the empty COM call of an event without its read.
#include <benchmark/benchmark.h>

#include "api/QuorinApi/platequalification/ccomhandheldplatequalificationfacet.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/invokeonly.h"

namespace {

// A client's sink of the facet's events; on a coverage update it reads the cells when told to.
class CoverageSink : public CComObjectRootEx<CComMultiThreadModel>, public platform::InvokeOnly<> {
 public:
  BEGIN_COM_MAP(CoverageSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__IMeasurementFacetHandheldPlateQualificationEvents, IDispatch)
  END_COM_MAP()

  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    if (dispid != DISPID_Plate_OnFovCoverageUpdate || facet == nullptr) return S_OK;
    ULONG length = 0, required = 0;
    const HRESULT hr = facet->GetFovCoverage(kCells, &length, cells, &required);
    read += length;
    return hr;
  }

  static constexpr ULONG kCells = 10;
  IMeasurementFacetHandheldPlateQualification* facet = nullptr;  // null: nothing is read
  QualificationFovCoverageCell cells[kCells] = {};
  ULONG read = 0;
};

// A facet bound to no root object (its tolerances keep their defaults), in the first
// orientation step, with the sink advised.
class Client {
 public:
  Client() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CComPtr<IUnknown> made;
    CreatePlateQualificationFacet(kNoContext, &made);
    made.QueryInterface(&m_facet);
    m_object = static_cast<CCoMHandheldPlateQualificationFacet*>(m_facet.p);
    for (LONG state = kStateInitial; state <= kStateMeasureOrientation1; ++state) {
      m_object->ChangeState(state);
    }
    CComObject<CoverageSink>* sink = nullptr;
    CComObject<CoverageSink>::CreateInstance(&sink);
    m_sink = sink;
    CComPtr<IConnectionPointContainer> container;
    m_facet.QueryInterface(&container);
    container->FindConnectionPoint(DIID__IMeasurementFacetHandheldPlateQualificationEvents,
                                   &m_point);
    m_point->Advise(sink->GetUnknown(), &m_cookie);
  }
  ~Client() {
    m_point->Unadvise(m_cookie);
    m_point.Release();
    m_object = nullptr;
    m_facet.Release();
    m_sink.Release();
    CoUninitialize();
  }

  CoverageSink& Sink() { return *m_sink; }
  IMeasurementFacetHandheldPlateQualification* Facet() { return m_facet; }
  void Update() { m_object->RaiseEventFovCoverageUpdate(); }

 private:
  static constexpr DWORD kNoContext = 0x7FFF0000;

  CComPtr<IMeasurementFacetHandheldPlateQualification> m_facet;
  CCoMHandheldPlateQualificationFacet* m_object = nullptr;
  CComPtr<CComObject<CoverageSink>> m_sink;
  CComPtr<IConnectionPoint> m_point;
  DWORD m_cookie = 0;
};

void BM_CoverageRoundTrip(benchmark::State& state) {
  Client client;
  client.Sink().facet = client.Facet();
  for (auto _ : state) client.Update();
  if (client.Sink().read != CoverageSink::kCells * state.iterations()) {
    state.SkipWithError("the sink did not read the ten cells of every update");
  }
}
BENCHMARK(BM_CoverageRoundTrip);

void BM_EmptyEvent(benchmark::State& state) {
  Client client;
  for (auto _ : state) client.Update();
}
BENCHMARK(BM_EmptyEvent);

}  // namespace

BENCHMARK_MAIN();
