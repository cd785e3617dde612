#include "framework/core/logescape.h"

#include <type_traits>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsEscaped(unsigned c, bool wide) {
  return c < 0x20 || c == 0x7F || (wide && ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029));
}

template <class Char>
void AppendEscape(std::basic_string<Char>& out, unsigned c) {
  const auto put = [&out](std::initializer_list<char> text) {
    for (const char ch : text) out += static_cast<Char>(ch);
  };
  switch (c) {
    case '\n':
      put({'\\', 'n'});
      break;
    case '\r':
      put({'\\', 'r'});
      break;
    case '\t':
      put({'\\', 't'});
      break;
    default:
      if (c <= 0xFF && (c < 0x20 || c == 0x7F)) {
        put({'\\', 'x', kHex[c >> 4], kHex[c & 0xF]});
      } else {
        put({'\\', 'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF],
             kHex[c & 0xF]});
      }
  }
}

template <class Char>
std::basic_string<Char> EscapeAll(std::basic_string_view<Char> text, bool wide) {
  std::basic_string<Char> out;
  out.reserve(text.size());
  for (const Char ch : text) {
    const auto c = static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(ch));
    if (IsEscaped(c, wide)) {
      AppendEscape(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

MString EscapeLogText(const MString& text) {
  const std::basic_string_view<TCHAR> view(text, static_cast<std::size_t>(text.GetLength()));
  return MString(EscapeAll<TCHAR>(view, sizeof(TCHAR) > 1).c_str());
}

std::string EscapeLogText(std::string_view text) { return EscapeAll<char>(text, false); }
