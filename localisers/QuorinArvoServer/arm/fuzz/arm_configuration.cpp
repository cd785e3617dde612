// Reads an arbitrary text as an arm's configuration file ("NNNNNN.ini").
#include <cstddef>
#include <cstdint>

#include "framework/filers/fuzz/fuzz_input_file.h"
#include "localisers/QuorinArvoServer/arm/arvo_armfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MString path = WriteFuzzInputFile(data, size, "arvo_arm");
  if (path.GetLength() == 0) return 0;
  arvo::cArvo_ArmConfig config;
  arvo::ReadArmConfiguration(path, 1234, &config);
  return 0;
}
