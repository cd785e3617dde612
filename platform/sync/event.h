// Events: manual-reset events stay signalled until reset; auto-reset events release one waiter
// and reset themselves.
#pragma once

#include <cstddef>

#include "platform/sync/handle.h"
#include "platform/sync/security_attributes.h"
#include "platform/sync/wait.h"

// A named event is shared within the process: creating an existing name opens that event
// (its reset mode and state unchanged) with the last error ERROR_ALREADY_EXISTS. A name held
// by another kind of object gives null and ERROR_INVALID_HANDLE.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state, LPCSTR name);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state, LPCWSTR name);
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                          const char* name) {
  return CreateEventA(attributes, manual_reset, initial_state, name);
}
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                          const char16_t* name) {
  return CreateEventW(attributes, manual_reset, initial_state, name);
}
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                          std::nullptr_t) {
  return CreateEventA(attributes, manual_reset, initial_state, nullptr);
}

// FALSE (ERROR_INVALID_HANDLE) when `event` is not an event.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
