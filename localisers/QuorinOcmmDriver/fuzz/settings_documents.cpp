// Reads arbitrary text as the documents of the optical-CMM driver's settings: the connection and
// measurement settings a client hands to Connect and Initialise, and the static settings file
// (with its triggering list). The first byte chooses the list. What a list reads must write out
// and read back to the same document.
#include <cstddef>
#include <cstdint>

#include "framework/driverfw/fuzz/settingsroundtrip.h"
#include "localisers/OcmmSettings/ocmmsettings.h"

using settings_fuzz::RoundTrip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const MString text = settings_fuzz::DocumentText(data, size);
  switch (data[0] % 3) {
    case 0:
      RoundTrip<MOcmmConnectionSettings>(text, MOcmmConnectionSettings::kGroup);
      break;
    case 1:
      RoundTrip<MOcmmMeasurementSettings>(text, MOcmmMeasurementSettings::kGroup);
      break;
    default:
      RoundTrip<MOcmmStaticSettings>(text, MOcmmStaticSettings::kStaticSettingsGroup);
      break;
  }
  return 0;
}
