// Code-point level UTF-8 and UTF-16 decoding and encoding shared by the converters.
// Every ill-formed subsequence is reported once, so that callers replace it with one U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes UTF-8 one byte at a time (shortest forms only; no surrogates, nothing above U+10FFFF).
class Utf8Decoder {
 public:
  enum class Result {
    kNeedMore,    // the byte continues a sequence
    kCodePoint,   // CodePoint() is complete
    kError,       // the byte cannot start a sequence; it is consumed
    kErrorRetry,  // the sequence so far is cut short; feed the same byte again
  };

  Result Feed(unsigned char byte) {
    if (needed_ == 0) return Start(byte);
    if (byte < lower_ || byte > upper_) {
      Reset();
      return Result::kErrorRetry;
    }
    lower_ = 0x80;
    upper_ = 0xBF;
    code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
    return --needed_ == 0 ? Result::kCodePoint : Result::kNeedMore;
  }

  bool InSequence() const { return needed_ != 0; }
  char32_t CodePoint() const { return code_point_; }
  void Reset() {
    needed_ = 0;
    lower_ = 0x80;
    upper_ = 0xBF;
  }

 private:
  Result Start(unsigned char byte) {
    if (byte < 0x80) {
      code_point_ = byte;
      return Result::kCodePoint;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
      needed_ = 1;
      code_point_ = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      needed_ = 2;
      code_point_ = byte & 0x0Fu;
      if (byte == 0xE0) lower_ = 0xA0;  // no overlong forms
      if (byte == 0xED) upper_ = 0x9F;  // no surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      needed_ = 3;
      code_point_ = byte & 0x07u;
      if (byte == 0xF0) lower_ = 0x90;  // no overlong forms
      if (byte == 0xF4) upper_ = 0x8F;  // nothing above U+10FFFF
    } else {
      return Result::kError;
    }
    return Result::kNeedMore;
  }

  char32_t code_point_ = 0;
  int needed_ = 0;
  unsigned char lower_ = 0x80;
  unsigned char upper_ = 0xBF;
};

// Calls sink(code point, valid) for each code point of `text`; an ill-formed subsequence gives
// (U+FFFD, false). Stops early when sink returns false.
template <class Sink>
void ForEachCodePoint(std::string_view text, Sink&& sink) {
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < text.size();) {
    switch (decoder.Feed(static_cast<unsigned char>(text[i]))) {
      case Utf8Decoder::Result::kNeedMore:
        ++i;
        break;
      case Utf8Decoder::Result::kCodePoint:
        ++i;
        if (!sink(decoder.CodePoint(), true)) return;
        break;
      case Utf8Decoder::Result::kError:
        ++i;
        if (!sink(kReplacementChar, false)) return;
        break;
      case Utf8Decoder::Result::kErrorRetry:
        if (!sink(kReplacementChar, false)) return;
        break;
    }
  }
  if (decoder.InSequence()) sink(kReplacementChar, false);
}

// The same for UTF-16; an unpaired surrogate gives (U+FFFD, false).
template <class Sink>
void ForEachCodePoint(std::u16string_view text, Sink&& sink) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    bool valid = true;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00u);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      unit = kReplacementChar;
      valid = false;
    }
    if (!sink(unit, valid)) return;
  }
}

inline int Utf16Units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

inline int Utf8Bytes(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Writes Utf16Units(cp) units at out.
inline void PutUtf16(char32_t cp, char16_t* out) {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return;
  }
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
}

// Writes Utf8Bytes(cp) bytes at out.
inline void PutUtf8(char32_t cp, char* out) {
  const int n = Utf8Bytes(cp);
  if (n == 1) {
    out[0] = static_cast<char>(cp);
    return;
  }
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (int i = n - 1; i > 0; --i) {
    out[i] = static_cast<char>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  out[0] = static_cast<char>(kLead[n] | cp);
}

}  // namespace platform
