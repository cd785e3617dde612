// Two small helpers of the control client: a bounded text copy and moving a file over another.
#pragma once

#include <cstddef>

// At most capacity - 1 characters and a terminator; an absent source gives an empty text.
// False for capacity 0 and when the source was cut.
bool CopyText(char* destination, const char* source, std::size_t capacity);

// Moves source over target: the source must be readable and writable; a target refused for
// lack of permission is made writable by its owner and removed again. 0 or the C library's
// error number.
int ReplaceFile(const char* source, const char* target);
