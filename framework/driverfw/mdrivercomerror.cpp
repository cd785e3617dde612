/*
 * Builds the error chain of a failed COM call; ThrowComError raises exactly what MakeComError
 * returns, so a returned and a thrown error have the same content.
 */
#include "framework/driverfw/mdrivercomerror.h"

#include "framework/core/merrorcom.h"

MException MakeComError(HRESULT hr, IUnknown* callee, const TCHAR* className, const TCHAR* method,
                        const TCHAR* error) {
  MException chain;
  chain.Add(MErrorCom(hr, callee));
  chain.Append(MError(className, method, error));
  return chain;
}

void ThrowComError(HRESULT hr, IUnknown* callee, const TCHAR* className, const TCHAR* method,
                   const TCHAR* error) {
  ThrowException(MakeComError(hr, callee, className, method, error));
}
