// Fuzz target of the hardware configuration's reader: the input is the archive text the server
// sends; what the read leaves is written again and reconciled with a camera setup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "localisers/QuorinOcmmDriver/orbis/orbishardwareconfiguration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KArchiveXML in;
  if (in.SetContents(std::string(reinterpret_cast<const char*>(data), size), true) != 0) return 0;
  OrBisHardwareConfiguration configuration;
  in.ReadObject("HardwareConfiguration", configuration);
  KArchiveXML out;
  out.SetContents("", false);
  if (out.WriteObject("HardwareConfiguration", configuration) != 0) std::abort();
  KCameraSetup setup;
  bool changed = false;
  configuration.UpdateCameraSetup(setup, changed);
  configuration.SelectFirstAvailableCamera(setup, changed);
  return 0;
}
