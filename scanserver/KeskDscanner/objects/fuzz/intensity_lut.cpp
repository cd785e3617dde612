// Hands the sensor device object's SetIntensityLUT arrays built from the input (the intensity look-up table:
// 1024 elements of UI1). Only the table itself is taken, and sent to the controller.
#include "scanserver/KeskDscanner/objects/fuzz/comarrayinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcom::Reader in(data, size);
  const fuzzcom::ArrayInput table(in, VT_UI1, 1024);
  const HRESULT hr = fuzzcom::ConnectedSensor().SetIntensityLUT(table.Variant());
  if (SUCCEEDED(hr) != table.Is(VT_UI1, 1024)) std::abort();
  return 0;
}
