/*
 * Calls the crash handler with a C++ exception record, passing the return address of
 * ReportUnhandledException, a point in the code that called it, and catches whatever the handler
 * throws so that it never reaches that caller.
 */
#include "framework/core/crashguard.h"

#include "platform/crash/exception.h"

void ReportUnhandledException(ICrashHandler* handler) {
  if (handler == nullptr) return;
  platform::WithExceptionRecord(EXCEPTION_CPP, __builtin_return_address(0),
                                [handler](EXCEPTION_POINTERS* pointers) -> LONG {
                                  try {
                                    handler->OnUnhandledException(pointers);
                                  } catch (...) {
                                    // The guarded exception goes on; a failing handler adds
                                    // nothing to it.
                                  }
                                  return 0;
                                });
}
