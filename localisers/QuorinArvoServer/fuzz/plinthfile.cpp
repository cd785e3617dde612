// Reads arbitrary bytes as an older probe file; a refused file leaves the database empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/core/mexception.h"
#include "framework/filers/fuzz/fuzz_input_file.h"
#include "localisers/QuorinArvoServer/arvoprobeconverter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MString path = WriteFuzzInputFile(data, size, "arvo_prb");
  if (path.GetLength() == 0) return 0;
  MArvoProbeSettings database;
  try {
    ReadPlinthFormat(path, database);
  } catch (const MException&) {
    if (!database.ProbeInfo.empty() || database.ActiveProbe != -1) std::abort();
  }
  return 0;
}
