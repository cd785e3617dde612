/*
 * Manages what a VARIANT owns: clearing frees it, copying duplicates it, and an indirect copy
 * first follows the reference. Both copy functions end in CopyInto, which builds a complete owning
 * copy, clears the destination and only then moves the copy in by plain assignment. VariantClear
 * reads the destination's old type, so a destination must be initialised before it is passed to a
 * copy function.
 */
#include "platform/oleaut/variant.h"

#include <cstring>

#include "platform/oleaut/safearray.h"
#include "platform/oleaut/vartype_info.h"

using platform::oleaut::IsValidVariantType;

namespace {

// Makes dest an owning copy of src's value (dest is raw storage, not cleared).
HRESULT CopyValue(VARIANT* dest, const VARIANT* src) {
  std::memcpy(dest, src, sizeof(VARIANT));
  const VARTYPE vt = src->vt;
  // The pointer is already copied and its target belongs to someone else, so nothing is
  // duplicated.
  if (vt & VT_BYREF) return S_OK;
  if (vt & VT_ARRAY) {
    dest->parray = nullptr;
    const HRESULT hr = SafeArrayCopy(src->parray, &dest->parray);
    // The memcpy left src's type in dest; without the reset dest would claim an array it does not
    // have.
    if (FAILED(hr)) VariantInit(dest);
    return hr;
  }
  switch (vt) {
    case VT_BSTR:
      if (src->bstrVal) {
        // Copying by byte length keeps embedded nulls and an odd last byte.
        dest->bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal),
                                              SysStringByteLen(src->bstrVal));
        if (!dest->bstrVal) {
          VariantInit(dest);
          return E_OUTOFMEMORY;
        }
      }
      return S_OK;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      // Serves VT_DISPATCH as well, because IDispatch derives from IUnknown and both pointers
      // share one slot.
      if (src->punkVal) src->punkVal->AddRef();
      return S_OK;
    default:
      return S_OK;
  }
}

// Copies into a temporary first, so that src may live inside *dest (e.g. dest->pvarVal).
HRESULT CopyInto(VARIANT* dest, const VARIANT* src) {
  VARIANT copy;
  const HRESULT hr = CopyValue(&copy, src);
  if (FAILED(hr)) return hr;
  const HRESULT cleared = VariantClear(dest);
  if (FAILED(cleared)) {
    // The destination could not be cleared, so the finished copy is given up here or it would
    // leak.
    VariantClear(&copy);
    return cleared;
  }
  *dest = copy;
  return S_OK;
}

// The value a by-reference VARIANT points at, as a non-owning VARIANT.
HRESULT Dereference(const VARIANT* src, VARIANT* out) {
  if (!src->byref) return E_INVALIDARG;
  const VARTYPE vt = src->vt & ~VT_BYREF;
  if (vt == VT_VARIANT) {
    if (src->pvarVal->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
    std::memcpy(out, src->pvarVal, sizeof(VARIANT));
    return S_OK;
  }
  VariantInit(out);
  if (vt == VT_DECIMAL) {
    out->decVal = *src->pdecVal;
    // decVal overlays the whole VARIANT and its wReserved lies on vt, so the type must be written
    // after the value.
    out->vt = VT_DECIMAL;
    return S_OK;
  }
  out->vt = vt;
  if (vt & VT_ARRAY) {
    out->parray = *src->pparray;
    return S_OK;
  }
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      out->bVal = *src->pbVal;
      break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      out->iVal = *src->piVal;
      break;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR:
    case VT_INT:
    case VT_UINT:
      // Moves the raw four bytes, so a float keeps its bit pattern whichever member is read later.
      std::memcpy(&out->lVal, src->byref, 4);
      break;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
      std::memcpy(&out->llVal, src->byref, 8);
      break;
    default:  // BSTR, IUnknown*, IDispatch*
      std::memcpy(&out->byref, src->byref, sizeof(void*));
      break;
  }
  return S_OK;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = 0;
  pvarg->wReserved2 = 0;
  pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  const VARTYPE vt = pvarg->vt;
  if (!IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      const HRESULT hr = SafeArrayDestroy(pvarg->parray);
      // Returns before the reset, so the VARIANT keeps its type and its array pointer.
      if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && pvarg->punkVal) {
      pvarg->punkVal->Release();
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  return CopyInto(pvargDest, pvargSrc);
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  VARIANT target;
  const HRESULT hr = Dereference(pvargSrc, &target);
  if (FAILED(hr)) return hr;
  // Only the outer type was checked above; a VARIANT reached through the pointer brings its own.
  if (!IsValidVariantType(target.vt)) return DISP_E_BADVARTYPE;
  // target merely borrows the value, so it is never cleared; CopyInto makes the owning copy.
  return CopyInto(pvarDest, &target);
}
