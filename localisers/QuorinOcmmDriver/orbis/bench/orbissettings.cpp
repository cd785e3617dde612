// A full server settings document (four cameras, a tactile probe model in the selection) as it
// goes to the server and comes back: built, written in its whole-object form, compressed at
// level 9, decompressed and read back; beside zlib's compress2 and uncompress alone on the same
// text, the limit.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <memory>
#include <string>

#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "localisers/QuorinOcmmDriver/k/kcodeczlib.h"
#include "localisers/QuorinOcmmDriver/orbis/orbissettings.h"

namespace {

// Each camera gets its own serial number, so AddOrReplaceCameraSettings adds four entries and
// replaces none.
ORBISSettings FullDocument() {
  ORBISSettings settings;
  for (const char* serial : {"CAM-1001", "CAM-1002", "CAM-1003", "CAM-1004"}) {
    KCameraSpecificSettings camera;
    camera.SetCameraSerialNumber(serial);
    camera.SetCameraName(serial);
    settings.GetCameraSetup().AddOrReplaceCameraSettings(camera);
  }
  KProbeSelection& selection = settings.GetProbeSelection();
  selection.SetProbeModelsLocation(0, 0);
  auto model = std::make_unique<KUnifiedHalcyModel>();
  model->SetMarkers(VectorArray(1.0, 24));
  // Ownership of the model passes to the selection; the local pointer is empty afterwards.
  selection.SetProbeModel(0, std::move(model));
  return settings;
}

// Writes into a fresh archive, so each call returns one complete document with nothing left from
// an earlier one.
std::string WholeText(ORBISSettings& settings) {
  KArchiveXML archive;
  archive.SetContents("", false);
  settings.WriteObject(archive);
  return archive.GetContents();
}

void SettingsRoundTrip(benchmark::State& state) {
  KCodecZLib codec(9);
  // Kept outside the loop so that their storage can be reused from one iteration to the next.
  std::string text, encoded, decoded;
  for (auto _ : state) {
    // Building the document is inside the timed loop, and so is part of the result, unlike in the
    // zlib benchmark.
    ORBISSettings settings = FullDocument();
    text = WholeText(settings);
    // The output is the first argument of both calls. Decode runs only when Encode has succeeded,
    // and its input is the text just packed.
    if (codec.Encode(encoded, text) != 0 || codec.Decode(decoded, encoded) != 0) {
      state.SkipWithError("codec failed");
      // SkipWithError does not leave the loop by itself, hence the break.
      break;
    }
    KArchiveXML in;
    ORBISSettings read;
    if (in.SetContents(decoded, true) != 0 || read.ReadObject(in) != 0) {
      state.SkipWithError("read failed");
      break;
    }
  }
  state.counters["xml_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(SettingsRoundTrip)->Unit(benchmark::kMicrosecond);

// Document and buffers are prepared before the loop, so only the two zlib calls are timed. Level 9
// matches the codec above.
void ZlibAloneOnTheSameText(benchmark::State& state) {
  ORBISSettings settings = FullDocument();
  const std::string plain = WholeText(settings);
  // compressBound gives the worst-case packed size, so compress2 cannot run out of room.
  std::string packed(compressBound(plain.size()), '\0');
  std::string unpacked(plain.size(), '\0');
  for (auto _ : state) {
    // The size is both input and output: room available before the call, bytes written after it.
    // It is set again each time, or the next pass would offer only the previous packed size as
    // room.
    uLongf packedSize = packed.size();
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9);
    uLongf unpackedSize = unpacked.size();
    uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &unpackedSize,
               reinterpret_cast<const Bytef*>(packed.data()), packedSize);
    // Keeps the compiler from dropping work whose result is otherwise unused.
    benchmark::DoNotOptimize(unpacked.data());
  }
  state.counters["xml_bytes"] = static_cast<double>(plain.size());
}
BENCHMARK(ZlibAloneOnTheSameText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
