// Reads arbitrary text as the documents of the Arvo driver's settings: the static settings
// file's text, and the connection and measurement settings a client hands to Connect and
// Initialise. The first byte chooses the list. What a list reads must write out and read back
// to the same document.
#include <cstddef>
#include <cstdint>

#include "framework/driverfw/fuzz/settingsroundtrip.h"
#include "localisers/ArvoSettings/arvosettings.h"

using settings_fuzz::RoundTrip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const MString text = settings_fuzz::DocumentText(data, size);
  switch (data[0] % 3) {
    case 0:
      RoundTrip<cArvoStaticSettings>(text, cArvoStaticSettings::kStaticSettingsGroup);
      break;
    case 1:
      RoundTrip<MArvoConnectionSettings>(text, MArvoConnectionSettings::kGroup);
      break;
    default:
      RoundTrip<MArvoMeasurementSettings>(text, MArvoMeasurementSettings::kGroup);
      break;
  }
  return 0;
}
