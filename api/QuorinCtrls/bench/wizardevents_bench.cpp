// Facet events to the plate qualification wizard: the time the facet's thread spends raising
// one event (its blocked time) and the dialog's time handling it, for coverage (ten cells on
// the real preview), tracking and progress events, beside an empty post to the same window and
// its empty handling.
#include <benchmark/benchmark.h>

#include "api/QuorinCtrls/cqualificationplatedlg.h"
#include "api/QuorinCtrls/tests/apitypelibrary.h"
#include "framework/controls/testing/controlhost.h"
#include "framework/controls/testing/quorinapistub.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

namespace {

// Stands in for the plate qualification facet: its methods return fixed results at once, so no
// device work enters the timings. A sink has to be connected through the connection point before
// an event raised here reaches anyone.
class CBenchFacet : public CComObjectRootEx<CComMultiThreadModel>,
                    public IMeasurementFacetHandheldPlateQualification,
                    public IMeasurementFacetConfiguration,
                    public IConnectionPointContainerImpl<CBenchFacet>,
                    public IConnectionPointImpl<CBenchFacet, &IID__IMeasurementFacetHandheldPlateQualificationEvents> {
 public:
  BEGIN_COM_MAP(CBenchFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetHandheldPlateQualification)
    COM_INTERFACE_ENTRY(IMeasurementFacetConfiguration)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CBenchFacet)
    CONNECTION_POINT_ENTRY(IID__IMeasurementFacetHandheldPlateQualificationEvents)
  END_CONNECTION_POINT_MAP()
  HRESULT GetState(DeviceState*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Initialise(ULONG, Channel*, IQuorinApiError**) override { return S_OK; }
  HRESULT Disable(IQuorinApiError**) override { return S_OK; }
  HRESULT Configure(BSTR, IQuorinApiError**) override { return S_OK; }
  HRESULT OnControlActivated(QualificationControl, IQuorinApiError**) override { return S_OK; }
  HRESULT RetrieveTrackingCycle(ICycleScanning** cycle, IQuorinApiError**) override {
    *cycle = nullptr;
    return S_OK;
  }
  // Ten cells, as a plate step reports them.
  HRESULT GetFovCoverage(ULONG size, ULONG* length, QualificationFovCoverageCell* cells, ULONG* required) override {
    *required = 10;
    // The needed count is already stored when a short buffer is refused, so a caller can ask with
    // size 0, read 10 and call again with room for ten cells.
    if (size < 10) return E_INVALIDARG;
    // Read as x, y pairs, the first eight values of a cell go round a unit square, and the ninth
    // is a tenth of its index. Cell 3 has the corners (3,0), (4,0), (4,1), (3,1) and the value
    // 0.3.
    for (int i = 0; i < 10; ++i) cells[i] = {float(i), 0, float(i + 1), 0, float(i + 1), 1, float(i), 1, 0.1f * i};
    *length = 10;
    return S_OK;
  }
  HRESULT GetLinearCoverage(ULONG size, ULONG* length, QualificationLinearCoverageCell* cells, ULONG* required) override {
    *required = 10;
    if (size < 10) return E_INVALIDARG;
    // The cells adjoin and together run from 0 to 1, with a last value that alternates between 0
    // and 1: cell 3 is 0.3, 0.4, 1.
    for (int i = 0; i < 10; ++i) cells[i] = {0.1f * i, 0.1f * (i + 1), (i % 2) ? 1.0f : 0.0f};
    *length = 10;
    return S_OK;
  }
  // Gives the benchmarks one public way to raise an event by its dispatch id.
  void Fire(DISPID dispid, std::initializer_list<VARIANT> args) { FireDispatch(dispid, args); }
};

// Hands out the same facet for whatever GUID is asked, so the benchmark can raise events on the
// very object the dialog is given.
class CBenchApi : public controls_test::CQuorinApiStub<CBenchApi> {
 public:
  BEGIN_COM_MAP(CBenchApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CBenchApi)
    CONNECTION_POINT_ENTRY(IID__IQuorinApiEvents)
  END_CONNECTION_POINT_MAP()
  HRESULT CreateMeasurementFacet(GUID, IUnknown** made, IQuorinApiError**) override {
    // QueryInterface adds the caller's own reference, so the caller may release its pointer while
    // this member still holds the facet.
    return facet->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(made));
  }
  // Has to be set before a facet is requested, since CreateMeasurementFacet uses it without a
  // check.
  CComPtr<CComObject<CBenchFacet>> facet;
};

// A VT_I4 variant owns no memory, so it can be copied into an argument list and dropped without
// VariantClear.
VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// A wizard shown without a modal loop, its facet's events raised on this thread.
struct Wizard {
  Wizard() {
    // The font engine is chosen before the dialog exists, so that it is in force for the dialog's
    // first layout.
    platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric);
    CComObject<CBenchApi>::CreateInstance(&api);
    // CreateInstance returns an object without a reference; this pointer takes the first one and
    // keeps the API alive for the wizard.
    held = api;
    CComObject<CBenchFacet>* made = nullptr;
    CComObject<CBenchFacet>::CreateInstance(&made);
    // The facet is in place before the dialog is constructed with the API, so a request for it can
    // be met from then on.
    api->facet = made;
    facet = made;
    dialog = std::make_unique<CQualificationPlateDlg>(held, 200.0, nullptr);
    dialog->Create(CQualificationPlateDlg::IDD, nullptr);
  }
  // The window goes first, while the dialog object, the API and the facet all still exist.
  ~Wizard() { dialog->DestroyWindow(); }
  CComObject<CBenchApi>* api = nullptr;
  CComPtr<IQuorinApi> held;
  // Borrowed: the reference is held by the API object's facet member.
  CComObject<CBenchFacet>* facet = nullptr;
  // Declared last, so it is destroyed first, before the API reference it was constructed with is
  // released.
  std::unique_ptr<CQualificationPlateDlg> dialog;
};

// The facet thread's blocked time per event (the handling is counted apart).
void RaiseEvents(benchmark::State& state, DISPID dispid, std::initializer_list<VARIANT> args) {
  Wizard wizard;
  for (auto _ : state) {
    wizard.facet->Fire(dispid, args);
    // Whatever the event queued is worked off outside the timed part, so that the queue does not
    // grow from one iteration to the next.
    state.PauseTiming();
    platform::ui::testing::Pump();
    state.ResumeTiming();
  }
}

// The dialog's handling time per event.
void HandleEvents(benchmark::State& state, DISPID dispid, std::initializer_list<VARIANT> args) {
  Wizard wizard;
  for (auto _ : state) {
    // The reverse of RaiseEvents: raising is left out of the time and only the pumping of the
    // resulting messages is counted.
    state.PauseTiming();
    wizard.facet->Fire(dispid, args);
    state.ResumeTiming();
    platform::ui::testing::Pump();
  }
}

void BM_RaiseFovCoverage(benchmark::State& state) { RaiseEvents(state, DISPID_Plate_OnFovCoverageUpdate, {}); }
void BM_RaiseTrackingCycle(benchmark::State& state) { RaiseEvents(state, DISPID_Plate_OnTrackingCycleAvailable, {}); }
void BM_RaiseStepProgress(benchmark::State& state) { RaiseEvents(state, DISPID_Plate_OnStepProgress, {Long(42)}); }
void BM_HandleFovCoverage(benchmark::State& state) { HandleEvents(state, DISPID_Plate_OnFovCoverageUpdate, {}); }
void BM_HandleLinearCoverage(benchmark::State& state) { HandleEvents(state, DISPID_Plate_OnLinearCoverageUpdate, {}); }
void BM_HandleTrackingCycle(benchmark::State& state) { HandleEvents(state, DISPID_Plate_OnTrackingCycleAvailable, {}); }
void BM_HandleStepProgress(benchmark::State& state) { HandleEvents(state, DISPID_Plate_OnStepProgress, {Long(42)}); }

// The peer: an empty post to the wizard's window and its handling (a message nobody handles).
void BM_EmptyPost(benchmark::State& state) {
  Wizard wizard;
  for (auto _ : state) {
    // Posting queues the message and returns without waiting for the window, which makes it the
    // floor for the raise timings.
    PostMessageW(wizard.dialog->m_hWnd, WM_NULL, 0, 0);
    state.PauseTiming();
    platform::ui::testing::Pump();
    state.ResumeTiming();
  }
}
void BM_EmptyHandling(benchmark::State& state) {
  Wizard wizard;
  for (auto _ : state) {
    state.PauseTiming();
    PostMessageW(wizard.dialog->m_hWnd, WM_NULL, 0, 0);
    state.ResumeTiming();
    platform::ui::testing::Pump();
  }
}

// Benchmarks run in the order of registration, so each empty measurement is reported right after
// the group it is compared with.
BENCHMARK(BM_RaiseFovCoverage);
BENCHMARK(BM_RaiseTrackingCycle);
BENCHMARK(BM_RaiseStepProgress);
BENCHMARK(BM_EmptyPost);
BENCHMARK(BM_HandleFovCoverage);
BENCHMARK(BM_HandleLinearCoverage);
BENCHMARK(BM_HandleTrackingCycle);
BENCHMARK(BM_HandleStepProgress);
BENCHMARK(BM_EmptyHandling);

}  // namespace

int main(int argc, char** argv) {
  // The preview control's library registered, so the coverage lands on a real preview.
  controls_test::ControlHost host(QUORIN_SCANPREVIEW_LIBRARY, 10, 10);
  // Registered before any benchmark constructs a wizard; the control host above is a local of main
  // and so lasts until the run is over.
  quorinctrls_test::RegisterApiTypeLibrary();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
