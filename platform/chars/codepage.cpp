/*
 * Converts between UTF-8 and UTF-16 through two pairs of entry points. The Windows pair checks its
 * arguments in CheckArguments, makes a view of the source and passes it to Convert, which measures
 * and writes in one pass; errors leave through Fail, which sets the last error and yields 0. The
 * run-time pair, mbstowcs_s and wcstombs, walks the source itself, because it stops at a NUL or a
 * count, and reports through errno_t or errno instead.
 */
#include "platform/chars/codepage.h"

#include <cerrno>
#include <climits>
#include <string_view>

#include "platform/chars/unicode.h"

namespace {

bool IsUtf8CodePage(UINT code_page) {
  return code_page == CP_ACP || code_page == CP_OEMCP || code_page == CP_THREAD_ACP ||
         code_page == CP_UTF8;
}

int Fail(LONG error) {
  SetLastError(static_cast<DWORD>(error));
  return 0;
}

// The checks both directions share; ERROR_SUCCESS when the arguments are usable.
LONG CheckArguments(UINT code_page, DWORD flags, DWORD strict_flag, DWORD ansi_flag,
                    const void* src, int src_length, const void* dst, int dst_size) {
  if (!IsUtf8CodePage(code_page)) return ERROR_INVALID_PARAMETER;
  // The ansi_flag is accepted only when the code page is not named as CP_UTF8: MB_PRECOMPOSED
  // passes with CP_ACP but gives ERROR_INVALID_FLAGS with CP_UTF8.
  const DWORD allowed = strict_flag | (code_page == CP_UTF8 ? 0 : ansi_flag);
  if ((flags & ~allowed) != 0) return ERROR_INVALID_FLAGS;
  // A null destination is valid only together with size 0, the size query; -1 is the one negative
  // source length let through.
  if (src == nullptr || src_length == 0 || src_length < -1 || dst_size < 0 ||
      (dst_size > 0 && dst == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}

// Converts every code point of `src` into units of C at dst (when dst_size > 0), counting them.
template <class C, class Text>
int Convert(Text src, bool strict, C* dst, int dst_size) {
  LONG failure = ERROR_SUCCESS;
  std::size_t count = 0;
  platform::ForEachCodePoint(src, [&](char32_t cp, bool valid) {
    if (!valid && strict) {
      failure = ERROR_NO_UNICODE_TRANSLATION;
      return false;
    }
    std::size_t n;
    if constexpr (sizeof(C) == 1) {
      n = static_cast<std::size_t>(platform::Utf8Bytes(cp));
    } else {
      n = static_cast<std::size_t>(platform::Utf16Units(cp));
    }
    if (dst_size > 0) {
      // The whole character is tested before any of it is written, so a surrogate pair is not
      // split: with dst_size 3 and 2 units written, a pair would need 4 and the call fails.
      if (count + n > static_cast<std::size_t>(dst_size)) {
        failure = ERROR_INSUFFICIENT_BUFFER;
        return false;
      }
      if constexpr (sizeof(C) == 1) {
        platform::PutUtf8(cp, dst + count);
      } else {
        platform::PutUtf16(cp, dst + count);
      }
    }
    count += n;
    return true;
  });
  // A size query has no buffer to bound the count, so it can outgrow the int result; without this
  // test the cast would return a wrong size.
  if (failure == ERROR_SUCCESS && count > INT_MAX) failure = ERROR_INVALID_PARAMETER;
  return failure == ERROR_SUCCESS ? static_cast<int>(count) : Fail(failure);
}

}  // namespace

UINT GetACP() { return CP_UTF8; }

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_length, LPWSTR dst,
                        int dst_size) {
  const LONG error = CheckArguments(code_page, flags, MB_ERR_INVALID_CHARS, MB_PRECOMPOSED, src,
                                    src_length, dst, dst_size);
  if (error != ERROR_SUCCESS) return Fail(error);
  // The + 1 takes the terminating NUL into the view, so "ab" with length -1 converts to 3 units.
  // With an explicit length no NUL is added.
  const std::string_view text =
      src_length == -1 ? std::string_view(src, std::char_traits<char>::length(src) + 1)
                       : std::string_view(src, static_cast<std::size_t>(src_length));
  return Convert(text, (flags & MB_ERR_INVALID_CHARS) != 0, dst, dst_size);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_length, LPSTR dst,
                        int dst_size, LPCSTR default_char, BOOL* used_default_char) {
  LONG error = CheckArguments(code_page, flags, WC_ERR_INVALID_CHARS, WC_NO_BEST_FIT_CHARS, src,
                              src_length, dst, dst_size);
  if (error == ERROR_SUCCESS && (default_char != nullptr || used_default_char != nullptr)) {
    error = ERROR_INVALID_PARAMETER;
  }
  if (error != ERROR_SUCCESS) return Fail(error);
  const std::u16string_view text =
      src_length == -1 ? std::u16string_view(src, std::char_traits<char16_t>::length(src) + 1)
                       : std::u16string_view(src, static_cast<std::size_t>(src_length));
  return Convert(text, (flags & WC_ERR_INVALID_CHARS) != 0, dst, dst_size);
}

errno_t mbstowcs_s(std::size_t* converted, char16_t* dst, std::size_t size, const char* src,
                   std::size_t count) {
  // Cleared before any check, so that each error return below leaves 0 here.
  if (converted != nullptr) *converted = 0;
  if ((dst == nullptr) != (size == 0)) return EINVAL;
  if (src == nullptr) {
    if (dst != nullptr) dst[0] = 0;
    return EINVAL;
  }
  // Truncation into a buffer reserves one unit for the NUL: size 4 gives limit 3. When only
  // counting, _TRUNCATE stays the largest size_t and so sets no limit.
  const std::size_t limit = dst != nullptr && count == _TRUNCATE ? size - 1 : count;
  std::size_t units = 0;
  bool cut = false;
  platform::Utf8Decoder decoder;
  for (const char* p = src;;) {
    // The limit and the NUL are tested only between characters. A NUL inside a sequence goes to
    // the decoder, whose error ends the loop before anything past the terminator is read.
    if (!decoder.InSequence()) {
      if (units == limit) {
        cut = count == _TRUNCATE && *p != 0;  // a counted source is not read beyond `count`
        break;
      }
      if (*p == 0) break;
    }
    const auto result = decoder.Feed(static_cast<unsigned char>(*p));
    if (result == platform::Utf8Decoder::Result::kNeedMore) {
      ++p;
      continue;
    }
    if (result != platform::Utf8Decoder::Result::kCodePoint) {
      if (dst != nullptr) dst[0] = 0;
      return EILSEQ;
    }
    const char32_t cp = decoder.CodePoint();
    const std::size_t n = static_cast<std::size_t>(platform::Utf16Units(cp));
    // A pair that would cross the limit is left out whole: limit 3 with 2 units stored ends at 2.
    // Only _TRUNCATE reports this as STRUNCATE; a counted call returns 0.
    if (units + n > limit) {
      cut = true;
      break;
    }
    if (dst != nullptr) {
      // Reached only with an explicit count, since truncation already keeps to size - 1: "abc"
      // with size 3 and count 5 fails at the third character.
      if (units + n > size - 1) {
        dst[0] = 0;
        return ERANGE;
      }
      platform::PutUtf16(cp, dst + units);
    }
    units += n;
    ++p;
  }
  if (dst != nullptr) dst[units] = 0;
  if (converted != nullptr) *converted = units + 1;
  return cut && count == _TRUNCATE ? STRUNCATE : 0;
}

std::size_t wcstombs(char* dst, const char16_t* src, std::size_t count) {
  if (src == nullptr) {
    errno = EINVAL;
    return static_cast<std::size_t>(-1);
  }
  std::size_t bytes = 0;
  for (const char16_t* p = src; *p != 0 && !(dst != nullptr && bytes == count);) {
    // Reading p[1] stays within the string, because *p is not the NUL here and p[1] is at worst
    // the NUL.
    const bool pair = *p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF;
    if (!pair && *p >= 0xD800 && *p <= 0xDFFF) {
      errno = EILSEQ;
      return static_cast<std::size_t>(-1);
    }
    // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const char32_t cp = pair ? 0x10000 + ((p[0] - 0xD800u) << 10) + (p[1] - 0xDC00u) : *p;
    const std::size_t n = static_cast<std::size_t>(platform::Utf8Bytes(cp));
    if (dst != nullptr) {
      if (bytes + n > count) break;
      platform::PutUtf8(cp, dst + bytes);
    }
    bytes += n;
    p += pair ? 2 : 1;
  }
  if (dst != nullptr && bytes < count) dst[bytes] = 0;
  return bytes;
}
