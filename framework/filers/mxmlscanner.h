// One-node scanner of the XML document: finds the kind, extent and name of the node that starts
// at an offset. Internal to the XML document.
//
// The text is in the process's multibyte code page, UTF-8: every byte of a multibyte character
// is 0x80 or above, so the ASCII delimiters the scanner looks for never occur inside a character
// and the scan can step byte by byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Node kinds (the values are part of the document's interface).
enum MXmlNodeKind : int {
  MXmlNodeEnd = 0,  // end of the text (scanner only)
  MXmlNodeElement = 1,
  MXmlNodeText = 2,
  MXmlNodeWhitespace = 4,
  MXmlNodeCData = 8,
  MXmlNodeProcessingInstruction = 16,
  MXmlNodeComment = 32,
  MXmlNodeDocumentType = 64,
  MXmlNodeLoneEndTag = 128,
  MXmlNodeError = 0x8000,
};

// What the scanner found. For a start tag, kind is MXmlNodeElement and `endTag` is false; for an
// end tag, kind is MXmlNodeLoneEndTag and `endTag` is true (the caller decides whether it is
// lone). The name is the run after "<", "</" or "<?" up to whitespace, "/" or ">" (and "?" for
// a processing instruction). For an error, `message` holds the error message.
struct MXmlNode {
  int kind = MXmlNodeEnd;
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  std::uint32_t nameStart = 0;
  std::uint32_t nameLength = 0;
  std::uint32_t lookupLength = 0;  // a start tag's name for lookups (XmlLookupName), from nameStart
  bool empty = false;  // a start tag closed by "/>" under the empty-element rule
  std::string message;
};

inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first a or b in [p, end), or end, eight bytes at a time: (v - ones) & ~v & highs marks
// the zero bytes of v, the lowest mark exactly (a false mark only follows a true one).
inline const char* XmlFindEither(const char* p, const char* end, char a, char b) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const std::uint64_t pa = kOnes * static_cast<unsigned char>(a);
  const std::uint64_t pb = kOnes * static_cast<unsigned char>(b);
  for (; end - p >= 8; p += 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    const std::uint64_t x = v ^ pa;
    const std::uint64_t y = v ^ pb;
    const std::uint64_t marks = ((x - kOnes) & ~x & kHighs) | ((y - kOnes) & ~y & kHighs);
    if (marks) return p + (std::countr_zero(marks) >> 3);
  }
  for (; p != end; ++p) {
    if (*p == a || *p == b) return p;
  }
  return end;
}

// The first c in [p, end), or end. The runs between markup are mostly short: their first 32
// characters are looked at as above, and only a longer run is left to memchr.
inline const char* XmlFindChar(const char* p, const char* end, char c) {
  const char* const near = end - p > 32 ? p + 32 : end;
  const char* found = XmlFindEither(p, near, c, c);
  if (found != near || near == end) return found;
  const void* far = std::memchr(near, c, static_cast<std::size_t>(end - near));
  return far ? static_cast<const char*>(far) : end;
}

// The common start tag, as the tagged XML writer lays it out: "<" name, each attribute after one
// space with its value in quotes right after "=" and without "&", then ">", "/>" or " />". Its
// names are of letters, digits, "_", ":", "-", "." and bytes from 0x80 (a letter, "_", ":" or such
// a byte first), so the name for lookups is the whole name.
struct MXmlCommonStartTag {
  std::uint32_t end = 0;             // just past the ">"
  std::uint32_t nameLength = 0;
  std::uint32_t firstAttribute = 0;  // from the "<" to the first attribute's name; 0: none
  bool empty = false;                // closed by "/>"
};

// Longest offset of a first attribute that a common start tag may have.
constexpr std::uint32_t MXmlMaxFirstAttribute = 0xFFFFFF;

struct MXmlCommonNameChars {
  enum : unsigned char { Start = 1, Inner = 2 };
  unsigned char bits[256] = {};
  constexpr MXmlCommonNameChars() {
    for (int c = 0; c < 256; ++c) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
      if (letter || c == '_' || c == ':') bits[c] = Start | Inner;
      if ((c >= '0' && c <= '9') || c == '-' || c == '.') bits[c] = Inner;
    }
  }
  bool Starts(char c) const { return (bits[static_cast<unsigned char>(c)] & Start) != 0; }
  bool Continues(char c) const { return (bits[static_cast<unsigned char>(c)] & Inner) != 0; }
};
inline constexpr MXmlCommonNameChars kXmlCommonNameChars;

// When the node at `offset` (a "<") is a common start tag: true, with `tag` filled in as
// ScanXmlNode would find it. False for any other node, which is left to ScanXmlNode. The text
// must be followed by a NUL (it views a std::string or a C string): names are scanned up to the
// first character that is not a name character.
[[gnu::always_inline]] inline bool ScanCommonXmlStartTag(std::string_view text,
                                                         std::uint32_t offset,
                                                         MXmlCommonStartTag& tag) {
  const char* const t = text.data();
  const std::size_t n = text.size();
  std::size_t i = offset + 1;
  if (i >= n || !kXmlCommonNameChars.Starts(t[i])) return false;
  for (++i; kXmlCommonNameChars.Continues(t[i]);) ++i;
  tag.nameLength = static_cast<std::uint32_t>(i - offset - 1);
  tag.firstAttribute = 0;
  if (t[i] == ' ' && kXmlCommonNameChars.Starts(t[i + 1])) {  // t[i + 1] is at most the NUL
    if (i + 1 - offset > MXmlMaxFirstAttribute) return false;
    tag.firstAttribute = static_cast<std::uint32_t>(i + 1 - offset);
  }
  for (;;) {
    if (i >= n) return false;
    if (t[i] == '>') {
      tag.end = static_cast<std::uint32_t>(i + 1);
      tag.empty = false;
      return true;
    }
    const bool space = t[i] == ' ';
    if (space) ++i;
    if (i + 1 >= n) return false;
    if (t[i] == '/') {
      if (t[i + 1] != '>') return false;
      tag.end = static_cast<std::uint32_t>(i + 2);
      tag.empty = true;
      return true;
    }
    if (!space || !kXmlCommonNameChars.Starts(t[i])) return false;
    for (++i; kXmlCommonNameChars.Continues(t[i]);) ++i;
    if (i + 1 >= n || t[i] != '=') return false;
    const char q = t[i + 1];
    if (q != '"' && q != '\'') return false;
    const char* close = XmlFindEither(t + i + 2, t + n, q, '&');
    if (close == t + n || *close != q) return false;
    i = static_cast<std::size_t>(close - t) + 1;
  }
}

// Scans the node at `offset` into `node` and returns the offset just past it.
std::uint32_t ScanXmlNode(std::string_view text, std::uint32_t offset, MXmlNode& node);

// The element's name for lookups: the run after "<" up to whitespace or one of "<>=\/?!".
std::string_view XmlLookupName(std::string_view text, std::uint32_t tagStart);

// The name rule: the element name equals the start of `requested`, which ends there or
// continues with a space, "=", "/", "[" or "]".
inline bool XmlNameMatches(std::string_view elementName, std::string_view requested) {
  const std::size_t l = elementName.size();
  if (requested.size() < l) return false;
  if (requested.size() > l) {
    const char c = requested[l];
    if (c != ' ' && c != '=' && c != '/' && c != '[' && c != ']') return false;
  }
  for (std::size_t i = 0; i < l; ++i) {  // names are short: no call to memcmp
    if (elementName[i] != requested[i]) return false;
  }
  return true;
}

// The same with a NUL-terminated request, without measuring it first.
inline bool XmlNameMatches(std::string_view elementName, const char* requested) {
  const std::size_t l = elementName.size();
  for (std::size_t i = 0; i < l; ++i) {
    if (requested[i] == '\0' || elementName[i] != requested[i]) return false;
  }
  const char c = requested[l];
  return c == '\0' || c == ' ' || c == '=' || c == '/' || c == '[' || c == ']';
}
