// Reads arbitrary text as the settings documents a client hands the scanning facets: the first
// byte chooses the hand-held or the passive scanning facet's reader. A read fails, succeeds, or
// raises the reader's error for an unknown button event name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/QuorinApi/facets/mmeasurementfacetsettingshandheldscanning.h"
#include "api/QuorinApi/facets/mmeasurementfacetsettingspassivescanning.h"
#include "framework/core/mexception.h"
#include "platform/chars/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const MString text(platform::Utf8ToUtf16(bytes).c_str());
  if (data[0] % 2 == 0) {
    MMeasurementFacetSettingsHandheldScanning settings;
    try {
      MMeasurementFacetSettingsHandheldScanning::FromXml(text, &settings);
    } catch (const MException&) {
    }
  } else {
    MMeasurementFacetSettingsPassiveScanning settings;
    MMeasurementFacetSettingsPassiveScanning::FromXml(text, &settings);
  }
  return 0;
}
