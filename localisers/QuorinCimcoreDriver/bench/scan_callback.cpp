// The scan callback of a scanning measurement, as WinRDS calls it: a 1 kHz stream of
// untriggered positions with the scanner's triggered ones at 60 Hz among them, delivered at
// their times. The driver's path (the callback, the trigger monitor, the sample conversion, and
// the framework's consumer wrapper to the client's AddCycle) beside a bare callback that only
// reads the record. Each call is timed on its own; the counters give the 99th percentile of
// all calls and of the triggered ones, and the median of the triggered ones, in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "framework/driverfw/mcycleconsumersamplingtoolwrapper.h"
#include "localisers/QuorinCimcoreDriver/mcimcoreacquisitionthread.h"
#include "platform/com/comobject.h"
#include "platform/sync/event.h"

namespace {

namespace WinRds = Cimcore::WinRds;
using Clock = std::chrono::steady_clock;

constexpr double kUntriggeredHz = 1000.0;
constexpr double kTriggeredHz = 60.0;

struct Handlers : IThreadErrorHandler, IRecoverableErrorHandler {
  void OnSpontaneousError(const MException&) override {}
  void OnUnhandledException(EXCEPTION_POINTERS*) override {}
  void OnBenignAsynchronousError(const MException&) override {}
};

struct Buttons : IButtonStateConsumer<MCycleSamplingTool> {
  void EnableAllEvents(bool) override {}
  bool EnableEvent(BYTE, ButtonEvent, bool) override { return true; }
  bool SetButtonState(BYTE, bool, const MCycleSamplingTool&) override { return true; }
};

struct Sink : ICycleSinkSamplingTool {
  void OnCycleSamplingTool(const MCycleSamplingTool& sample) override {
    benchmark::DoNotOptimize(sample.index);
  }
};

// The client's consumer: counts its cycles.
class CountingConsumer : public CComObjectRootEx<CComMultiThreadModel>,
                         public ILocaliserCycleConsumer {
 public:
  BEGIN_COM_MAP(CountingConsumer)
    COM_INTERFACE_ENTRY(ILocaliserCycleConsumer)
  END_COM_MAP()
  HRESULT SignalStartAdding() override { return S_OK; }
  HRESULT SignalFinishAdding() override { return S_OK; }
  HRESULT AddCycle(LocaliserCycle cycle) override {
    benchmark::DoNotOptimize(cycle.index);
    cycles.fetch_add(1, std::memory_order_relaxed);
    return S_OK;
  }
  std::atomic<long> cycles{0};
};

// The stream: one record per millisecond, the triggered ones when their time comes.
struct Stream {
  explicit Stream(std::size_t count) : records(count) {
    double nextTrigger = 0;
    std::int32_t counter = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / kUntriggeredHz;
      WinRds::ScanRecord& record = records[i].record;
      for (int k = 0; k < 12; ++k) record.position.values[k] = 100.0 + k + t;
      for (int k = 0; k < 7; ++k) record.angles[k] = 0.1 * (k + 1);
      if (t >= nextTrigger) {
        record.kind = 1;
        record.counter = ++counter;
        record.timestamp = static_cast<std::uint32_t>(std::floor(t * 1e6 / 4999.0)) & 0xFFFFFF;
        nextTrigger += 1.0 / kTriggeredHz;
      }
      records[i].at = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
    }
  }
  struct Timed {
    WinRds::ScanRecord record{};
    Clock::duration at{};
  };
  std::vector<Timed> records;
};

double Percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Delivers the stream at its times through call, timing each call.
template <class Call>
void Deliver(benchmark::State& state, Stream& stream, Call call) {
  std::vector<double> all, triggered;
  all.reserve(stream.records.size());
  triggered.reserve(stream.records.size());
  std::size_t i = 0;
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    if (i == stream.records.size()) {
      i = 0;
      start = Clock::now();
    }
    Stream::Timed& timed = stream.records[i++];
    std::this_thread::sleep_until(start + timed.at);
    const auto before = Clock::now();
    const std::uint16_t result = call(&timed.record);
    const auto after = Clock::now();
    benchmark::DoNotOptimize(result);
    const double us = std::chrono::duration<double, std::micro>(after - before).count();
    state.SetIterationTime(us * 1e-6);
    all.push_back(us);
    if (timed.record.kind != 0) triggered.push_back(us);
  }
  state.counters["p99_us"] = Percentile(all, 0.99);
  state.counters["p99_triggered_us"] = Percentile(triggered, 0.99);
  state.counters["p50_triggered_us"] = Percentile(triggered, 0.5);
}

void BM_DriverScanCallback(benchmark::State& state) {
  Handlers handlers;
  Buttons buttons;
  Sink sink;
  const HANDLE triggerReady = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  CComObject<CountingConsumer>* client = nullptr;
  CComObject<CountingConsumer>::CreateInstance(&client);
  client->AddRef();
  {
    client->AddRef();  // taken over by the wrapper
    MCycleConsumerSamplingToolWrapper consumer(client);
    MCimcoreAcquisitionThread thread(&handlers, &handlers, &buttons, &sink, triggerReady);
    MCimcoreConnectionSettings connection;
    connection.WinRdsCommandSet = 7;
    MCimcoreMeasurementSettings measurement(true, true);
    measurement.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(kTriggeredHz);
    thread.Initialise(connection, measurement, &consumer);
    Stream stream(static_cast<std::size_t>(state.max_iterations));
    for (auto& timed : stream.records) {
      timed.record.user = static_cast<IWinRdsScanCallback*>(&thread);
    }
    Deliver(state, stream, &MCimcoreAcquisitionThread::OnScanPositionStatic);
  }
  state.counters["cycles"] = static_cast<double>(client->cycles.load());
  client->Release();
  CloseHandle(triggerReady);
}

std::uint16_t BareCallback(WinRds::ScanRecord* record) {
  benchmark::DoNotOptimize(record->position.values[0]);
  return 0;
}

void BM_BareScanCallback(benchmark::State& state) {
  Stream stream(static_cast<std::size_t>(state.max_iterations));
  Deliver(state, stream, &BareCallback);
}

}  // namespace

// Three seconds of the stream each.
BENCHMARK(BM_DriverScanCallback)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareScanCallback)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
