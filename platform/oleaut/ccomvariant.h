// CComVariant: a VARIANT that clears itself. Constructors take the common value types; a copy
// that fails leaves VT_ERROR with the failure code in scode (as ATL does).
#pragma once

#include <cstddef>
#include <string>

#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"

class CComVariant : public tagVARIANT {
 public:
  CComVariant() { VariantInit(this); }
  CComVariant(const CComVariant& src) : CComVariant() { InitCopy(&src); }
  CComVariant(const VARIANT& src) : CComVariant() { InitCopy(&src); }
  CComVariant(CComVariant&& src) noexcept;
  CComVariant(LPCOLESTR src) : CComVariant() { InitBstr(SysAllocString(src), src); }
  CComVariant(const char* utf8);  // UTF-8 text as VT_BSTR
  CComVariant(const std::string& utf8) : CComVariant(utf8.c_str()) {}
  CComVariant(const CComBSTR& src) : CComVariant() { InitBstr(src.Copy(), src.m_str); }
  CComVariant(bool src) : CComVariant() { Set(VT_BOOL, &boolVal, src ? VARIANT_TRUE : VARIANT_FALSE); }
  CComVariant(char src) : CComVariant() { Set(VT_I1, &cVal, src); }
  CComVariant(BYTE src) : CComVariant() { Set(VT_UI1, &bVal, src); }
  CComVariant(SHORT src) : CComVariant() { Set(VT_I2, &iVal, src); }
  CComVariant(USHORT src) : CComVariant() { Set(VT_UI2, &uiVal, src); }
  // vt: VT_I4, VT_INT or VT_ERROR.
  CComVariant(LONG src, VARTYPE vt = VT_I4) : CComVariant() { Set(vt, &lVal, src); }
  // vt: VT_UI4 or VT_UINT.
  CComVariant(ULONG src, VARTYPE vt = VT_UI4) : CComVariant() { Set(vt, &ulVal, src); }
  CComVariant(LONGLONG src) : CComVariant() { Set(VT_I8, &llVal, src); }
  CComVariant(ULONGLONG src) : CComVariant() { Set(VT_UI8, &ullVal, src); }
  CComVariant(float src) : CComVariant() { Set(VT_R4, &fltVal, src); }
  // vt: VT_R8 or VT_DATE.
  CComVariant(double src, VARTYPE vt = VT_R8) : CComVariant() { Set(vt, &dblVal, src); }
  CComVariant(CY src) : CComVariant() { Set(VT_CY, &cyVal, src); }
  CComVariant(IDispatch* src);  // AddRef'd
  CComVariant(IUnknown* src);   // AddRef'd
  // A copy of the array as VT_ARRAY | its element type.
  CComVariant(const SAFEARRAY* src);
  ~CComVariant() { VariantClear(this); }

  CComVariant& operator=(const CComVariant& src);
  CComVariant& operator=(CComVariant&& src) noexcept;
  template <class T>
  CComVariant& operator=(const T& src) {
    CComVariant value(src);
    Swap(value);
    return *this;
  }

  HRESULT Clear() { return VariantClear(this); }
  HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
  HRESULT CopyTo(BSTR* pstrDest) const;
  // Takes over *src, which is left VT_EMPTY.
  HRESULT Attach(VARIANT* src);
  // Moves the value into *dest (cleared first); this becomes VT_EMPTY.
  HRESULT Detach(VARIANT* dest);
  // Converts src (this when null) into this.
  HRESULT ChangeType(VARTYPE vtNew, const VARIANT* src = nullptr) {
    return VariantChangeType(this, src ? src : this, 0, vtNew);
  }
  void Swap(CComVariant& other) noexcept;

 private:
  template <class Field, class Value>
  void Set(VARTYPE type, Field* field, Value value) {
    *field = static_cast<Field>(value);
    vt = type;
  }
  void InitCopy(const VARIANT* src);
  void InitBstr(BSTR copy, const OLECHAR* src);
};
static_assert(sizeof(CComVariant) == sizeof(VARIANT));
