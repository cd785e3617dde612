// Reads an arbitrary text as "Arvo_Configuration.ini" and writes it back.
#include <cstddef>
#include <cstdint>

#include "framework/filers/fuzz/fuzz_input_file.h"
#include "localisers/QuorinArvoServer/arm/arvo_linkconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MString path = WriteFuzzInputFile(data, size, "arvo_link");
  if (path.GetLength() == 0) return 0;
  arvo::cArvo_TagFile file;
  arvo::cArvo_LinkConfig config;
  if (arvo::ReadLinkConfiguration(path, &file, &config)) file.Write(path);
  return 0;
}
