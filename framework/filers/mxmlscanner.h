// One-node scanner of the XML document: finds the kind, extent and name of the node that starts
// at an offset. Internal to the XML document.
//
// The text is in the process's multibyte code page, UTF-8: every byte of a multibyte character
// is 0x80 or above, so the ASCII delimiters the scanner looks for never occur inside a character
// and the scan can step byte by byte.
#pragma once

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
  bool empty = false;  // a start tag closed by "/>" under the empty-element rule
  std::string message;
};

inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first c in [p, end), or end. The runs between markup are mostly short: they are stepped
// through, and only a long one is left to memchr.
inline const char* XmlFindChar(const char* p, const char* end, char c) {
  for (int k = 0; k < 16; ++k, ++p) {
    if (p == end || *p == c) return p;
  }
  const void* found = std::memchr(p, c, static_cast<std::size_t>(end - p));
  return found ? static_cast<const char*>(found) : end;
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
