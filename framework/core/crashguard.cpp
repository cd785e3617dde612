#include "framework/core/crashguard.h"

#include <ucontext.h>

void ReportUnhandledException(ICrashHandler* handler) {
  if (handler == nullptr) return;
  ucontext_t registers;
  getcontext(&registers);
  CONTEXT context{&registers};
  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_CPP;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = __builtin_return_address(0);
  EXCEPTION_POINTERS pointers{&record, &context};
  try {
    handler->OnUnhandledException(&pointers);
  } catch (...) {
    // The guarded exception goes on; a failing handler adds nothing to it.
  }
}
