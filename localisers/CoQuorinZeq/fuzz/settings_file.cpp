// Reads arbitrary bytes as the qualification's settings file. A read either fails and leaves
// the record as it was, or gives values that survive writing and reading again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/filers/fuzz/fuzz_input_file.h"
#include "localisers/CoQuorinZeq/zeqsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MString file = WriteFuzzInputFile(data, size, "zeqsettings", ".xml");
  if (file.IsEmpty()) return 0;
  ZeqSettingsStorage storage;
  storage.MaxPosDelay = 3.5;
  if (!ReadSettingsFile(file, storage)) {
    if (storage.MaxPosDelay != 3.5) std::abort();
    return 0;
  }
  if (storage.ConeDynamic.StartAngle < 10 || storage.ConeDynamic.StartAngle > 80) std::abort();
  MString text;
  if (!storage.WriteDocument(_T("ZeqSettings"), &text)) std::abort();
  ZeqSettingsStorage again;
  if (!again.ReadDocument(text, _T("ZeqSettings"))) std::abort();
  if (again.ConeDynamic.EndAngle != storage.ConeDynamic.EndAngle || again.Sphere.NumPoints != storage.Sphere.NumPoints ||
      !(again.Dump.RawDataDumpFile == storage.Dump.RawDataDumpFile)) {
    std::abort();
  }
  return 0;
}
