// Semaphores: a count between 0 and a maximum; a wait takes one unit, a release adds units.
#pragma once

#include <cstddef>

#include "platform/sync/handle.h"
#include "platform/sync/security_attributes.h"
#include "platform/sync/wait.h"

// Null (ERROR_INVALID_PARAMETER) unless 0 <= initial_count <= maximum_count and
// maximum_count > 0. Names as for CreateEvent; opening an existing semaphore ignores the counts.
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count,
                        LPCSTR name);
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count,
                        LPCWSTR name);
inline HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count,
                              const char* name) {
  return CreateSemaphoreA(attributes, initial_count, maximum_count, name);
}
inline HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count,
                              const char16_t* name) {
  return CreateSemaphoreW(attributes, initial_count, maximum_count, name);
}
inline HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count,
                              std::nullptr_t) {
  return CreateSemaphoreA(attributes, initial_count, maximum_count, nullptr);
}

// Adds `release_count` (> 0) and stores the count before in *previous_count when not null.
// FALSE with ERROR_TOO_MANY_POSTS, the count unchanged, when the maximum would be passed;
// ERROR_INVALID_PARAMETER for a count <= 0.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG release_count, LONG* previous_count);
