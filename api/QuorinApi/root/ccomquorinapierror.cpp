/*
 * Turns an exception chain into a COM error object that a client can question later.
 * CreateFromException copies the chain into a new object, and the three getters work from that
 * copy, so the caught exception may be gone by then. Each getter builds its text anew and hands it
 * over as a BSTR that the caller frees.
 */
#include "api/QuorinApi/root/ccomquorinapierror.h"

#include "framework/core/exceptionchain.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMQuorinApiError);

namespace {

// Both branches end in the same null test, so a failed allocation is reported as E_OUTOFMEMORY
// whether or not the text was empty.
HRESULT Allocate(const MString& text, BSTR* out) {
  *out = text.IsEmpty() ? SysAllocString(u"") : text.AllocSysString();
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

IQuorinApiError* CCoMQuorinApiError::CreateFromException(const MException& chain) {
  CComObject<CCoMQuorinApiError>* object = nullptr;
  if (FAILED(CComObject<CCoMQuorinApiError>::CreateInstance(&object))) return nullptr;
  IQuorinApiError* error = nullptr;
  try {
    // Copying the chain may throw. Nobody holds a reference yet, so the object is deleted directly
    // instead of released.
    object->m_exception = chain;
  } catch (...) {
    delete object;
    return nullptr;
  }
  // CreateInstance leaves the count at zero; this query adds the one reference the caller receives
  // and must release.
  if (FAILED(object->QueryInterface(IID_IQuorinApiError, reinterpret_cast<void**>(&error)))) {
    delete object;
    return nullptr;
  }
  return error;
}

HRESULT CCoMQuorinApiError::GetErrorMessage(BSTR* errorMessage) {
  if (!errorMessage) return E_POINTER;
  return Allocate(GetErrorFormatter()->Format(m_exception, nullptr), errorMessage);
}

HRESULT CCoMQuorinApiError::GetDetails(BSTR* errorMessage, BSTR* details) {
  if (!errorMessage || !details) return E_POINTER;
  MString codes;
  const MString message = GetErrorFormatter()->Format(m_exception, &codes);
  const HRESULT hr = Allocate(message, errorMessage);
  if (FAILED(hr)) return hr;
  return Allocate(codes, details);
}

HRESULT CCoMQuorinApiError::GetException(BSTR* exceptionXml) {
  if (!exceptionXml) return E_POINTER;
  *exceptionXml = nullptr;
  MString document;
  try {
    if (!WriteExceptionChain(m_exception, document)) return E_FAIL;
  } catch (const MException&) {
    return E_FAIL;
  }
  return Allocate(document, exceptionXml);
}
