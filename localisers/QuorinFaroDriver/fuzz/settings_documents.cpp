// Reads arbitrary text as the FARO driver's settings documents: the measurement settings of
// Initialise, the server connection settings, the connection settings of Connect and the static
// settings file. The first byte chooses the list. What a list reads must write out and read
// back to the same document.
#include <cstddef>
#include <cstdint>

#include "framework/driverfw/fuzz/settingsroundtrip.h"
#include "localisers/FaroSettings/farosettings.h"

using settings_fuzz::RoundTrip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const MString text = settings_fuzz::DocumentText(data, size);
  switch (data[0] % 4) {
    case 0:
      RoundTrip<MFaroMeasurementSettings>(text, MFaroMeasurementSettings::kGroup, false, true);
      break;
    case 1:
      RoundTrip<MFaroServerConnectionSettings>(text, _T("QuorinFaroServerConnectionSettings"));
      break;
    case 2:
      RoundTrip<MFaroConnectionSettings>(text, MFaroConnectionSettings::kGroup);
      break;
    default:
      RoundTrip<MFaroStaticSettings>(text, MFaroStaticSettings::kStaticSettingsGroup);
      break;
  }
  return 0;
}
