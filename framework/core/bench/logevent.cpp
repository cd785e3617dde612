// LogEvent against its floor (one atomic increment and one performance-counter read), on one
// and four threads, with the allocations made inside the timed loops counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "framework/core/flowlog.h"
#include "framework/core/klogger.h"
#include "platform/time/clock.h"

namespace {

// Allocations of the calling thread, so that each benchmark thread counts only its own.
thread_local long long t_allocations = 0;
std::atomic<ULONG> g_peerCounter{0};
constexpr TCHAR kClass[] = _T("MBenchmarked");
constexpr TCHAR kMethod[] = _T("Run");

void CountAllocations(benchmark::State& state, long long before) {
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(t_allocations - before));
}

void BM_AtomicIncrementAndCounterRead(benchmark::State& state) {
  long long before = t_allocations;
  for (auto _ : state) {
    ULONG slot = g_peerCounter.fetch_add(1, std::memory_order_relaxed);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    benchmark::DoNotOptimize(slot);
    benchmark::DoNotOptimize(count);
  }
  CountAllocations(state, before);
}

void BM_LogEvent(benchmark::State& state) {
  MFlowLoggerImplementation* logger = MFlowLogger::GetInstance()->GetImplementation();
  long long before = t_allocations;
  for (auto _ : state) {
    logger->LogEvent(TimingPoint, 1, 2, kClass, kMethod, &state);
  }
  CountAllocations(state, before);
}

void BM_AppendRecord(benchmark::State& state) {
  KLogger* core = KLogger::GetInstance();
  long long before = t_allocations;
  for (auto _ : state) core->AppendRecord(kTimingPoint, 1, 2, 3, 4, &state);
  CountAllocations(state, before);
}

BENCHMARK(BM_AtomicIncrementAndCounterRead)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_LogEvent)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_AppendRecord)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

// The counting allocator pairs malloc with free; GCC cannot see that through the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++t_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
