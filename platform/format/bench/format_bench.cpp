// VFormat of doubles against the C library's snprintf.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/format/printf.h"

namespace {

// Turns variable arguments into the va_list that VFormat takes, so that both formatters are called
// in the same way from the loops.
int Format(char* buf, std::size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = platform::VFormat(buf, size, fmt, args);
  va_end(args);
  return n;
}

void BM_VFormatDouble(benchmark::State& state) {
  char buf[64];
  double v = 1.2345678901234567;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Format(buf, sizeof buf, "%.15le", v));
    // The value moves a little on each pass, so the conversion does not repeat on one fixed
    // number.
    v += 1e-9;
  }
}
BENCHMARK(BM_VFormatDouble);

void BM_SnprintfDouble(benchmark::State& state) {
  char buf[64];
  double v = 1.2345678901234567;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.15le", v));
    v += 1e-9;
  }
}
BENCHMARK(BM_SnprintfDouble);

void BM_VFormatLine(benchmark::State& state) {
  char buf[128];
  double v = 0.25;
  for (auto _ : state) {
    // Adds literal text and a string argument to the number, which shows the cost of parsing a
    // whole line's format next to BM_VFormatDouble.
    benchmark::DoNotOptimize(Format(buf, sizeof buf, "%s: %.15le\n", "Gain", v));
    v += 1e-9;
  }
}
BENCHMARK(BM_VFormatLine);

void BM_SnprintfLine(benchmark::State& state) {
  char buf[128];
  double v = 0.25;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%s: %.15le\n", "Gain", v));
    v += 1e-9;
  }
}
BENCHMARK(BM_SnprintfLine);

}  // namespace

BENCHMARK_MAIN();
