/*
 * Logs a failed COM call, then throws a chain with the callee's error beneath that of the traced
 * method.
 */
#include "api/QuorinApi/pipeline/comerror.h"

#include "framework/core/merrorcom.h"

void ThrowComError(const MFlowTraceScope& scope, int line, const TCHAR* error, HRESULT hr,
                   IUnknown* callee) {
  FlowLogError(CascadeError, error, line, scope);
  MException chain;
  chain.Add(MErrorCom(hr, callee));
  ThrowCascadedError(chain, scope.GetClassName(), scope.GetMethodName(), error);
}
