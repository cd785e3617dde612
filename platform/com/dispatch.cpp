/*
 * Holds the steps of IDispatchImpl that do not depend on the class: argument conversion,
 * named-argument checks, error reporting and name comparison.
 */
#include "platform/com/dispatchimpl.h"

#include "platform/com/comptr.h"

namespace platform {

VARIANT* DispatchDeref(VARIANT* arg) {
  while (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) arg = arg->pvarVal;
  return arg;
}

HRESULT DispatchConvert(VARIANT* dest, VARIANT* source, VARTYPE vt) {
  HRESULT hr = VariantChangeType(dest, DispatchDeref(source), 0, vt);
  // Using one code for every conversion failure lets Invoke recognise it and return it directly,
  // without DispatchFinish.
  return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
}

HRESULT DispatchCheckArguments(WORD kind, const DISPPARAMS& params) {
  if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (params.cNamedArgs != 1 || !params.rgdispidNamedArgs ||
        params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
      return DISP_E_PARAMNOTFOUND;
    }
    return S_OK;
  }
  return params.cNamedArgs == 0 ? S_OK : DISP_E_NONAMEDARGS;
}

HRESULT DispatchFinish(HRESULT hr, EXCEPINFO* pExcepInfo) {
  if (SUCCEEDED(hr) || !pExcepInfo) return hr;
  *pExcepInfo = EXCEPINFO{};
  // If the member returned E_FAIL, scode carries E_FAIL while Invoke itself returns
  // DISP_E_EXCEPTION.
  pExcepInfo->scode = hr;
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) == S_OK) {
    info->GetSource(&pExcepInfo->bstrSource);
    info->GetDescription(&pExcepInfo->bstrDescription);
    info->GetHelpFile(&pExcepInfo->bstrHelpFile);
    info->GetHelpContext(&pExcepInfo->dwHelpContext);
  }
  return DISP_E_EXCEPTION;
}

bool DispatchNameEquals(const char16_t* a, const char16_t* b) {
  if (!a || !b) return false;
  auto fold = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
  for (; *a && *b; ++a, ++b) {
    if (fold(*a) != fold(*b)) return false;
  }
  // True only if both strings ended together: "Name" against "Names" compares the terminator with
  // s and fails. Folding covers ASCII letters only.
  return *a == *b;
}

}  // namespace platform
