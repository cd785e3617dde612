// Tracking cycles from the scanner calibration facet's event to the measurement page's
// embedded 2D scan preview. The facet's thread keeps the newest cycle (the scene's sphere as the
// scanner sees it along its path, 640 points) and raises OnTrackingCycleAvailable at 100 or 500
// cycles a second; the page's sink posts to the page, whose thread retrieves the newest cycle
// and hands it to the preview's SetCycle, as on the road. Reported per run of 200 cycles: the
// page thread's time per cycle shown (the CPU time column), the cycles shown, and those dropped
// (replaced by a newer one before the page retrieved them). Beside it the plain limit: the page's
// thread calling the same preview's SetCycle itself at the same rate with the same cycles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "api/interfaces/keskdscannerctrls.h"
#include "api/interfaces/quorin2dscanpreviewctrl.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/controls/testing/controlhost.h"
#include "framework/controls/testing/scenecycles.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"
#include "platform/com/objbase.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "scanserver/interfaces/testing/refusingsensor.h"

namespace {

constexpr int kCyclesPerRun = 200;

// The sensor device object as the page reaches it: the four families it asks for; it refuses
// every call (a laser profile then stays unapplied, as the page allows).
class CBenchSensor : public CComObjectRootEx<CComMultiThreadModel>,
                     public DICoKeskD,
                     public RefusingLaserPower,
                     public RefusingDLPControl,
                     public RefusingCapture,
                     public DICoKeskDLaserProfiles {
 public:
  BEGIN_COM_MAP(CBenchSensor)
    COM_INTERFACE_ENTRY(DICoKeskD)
    COM_INTERFACE_ENTRY(DICoKeskDstsLaserPower)
    COM_INTERFACE_ENTRY(DICoKeskDstsDLPControl)
    COM_INTERFACE_ENTRY(DICoKeskDstsCapture)
    COM_INTERFACE_ENTRY(DICoKeskDLaserProfiles)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Connect() override { return E_NOTIMPL; }
  HRESULT SetServerIP(BSTR) override { return E_NOTIMPL; }
  HRESULT EnableKeepAlive(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT Disconnect() override { return E_NOTIMPL; }
  HRESULT IsConnected(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT SetScannerPowerEnabled(USHORT) override { return E_NOTIMPL; }
  HRESULT GetScannerPowerEnabled(USHORT*) override { return E_NOTIMPL; }
  HRESULT GetNumProfiles(BSTR, USHORT*) override { return E_NOTIMPL; }
  HRESULT GetProfile(BSTR, USHORT, IUnknown**) override { return E_NOTIMPL; }
  HRESULT CreateLaserProfile(IUnknown**) override { return E_NOTIMPL; }
  HRESULT ApplyLaserProfile(IUnknown*) override { return E_NOTIMPL; }
};

class CBenchScannerModule : public CComObjectRootEx<CComMultiThreadModel>, public DICoMScannerModuleKeskD {
 public:
  BEGIN_COM_MAP(CBenchScannerModule)
    COM_INTERFACE_ENTRY(DICoMScannerModuleKeskD)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT GetScanner(IUnknown** scanner) override {
    CComObject<CBenchSensor>* sensor = nullptr;
    CComObject<CBenchSensor>::CreateInstance(&sensor);
    return sensor->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(scanner));
  }
  HRESULT GetFOVCalibration(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetLaser(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetPowerSwitch(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetFrameCounter(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetProfiles(DICoMSettingsProfile**) override { return E_NOTIMPL; }
};

// The facet: the newest cycle in one slot, replaced by each new one; retrieving empties it.
class CBenchFacet : public CComObjectRootEx<CComMultiThreadModel>,
                    public IMeasurementFacetScannerCalibration,
                    public IConnectionPointContainerImpl<CBenchFacet>,
                    public IConnectionPointImpl<CBenchFacet, &DIID__IMeasurementFacetScannerCalibrationEvents> {
 public:
  BEGIN_COM_MAP(CBenchFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetScannerCalibration)
    COM_INTERFACE_ENTRY(IMeasurementFacet)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CBenchFacet)
    CONNECTION_POINT_ENTRY(DIID__IMeasurementFacetScannerCalibrationEvents)
  END_CONNECTION_POINT_MAP()
  HRESULT GetState(DeviceState* state, IQuorinApiError**) override {
    *state = DeviceStateIdle;
    return S_OK;
  }
  HRESULT Initialise(ULONG, Channel*, IQuorinApiError**) override { return S_OK; }
  HRESULT Disable(IQuorinApiError**) override { return S_OK; }
  HRESULT GetControl(IUnknown** control, IQuorinApiError**) override {
    CComObject<CBenchScannerModule>* module = nullptr;
    CComObject<CBenchScannerModule>::CreateInstance(&module);
    return module->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(control));
  }
  HRESULT RetrieveTrackingCycle(ICycleScanning** cycle, IQuorinApiError**) override {
    std::lock_guard lock(m_lock);
    *cycle = m_newest.Detach();
    if (*cycle) ++shown;
    return S_OK;
  }
  HRESULT GetScannerProperties(BSTR*, IQuorinApiError**) override { return E_NOTIMPL; }

  // On the facet's thread: the cycle kept in place of one not retrieved, and the event raised.
  void Deliver(ICycleScanning* cycle) {
    {
      std::lock_guard lock(m_lock);
      if (m_newest) ++dropped;
      m_newest = cycle;
    }
    FireDispatch(DISPID_ScannerCalibration_OnTrackingCycleAvailable, {});
  }
  bool Retrieved() {
    std::lock_guard lock(m_lock);
    return !m_newest;
  }

  std::atomic<int> shown{0}, dropped{0};

 private:
  std::mutex m_lock;
  CComPtr<ICycleScanning> m_newest;
};

class CBenchApi : public CComObjectRootEx<CComMultiThreadModel>, public IQuorinApi {
 public:
  BEGIN_COM_MAP(CBenchApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
  END_COM_MAP()
  HRESULT CreateApiSettings(IQuorinApiSettings**) override { return E_NOTIMPL; }
  HRESULT InitialiseApi(IQuorinApiSettings*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT ReleaseApi(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetProfileStore(IProfileStore**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetGuiFactory(IGuiFactory**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetConnectionState(ConnectionState* state, IQuorinApiError**) override {
    *state = ConnectionStateConnected;
    return S_OK;
  }
  HRESULT Connect(IProfile*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Disconnect(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Resume(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT CreateMeasurementFacet(GUID, IUnknown** made, IQuorinApiError**) override {
    return facet->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(made));
  }
  CComPtr<CComObject<CBenchFacet>> facet;
};

class CBenchMap : public CComObjectRootEx<CComMultiThreadModel>, public IProfileSettingsObjectMap {
 public:
  BEGIN_COM_MAP(CBenchMap)
    COM_INTERFACE_ENTRY(IProfileSettingsObjectMap)
  END_COM_MAP()
  HRESULT SetSettingsObject(ProfileSettingsType, IXmlBstrSerializable*) override { return E_NOTIMPL; }
  HRESULT GetSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** object) override {
    *object = type == ScannerMeasurementSettings ? held.p : nullptr;
    if (*object) (*object)->AddRef();
    return *object ? S_OK : E_FAIL;
  }
  CComPtr<IXmlBstrSerializable> held;
};

// The measurement control hosted with the library's own settings object, selected and ready.
struct SelectedPage {
  SelectedPage() : host(QUORIN_KESKD_CTRLS_LIBRARY, 820, 620) {
    platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric);
    host.Create(u"KeskDScannerCtrls.MeasSettingsCtrl.1", {0, 0, 600, 400});
    CComPtr<IProfileSettingsFactory> factory;
    CoCreateInstance(CLSID_CoKeskDSettingsFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IProfileSettingsFactory,
                     reinterpret_cast<void**>(&factory.p));
    CComObject<CBenchMap>* map = nullptr;
    CComObject<CBenchMap>::CreateInstance(&map);
    mapHeld = map;
    factory->CreateSettingsObject(ScannerMeasurementSettings, &map->held);
    CComObject<CBenchApi>::CreateInstance(&api);
    apiHeld = api;
    CComObject<CBenchFacet>* made = nullptr;
    CComObject<CBenchFacet>::CreateInstance(&made);
    api->facet = made;
    facet = made;
    host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {controls_test::Unknown(map)});
    host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {controls_test::Unknown(apiHeld)});
    host.Call(DISPID_QuorinConfigCtrl_OnSelected, {});
    preview = CComQIPtr<IDispatch>(platform::olectl::FindTemplateSite(
                                       platform::ui::testing::Find(GetWindow(host.control(), GW_CHILD), 106))
                                       ->GetControlUnknown());
    for (int i = 0; i < 50; ++i) {
      cycles.push_back(controls_test::MakeScanningCycle(
          controls_test::ScanOfTheSphere(controls_test::MiddleOfThePath() + (i - 25) * 0.01)));
    }
  }

  controls_test::ControlHost host;
  CComPtr<IProfileSettingsObjectMap> mapHeld;
  CComObject<CBenchApi>* api = nullptr;
  CComPtr<IQuorinApi> apiHeld;
  CComObject<CBenchFacet>* facet = nullptr;
  CComPtr<IDispatch> preview;
  std::vector<CComPtr<ICycleScanning>> cycles;
};

SelectedPage& Page() {
  static SelectedPage page;
  return page;
}

// The facet's thread delivering a run of cycles at `hertz`, while the page's thread pumps.
void BM_FacetEventToPreview(benchmark::State& state) {
  SelectedPage& page = Page();
  const auto period = std::chrono::nanoseconds(1000000000 / state.range(0));
  int shown = 0, dropped = 0;
  for (auto _ : state) {
    const int shownBefore = page.facet->shown, droppedBefore = page.facet->dropped;
    std::atomic<bool> done{false};
    std::thread facetThread([&] {
      auto next = std::chrono::steady_clock::now();
      for (int i = 0; i < kCyclesPerRun; ++i) {
        page.facet->Deliver(page.cycles[i % page.cycles.size()]);
        next += period;
        std::this_thread::sleep_until(next);
      }
      done = true;
    });
    const auto finished = [&] { return done && page.facet->Retrieved(); };
    while (!finished()) platform::ui::testing::PumpUntil(finished, 10);
    facetThread.join();
    platform::ui::testing::Pump();
    shown += page.facet->shown - shownBefore;
    dropped += page.facet->dropped - droppedBefore;
  }
  state.counters["shown"] = benchmark::Counter(shown, benchmark::Counter::kAvgIterations);
  state.counters["dropped"] = benchmark::Counter(dropped, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(shown);
}
BENCHMARK(BM_FacetEventToPreview)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(5);

// The plain limit: the page's thread calls the same preview's SetCycle itself at the same rate,
// with the same cycles, pumping its messages (the preview's paints) in between.
void BM_SetCycleDirectly(benchmark::State& state) {
  SelectedPage& page = Page();
  const auto period = std::chrono::nanoseconds(1000000000 / state.range(0));
  for (auto _ : state) {
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kCyclesPerRun; ++i) {
      VARIANT argument{};
      argument.vt = VT_UNKNOWN;
      argument.punkVal = page.cycles[i % page.cycles.size()];
      DISPPARAMS params{&argument, nullptr, 1, 0};
      page.preview->Invoke(DISPID_2DScanPreview_SetCycle, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                           nullptr);
      next += period;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
      platform::ui::testing::PumpUntil([] { return false; }, static_cast<DWORD>(std::max<long long>(left.count(), 0)));
    }
    platform::ui::testing::Pump();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCyclesPerRun);
}
BENCHMARK(BM_SetCycleDirectly)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // The preview's library registered, so that the page embeds the real preview.
  controls_test::RegisterLibrary(QUORIN_SCANPREVIEW_LIBRARY);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
