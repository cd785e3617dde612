// Text and file helpers.
#include "scanserver/KeskDscanner/link/filehelpers.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool CopyText(char* destination, const char* source, std::size_t capacity) {
  if (capacity == 0) return false;
  if (!source) {
    destination[0] = '\0';
    return true;
  }
  std::size_t length = strnlen(source, capacity);
  bool fits = length < capacity;
  if (!fits) length = capacity - 1;
  std::memcpy(destination, source, length);
  destination[length] = '\0';
  return fits;
}

int ReplaceFile(const char* source, const char* target) {
  if (::access(source, R_OK | W_OK) != 0) return errno;
  // One rename replaces the target whole or not at all, whatever the target's own rights.
  return std::rename(source, target) == 0 ? 0 : errno;
}
