/*
 * Turns a system error code into text in the caller's buffer or in one it allocates. Both
 * FormatMessage forms build the whole UTF-8 message first, where flags, language and code are
 * checked, and then share one delivery step. An empty message means that the last error is already
 * set.
 */
#include "platform/resources/message.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/resources/utf.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

constexpr DWORD kSupportedFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM |
    FORMAT_MESSAGE_ARGUMENT_ARRAY;

// The low ten bits hold the primary language, so 0x0409 gives 0x09, English. Values above 0xFFFF
// are refused first, since the cast to WORD would turn 0x10009 into 0x0009.
bool KnownLanguage(DWORD language) {
  return language == LANG_NEUTRAL || language == LANG_USER_DEFAULT || language == LANG_SYSTEM_DEFAULT ||
         (language <= 0xFFFF && PRIMARYLANGID(static_cast<WORD>(language)) == LANG_ENGLISH);
}

// The full text with its "\r\n", or empty with the last error set.
std::string MessageText(DWORD flags, DWORD messageId, DWORD languageId) {
  if ((flags & ~kSupportedFlags) != 0 || !(flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  if (!KnownLanguage(languageId)) {
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return {};
  }
  const char* text = platform::SystemMessageText(messageId);
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return {};
  }
  // Inserts are never filled in, so a text containing '%' is given only to callers who asked for
  // it raw.
  if (!(flags & FORMAT_MESSAGE_IGNORE_INSERTS) && std::strchr(text, '%')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  return std::string(text) + "\r\n";
}

template <class Char>
DWORD Deliver(std::basic_string_view<Char> text, DWORD flags, Char* buffer, DWORD size) {
  // Needed in both modes: when allocating, `buffer` is the address of the caller's pointer.
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Char* target = buffer;
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // `size` is a minimum here: a text of 5 characters gets 6 units for size 0 and 64 for size 64.
    const std::size_t units = text.size() + 1 > size ? text.size() + 1 : size;
    target = static_cast<Char*>(std::malloc(units * sizeof(Char)));
    if (!target) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    *reinterpret_cast<Char**>(buffer) = target;
  } else if (text.size() + 1 > size) {
    // A message is never cut; the buffer stays untouched.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(target, text.data(), text.size() * sizeof(Char));
  target[text.size()] = Char(0);
  return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     va_list*) {
  const std::string text = MessageText(flags, messageId, languageId);
  return text.empty() ? 0 : Deliver(std::string_view(text), flags, buffer, size);
}

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list*) {
  const std::string text = MessageText(flags, messageId, languageId);
  if (text.empty()) return 0;
  // Widened before delivery, so that the size check and the result count UTF-16 units.
  const std::u16string wide = platform::resources::Utf8ToUtf16(text).value_or(u"");
  return Deliver(std::u16string_view(wide), flags, buffer, size);
}

// Matches the malloc in Deliver. Freeing null does nothing.
HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
