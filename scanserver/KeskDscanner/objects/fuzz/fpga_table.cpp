// Hands the sensor device object's SetFPGATable a register, an offset, a size and an array built
// from the input. Only an array of exactly size elements of VT_UI2 is taken; the controller then
// refuses what would reach past the table's end.
#include "scanserver/KeskDscanner/objects/fuzz/comarrayinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcom::Reader in(data, size);
  const ULONG tableRegister = in.U32();
  const USHORT offset = in.U16();
  const USHORT count = in.U16() % 4096;
  const fuzzcom::ArrayInput table(in, VT_UI2, count);
  const HRESULT hr = fuzzcom::ConnectedSensor().SetFPGATable(tableRegister, offset, count,
                                                             table.Variant());
  if (SUCCEEDED(hr) && !table.Is(VT_UI2, count)) std::abort();
  return 0;
}
