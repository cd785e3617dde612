// Feeds variants built from raw bytes to the read-out's transformation reader: any element
// type, one to three dimensions, any bounds, by value or by reference, or no array at all. It
// must take exactly the one-dimensional double arrays of 16 or more, copy their first 16, and
// leave the matrix as it was otherwise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "api/CoordReadout/drotransformation.h"

namespace {

constexpr VARTYPE kTypes[] = {VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_DATE, VT_I8, VT_UI8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  const auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  const uint8_t shape = byte();
  const VARTYPE type = kTypes[byte() % (sizeof kTypes / sizeof kTypes[0])];
  const UINT dims = 1 + (shape & 3) % 3;
  SAFEARRAYBOUND bounds[3];
  for (UINT d = 0; d < dims; ++d) {
    bounds[d].lLbound = static_cast<int8_t>(byte()) * 1000;
    bounds[d].cElements = byte() % (d == 0 ? 40 : 4);
  }
  SAFEARRAY* array = SafeArrayCreate(type, dims, bounds);
  if (!array) return 0;
  void* place = nullptr;
  SafeArrayAccessData(array, &place);
  ULONG elements = 1;
  for (UINT d = 0; d < dims; ++d) elements *= bounds[d].cElements;
  const size_t total = static_cast<size_t>(elements) * SafeArrayGetElemsize(array);
  std::memcpy(place, data + at, std::min(total, size - at));
  SafeArrayUnaccessData(array);

  VARIANT value;
  VariantInit(&value);
  if (shape & 0x40) {
    value.vt = VT_BYREF | VT_ARRAY | type;
    value.pparray = &array;
  } else {
    value.vt = VT_ARRAY | type;
    value.parray = array;
  }
  double matrix[coordreadout::kTransformationSize];
  for (int i = 0; i < coordreadout::kTransformationSize; ++i) matrix[i] = -i - 0.5;
  const bool taken = coordreadout::ReadTransformation(value, matrix);
  const bool acceptable = !(shape & 0x40) && type == VT_R8 && dims == 1 && bounds[0].cElements >= 16;
  if (taken != acceptable) __builtin_trap();
  if (taken) {
    SafeArrayAccessData(array, &place);
    if (std::memcmp(matrix, place, sizeof matrix) != 0) __builtin_trap();
    SafeArrayUnaccessData(array);
  } else {
    for (int i = 0; i < coordreadout::kTransformationSize; ++i) {
      if (matrix[i] != -i - 0.5) __builtin_trap();
    }
  }
  SafeArrayDestroy(array);
  return 0;
}
