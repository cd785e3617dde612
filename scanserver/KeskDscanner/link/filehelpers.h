// Two small helpers of the control client: a bounded text copy and moving a file over another.
#pragma once

#include <cstddef>

// At most capacity - 1 characters and a terminator; an absent source gives an empty text.
// False for capacity 0 and when the source was cut.
bool CopyText(char* destination, const char* source, std::size_t capacity);

// Moves source over target in one step, so that a failure leaves the target as it was: the
// source must be readable and writable. 0 or the C library's error number.
int ReplaceFile(const char* source, const char* target);
