// The crash guard: the stand-in of a structured-exception guard around a call. An exception
// that leaves the guarded call (any C++ exception; OS faults never reach it, they go to the
// process's unhandled-exception filter) is handed to the crash handler as a C++ exception
// record (EXCEPTION_CPP) with the registers where the guard caught it, and then propagates on.
#pragma once

#include "framework/core/finalerrorhandler.h"

// Hands the exception being handled to handler (null: nothing happens); whatever the handler
// raises is dropped, so that the guarded exception stays the one that propagates.
void ReportUnhandledException(ICrashHandler* handler);

template <class Body>
decltype(auto) CrashGuarded(ICrashHandler* handler, Body&& body) {
  try {
    return body();
  } catch (...) {
    ReportUnhandledException(handler);
    throw;
  }
}
