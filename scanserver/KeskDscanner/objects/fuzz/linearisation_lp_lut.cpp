// Hands the sensor device object's SetLinearisationLPLUT arrays built from the input (the laser power linearisation table:
// 4096 elements of UI2). Only the table itself is taken, and sent to the controller.
#include "scanserver/KeskDscanner/objects/fuzz/comarrayinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcom::Reader in(data, size);
  const fuzzcom::ArrayInput table(in, VT_UI2, 4096);
  const HRESULT hr = fuzzcom::ConnectedSensor().SetLinearisationLPLUT(table.Variant());
  if (SUCCEEDED(hr) != table.Is(VT_UI2, 4096)) std::abort();
  return 0;
}
