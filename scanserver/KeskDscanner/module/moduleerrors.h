// The scanner module's error convention: inside, failures raise MException chains whose newest
// entry names CCoMScannerModuleKeskD, the operation and the error, with the failed COM call
// (its HRESULT and the callee's error information) beneath; at the COM boundary the operation
// appends its own entry and hands the chain to the caller as the thread's error information.
#pragma once

#include "framework/core/mexception.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/types/hresult.h"

namespace scannermodule {

inline constexpr TCHAR kModuleClass[] = _T("CCoMScannerModuleKeskD");

// Raises (module, method, error), above an MErrorCom of hr (and callee's error information)
// when hr failed. The texts are static; the error is traced.
[[noreturn]] void Raise(const TCHAR* method, const TCHAR* error, HRESULT hr = S_OK,
                        IUnknown* callee = nullptr);
// Raises cause with (module, method, error) on top.
[[noreturn]] void RaiseOver(const MException& cause, const TCHAR* method, const TCHAR* error);

// The chain with (module, method, "") appended, as the thread's error information for iid.
void SetErrorInfo(const MException& chain, const TCHAR* method, const IID& iid);

// Runs body at the COM boundary of method: S_OK, or failure with the error information set.
template <class F>
HRESULT AtBoundary(const TCHAR* method, const IID& iid, F body, HRESULT failure = E_FAIL) {
  try {
    body();
    return S_OK;
  } catch (const MException& chain) {
    SetErrorInfo(chain, method, iid);
    return failure;
  }
}

inline void Check(HRESULT hr, IUnknown* callee, const TCHAR* method, const TCHAR* error) {
  if (FAILED(hr)) Raise(method, error, hr, callee);
}

// A new object of the class a ProgID names (resolution failure counts as creation failure).
template <class Q>
void Create(const char16_t* progId, CComPtr<Q>& out, const TCHAR* method, const TCHAR* error) {
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  out.Release();
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, __uuidof(Q), reinterpret_cast<void**>(&out));
  }
  if (FAILED(hr)) Raise(method, error, hr);
}

// source queried for Q; a null source counts as one without it.
template <class Q>
void Query(IUnknown* source, CComPtr<Q>& out, const TCHAR* method, const TCHAR* error) {
  out.Release();
  const HRESULT hr = source != nullptr
                         ? source->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(&out))
                         : E_NOINTERFACE;
  if (FAILED(hr)) Raise(method, error, hr, source);
}

}  // namespace scannermodule
