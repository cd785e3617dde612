// Gives the scanner image object dimensions and then raw data arrays built from the input. Only
// an array of VT_UI1 with at least a pixel for each of the image's is taken; the image then
// holds its first bytes.
#include <cstring>

#include "platform/com/comptr.h"
#include "scanserver/KeskDscanner/images/ccomscannerimagem.h"
#include "scanserver/KeskDscanner/objects/fuzz/comarrayinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcom::Reader in(data, size);
  CComPtr<DIScannerImage3> image;
  if (FAILED(CCoMScannerImageM::CreateInstance(&image))) std::abort();
  const LONG minX = in.U8(), minZ = in.U8();
  const LONG maxX = minX + 1 + in.U8() % 64, maxZ = minZ + 1 + in.U8() % 64;
  if (FAILED(image->SetDimensions(minX, maxX, minZ, maxZ))) std::abort();
  const ULONG pixels = static_cast<ULONG>((maxX - minX + 1) * (maxZ - minZ + 1));
  const fuzzcom::ArrayInput raw(in, VT_UI1, pixels);
  const HRESULT hr = image->SetRawData(raw.Variant());
  if (SUCCEEDED(hr) != raw.Is(VT_UI1, pixels, true)) std::abort();
  if (SUCCEEDED(hr)) {
    CComVariant out;
    void* given = nullptr;
    void* taken = nullptr;
    if (FAILED(image->GetRawData(&out)) || FAILED(SafeArrayAccessData(raw.Variant().parray, &given)) ||
        FAILED(SafeArrayAccessData(out.parray, &taken))) {
      std::abort();
    }
    if (std::memcmp(given, taken, pixels) != 0) std::abort();
    SafeArrayUnaccessData(out.parray);
    SafeArrayUnaccessData(raw.Variant().parray);
  }
  return 0;
}
