// The error of a failed call into another COM object: the callee's COM error (its HRESULT and
// error information) with the error of the traced method on top.
#pragma once

#include "framework/core/tracing.h"
#include "platform/com/unknown.h"
#include "platform/types/hresult.h"

[[noreturn]] void ThrowComError(const MFlowTraceScope& scope, int line, const TCHAR* error,
                                HRESULT hr, IUnknown* callee);
