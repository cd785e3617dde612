// Reads arbitrary text as the documents the library's objects are handed: the profile's
// connection and measurement settings through the settings objects' ReadXmlBstr, and the
// driver's property document as the diagnostics page reads it into its fields. The first byte
// chooses. A document the objects refuse must leave what they write unchanged.
#include <cstddef>
#include <cstdint>

#include "framework/controls/fuzz/settingsobjectread.h"
#include "localisers/QuorinFaroServerCtrls/ccomfarosettings.h"
#include "localisers/QuorinFaroServerCtrls/farodiagnosticstexts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::u16string text = settings_object_fuzz::DocumentText(data, size);
  switch (data[0] % 3) {
    case 0:
      settings_object_fuzz::ReadInto<CCoMFaroConnectionSettings>(text);
      break;
    case 1:
      settings_object_fuzz::ReadInto<CCoMFaroMeasurementSettings>(text);
      break;
    default:
      try {
        FaroFieldsFromProperties(MString(text.c_str()));
      } catch (const MException&) {
      }
      break;
  }
  return 0;
}
