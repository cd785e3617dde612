// Reads arbitrary text as a line scanner's properties document: the driver set and the scanner
// head's device set. A read either succeeds, and what it read writes again, or raises the
// reader's documented error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/driverfw/mkeskdfamilydeviceproperties.h"
#include "framework/core/mexception.h"
#include "framework/driverfw/mcommonproperties.h"
#include "platform/chars/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const MString text(platform::Utf8ToUtf16(bytes).c_str());
  MCommonDriverProperties driver;
  MKeskDFamilyDeviceProperties device;
  try {
    MPropertiesHelper::ReadXML(text, driver, &device);
  } catch (const MException&) {
    return 0;
  }
  MString written;
  MPropertiesHelper(driver, &device).WriteXML(written);
  return 0;
}
