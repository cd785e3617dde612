// The VARIANT arguments of dispatch calls and event firings, each of one type. They borrow:
// a text or object stays the caller's and must outlive the call, so the argument is never
// cleared.
#pragma once

#include "platform/oleaut/variant.h"

namespace variantarg {

inline VARIANT Of(VARTYPE type) {
  VARIANT v;
  VariantInit(&v);
  v.vt = type;
  return v;
}

inline VARIANT Short(SHORT value) {
  VARIANT v = Of(VT_I2);
  v.iVal = value;
  return v;
}

inline VARIANT Long(LONG value) {
  VARIANT v = Of(VT_I4);
  v.lVal = value;
  return v;
}

inline VARIANT Bool(bool value) {
  VARIANT v = Of(VT_BOOL);
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

inline VARIANT Unknown(IUnknown* object) {
  VARIANT v = Of(VT_UNKNOWN);
  v.punkVal = object;
  return v;
}

inline VARIANT Text(BSTR text) {
  VARIANT v = Of(VT_BSTR);
  v.bstrVal = text;
  return v;
}

// Where the callee places a text.
inline VARIANT OutText(BSTR* text) {
  VARIANT v = Of(VT_BYREF | VT_BSTR);
  v.pbstrVal = text;
  return v;
}

}  // namespace variantarg
