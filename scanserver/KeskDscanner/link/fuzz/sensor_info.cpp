// Fuzz target of the sensor information text: parsing a controller's key=value text, and
// writing keys into a full buffer of it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "scanserver/KeskDscanner/link/keyvaluetext.h"
#include "scanserver/KeskDscanner/link/sensorinforecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> text(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  SensorInfoRecord record;
  record.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  record.GetScannerType();
  text.resize(size + 64);
  KeyValueText kv(text.data(), static_cast<std::uint32_t>(text.size()),
                  static_cast<std::uint32_t>(size));
  kv.SetUInt("serialNo", 7);
  kv.SetString("sensorType", "Kesk D");
  char value[16];
  kv.GetString("sensorType", value, sizeof(value));
  return 0;
}
