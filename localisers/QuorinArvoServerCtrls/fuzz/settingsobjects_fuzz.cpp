// Reads arbitrary text as the documents the library's objects are handed: the driver's property
// document the diagnostics page shows (first byte 0 modulo 3), and the profile's connection (1)
// and measurement (2) settings through the settings objects' ReadXmlBstr. A document the
// objects refuse must leave what they write unchanged.
#include <cstddef>
#include <cstdint>

#include "framework/controls/fuzz/settingsobjectread.h"
#include "framework/driverfw/mcommonproperties.h"
#include "localisers/ArvoSettings/arvoproperties.h"
#include "localisers/QuorinArvoServerCtrls/carvodiagnostics.h"
#include "localisers/QuorinArvoServerCtrls/ccomarvosettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::u16string text = settings_object_fuzz::DocumentText(data, size);
  switch (data[0] % 3) {
    case 0:
      try {
        MArvoDriverProperties driver;
        MArvoDeviceProperties device;
        MPropertiesHelper::ReadXML(MString(text.c_str()), driver, &device);
        ArvoCalibrationDateText(device.date);
      } catch (const MException&) {
      }
      break;
    case 1:
      settings_object_fuzz::ReadInto<CCoMArvoConnectionSettings>(text);
      break;
    default:
      settings_object_fuzz::ReadInto<CCoMArvoMeasurementSettings>(text);
      break;
  }
  return 0;
}
