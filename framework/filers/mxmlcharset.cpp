/*
 * Converts text between UTF-8 and UTF-16 one character at a time, with the numeric code as the
 * middle step. DecodeUtf8 and Utf16ToCodePoint read a character and advance the caller's pointer;
 * EncodeUtf8 and CodePointToUtf16 write one. The text converters loop over these and put "?" for
 * what cannot be read. DecodeUtf8 checks only the shape of a sequence, so its callers test the
 * code itself with InCodePage.
 */
#include "framework/filers/mxmlcharset.h"

namespace {

bool IsSurrogate(int code) { return code >= 0xD800 && code <= 0xDFFF; }

// A code the process code page (UTF-8) can hold.
bool InCodePage(int code) { return code >= 0 && code <= 0x10FFFF && !IsSurrogate(code); }

}  // namespace

int DecodeUtf8(const char*& p, const char* end) {
  const auto lead = static_cast<unsigned char>(*p++);
  if (lead < 0x80) return lead;
  int count;
  int code;
  // count is the number of continuation bytes, each adding six bits: E2 82 AC starts with code 2,
  // then gives 0x82 and 0x20AC.
  if ((lead & 0x20) == 0) {
    count = 1;
    code = lead & 0x1F;
  } else if ((lead & 0x10) == 0) {
    count = 2;
    code = lead & 0x0F;
  } else if ((lead & 0x08) == 0) {
    count = 3;
    code = lead & 0x07;
  } else {
    return -1;
  }
  if ((lead & 0x40) == 0) return -1;  // a continuation byte cannot lead
  for (int i = 0; i < count; ++i) {
    if (p >= end) return -1;
    const auto c = static_cast<unsigned char>(*p);
    // The byte stays unread so that the caller takes it as a character of its own: E2 41 gives -1,
    // then "A".
    if ((c & 0x80) == 0) return -1;
    code = (code << 6) | (c & 0x3F);
    ++p;
  }
  return code;
}

int EncodeUtf8(int code, char* buffer) {
  int count = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  if (!buffer) return count;
  if (count == 1) {
    buffer[0] = static_cast<char>(code);
    return 1;
  }
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  // Filled from the back, as the lowest six bits belong in the last byte; what remains of code
  // then fits beside the lead mark.
  for (int i = count - 1; i > 0; --i) {
    buffer[i] = static_cast<char>(0x80 | (code & 0x3F));
    code >>= 6;
  }
  buffer[0] = static_cast<char>(kLead[count] | code);
  return count;
}

std::string Utf8ToLocal(std::string_view text, int* replaced) {
  std::string out;
  out.reserve(text.size());
  int count = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  char buffer[4];
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      out += *p++;
      continue;
    }
    const int code = DecodeUtf8(p, end);
    if (!InCodePage(code)) {
      out += '?';
      // One "?" stands for all the bytes DecodeUtf8 consumed: E2 82 41 becomes "?A" and counts
      // once.
      ++count;
      continue;
    }
    out.append(buffer, static_cast<std::size_t>(EncodeUtf8(code, buffer)));
  }
  if (replaced) *replaced = count;
  return out;
}

std::string LocalToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2 + 4);
  const char* p = text.data();
  const char* end = p + text.size();
  char buffer[4];
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      out += *p++;
      continue;
    }
    const char* start = p;
    const int code = DecodeUtf8(p, end);
    if (!InCodePage(code)) {
      out += '?';
      p = start + 1;
      continue;
    }
    out.append(buffer, static_cast<std::size_t>(EncodeUtf8(code, buffer)));
  }
  return out;
}

int Utf8ToUtf16(const char* src, int byteCount, char16_t* dst, int dstSize) {
  const char* p = src;
  const char* end = src + (byteCount > 0 ? byteCount : 0);
  int units = 0;
  while (p < end) {
    const char* start = p;
    // Noted before decoding moves p; the loop ends only after the zero has been written and
    // counted.
    const bool zero = *p == 0;
    int code = DecodeUtf8(p, end);
    if (code < 0 && p >= end && static_cast<unsigned char>(*start) >= 0xC0) {
      p = start;  // cut off by the byte count: not converted
      break;
    }
    if (!InCodePage(code)) code = '?';
    char16_t pair[2];
    const int n = CodePointToUtf16(code, pair);
    if (dst) {
      if (units + n > dstSize) {
        // Stepping back leaves the character out of the returned byte count, so a caller can
        // continue from there.
        p = start;
        break;
      }
      for (int i = 0; i < n; ++i) dst[units + i] = pair[i];
    }
    units += n;
    if (zero) break;
  }
  return dst ? static_cast<int>(p - src) : units;
}

int Utf16ToUtf8(const char16_t* src, char* dst, int dstSize) {
  int bytes = 0;
  char buffer[4];
  const char16_t* p = src;
  while (*p) {
    int code = Utf16ToCodePoint(p);
    if (code < 0) code = '?';
    const int n = EncodeUtf8(code, buffer);
    if (dst) {
      if (bytes + n > dstSize) break;
      for (int i = 0; i < n; ++i) dst[bytes + i] = buffer[i];
    }
    bytes += n;
  }
  // A result that fills dst exactly has no terminating zero, so the returned length must be used.
  if (dst && bytes < dstSize) dst[bytes] = 0;
  return bytes;
}

int CodePointToUtf16(int code, char16_t* units) {
  if (code < 0 || code > 0x10FFFF) return 0;
  if (code < 0x10000) {
    units[0] = static_cast<char16_t>(code);
    return 1;
  }
  // For 0x1F600 the remainder is 0xF600: its upper bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00.
  code -= 0x10000;
  units[0] = static_cast<char16_t>(0xD800 + (code >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  return 2;
}

int Utf16ToCodePoint(const char16_t*& p) {
  const int unit = *p;
  if (unit < 0xD800 || unit > 0xDFFF) {
    ++p;
    return unit;
  }
  if (unit >= 0xDC00) {
    ++p;
    return -1;
  }
  // Reading p[1] stays within a zero-terminated text, because the unit at p is a high surrogate
  // and so not the terminator.
  const int low = p[1];
  if (low < 0xDC00 || low > 0xDFFF) {
    ++p;  // the unit after it (a zero included) is read again
    return -1;
  }
  p += 2;
  return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}
