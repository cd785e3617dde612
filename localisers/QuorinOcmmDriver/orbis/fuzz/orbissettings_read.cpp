// Fuzz target of the settings documents' readers: the input is a document, read as the server
// settings in the whole-object form (as the server's settings arrive) and in the settings form
// (as the driver's file is read), and as the camera software's exposure calculator file; what
// each read leaves is written again in the same form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "localisers/QuorinOcmmDriver/orbis/orbissettings.h"
#include "localisers/QuorinOcmmDriver/orbis/z540exposurecalculatorsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  KArchiveXML in;
  if (in.SetContents(text, true) != 0) return 0;
  ORBISSettings whole;
  whole.ReadObject(in);
  ORBISSettings settings;
  settings.ReadSettings(in);
  KArchiveXML out;
  out.SetContents("", false);
  if (whole.WriteObject(out) != 0) std::abort();
  KArchiveXML file;
  file.SetContents("", false);
  if (settings.WriteSettings(file) != 0) std::abort();
  Z540ExposureCalculatorSettings exposure;
  in.ReadObject(Z540ExposureCalculatorSettings::kElement, exposure);
  exposure.CorrectFrequencyForGreyZone(25.0);
  if (file.WriteObject(Z540ExposureCalculatorSettings::kElement, exposure) != 0) std::abort();
  return 0;
}
