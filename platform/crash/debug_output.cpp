/*
 * Both functions check the environment variable on each call; the wide one converts its text to
 * UTF-8 and leaves the writing to the narrow one.
 */
#include "platform/crash/debug_output.h"

#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/chars/utf.h"

namespace {
bool DebuggerListens() {
  const char* value = std::getenv("QUORIN_DEBUG_OUTPUT");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}
}  // namespace

void OutputDebugStringA(LPCSTR text) {
  if (text == nullptr || !DebuggerListens()) return;
  const std::string bytes(text);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(STDERR_FILENO, bytes.data() + written, bytes.size() - written);
    // An interrupted write is tried again, and a partial one goes on from `written`; any other
    // failure drops the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

void OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr || !DebuggerListens()) return;
  OutputDebugStringA(platform::Utf16ToUtf8(text).c_str());
}
