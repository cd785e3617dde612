/*
 * Moves, copies and swaps VARIANT values while keeping one owner for whatever they hold. Ownership
 * passes by copying the plain struct and then resetting the source with VariantInit, which drops
 * the old contents without releasing them. Assignment builds a temporary and swaps with it, so the
 * temporary's destructor clears the previous value. Failed copies in constructors end as VT_ERROR.
 */
#include "platform/oleaut/ccomvariant.h"

#include <utility>

CComVariant::CComVariant(CComVariant&& src) noexcept : tagVARIANT(src) { VariantInit(&src); }

CComVariant::CComVariant(const char* utf8) : CComVariant() {
  CComBSTR text(utf8);
  // The u"" argument only marks that there was a source, so a null BSTR is then read as a failed
  // allocation. Null input passes null and becomes VT_BSTR with a null string.
  InitBstr(text.Detach(), utf8 ? u"" : nullptr);
}

CComVariant::CComVariant(IDispatch* src) : CComVariant() {
  if (src) src->AddRef();
  pdispVal = src;
  // A null pointer still gives VT_DISPATCH, not VT_EMPTY.
  vt = VT_DISPATCH;
}

CComVariant::CComVariant(IUnknown* src) : CComVariant() {
  if (src) src->AddRef();
  punkVal = src;
  vt = VT_UNKNOWN;
}

CComVariant::CComVariant(const SAFEARRAY* src) : CComVariant() {
  VARTYPE type = VT_EMPTY;
  SAFEARRAY* copy = nullptr;
  HRESULT hr = SafeArrayGetVartype(const_cast<SAFEARRAY*>(src), &type);
  if (SUCCEEDED(hr)) hr = SafeArrayCopy(const_cast<SAFEARRAY*>(src), &copy);
  if (FAILED(hr)) {
    vt = VT_ERROR;
    scode = hr;
    return;
  }
  parray = copy;
  vt = VT_ARRAY | type;
}

CComVariant& CComVariant::operator=(const CComVariant& src) {
  if (this != &src) {
    CComVariant value(src);
    Swap(value);
  }
  return *this;
}

CComVariant& CComVariant::operator=(CComVariant&& src) noexcept {
  if (this != &src) {
    CComVariant value(std::move(src));
    Swap(value);
  }
  return *this;
}

HRESULT CComVariant::CopyTo(BSTR* pstrDest) const {
  if (!pstrDest) return E_POINTER;
  if (vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
  *pstrDest = bstrVal ? SysAllocStringByteLen(reinterpret_cast<const char*>(bstrVal),
                                              SysStringByteLen(bstrVal))
                      : nullptr;
  return (*pstrDest || !bstrVal) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CComVariant::Attach(VARIANT* src) {
  if (!src) return E_INVALIDARG;
  if (src == this) return S_OK;
  // If clearing fails, *src has not been touched and the caller still owns its value.
  const HRESULT hr = Clear();
  if (FAILED(hr)) return hr;
  static_cast<tagVARIANT&>(*this) = *src;
  VariantInit(src);
  return S_OK;
}

HRESULT CComVariant::Detach(VARIANT* dest) {
  if (!dest) return E_POINTER;
  if (dest == this) return S_OK;
  const HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) return hr;
  *dest = *this;
  VariantInit(this);
  return S_OK;
}

void CComVariant::Swap(CComVariant& other) noexcept {
  tagVARIANT tmp = other;
  // The casts select plain struct assignment; CComVariant's own operator= calls Swap and would
  // recurse.
  static_cast<tagVARIANT&>(other) = *this;
  static_cast<tagVARIANT&>(*this) = tmp;
}

void CComVariant::InitCopy(const VARIANT* src) {
  const HRESULT hr = VariantCopy(this, src);
  if (FAILED(hr)) {
    vt = VT_ERROR;
    scode = hr;
  }
}

void CComVariant::InitBstr(BSTR copy, const OLECHAR* src) {
  if (!copy && src) {
    vt = VT_ERROR;
    scode = E_OUTOFMEMORY;
    return;
  }
  bstrVal = copy;
  vt = VT_BSTR;
}
