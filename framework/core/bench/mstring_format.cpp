// MString's number text against the C library's snprintf and std::to_chars (the same precision,
// two-digit exponents) of the same values.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>

#include "framework/core/mstring.h"

namespace {

// Mixed signs and magnitudes; 1e-300 needs a third exponent digit, which the others do not.
constexpr double kValues[] = {0.5, -1234.5678901234, 6.02214076e23, 1e-300, 42.0, 3.14159265358979};
constexpr int kCount = sizeof kValues / sizeof kValues[0];

void BM_MStringFormatDouble(benchmark::State& state) {
  MString text;
  int i = 0;
  for (auto _ : state) {
    text.Format(_T("%.15le"), kValues[i]);
    benchmark::DoNotOptimize(text);
    // Steps through indices 0 to 5 and back to 0, so the values take equal turns and no run
    // measures a single one.
    i = (i + 1) % kCount;
  }
}

void BM_MStringSetDouble(benchmark::State& state) {
  MString text;
  int i = 0;
  for (auto _ : state) {
    text.SetDouble(kValues[i]);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kCount;
  }
}

void BM_Snprintf(benchmark::State& state) {
  char buffer[64];
  int i = 0;
  for (auto _ : state) {
    // Fifteen digits after the point: 0.5 becomes 5.000000000000000e-01. The longest text here has
    // 22 characters, well within the buffer.
    std::snprintf(buffer, sizeof buffer, "%.15le", kValues[i]);
    benchmark::DoNotOptimize(buffer);
    i = (i + 1) % kCount;
  }
}

void BM_ToChars(benchmark::State& state) {
  char buffer[64];
  int i = 0;
  for (auto _ : state) {
    // to_chars writes no terminating null and returns the end pointer instead, so this measures
    // the digits alone, without parsing a format string.
    benchmark::DoNotOptimize(
        std::to_chars(buffer, buffer + sizeof buffer, kValues[i], std::chars_format::scientific, 15));
    benchmark::DoNotOptimize(buffer);
    i = (i + 1) % kCount;
  }
}

BENCHMARK(BM_MStringFormatDouble);
BENCHMARK(BM_MStringSetDouble);
BENCHMARK(BM_Snprintf);
BENCHMARK(BM_ToChars);

}  // namespace

BENCHMARK_MAIN();
