// Processing settings documents as the scanner service sends them, read over the defaults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "platform/oleaut/bstr.h"
#include "scanserver/KeskDscanner/module/scannermodulesettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  BSTR document = MString(text.c_str()).AllocSysString();
  try {
    scannermodule::ReadProcessingSettings(document);
  } catch (const MException&) {
  }
  SysFreeString(document);
  return 0;
}
