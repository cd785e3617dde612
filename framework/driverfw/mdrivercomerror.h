// The COM errors of the driver framework: the failed HRESULT (with the callee's own chain when
// it reported error information) followed by the raiser's error (class, method, error name).
#pragma once

#include "framework/core/mexception.h"
#include "platform/chars/tchar.h"
#include "platform/com/unknown.h"
#include "platform/types/hresult.h"

// The chain of a failed COM call.
MException MakeComError(HRESULT hr, IUnknown* callee, const TCHAR* className, const TCHAR* method,
                        const TCHAR* error);
[[noreturn]] void ThrowComError(HRESULT hr, IUnknown* callee, const TCHAR* className,
                                const TCHAR* method, const TCHAR* error);
