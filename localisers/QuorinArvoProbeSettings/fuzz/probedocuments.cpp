// Reads arbitrary text as the two documents the probe settings dialog takes from the driver, a
// probe database and a new probe's defaults, and makes the dialog's texts of what was read. A
// database that reads must write out and read back to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localisers/QuorinArvoProbeSettings/probedisplay.h"
#include "platform/chars/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const MString text(platform::Utf8ToUtf16(bytes).c_str());
  cXMLStorage<MArvoProbe> defaults;
  if (defaults.LoadFromXml(text)) (void)ProbeRow(defaults);
  cXMLStorage<MArvoProbeSettings> database;
  if (!database.LoadFromXml(text)) return 0;
  (void)ProbeRows(database);
  (void)ActiveProbeDetails(database);
  MString written;
  if (!database.SaveToXml(written)) std::abort();
  cXMLStorage<MArvoProbeSettings> again;
  MString rewritten;
  if (!again.LoadFromXml(written) || !again.SaveToXml(rewritten) || !(rewritten == written)) std::abort();
  return 0;
}
