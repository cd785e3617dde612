// Scan lines from the scanner module's AddDataElement through the capture store, 1, 4 and 16
// started capture runs and their captured data to each client's OnNewScanLine, against a plain
// hand-over of the same lines to as many consumer threads through a mutex and a deque each.
// Second argument 0: a burst of lines, sustained lines/s (the latency includes the queue);
// 1: paced, each line is pushed once every client has the one before (the latency of one line).
// Growth: 1,000 to 100,000 lines added to one captured data that nobody reads, against a
// mutex-guarded deque of the same lines; a cost per line that stays flat is amortised O(1).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureddata.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturerun.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr LONG kBatch = 2000;
constexpr LONG kFirstFrame = 1000;

// Push times by frame, read by the sinks.
std::vector<Clock::time_point> g_pushed(kBatch);

// Counts OnNewScanLine and sums the time since the line was pushed.
class CountingSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
 public:
  BEGIN_COM_MAP(CountingSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DCoMCapturedDataEvents, IDispatch)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    if (dispid != DISPID_OnNewScanLine) return S_OK;
    const LONG frame = params->rgvarg[0].lVal;
    latency += std::chrono::duration<double>(Clock::now() - g_pushed[frame - kFirstFrame]).count();
    ++count;
    return S_OK;
  }
  std::atomic<LONG> count{0};
  double latency = 0;  // only the notification thread adds
};

// Waits until every counter has reached n.
template <class Counted>
void AwaitAll(const std::vector<Counted*>& counted, LONG n) {
  for (auto* c : counted) {
    while (c->count.load() < n) std::this_thread::yield();
  }
}

void ThroughTheStore(benchmark::State& state) {
  const int runs = static_cast<int>(state.range(0));
  CComPtr<DICoMScannerControl> controlHolder;
  CComObject<FakeScannerControl>* control = FakeScannerControl::Make(controlHolder);
  CCoMCaptureStore::CreateInstance(&control->store);
  CComPtr<DICaptureStoreD> feed;
  control->store->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&feed));
  std::vector<CComPtr<DICoMCaptureRun>> clients(runs);
  std::vector<CComPtr<DICookie>> cookies(runs);
  std::vector<CComPtr<DICapturedData2>> data(runs);
  std::vector<CComObject<CountingSink>*> sinks(runs);
  std::vector<CComPtr<IDispatch>> sinkHolders(runs);
  for (int i = 0; i < runs; ++i) {
    CCoMCaptureRun::CreateInstance(&clients[i]);
    CComPtr<DICoMCapturedData> d;
    clients[i]->GetCapturedData(&d);
    d->QueryInterface(IID_DICapturedData2, reinterpret_cast<void**>(&data[i]));
    CComPtr<IConnectionPointContainer> container;
    d->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    CComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(DIID__DCoMCapturedDataEvents, &point);
    CComObject<CountingSink>::CreateInstance(&sinks[i]);
    sinks[i]->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sinkHolders[i]));
    DWORD cookie = 0;
    point->Advise(sinkHolders[i], &cookie);
    data[i]->SetFixedSize(kBatch);
    clients[i]->EnterScannerControl(controlHolder);
    clients[i]->Start(&cookies[i]);
  }
  std::vector<CComPtr<DICoMScannerLine>> lines;
  for (LONG f = 0; f < kBatch; ++f) lines.push_back(FakeLine::Make(kFirstFrame + f, f % 3));
  const bool paced = state.range(1) != 0;
  LONG expected = 0;
  for (auto _ : state) {
    for (LONG f = 0; f < kBatch; ++f) {
      g_pushed[f] = Clock::now();
      feed->AddDataElement(lines[f]);
      if (paced) AwaitAll(sinks, expected + f + 1);
    }
    expected += kBatch;
    AwaitAll(sinks, expected);
    for (auto& d : data) d->SetFixedSize(0);  // read: empty the buffers for the next batch
  }
  double latency = 0;
  for (auto* sink : sinks) latency += sink->latency;
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["latency_us"] = 1e6 * latency / (static_cast<double>(expected) * runs);
  for (int i = 0; i < runs; ++i) clients[i]->Stop(cookies[i]);
  control->store.Release();
}

// The plain limit: one mutex-guarded deque per consumer, filled by the producer directly.
void PlainHandOver(benchmark::State& state) {
  const int consumers = static_cast<int>(state.range(0));
  struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<LONG> items;
    std::atomic<LONG> count{0};
    double latency = 0;
  };
  std::vector<Queue> queues(consumers);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (Queue& q : queues) {
    threads.emplace_back([&q, &stop] {
      std::unique_lock<std::mutex> lock(q.mutex);
      for (;;) {
        q.ready.wait(lock, [&] { return stop || !q.items.empty(); });
        if (q.items.empty()) return;
        const LONG frame = q.items.front();
        q.items.pop_front();
        q.latency += std::chrono::duration<double>(Clock::now() - g_pushed[frame]).count();
        ++q.count;
      }
    });
  }
  std::vector<Queue*> counted;
  for (Queue& q : queues) counted.push_back(&q);
  const bool paced = state.range(1) != 0;
  LONG expected = 0;
  for (auto _ : state) {
    for (LONG f = 0; f < kBatch; ++f) {
      g_pushed[f] = Clock::now();
      for (Queue& q : queues) {
        {
          std::lock_guard<std::mutex> lock(q.mutex);
          q.items.push_back(f);
        }
        q.ready.notify_one();
      }
      if (paced) AwaitAll(counted, expected + f + 1);
    }
    expected += kBatch;
    AwaitAll(counted, expected);
  }
  stop = true;
  for (Queue& q : queues) {
    // A consumer between its test and its wait holds the mutex: once it is free, the consumer
    // waits and hears the notification.
    { std::lock_guard<std::mutex> lock(q.mutex); }
    q.ready.notify_one();
  }
  for (std::thread& t : threads) t.join();
  double latency = 0;
  for (Queue& q : queues) latency += q.latency;
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["latency_us"] = 1e6 * latency / (static_cast<double>(expected) * consumers);
}

// The lines of a growth run, frames 0 to n - 1 on channel 0.
std::vector<CComPtr<DICoMScannerLine>> UnreadLines(LONG n) {
  std::vector<CComPtr<DICoMScannerLine>> lines;
  for (LONG f = 0; f < n; ++f) lines.push_back(FakeLine::Make(f));
  return lines;
}

void IntoUnreadCapturedData(benchmark::State& state) {
  const auto lines = UnreadLines(static_cast<LONG>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    CComObject<CCoMCapturedData>* object = nullptr;
    CComObject<CCoMCapturedData>::CreateInstance(&object);
    CComPtr<DICapturedData2> data;
    object->QueryInterface(IID_DICapturedData2, reinterpret_cast<void**>(&data));
    state.ResumeTiming();
    for (const auto& line : lines) data->AddScanLine(line);
    state.PauseTiming();
    data.Release();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void IntoAPlainDeque(benchmark::State& state) {
  const auto lines = UnreadLines(static_cast<LONG>(state.range(0)));
  for (auto _ : state) {
    std::mutex mutex;
    std::deque<CComPtr<DICoMScannerLine>> kept;
    for (const auto& line : lines) {
      std::lock_guard<std::mutex> lock(mutex);
      kept.push_back(line);
    }
    state.PauseTiming();
    kept.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(IntoUnreadCapturedData)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(IntoAPlainDeque)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ThroughTheStore)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlainHandOver)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
