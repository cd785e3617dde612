// Reads arbitrary text as the documents of the Arvo driver's settings: the static settings
// file's text, and the connection and measurement settings a client hands to Connect and
// Initialise. The first byte chooses the list. What a list reads must write out and read back
// to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localisers/ArvoDriverSettings/arvosettings.h"
#include "platform/chars/utf.h"

namespace {

template <class Settings>
void RoundTrip(const MString& text, const MString& group) {
  Settings settings;
  if (!settings.ReadXML(text, group)) return;
  MString written;
  if (!settings.WriteXML(written, group)) std::abort();
  Settings again;
  if (!again.ReadXML(written, group)) std::abort();
  MString rewritten;
  if (!again.WriteXML(rewritten, group) || !(rewritten == written)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const MString text(platform::Utf8ToUtf16(bytes).c_str());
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
