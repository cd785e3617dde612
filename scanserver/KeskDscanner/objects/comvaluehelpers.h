// COM value helpers of the scanner driver's objects: one-dimensional arrays in variants, a
// GUID as a byte array, and the one mapping from a scanner controller result to an HRESULT.
#pragma once

#include <string>

#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"

// Clears variant (its failure is returned at once), then stores in it a new array of count
// elements of type vt, lower bound 0, filled from source when it is given (count times the
// element size bytes), zeroed otherwise. E_OUTOFMEMORY when the array cannot be made.
HRESULT AllocVariantArray(VARIANT* variant, ULONG count, VARTYPE vt, const void* source);

// Reads the array a variant holds; every operation is E_FAIL when the variant holds none, or an
// array whose own element type is not the one the variant declares. The variant must outlive
// the reader.
class cSafeArrayAccessor {
 public:
  explicit cSafeArrayAccessor(const VARIANT& variant);
  ~cSafeArrayAccessor();
  cSafeArrayAccessor(const cSafeArrayAccessor&) = delete;
  cSafeArrayAccessor& operator=(const cSafeArrayAccessor&) = delete;

  // The elements; the first call locks the data, later ones give the same pointer.
  HRESULT AccessData(void** data);
  // Unlocks when locked; S_OK when not.
  HRESULT UnaccessData();
  HRESULT GetDim(UINT* dimensions) const;
  // Bounds of a dimension counted from 1; an empty array has upper below lower.
  HRESULT GetBounds(UINT dimension, LONG* lower, LONG* upper) const;
  HRESULT GetVartype(VARTYPE* vt) const;

 private:
  SAFEARRAY* m_array;
  void* m_data = nullptr;
};

// Stores guid in variant as a 16-byte VT_UI1 array: Data1, Data2 and Data3 least significant
// byte first, then Data4. False, variant untouched, when the array cannot be made or locked.
bool GuidToVariantBytes(const GUID& guid, VARIANT* variant);

// The text in the ANSI code page; empty for a null or empty text.
std::string NarrowText(BSTR text);

// The scanner controller link's result for operations that fail as not supported.
inline constexpr int kControllerNotSupported = 290000;

// 0 gives S_OK, kControllerNotSupported gives M_ERR_NOT_SUPPORTED, any other status E_FAIL.
HRESULT ControllerResultToHresult(int status);
