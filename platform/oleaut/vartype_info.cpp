/*
 * Decides from the type code alone which VARTYPEs a VARIANT may hold and how many bytes an array
 * element takes.
 */
#include "platform/oleaut/vartype_info.h"

namespace platform::oleaut {

bool IsValidVariantType(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  const VARTYPE flags = vt & ~VT_TYPEMASK;
  // VT_VECTOR and VT_RESERVED are refused here.
  if (flags & ~(VT_ARRAY | VT_BYREF)) return false;
  if (base == VT_EMPTY || base == VT_NULL) return flags == 0;
  // A VARIANT may refer to another or hold an array of them, but not contain one directly.
  if (base == VT_VARIANT) return flags != 0;
  if (base == VT_RECORD) return (flags & VT_ARRAY) != 0;
  return (base >= VT_I2 && base <= VT_DECIMAL) || (base >= VT_I1 && base <= VT_UINT);
}

ULONG ArrayElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR:
    case VT_INT:
    case VT_UINT:
      return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
      return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return sizeof(void*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    case VT_DECIMAL:
      return sizeof(DECIMAL);
    default:
      // Zero marks a type without an element size, including one still carrying VT_ARRAY or
      // VT_BYREF.
      return 0;
  }
}

}  // namespace platform::oleaut
