/*
 * Builds exception chains that carry the failing method's error on top and notes them on the flow
 * log. RaiseComError wraps the HRESULT with ComCause and goes on to RaiseError, which logs before
 * it throws.
 */
#include "api/QuorinApi/device/deviceflow.h"

#include "framework/core/merrorcom.h"

void RaiseError(const MFlowTraceScope& scope, int line, const TCHAR* error,
                const MException& cause, MErrorParameterList parameters) {
  // An empty cause makes this error the root; with one or more errors below, it is logged as a
  // cascade.
  FlowLogError(cause.GetCount() == 0 ? RootError : CascadeError, error, line, scope);
  MError top(scope.GetClassName(), scope.GetMethodName(), error);
  for (const auto& [name, value] : parameters) top.AddParameter(name, value);
  MException chain(cause);
  chain.Append(top);
  ThrowException(chain);
}

void RaiseComError(const MFlowTraceScope& scope, int line, const TCHAR* error, HRESULT hr,
                   IUnknown* callee) {
  RaiseError(scope, line, error, ComCause(hr, callee));
}

MException ComCause(HRESULT hr, IUnknown* callee) {
  MException chain;
  chain.Add(MErrorCom(hr, callee));
  return chain;
}

void DismissError(const MFlowTraceScope& scope, int line) {
  LogFlowEvent(DismissedError, 0, line, scope.GetClassName(), scope.GetMethodName(),
               scope.GetObject());
}
