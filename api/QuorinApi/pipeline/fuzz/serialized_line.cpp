// A scan line as the scanner service hands it out, on arbitrary bytes: the first byte shapes the
// VARIANT (bit 2: a byte array or another array type, bits 0 and 1: the lower bound), the rest
// is the array's content. An accepted line is read into a reused pipeline stripe and converted
// to 3D points with and without velocity compensation; a refused one leaves the stripe empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "api/QuorinApi/mvelocityinfo.h"
#include "api/QuorinApi/pipeline/mconvertorscanstripe2dto3d.h"
#include "api/QuorinApi/pipeline/serializedstripe.h"
#include "api/QuorinApi/pipeline/stripes.h"
#include "platform/oleaut/safearray.h"

namespace {

void Convert(const MScanStripe2D& stripe) {
  MParametersCompensatorVelocity set;
  set.Formula = 4;
  set.Slope = 0.001;
  const MVelocityInfoVinta velocity(set);
  MArray<MPoint3D> points;
  for (bool compensate : {false, true}) {
    MConvertorScanStripe2DTo3D converter(&stripe, &velocity);
    converter.GetExtractionParameters().XPointInterval = 0.5;
    const int n = converter.GetConvertedData(points, false, compensate);
    if (n < 0 || n > stripe.GetSize() || n != points.GetSize()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t shape = data[0];
  const LONG lower = static_cast<LONG>(shape & 3) - 1;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, lower, static_cast<ULONG>(size - 1));
  if (array == nullptr) return 0;
  void* content = nullptr;
  SafeArrayAccessData(array, &content);
  if (size > 1) std::memcpy(content, data + 1, size - 1);
  SafeArrayUnaccessData(array);

  MSerializedStripe line;
  line.Get()->vt = static_cast<VARTYPE>((shape & 4) ? (VT_ARRAY | VT_UI1) : (VT_ARRAY | VT_I1));
  line.Get()->parray = array;  // the line owns it from here on
  if (!line.AccessBytes()) return 0;
  MScanStripe2D* stripe = MPipeline::NewStripe();
  if (line.ReadInto(*stripe)) {
    Convert(*stripe);
  } else if (stripe->GetSize() != 0) {
    std::abort();  // a refused line leaves the reused stripe without points
  }
  MPipeline::DeleteStripe(stripe);
  return 0;
}
