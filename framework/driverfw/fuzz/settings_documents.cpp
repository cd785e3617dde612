// Reads arbitrary text as the documents a driver receives: a versioned settings list with a
// nested trigger settings group and button timings, and a property document with both sets.
// The first byte chooses the reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/mexception.h"
#include "framework/driverfw/mbuttonsstatehelpersettings.h"
#include "framework/driverfw/mcommonproperties.h"
#include "framework/driverfw/mtaggedsettingslist.h"
#include "framework/driverfw/mtriggersettingsforlocaliser.h"
#include "platform/chars/utf.h"

namespace {

class FuzzSettings : public MTaggedSettingsListWithVer<FuzzSettings, 2> {
 public:
  double rate = 1.0;
  MString name;
  bool flag = false;
  LONG offset = 0;
  MTriggerSettingsForLocaliser trigger;
  MButtonsStateHelperSettings buttons;
  ULONG legacy = 0;
  static void RegisterSettings(Registrar& r) {
    r.Add(_T("Rate"), &FuzzSettings::rate);
    r.Add(_T("Name"), &FuzzSettings::name);
    r.AddWithDefault(_T("Flag"), &FuzzSettings::flag, true);
    r.Add(_T("Offset"), &FuzzSettings::offset);
    r.Add(_T("TriggerSettings"), &FuzzSettings::trigger);
    r.Add(_T("MButtonsStateHelperSettings"), &FuzzSettings::buttons);
    r.Add(_T("Legacy"), &FuzzSettings::legacy, 1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const MString text(platform::ToTString<TCHAR>(std::string_view(bytes)).c_str());
  if (data[0] % 2 == 0) {
    FuzzSettings settings;
    if (settings.ReadXML(text, _T("S"))) {
      MString written;
      settings.WriteXML(written, _T("S"));
    }
  } else {
    MCommonDriverProperties driver;
    MCommonDeviceProperties device;
    try {
      MPropertiesHelper::ReadXML(text, driver, &device);
      MString written;
      MPropertiesHelper(driver, &device).WriteXML(written);
    } catch (const MException&) {
    }
  }
  return 0;
}
