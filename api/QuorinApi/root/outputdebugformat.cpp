#include "api/QuorinApi/root/outputdebugformat.h"

#include <string>

#include "platform/chars/utf.h"
#include "platform/crash/debug_output.h"
#include "platform/format/printf.h"

namespace {

constexpr std::size_t kBufferSize = 2048;

}  // namespace

void OutputDebugFormatV(LPCWSTR format, va_list args) {
  if (format == nullptr) return;
  char16_t buffer[kBufferSize];
  // A text that does not fit is cut; a bad format leaves the buffer empty.
  _vsnwprintf_s(buffer, kBufferSize, _TRUNCATE, format, args);
  OutputDebugStringW(buffer);
}

void OutputDebugFormatV(LPCSTR format, va_list args) {
  if (format == nullptr) return;
  const std::u16string wide = platform::Utf8ToUtf16(format);
  OutputDebugFormatV(wide.c_str(), args);
}
