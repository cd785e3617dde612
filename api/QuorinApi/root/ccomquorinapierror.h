// CCoMQuorinApiError: the error object of a failed API call. It keeps a copy of the exception
// chain and gives its message and error codes (formatted when asked, in the resources loaded
// then) and the chain document.
#pragma once

#include "api/interfaces/quorinapi.h"
#include "framework/core/mexception.h"
#include "platform/com/comobject.h"

class CCoMQuorinApiError : public CComObjectRootEx<CComMultiThreadModel>, public IQuorinApiError {
 public:
  BEGIN_COM_MAP(CCoMQuorinApiError)
    COM_INTERFACE_ENTRY(IQuorinApiError)
  END_COM_MAP()

  // A new error object holding a copy of chain, with its only reference; null when it cannot
  // be made.
  static IQuorinApiError* CreateFromException(const MException& chain);

  HRESULT GetErrorMessage(BSTR* errorMessage) override;
  HRESULT GetDetails(BSTR* errorMessage, BSTR* details) override;
  HRESULT GetException(BSTR* exceptionXml) override;

 private:
  MException m_exception;
};
