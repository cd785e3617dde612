// Reads arbitrary text as the documents of the Romer-Cimcore driver's settings: the connection
// and measurement settings a client hands to Connect and Initialise, and the static settings
// (with their triggering list) and probe settings files. The first byte chooses the list. What
// a list reads must write out and read back to the same document.
#include <cstddef>
#include <cstdint>

#include "framework/driverfw/fuzz/settingsroundtrip.h"
#include "localisers/CimcoreSettings/cimcoresettings.h"

using settings_fuzz::RoundTrip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const MString text = settings_fuzz::DocumentText(data, size);
  switch (data[0] % 4) {
    case 0:
      RoundTrip<MCimcoreConnectionSettings>(text, MCimcoreConnectionSettings::kGroup);
      break;
    case 1:
      RoundTrip<MCimcoreMeasurementSettings>(text, MCimcoreMeasurementSettings::kGroup);
      break;
    case 2:
      RoundTrip<MCimcoreStaticSettings>(text, MCimcoreStaticSettings::kStaticSettingsGroup);
      break;
    default:
      RoundTrip<MCimcoreProbeSettings>(text, MCimcoreProbeSettings::kStaticSettingsGroup);
      break;
  }
  return 0;
}
