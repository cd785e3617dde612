// Positions from FARO's arm to the API's consumer while the scanner triggers the arm: 10,000
// position events at 1000 Hz (time stamps 20 ms apart, as a 50 Hz trigger gives them) through
// the driver's event sink, its position list and event thread, to AddCycle. Reported: the
// latency from the pulse to AddCycle (median, p99, largest) and the largest backlog of events
// fired but not yet delivered, which bounds the position list; beside it the same pulses fired
// to a bare sink of the arm server stand-in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/driverfw/tests/support/fakeclient.h"
#include "localisers/QuorinFaroDriver/ccomfarodriver.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/files/root.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/faroarm/faroarm_model.h"

extern "C" CAtlModule* FaroArmSimulatorModule();

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEvents = 10000;
constexpr double kTriggerPeriod = 0.02;  // s between the time stamps of two triggers

// Arrival times by event number (0-based), written by whoever receives event k.
class Arrivals {
 public:
  Arrivals() : m_times(kEvents) {}
  void Arrived(int k) {
    if (k >= 0 && k < kEvents) {
      m_times[static_cast<size_t>(k)].store(Clock::now().time_since_epoch().count());
    }
    const int delivered = m_delivered.fetch_add(1) + 1;
    const int backlog = m_fired.load() - delivered;
    int longest = m_longest.load();
    while (backlog > longest && !m_longest.compare_exchange_weak(longest, backlog)) {
    }
  }
  void Fired() { m_fired.fetch_add(1); }
  bool WaitForAll(int n) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (m_delivered.load() < n) {
      if (Clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // Microseconds from each pulse to its arrival, sorted (events that never came are left out).
  std::vector<double> Latencies(const std::vector<Clock::time_point>& pulses, int first) const {
    std::vector<double> latencies;
    for (int k = first; k < kEvents; ++k) {
      const auto at = m_times[static_cast<size_t>(k)].load();
      if (at == 0) continue;
      const Clock::duration pulsed = pulses[static_cast<size_t>(k)].time_since_epoch();
      latencies.push_back(
          std::chrono::duration<double, std::micro>(Clock::duration(at) - pulsed).count());
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
  }
  int Longest() const { return m_longest.load(); }

 private:
  std::vector<std::atomic<Clock::rep>> m_times;
  std::atomic<int> m_fired{0};
  std::atomic<int> m_delivered{0};
  std::atomic<int> m_longest{0};
};

// The consumer: cycle index i is event i - 1 (the first event seeds the numbering).
class TimingConsumer : public drivertest::FakeConsumer {
 public:
  static CComPtr<TimingConsumer> Create(Arrivals* arrivals) {
    CComObject<TimingConsumer>* made = nullptr;
    CComObject<TimingConsumer>::CreateInstance(&made);
    made->m_arrivals = arrivals;
    return CComPtr<TimingConsumer>(made);
  }
  HRESULT AddCycle(LocaliserCycle cycle) override {
    m_arrivals->Arrived(cycle.index - 1);
    return S_OK;
  }

 private:
  Arrivals* m_arrivals = nullptr;
};

// A bare sink of the arm server's events: a position event's time stamp names its pulse.
class BareSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
 public:
  BEGIN_COM_MAP(BareSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__IFaroArmEvents, IDispatch)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    if (dispid != DISPID_FaroOnPositionUpdate || params->cArgs != kFaroPositionArguments) {
      return S_OK;
    }
    // The first long, the time stamp, is argument 17 of the natural order.
    const LONG ticks = params->rgvarg[params->cArgs - 1 - 17].lVal;
    arrivals->Arrived(static_cast<int>(ticks / (kTriggerPeriod * 1e6) + 0.5));
    return S_OK;
  }
  Arrivals* arrivals = nullptr;
};

// Pulses at 1000 Hz on the calling thread; the time of each pulse.
std::vector<Clock::time_point> PulseAt1000Hz(Arrivals& arrivals) {
  std::vector<Clock::time_point> pulses(kEvents);
  const auto start = Clock::now();
  for (int k = 0; k < kEvents; ++k) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(k));
    pulses[static_cast<size_t>(k)] = Clock::now();
    arrivals.Fired();
    faroarm::ArmServer::Instance().Pulse(k * kTriggerPeriod);
  }
  return pulses;
}

void Report(benchmark::State& state, const Arrivals& arrivals,
            const std::vector<Clock::time_point>& pulses, int first) {
  const std::vector<double> latencies = arrivals.Latencies(pulses, first);
  if (latencies.empty()) {
    state.SkipWithError("nothing arrived");
    return;
  }
  state.counters["delivered"] = static_cast<double>(latencies.size());
  state.counters["median_us"] = latencies[latencies.size() / 2];
  state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
  state.counters["max_us"] = latencies.back();
  state.counters["longest_backlog"] = arrivals.Longest();
}

void BM_PositionEventsToAddCycle(benchmark::State& state) {
  faroarm::ArmServer::Instance().Reset();
  CComObject<CCoMFaroDriver>* object = nullptr;
  CComObject<CCoMFaroDriver>::CreateInstance(&object);
  CComPtr<ILocaliserDriverControl> driver;
  object->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&driver.p));
  if (!driver || driver->Connect(nullptr) != S_OK) {
    state.SkipWithError("no connection");
    return;
  }
  for (auto _ : state) {
    Arrivals arrivals;
    CComPtr<TimingConsumer> consumer = TimingConsumer::Create(&arrivals);
    CComPtr<drivertest::FakeTriggerProperties> properties =
        drivertest::FakeTriggerProperties::Create();
    CComPtr<drivertest::FakeTriggerParameters> parameters =
        drivertest::FakeTriggerParameters::Create(consumer, 1 / kTriggerPeriod);
    MString settings;
    MFaroMeasurementSettings(true, false).WriteXML(settings, MFaroMeasurementSettings::kGroup);
    if (driver->Initialise(CComBSTR(static_cast<const TCHAR*>(settings)), properties, parameters) !=
        S_OK) {
      state.SkipWithError("not initialised");
      break;
    }
    const std::vector<Clock::time_point> pulses = PulseAt1000Hz(arrivals);
    if (!arrivals.WaitForAll(kEvents - 1)) state.SkipWithError("cycles lost");
    driver->Disable();
    Report(state, arrivals, pulses, 1);
  }
  driver->Disconnect();
}
BENCHMARK(BM_PositionEventsToAddCycle)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_BareEventFire(benchmark::State& state) {
  faroarm::ArmServer& server = faroarm::ArmServer::Instance();
  server.Reset();
  CComPtr<IFaroArm> arm;
  CoCreateInstance(CLSID_FaroArm, nullptr, CLSCTX_ALL, IID_IFaroArm,
                   reinterpret_cast<void**>(&arm.p));
  CComQIPtr<IConnectionPointContainer> container(arm.p);
  CComPtr<IConnectionPoint> point;
  if (!container || container->FindConnectionPoint(DIID__IFaroArmEvents, &point) != S_OK) {
    state.SkipWithError("no arm server");
    return;
  }
  LONG device = 0;
  VARIANT_BOOL done = VARIANT_FALSE;
  arm->OpenFirstDetected(&device);
  arm->SetMachineMode(device, kFaroExternalCapture, &done);
  arm->SetAuxiliaryProbe(device, VARIANT_TRUE, 1, 0.1, &done);
  for (auto _ : state) {
    Arrivals arrivals;
    CComObject<BareSink>* sink = nullptr;
    CComObject<BareSink>::CreateInstance(&sink);
    sink->arrivals = &arrivals;
    CComPtr<IDispatch> held(sink);
    DWORD cookie = 0;
    point->Advise(held, &cookie);
    const std::vector<Clock::time_point> pulses = PulseAt1000Hz(arrivals);
    if (!arrivals.WaitForAll(kEvents)) state.SkipWithError("events lost");
    point->Unadvise(cookie);
    Report(state, arrivals, pulses, 0);
  }
  arm->CloseDevice(device, &done);
}
BENCHMARK(BM_BareEventFire)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

// A fresh platform root (registry, static settings) for the run, unless one is given.
int main(int argc, char** argv) {
  std::string root;
  if (!std::getenv("QUORIN_ROOT")) {
    char folder[] = "/tmp/faro-bench-XXXXXX";
    if (mkdtemp(folder)) root = folder;
    setenv("QUORIN_ROOT", root.c_str(), 1);
  }
  platform::EnsurePrivateFolder(platform::RootFolder() + "/ProgramData");
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  FaroArmSimulatorModule()->RegisterServer(platform::ServerKind::LocalServer);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  faroarm::ArmServer::Instance().Reset();
  CoUninitialize();
  if (!root.empty()) std::filesystem::remove_all(root);
  return 0;
}
