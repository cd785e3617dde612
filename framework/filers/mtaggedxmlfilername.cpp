/*
 * Maps a tag to the XML element name that stands for it, and tests whether an element name stands
 * for a given tag. A tag that is already a name and does not begin with "_" is used as it is; the
 * others go through Escaped, whose results begin with "_", so the two kinds cannot collide.
 * MTaggedXmlNameIs answers for plain ASCII tags without building a string and otherwise compares
 * with the result of MTaggedXmlElementName, so both must agree on what is plain.
 */
#include "framework/filers/mtaggedxmlfilername.h"

#include "framework/filers/mtaggedxmlfilertext.h"
#include "framework/filers/mxmlcharset.h"
#include "platform/format/printf.h"

namespace {

bool In(int c, int first, int last) { return c >= first && c <= last; }

// The name start characters of XML 1.0. The code -1 of a malformed unit lies in none of the
// ranges, so such a unit is never part of a plain name.
bool IsNameStart(int c) {
  return c == ':' || c == '_' || In(c, 'A', 'Z') || In(c, 'a', 'z') || In(c, 0xC0, 0xD6) ||
         In(c, 0xD8, 0xF6) || In(c, 0xF8, 0x2FF) || In(c, 0x370, 0x37D) || In(c, 0x37F, 0x1FFF) ||
         In(c, 0x200C, 0x200D) || In(c, 0x2070, 0x218F) || In(c, 0x2C00, 0x2FEF) ||
         In(c, 0x3001, 0xD7FF) || In(c, 0xF900, 0xFDCF) || In(c, 0xFDF0, 0xFFFD) ||
         In(c, 0x10000, 0xEFFFF);
}

bool IsNameChar(int c) {
  return IsNameStart(c) || c == '-' || c == '.' || In(c, '0', '9') || c == 0xB7 ||
         In(c, 0x300, 0x36F) || In(c, 0x203F, 0x2040);
}

struct Character {
  int code;       // -1 when unit does not begin a well-formed character
  unsigned unit;  // the first unit
};

// The character at p, moving p past it; a unit that is not part of a well-formed character
// (overlong forms and encoded surrogates included) is passed over alone. One of the two forms
// serves each character build.
[[maybe_unused]] inline Character NextCharacter(const char*& p, const char* end) {
  const char* start = p;
  const auto unit = static_cast<unsigned char>(*p);
  const int code = DecodeUtf8(p, end);
  // The length test refuses overlong forms: the bytes C0 AF would stand for "/", which needs one
  // byte, not two.
  if (In(code, 0, 0x10FFFF) && !In(code, 0xD800, 0xDFFF) && EncodeUtf8(code, nullptr) == p - start) {
    return {code, unit};
  }
  p = start + 1;
  return {-1, unit};
}

[[maybe_unused]] inline Character NextCharacter(const char16_t*& p, const char16_t* end) {
  const int unit = *p++;
  if (!In(unit, 0xD800, 0xDFFF)) return {unit, static_cast<unsigned>(unit)};
  if (unit <= 0xDBFF && p < end && In(*p, 0xDC00, 0xDFFF)) {
    const int low = *p++;
    // For example D83D DE00 gives 10000 + F400 + 200 = 1F600, all in hexadecimal.
    return {0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), static_cast<unsigned>(unit)};
  }
  return {-1, static_cast<unsigned>(unit)};
}

bool IsPlainName(const TCHAR* p, const TCHAR* end) {
  // The empty test must come before the first unit is looked at. A leading "_" is legal in XML but
  // is kept for escaped names.
  if (p == end || *p == '_' || !IsNameStart(NextCharacter(p, end).code)) return false;
  while (p < end) {
    if (!IsNameChar(NextCharacter(p, end).code)) return false;
  }
  return true;
}

std::string Escaped(const TCHAR* p, const TCHAR* end) {
  constexpr const char* kStrayUnit = sizeof(TCHAR) == 1 ? "_x%02X_" : "_x%04X_";
  // The leading "_" also makes a legal start for what follows: "1st" becomes "_1st", and an empty
  // tag becomes "_" alone.
  std::string name = "_";
  while (p < end) {
    const Character c = NextCharacter(p, end);
    if (c.code < 0) {
      name += platform::Format(kStrayUnit, c.unit);
    } else if (c.code == '_' || !IsNameChar(c.code)) {
      name += platform::Format("_x%04X_", static_cast<unsigned>(c.code));
    } else {
      char utf8[4];
      name.append(utf8, static_cast<std::size_t>(EncodeUtf8(c.code, utf8)));
    }
  }
  return name;
}

}  // namespace

std::string MTaggedXmlElementName(const MString& tag) {
  const TCHAR* begin = tag;
  const TCHAR* end = begin + tag.GetLength();
  return IsPlainName(begin, end) ? MTaggedXmlToUtf8(tag) : Escaped(begin, end);
}

namespace {

// "_" is left out here, as in IsPlainName, because a tag beginning with it has an escaped name. A
// negative char turns into a huge unsigned value and fails the ranges.
bool IsAsciiNameStart(unsigned c) {
  return c == ':' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiNameChar(unsigned c) {
  return IsAsciiNameStart(c) || c == '_' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

}  // namespace

bool MTaggedXmlNameIs(std::string_view elementName, const MString& tag) {
  const TCHAR* t = tag;
  const auto n = static_cast<std::size_t>(tag.GetLength());
  // An ASCII name that does not begin with "_" is its own element name.
  bool plain = n > 0 && IsAsciiNameStart(static_cast<unsigned>(t[0]));
  for (std::size_t i = 1; plain && i < n; ++i) {
    plain = IsAsciiNameChar(static_cast<unsigned>(t[i]));
  }
  if (!plain) return elementName == MTaggedXmlElementName(tag);
  // Each ASCII unit is one byte in the element name, so the lengths can be compared directly.
  if (elementName.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (static_cast<unsigned char>(elementName[i]) != static_cast<unsigned>(t[i])) return false;
  }
  return true;
}
