// Fuzz target: arbitrary text read as the settings document a client hands the plate
// qualification facet's Configure. A read fails, succeeds with a width, or raises the XML
// reader's error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/QuorinApi/platequalification/ccomhandheldplatequalificationfacet.h"
#include "framework/core/mexception.h"
#include "platform/chars/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const MString text(platform::Utf8ToUtf16(bytes).c_str());
  double width = 0.0;
  try {
    CCoMHandheldPlateQualificationFacet::ReadPlateWidth(text, width);
  } catch (const MException&) {
  }
  return 0;
}
