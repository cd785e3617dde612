// The cost of reporting an error: the calling thread's tree looked up (the process-wide map
// under its lock) and one entry appended, per call, on 1, 4 and 8 threads at once, beside the
// plain limit of a thread_local tree and the same append.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/k/kerrors.h"

namespace {

const std::string kText =
    "KNetObjectEthernet::Receive(): Error \n\t (KNETOBJECTETHERNET_ERROR_RECEIVE)";

void LookedUpTree(benchmark::State& state) {
  for (auto _ : state) {
    KErrorHandler* tree = KErrorHandler::GetForCurrentThread();
    tree->SetError(2105, kText);
    if (tree->GetLastIndex() == KErrorHandler::kCapacity - 1) tree->Clear();
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(LookedUpTree)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void ThreadLocalTree(benchmark::State& state) {
  thread_local KErrorHandler own;
  for (auto _ : state) {
    KErrorHandler* tree = &own;
    benchmark::DoNotOptimize(tree);
    tree->SetError(2105, kText);
    if (tree->GetLastIndex() == KErrorHandler::kCapacity - 1) tree->Clear();
  }
}
BENCHMARK(ThreadLocalTree)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
