// Reads arbitrary text as a probe database document; what it reads must write out and read
// back to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localisers/ArvoSettings/arvoprobesettings.h"
#include "platform/chars/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  cXMLStorage<MArvoProbeSettings> db;
  if (!db.LoadFromXml(MString(platform::Utf8ToUtf16(text).c_str()))) return 0;
  MString written;
  if (!db.SaveToXml(written)) std::abort();
  cXMLStorage<MArvoProbeSettings> again;
  if (!again.LoadFromXml(written)) std::abort();
  MString rewritten;
  if (!again.SaveToXml(rewritten) || !(rewritten == written)) std::abort();
  return 0;
}
