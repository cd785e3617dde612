// Mutexes: owned by one thread at a time, recursively. A mutex whose owner thread ends while
// holding it is abandoned: its next acquirer gets it with WAIT_ABANDONED.
#pragma once

#include <cstddef>

#include "platform/sync/handle.h"
#include "platform/sync/security_attributes.h"
#include "platform/sync/wait.h"

// `initial_owner`: the calling thread owns the new mutex. Names as for CreateEvent; opening an
// existing mutex ignores `initial_owner`.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCSTR name);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name);
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, const char* name) {
  return CreateMutexA(attributes, initial_owner, name);
}
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, const char16_t* name) {
  return CreateMutexW(attributes, initial_owner, name);
}
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, std::nullptr_t) {
  return CreateMutexA(attributes, initial_owner, nullptr);
}

// Undoes one acquisition. FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE mutex);
