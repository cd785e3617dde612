// CComSafeArray<T>: owns a SAFEARRAY of T (BYTE, char, SHORT, USHORT, LONG, ULONG, LONGLONG,
// ULONGLONG, float, double, BSTR, VARIANT, IUnknown*, IDispatch*). As with ATL the wrapped array
// stays locked while it is held, so GetAt can return a reference into its data; Detach unlocks.
// Dimensions given to GetCount/GetLowerBound/GetUpperBound count from 0. GetAt and operator[]
// throw std::out_of_range for an index outside the (first) dimension.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "platform/oleaut/safearray.h"

namespace platform::oleaut {

template <class T>
struct AutomationType;
#define QUORIN_AUTOMATION_TYPE(T, VT)          \
  template <>                                  \
  struct AutomationType<T> {                   \
    static constexpr VARTYPE type = VT;        \
  }
QUORIN_AUTOMATION_TYPE(BYTE, VT_UI1);
QUORIN_AUTOMATION_TYPE(char, VT_I1);
QUORIN_AUTOMATION_TYPE(SHORT, VT_I2);
QUORIN_AUTOMATION_TYPE(USHORT, VT_UI2);
QUORIN_AUTOMATION_TYPE(LONG, VT_I4);
QUORIN_AUTOMATION_TYPE(ULONG, VT_UI4);
QUORIN_AUTOMATION_TYPE(LONGLONG, VT_I8);
QUORIN_AUTOMATION_TYPE(ULONGLONG, VT_UI8);
QUORIN_AUTOMATION_TYPE(float, VT_R4);
QUORIN_AUTOMATION_TYPE(double, VT_R8);
QUORIN_AUTOMATION_TYPE(BSTR, VT_BSTR);
QUORIN_AUTOMATION_TYPE(VARIANT, VT_VARIANT);
QUORIN_AUTOMATION_TYPE(IUnknown*, VT_UNKNOWN);
QUORIN_AUTOMATION_TYPE(IDispatch*, VT_DISPATCH);
#undef QUORIN_AUTOMATION_TYPE

// Stores t into an element slot, releasing the old value. copy false hands t's ownership over.
template <class T>
HRESULT AssignElement(T& slot, const T& t, bool /*copy*/) {
  slot = t;
  return S_OK;
}

inline HRESULT AssignElement(BSTR& slot, const BSTR& t, bool copy) {
  BSTR value = t;
  if (copy && t) {
    value = SysAllocStringByteLen(reinterpret_cast<const char*>(t), SysStringByteLen(t));
    if (!value) return E_OUTOFMEMORY;
  }
  SysFreeString(slot);
  slot = value;
  return S_OK;
}

inline HRESULT AssignElement(VARIANT& slot, const VARIANT& t, bool copy) {
  if (copy) return VariantCopy(&slot, &t);
  const HRESULT hr = VariantClear(&slot);
  if (SUCCEEDED(hr)) slot = t;
  return hr;
}

template <class I>
HRESULT AssignInterface(I*& slot, I* t, bool copy) {
  if (copy && t) t->AddRef();
  if (slot) slot->Release();
  slot = t;
  return S_OK;
}
inline HRESULT AssignElement(IUnknown*& slot, IUnknown* const& t, bool copy) {
  return AssignInterface(slot, t, copy);
}
inline HRESULT AssignElement(IDispatch*& slot, IDispatch* const& t, bool copy) {
  return AssignInterface(slot, t, copy);
}

}  // namespace platform::oleaut

template <class T, VARTYPE VT = platform::oleaut::AutomationType<T>::type>
class CComSafeArray {
 public:
  SAFEARRAY* m_psa = nullptr;

  CComSafeArray() = default;
  // ulCount elements from lLBound; m_psa stays null when creation fails.
  explicit CComSafeArray(ULONG ulCount, LONG lLBound = 0) { Create(ulCount, lLBound); }
  explicit CComSafeArray(const SAFEARRAY* psaSrc) { CopyFrom(psaSrc); }
  CComSafeArray(const CComSafeArray& src) { CopyFrom(src.m_psa); }
  CComSafeArray(CComSafeArray&& src) noexcept : m_psa(src.m_psa) { src.m_psa = nullptr; }
  ~CComSafeArray() { Destroy(); }

  CComSafeArray& operator=(const CComSafeArray& src) {
    if (this != &src) CopyFrom(src.m_psa);
    return *this;
  }
  CComSafeArray& operator=(CComSafeArray&& src) noexcept {
    if (this != &src) {
      Destroy();
      m_psa = src.m_psa;
      src.m_psa = nullptr;
    }
    return *this;
  }

  operator SAFEARRAY*() const { return m_psa; }
  SAFEARRAY** GetSafeArrayPtr() { return &m_psa; }

  HRESULT Create(ULONG ulCount = 0, LONG lLBound = 0) {
    SAFEARRAYBOUND bound{ulCount, lLBound};
    return Create(&bound, 1);
  }
  HRESULT Create(const SAFEARRAYBOUND* pBound, UINT uDims = 1) {
    if (!pBound || uDims == 0) return E_INVALIDARG;
    const HRESULT hr = Destroy();
    if (FAILED(hr)) return hr;
    SAFEARRAY* psa = SafeArrayCreate(VT, uDims, const_cast<SAFEARRAYBOUND*>(pBound));
    if (!psa) return E_OUTOFMEMORY;
    return Hold(psa);
  }
  HRESULT Destroy() {
    if (!m_psa) return S_OK;
    HRESULT hr = SafeArrayUnlock(m_psa);
    if (SUCCEEDED(hr)) hr = SafeArrayDestroy(m_psa);
    if (FAILED(hr)) return hr;
    m_psa = nullptr;
    return S_OK;
  }
  // Takes ownership of an array of this element type (E_INVALIDARG for another type).
  HRESULT Attach(const SAFEARRAY* psaSrc) {
    auto* psa = const_cast<SAFEARRAY*>(psaSrc);
    VARTYPE type = VT_EMPTY;
    if (!psa || FAILED(SafeArrayGetVartype(psa, &type)) || type != VT) return E_INVALIDARG;
    if (psa == m_psa) return S_OK;
    const HRESULT hr = Destroy();
    if (FAILED(hr)) return hr;
    return Hold(psa);
  }
  SAFEARRAY* Detach() {
    if (m_psa) SafeArrayUnlock(m_psa);
    SAFEARRAY* psa = m_psa;
    m_psa = nullptr;
    return psa;
  }
  HRESULT CopyFrom(const SAFEARRAY* psaSrc) {
    auto* src = const_cast<SAFEARRAY*>(psaSrc);
    VARTYPE type = VT_EMPTY;
    if (!src || FAILED(SafeArrayGetVartype(src, &type)) || type != VT) return E_INVALIDARG;
    SAFEARRAY* copy = nullptr;
    HRESULT hr = SafeArrayCopy(src, &copy);
    if (SUCCEEDED(hr)) hr = Destroy();
    if (FAILED(hr)) {
      SafeArrayDestroy(copy);
      return hr;
    }
    return Hold(copy);
  }
  HRESULT CopyTo(SAFEARRAY** ppArray) const {
    if (!ppArray) return E_POINTER;
    return SafeArrayCopy(m_psa, ppArray);
  }

  UINT GetDimensions() const { return SafeArrayGetDim(m_psa); }
  VARTYPE GetType() const { return VT; }
  bool IsSizable() const { return m_psa && !(m_psa->fFeatures & FADF_FIXEDSIZE); }
  LONG GetLowerBound(UINT uDim = 0) const {
    LONG bound = 0;
    SafeArrayGetLBound(m_psa, uDim + 1, &bound);
    return bound;
  }
  LONG GetUpperBound(UINT uDim = 0) const {
    LONG bound = -1;
    SafeArrayGetUBound(m_psa, uDim + 1, &bound);
    return bound;
  }
  // Elements in dimension uDim; 0 without an array.
  ULONG GetCount(UINT uDim = 0) const {
    if (!m_psa || uDim >= m_psa->cDims) return 0;
    const SAFEARRAYBOUND* bounds = m_psa->rgsabound;
    return bounds[m_psa->cDims - 1 - uDim].cElements;
  }

  T& GetAt(LONG lIndex) const { return Data()[Offset(lIndex)]; }
  T& operator[](LONG lIndex) const { return GetAt(lIndex); }
  HRESULT SetAt(LONG lIndex, const T& t, bool bCopy = true) {
    if (!InRange(lIndex)) return DISP_E_BADINDEX;
    return platform::oleaut::AssignElement(Data()[lIndex - GetLowerBound()], t, bCopy);
  }
  // Multi-dimensional access; alIndex has one index per dimension, leftmost first.
  HRESULT MultiDimGetAt(const LONG* alIndex, T& t) {
    return SafeArrayGetElement(m_psa, const_cast<LONG*>(alIndex), &t);
  }
  HRESULT MultiDimSetAt(const LONG* alIndex, const T& t) {
    return SafeArrayPutElement(m_psa, const_cast<LONG*>(alIndex), ElementArg(const_cast<T&>(t)));
  }

  // Appends one element (creating a vector from 0 when there is no array).
  HRESULT Add(const T& t, bool bCopy = true) {
    const HRESULT hr = m_psa ? Resize(GetCount() + 1, GetLowerBound()) : Create(1, 0);
    if (FAILED(hr)) return hr;
    return SetAt(GetUpperBound(), t, bCopy);
  }
  // Appends ulCount elements copied from pT.
  HRESULT Add(ULONG ulCount, const T* pT, bool bCopy = true) {
    if (!pT && ulCount) return E_INVALIDARG;
    const ULONG base = m_psa ? GetCount() : 0;
    if (ulCount > 0xFFFFFFFFu - base) return E_OUTOFMEMORY;
    const HRESULT hr = m_psa ? Resize(base + ulCount, GetLowerBound()) : Create(ulCount, 0);
    if (FAILED(hr)) return hr;
    for (ULONG k = 0; k < ulCount; ++k) {
      const HRESULT set = SetAt(GetLowerBound() + static_cast<LONG>(base + k), pT[k], bCopy);
      if (FAILED(set)) return set;
    }
    return S_OK;
  }
  // New count and lower bound of the last dimension; creates a vector when there is no array.
  HRESULT Resize(ULONG ulCount, LONG lLBound = 0) {
    if (!m_psa) return Create(ulCount, lLBound);
    SAFEARRAYBOUND bound{ulCount, lLBound};
    HRESULT hr = SafeArrayUnlock(m_psa);
    if (FAILED(hr)) return hr;
    hr = SafeArrayRedim(m_psa, &bound);
    SafeArrayLock(m_psa);
    return hr;
  }

 private:
  HRESULT Hold(SAFEARRAY* psa) {
    const HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr)) {
      SafeArrayDestroy(psa);
      return hr;
    }
    m_psa = psa;
    return S_OK;
  }
  T* Data() const { return static_cast<T*>(m_psa->pvData); }
  bool InRange(LONG lIndex) const {
    if (!m_psa) return false;
    const std::int64_t rel = std::int64_t{lIndex} - GetLowerBound();
    return rel >= 0 && rel < std::int64_t{GetCount()};
  }
  std::int64_t Offset(LONG lIndex) const {
    if (!InRange(lIndex)) throw std::out_of_range("CComSafeArray index out of range");
    return std::int64_t{lIndex} - GetLowerBound();
  }
  // The pv argument SafeArrayPutElement expects for this element type.
  static void* ElementArg(T& t) {
    if constexpr (VT == VT_BSTR || VT == VT_UNKNOWN || VT == VT_DISPATCH) {
      return reinterpret_cast<void*>(t);
    } else {
      return &t;
    }
  }
};
