// Reads arbitrary text as the settings documents a client hands the scanning facets: the first
// byte chooses the hand-held or the passive scanning facet's reader. A read either fails and
// leaves the settings as they were, or succeeds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/QuorinApi/facets/mmeasurementfacetsettingshandheldscanning.h"
#include "api/QuorinApi/facets/mmeasurementfacetsettingspassivescanning.h"
#include "platform/chars/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const MString text(platform::Utf8ToUtf16(bytes).c_str());
  if (data[0] % 2 == 0) {
    MMeasurementFacetSettingsHandheldScanning settings;
    MMeasurementFacetSettingsHandheldScanning::FromXml(text, &settings);
  } else {
    MMeasurementFacetSettingsPassiveScanning settings;
    MMeasurementFacetSettingsPassiveScanning::FromXml(text, &settings);
  }
  return 0;
}
