// Scan stripe wire format through the counting, fixed-buffer and array filers, side by side
// with a memcpy of the same bytes, and the accepted-point filters.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mstreamfiler.h"
#include "framework/scandata/tests/support/scanstripes.h"

namespace {

constexpr int kPoints = 2000;

// Built on the first call and then shared, so the benchmarks below all work on the same points.
const MScanStripe2D& Stripe() {
  static const MScanStripe2D stripe = SampleStripe(kPoints);
  return stripe;
}

const std::vector<std::uint8_t>& Bytes() {
  static const std::vector<std::uint8_t> bytes = StripeBytes(Stripe());
  return bytes;
}

// Every wire benchmark reports against the same serialised size, even the counting one, so the
// rates compare directly with the memcpy.
void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Bytes().size()));
}

void BM_Memcpy(benchmark::State& state) {
  const auto& source = Bytes();
  std::vector<std::uint8_t> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    // Makes the compiler assume that memory is read here, so the copy cannot be dropped as a dead
    // store.
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_Memcpy);

void BM_WriteCounting(benchmark::State& state) {
  for (auto _ : state) {
    // A new counter in each pass starts the count afresh. The filer takes its reader first and its
    // writer second; here there is no reader.
    IOutFilerCounterBinary counter;
    MFiler filer(nullptr, &counter);
    benchmark::DoNotOptimize(Stripe().WriteBinary(filer));
    benchmark::DoNotOptimize(counter.GetCount());
  }
  SetBytes(state);
}
BENCHMARK(BM_WriteCounting);

void BM_WriteMemory(benchmark::State& state) {
  // Exactly the serialised size, with no slack. The new filer in each pass is given the start of
  // the buffer again.
  std::vector<std::uint8_t> buffer(Bytes().size());
  for (auto _ : state) {
    IOutFilerStreamBinary out(buffer.data(), buffer.size());
    MFiler filer(nullptr, &out);
    benchmark::DoNotOptimize(Stripe().WriteBinary(filer));
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_WriteMemory);

void BM_WriteStream(benchmark::State& state) {
  MArray<unsigned char> array;
  for (auto _ : state) {
    // Drops the previous pass's bytes; the array object itself lives across passes.
    array.SetSize(0);
    IOutFilerStream out(&array);
    MFiler filer(nullptr, &out);
    benchmark::DoNotOptimize(Stripe().WriteBinary(filer));
  }
  SetBytes(state);
}
BENCHMARK(BM_WriteStream);

void BM_ReadMemory(benchmark::State& state) {
  const auto& bytes = Bytes();
  // Kept outside the loop, so each pass after the first reads over an already used stripe.
  MScanStripe2D stripe;
  for (auto _ : state) {
    IInFilerStreamBinary in(bytes.data(), bytes.size());
    MFiler filer(&in, nullptr);
    benchmark::DoNotOptimize(stripe.ReadBinary(filer));
  }
  SetBytes(state);
}
BENCHMARK(BM_ReadMemory);

void BM_ReadStream(benchmark::State& state) {
  MArrayEq<unsigned char> array;
  // Filled byte by byte before the loop, outside the measured time.
  for (std::uint8_t b : Bytes()) array.Add(b);
  MScanStripe2D stripe;
  for (auto _ : state) {
    IInFilerStream in(&array);
    MFiler filer(&in, nullptr);
    benchmark::DoNotOptimize(stripe.ReadBinary(filer));
  }
  SetBytes(state);
}
BENCHMARK(BM_ReadStream);

// About half the points pass the intensity bounds.
const MScanPointFilter kFilter(100.0, 200.0, 0.3, 0xFFFFFFFFu, 1.0, 0);

void BM_CountAccepted(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Stripe().CountAccepted(kFilter));
  // Counts the points examined, not those accepted: each pass adds 2000 whatever the filter lets
  // through.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPoints);
}
BENCHMARK(BM_CountAccepted);

void BM_CopyAccepted(benchmark::State& state) {
  // Reused across passes, so later copies go into a target that has already held the result.
  MScanStripe2D target;
  for (auto _ : state) benchmark::DoNotOptimize(target.CopyAccepted(Stripe(), kFilter));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPoints);
}
BENCHMARK(BM_CopyAccepted);

}  // namespace

BENCHMARK_MAIN();
