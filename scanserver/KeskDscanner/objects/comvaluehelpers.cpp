/*
 * Moves data between plain memory and COM variants. Arrays are created, locked, filled and
 * unlocked before a variant takes ownership of them, and an array that cannot be locked is
 * destroyed on the spot. Reading goes through cSafeArrayAccessor, which settles once, at
 * construction, whether the variant holds a usable array and then holds at most one data lock.
 */
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"

#include <cstring>

#include "platform/chars/codepage.h"
#include "scanserver/interfaces/keskdscanner.h"

HRESULT AllocVariantArray(VARIANT* variant, ULONG count, VARTYPE vt, const void* source) {
  // Clearing comes first, so a later failure leaves the variant empty and not with its former
  // value.
  HRESULT hr = VariantClear(variant);
  if (FAILED(hr)) return hr;
  SAFEARRAY* array = SafeArrayCreateVector(vt, 0, count);
  if (!array) return E_OUTOFMEMORY;
  if (source && count > 0) {
    void* data = nullptr;
    hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
    // Raw bytes are copied, so source must hold count elements laid out as vt: 3 elements of
    // VT_UI2 take 6 bytes.
    std::memcpy(data, source, static_cast<std::size_t>(count) * SafeArrayGetElemsize(array));
    SafeArrayUnaccessData(array);
  }
  variant->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
  variant->parray = array;
  return S_OK;
}

namespace {

// The array a variant holds by value, when the array's own element type (where it tells one) is
// the one the variant declares: elements are read at the declared size.
SAFEARRAY* HeldArray(const VARIANT& variant) {
  // With VT_BYREF the union holds a pointer to the array pointer, so parray would be misread.
  if (!(variant.vt & VT_ARRAY) || (variant.vt & VT_BYREF) || !variant.parray) return nullptr;
  VARTYPE own = VT_EMPTY;
  // Reading a VT_UI1 array declared as VT_R8 would step 8 bytes for each 1-byte element and run
  // past the data. An array that cannot tell its type is accepted as declared.
  if (SUCCEEDED(SafeArrayGetVartype(variant.parray, &own)) && own != (variant.vt & VT_TYPEMASK)) {
    return nullptr;
  }
  return variant.parray;
}

}  // namespace

cSafeArrayAccessor::cSafeArrayAccessor(const VARIANT& variant) : m_array(HeldArray(variant)) {}

cSafeArrayAccessor::~cSafeArrayAccessor() { UnaccessData(); }

HRESULT cSafeArrayAccessor::AccessData(void** data) {
  if (!m_array) return E_FAIL;
  // m_data doubles as the lock flag: non-null means one lock is held, which UnaccessData or the
  // destructor releases.
  if (!m_data) {
    HRESULT hr = SafeArrayAccessData(m_array, &m_data);
    if (FAILED(hr)) {
      m_data = nullptr;
      return hr;
    }
  }
  *data = m_data;
  return S_OK;
}

HRESULT cSafeArrayAccessor::UnaccessData() {
  if (!m_array) return E_FAIL;
  if (!m_data) return S_OK;
  // Reset before unlocking, so a second call or the destructor does not unlock again.
  m_data = nullptr;
  return SafeArrayUnaccessData(m_array);
}

HRESULT cSafeArrayAccessor::GetDim(UINT* dimensions) const {
  if (!m_array) return E_FAIL;
  *dimensions = SafeArrayGetDim(m_array);
  return S_OK;
}

HRESULT cSafeArrayAccessor::GetBounds(UINT dimension, LONG* lower, LONG* upper) const {
  if (!m_array) return E_FAIL;
  HRESULT hr = SafeArrayGetLBound(m_array, dimension, lower);
  if (FAILED(hr)) return hr;
  return SafeArrayGetUBound(m_array, dimension, upper);
}

HRESULT cSafeArrayAccessor::GetVartype(VARTYPE* vt) const {
  if (!m_array) return E_FAIL;
  return SafeArrayGetVartype(m_array, vt);
}

bool GuidToVariantBytes(const GUID& guid, VARIANT* variant) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 16);
  if (!array) return false;
  BYTE* bytes = nullptr;
  if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&bytes)))) {
    SafeArrayDestroy(array);
    return false;
  }
  // Shifting fixes the byte order whatever the host's: Data1 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(guid.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<BYTE>(guid.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<BYTE>(guid.Data3 >> (8 * i));
  std::memcpy(bytes + 8, guid.Data4, 8);
  SafeArrayUnaccessData(array);
  // The old value is released only once the new array is complete, so the failures above leave it
  // in place.
  VariantClear(variant);
  variant->vt = static_cast<VARTYPE>(VT_ARRAY | VT_UI1);
  variant->parray = array;
  return true;
}

HRESULT ControllerResultToHresult(int status) {
  if (status == 0) return S_OK;
  if (status == kControllerNotSupported) return M_ERR_NOT_SUPPORTED;
  return E_FAIL;
}

std::string NarrowText(BSTR text) {
  if (!text || !*text) return {};
  // A length of -1 makes the size include the terminating null: "abc" in a single-byte code page
  // gives 4, and the resize below drops it to 3.
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), size, nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(size - 1));
  return narrow;
}
