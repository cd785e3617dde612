// The zlib codec on a settings document of about 55 KB of XML, beside compress2 and uncompress
// alone on the same text at the same level.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <string>

#include "localisers/QuorinOcmmDriver/k/kcodeczlib.h"

namespace {

// Built once, on first use, and the same in every run. It has 1500 elements, and to_string writes
// six decimals: i = 2 gives <Setting2>0.740000</Setting2>.
const std::string& SettingsText() {
  static const std::string text = [] {
    std::string t = "<KArchiveXML version=\"2.0\">\r\n";
    for (int i = 0; i < 1500; ++i) {
      t += "<Setting" + std::to_string(i) + ">" + std::to_string(i * 0.37) + "</Setting" +
           std::to_string(i) + ">\r\n";
    }
    return t + "</KArchiveXML>\r\n";
  }();
  return text;
}

void CodecEncode(benchmark::State& state) {
  KCodecZLib codec(9);
  std::string encoded;
  for (auto _ : state) {
    if (codec.Encode(encoded, SettingsText()) != 0) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(encoded.data());
  }
  // Counts the plain text, not the packed bytes, as the other benchmarks do, so the four rates can
  // be compared.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(SettingsText().size()));
}
BENCHMARK(CodecEncode)->Unit(benchmark::kMicrosecond);

void Compress2Alone(benchmark::State& state) {
  const std::string& plain = SettingsText();
  // compressBound gives the largest size the packed text can reach, so compress2 never runs out of
  // room.
  std::string out(compressBound(plain.size()), '\0');
  for (auto _ : state) {
    // Goes in as the buffer's capacity and comes back as the packed length, so it must be set anew
    // in each round.
    uLongf size = out.size();
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plain.size()));
}
BENCHMARK(Compress2Alone)->Unit(benchmark::kMicrosecond);

void CodecDecode(benchmark::State& state) {
  KCodecZLib codec(9);
  std::string encoded, plain;
  // Packed once before the loop, so only decoding is timed.
  codec.Encode(encoded, SettingsText());
  for (auto _ : state) {
    if (codec.Decode(plain, encoded) != 0) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(SettingsText().size()));
}
BENCHMARK(CodecDecode)->Unit(benchmark::kMicrosecond);

void UncompressAlone(benchmark::State& state) {
  const std::string& plain = SettingsText();
  std::string packed(compressBound(plain.size()), '\0');
  uLongf packedSize = packed.size();
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
            reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9);
  // uncompress needs room for the whole text and does not report the size in advance; here it is
  // known from the original.
  std::string out(plain.size(), '\0');
  for (auto _ : state) {
    uLongf size = out.size();
    // Takes packedSize, the length compress2 reported, because the packed buffer itself is longer
    // than its content.
    uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
               reinterpret_cast<const Bytef*>(packed.data()), packedSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plain.size()));
}
BENCHMARK(UncompressAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
