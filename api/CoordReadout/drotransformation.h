// The transformation a client hands the read-out: exactly a one-dimensional VT_ARRAY | VT_R8 of
// 16 or more doubles, whose first 16 in storage order (whatever the lower bound) are a 4 x 4
// matrix stored column by column, the translation in elements 12 to 14.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"

namespace coordreadout {

inline constexpr int kTransformationSize = 16;

// True with the 16 doubles copied to `matrix`; false, leaving it, for any other variant.
inline bool ReadTransformation(const VARIANT& value, double (&matrix)[kTransformationSize]) {
  if (value.vt != (VT_ARRAY | VT_R8) || value.parray == nullptr) return false;
  SAFEARRAY* array = value.parray;
  LONG lower = 0, upper = 0;
  if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper)) || std::int64_t{upper} - lower + 1 < kTransformationSize ||
      SafeArrayGetElemsize(array) != sizeof(double)) {
    return false;
  }
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return false;
  if (data) std::memcpy(matrix, data, sizeof matrix);
  SafeArrayUnaccessData(array);
  return data != nullptr;
}

}  // namespace coordreadout
