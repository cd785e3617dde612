// Frames decoded per second by the reply state machine, against a plain copy of the same
// bytes: a stream of automatic-stream frames of a 10-word arm (X + 4W + 20 = 63 bytes).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "localisers/QuorinArvoServer/arm/arvo_packets.h"
#include "simulators/arvo/sim_codec.h"

namespace {

constexpr int kFrames = 1000;

std::vector<std::uint8_t> Stream() {
  std::vector<std::uint8_t> wire;
  for (int i = 0; i < kFrames; ++i) {
    arvosim::Bytes payload(63);
    for (size_t k = 0; k < payload.size(); ++k) payload[k] = static_cast<std::uint8_t>(i * 7 + k * 13);
    arvosim::Bytes frame = arvosim::EncodeFrame(payload);
    wire.insert(wire.end(), frame.begin(), frame.end());
  }
  return wire;
}

void BM_AddChar(benchmark::State& state) {
  const std::vector<std::uint8_t> wire = Stream();
  arvo::cArvo_ReplyPacket reply;
  int frames = 0;
  for (auto _ : state) {
    reply.Reset();
    for (std::uint8_t b : wire) {
      reply.AddChar(b);
      if (reply.complete) {
        ++frames;
        reply.Reset();
      }
    }
    benchmark::DoNotOptimize(frames);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}
BENCHMARK(BM_AddChar);

// The plain limit: the same bytes copied byte by byte into a frame buffer.
void BM_CopyBytes(benchmark::State& state) {
  const std::vector<std::uint8_t> wire = Stream();
  std::uint8_t buffer[1024];
  for (auto _ : state) {
    size_t at = 0;
    for (std::uint8_t b : wire) {
      buffer[at] = b;
      at = (at + 1) & 1023;
    }
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}
BENCHMARK(BM_CopyBytes);

void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> wire = Stream();
  std::vector<std::uint8_t> copy(wire.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), wire.data(), wire.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}
BENCHMARK(BM_Memcpy);

}  // namespace

BENCHMARK_MAIN();
