// Hands the sensor device object's SetPerLineLPTable arrays built from the input (the per-line laser power table:
// 1024 elements of UI2). Only the table itself is taken, and sent to the controller.
#include "scanserver/KeskDscanner/objects/fuzz/comarrayinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcom::Reader in(data, size);
  const fuzzcom::ArrayInput table(in, VT_UI2, 1024);
  const HRESULT hr = fuzzcom::ConnectedSensor().SetPerLineLPTable(table.Variant());
  if (SUCCEEDED(hr) != table.Is(VT_UI2, 1024)) std::abort();
  return 0;
}
