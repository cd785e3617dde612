// One-node scanner of the XML document: finds the kind, extent and name of the node that starts
// at an offset. Internal to the XML document.
//
// The text is in the process's multibyte code page, UTF-8: every byte of a multibyte character
// is 0x80 or above, so the ASCII delimiters the scanner looks for never occur inside a character
// and the scan can step byte by byte.
#pragma once

#include <cstdint>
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

// Scans the node at `offset` into `node` and returns the offset just past it.
std::uint32_t ScanXmlNode(std::string_view text, std::uint32_t offset, MXmlNode& node);

// The element's name for lookups: the run after "<" up to whitespace or one of "<>=\/?!".
std::string_view XmlLookupName(std::string_view text, std::uint32_t tagStart);

// The name rule: the element name equals the start of `requested`, which ends there or
// continues with a space, "=", "/", "[" or "]".
bool XmlNameMatches(std::string_view elementName, std::string_view requested);
