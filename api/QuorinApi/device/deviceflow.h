// Raising and dropping errors in traced methods of the measurement device and its driver
// connections: each error is logged on the flow log with its source line before it is thrown,
// with the class and method of the enclosing FLOW_METHOD scope.
#pragma once

#include <initializer_list>
#include <utility>

#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "platform/com/unknown.h"

using MErrorParameterList = std::initializer_list<std::pair<const TCHAR*, MString>>;

// Throws cause (may be empty) with (scope's class, scope's method, error) and its parameters
// on top; error is a static text.
[[noreturn]] void RaiseError(const MFlowTraceScope& scope, int line, const TCHAR* error,
                             const MException& cause = MException(),
                             MErrorParameterList parameters = {});
// Throws the COM error of hr (with callee's error information when it reported some) with
// (scope's class, scope's method, error) on top.
[[noreturn]] void RaiseComError(const MFlowTraceScope& scope, int line, const TCHAR* error,
                                HRESULT hr, IUnknown* callee = nullptr);
// The chain of a failed COM call: its HRESULT with callee's error information (and the
// callee's own chain when it reported one).
MException ComCause(HRESULT hr, IUnknown* callee = nullptr);
// Traces an MException that is dropped.
void DismissError(const MFlowTraceScope& scope, int line);

// Runs step; an MException from it is traced as dropped.
template <class Step>
void RunDropped(const MFlowTraceScope& scope, int line, Step step) {
  try {
    step();
  } catch (const MException&) {
    DismissError(scope, line);
  }
}
