// Reads arbitrary text as the documents the library's objects are handed: the profile's
// connection and measurement settings through the settings objects' ReadXmlBstr, and the
// driver's property document the diagnostics page shows. The first byte chooses. A document
// the objects refuse must leave what they write unchanged.
#include <cstddef>
#include <cstdint>

#include "framework/controls/fuzz/settingsobjectread.h"
#include "localisers/CimcoreSettings/cimcoreproperties.h"
#include "localisers/QuorinCimcoreDriverCtrls/ccomcimcoresettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::u16string text = settings_object_fuzz::DocumentText(data, size);
  switch (data[0] % 3) {
    case 0:
      settings_object_fuzz::ReadInto<CCoMCimcoreConnectionSettings>(text);
      break;
    case 1:
      settings_object_fuzz::ReadInto<CCoMCimcoreMeasurementSettings>(text);
      break;
    default:
      try {
        MCimcoreDriverProperties driver;
        MCimcoreDeviceProperties device;
        MPropertiesHelper::ReadXML(MString(text.c_str()), driver, &device);
      } catch (const MException&) {
      }
      break;
  }
  return 0;
}
