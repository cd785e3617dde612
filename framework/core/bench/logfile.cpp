// Log-file records per second: each record opens, appends and closes the file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/core/mlogger.h"

namespace {

MLogger& Logger() {
  // A function-local static runs its initialiser once even when four benchmark threads arrive
  // together, and it stands before the logger so that the root is set by the time the logger is
  // constructed.
  static const bool rooted = [] {
    // A private platform root of its own, left for inspection.
    std::string root = std::filesystem::temp_directory_path() / "quorin-bench-logfile-XXXXXX";
    // mkdtemp replaces the X characters in place, hence the writable data(). If it fails,
    // QUORIN_ROOT keeps its earlier value.
    if (mkdtemp(root.data())) setenv("QUORIN_ROOT", root.c_str(), 1);
    return true;
  }();
  (void)rooted;
  static MLogger logger(nullptr, _T("QuorinBench"), _T("Bench\\Logging"));
  return logger;
}

void BM_LogErrorRecord(benchmark::State& state) {
  // All threads share one logger, but each builds its own record, once and outside the timed loop.
  MLogger& logger = Logger();
  MLogRecord record(MLogError);
  record.SetFile(MString(_T("bench.cpp")));
  record.SetLine(1);
  record.SetLocation(MString(_T("BM_LogErrorRecord()")));
  record.SetMessage(MString(_T("A failure that the API reports to its client.")));
  for (auto _ : state) benchmark::DoNotOptimize(logger.Log(record));
  state.SetItemsProcessed(state.iterations());
}

void BM_LogFilteredFlowRecord(benchmark::State& state) {
  MLogger& logger = Logger();
  for (auto _ : state) {
    // The scope ends with each iteration, so constructor and destructor are both timed.
    MLoggerScope scope(&logger, _T("Filtered()"), _T("bench.cpp"), 1);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_LogErrorRecord)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_LogFilteredFlowRecord)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_MAIN();
