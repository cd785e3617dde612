// Writing and reading the bracketed text of a matrix of 10^5 values (25000 points, 4 x 25000,
// coordinates in millimetres to the nanometre, with 15 significant digits as the XML archive
// writes them), beside the plain limit: snprintf ("%.15g") and strtod of the same numbers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "localisers/QuorinOcmmDriver/k/fltmatrixtext.h"

namespace {

constexpr int kPoints = 25000;

const FltMatrix& Points() {
  static const FltMatrix points = [] {
    std::mt19937 random(48);
    std::uniform_real_distribution<double> coordinate(-1500.0, 1500.0);
    FltMatrix m(4, kPoints);
    for (int c = 0; c < kPoints; ++c) {
      for (int r = 0; r < 3; ++r) m(r, c) = std::round(coordinate(random) * 1e6) / 1e6;
      m(3, c) = 1.0;
    }
    return m;
  }();
  return points;
}

std::string MatrixText() {
  std::ostringstream out;
  out.precision(15);
  out << Points();
  return out.str();
}

void WriteMatrixText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MatrixText());
  state.SetItemsProcessed(state.iterations() * 4 * kPoints);
}
BENCHMARK(WriteMatrixText)->Unit(benchmark::kMillisecond);

// The same numbers, one snprintf each with the writer's separators.
std::string PrintedText() {
  const FltMatrix& m = Points();
  std::string text;
  char number[32];
  for (int r = 0; r < m.GetRows(); ++r) {
    for (int c = 0; c < m.GetColumns(); ++c) {
      const int length = std::snprintf(number, sizeof(number), "%.15g", m(r, c));
      text.append(number, static_cast<std::size_t>(length));
      text += ", ";
    }
  }
  return text;
}

void SnprintfValues(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(PrintedText());
  state.SetItemsProcessed(state.iterations() * 4 * kPoints);
}
BENCHMARK(SnprintfValues)->Unit(benchmark::kMillisecond);

void ReadMatrixText(benchmark::State& state) {
  const std::string text = MatrixText();
  for (auto _ : state) {
    std::istringstream in(text);
    FltMatrix m;
    in >> m;
    if (m.GetColumns() != kPoints) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations() * 4 * kPoints);
}
BENCHMARK(ReadMatrixText)->Unit(benchmark::kMillisecond);

void StrtodValues(benchmark::State& state) {
  const std::string text = PrintedText();
  for (auto _ : state) {
    const char* p = text.c_str();
    double sum = 0.0;
    for (int i = 0; i < 4 * kPoints; ++i) {
      char* end = nullptr;
      sum += std::strtod(p, &end);
      p = end + 2;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 4 * kPoints);
}
BENCHMARK(StrtodValues)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
