// Reads arbitrary text as the FARO driver's settings documents: the measurement settings of
// Initialise, the server connection settings, the connection settings of Connect and the static
// settings file. The first byte chooses the list; a document that reads is written again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "localisers/FaroSettings/farosettings.h"
#include "platform/chars/utf.h"

namespace {

template <class S>
void ReadAndWrite(S& settings, const MString& text, const TCHAR* group) {
  if (settings.ReadXML(text, group)) {
    MString written;
    settings.WriteXML(written, group);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const MString text(platform::ToTString<TCHAR>(std::string_view(bytes)).c_str());
  switch (data[0] % 4) {
    case 0: {
      MFaroMeasurementSettings settings(false, true);
      ReadAndWrite(settings, text, MFaroMeasurementSettings::kGroup);
      break;
    }
    case 1: {
      MFaroServerConnectionSettings settings;
      ReadAndWrite(settings, text, _T("QuorinFaroServerConnectionSettings"));
      break;
    }
    case 2: {
      MFaroConnectionSettings settings;
      ReadAndWrite(settings, text, MFaroConnectionSettings::kGroup);
      break;
    }
    default: {
      MFaroStaticSettings settings;
      ReadAndWrite(settings, text, MFaroStaticSettings::kStaticSettingsGroup);
      break;
    }
  }
  return 0;
}
