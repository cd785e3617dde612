// MXmlDocument: read-side queries (names, text, attributes, markup, paths).
#include <cstring>

#include "framework/filers/mxmlattributes.h"
#include "framework/filers/mxmlcharset.h"
#include "framework/filers/mxmldocument.h"

namespace {

// The predefined reference at the start of `rest` ("&" ...): its length, with its character in
// c; 0 for none.
std::size_t PredefinedReference(std::string_view rest, char& c) {
  // Sets c only when the whole reference matches, semicolon included.
  const auto is = [&](std::string_view reference, char value) {
    if (!rest.starts_with(reference)) return std::size_t{0};
    c = value;
    return reference.size();
  };
  // rest[1] can be read because DecodeReference has already refused anything shorter than three
  // characters.
  switch (rest[1]) {
    case 'l':
      return is("&lt;", '<');
    case 'g':
      return is("&gt;", '>');
    case 'a':
      return rest.size() > 2 && rest[2] == 'm' ? is("&amp;", '&') : is("&apos;", '\'');
    case 'q':
      return is("&quot;", '"');
    default:
      return 0;
  }
}

// The reference at the start of rest ("&" ...): on success writes its character at w, moves w
// past it and returns the reference's length.
std::size_t DecodeReference(std::string_view rest, char*& w) {
  if (rest.size() < 3) return 0;
  if (rest[1] != '#') {
    char c = 0;
    const std::size_t length = PredefinedReference(rest, c);
    if (length != 0) *w++ = c;
    return length;
  }
  const bool hex = rest[2] == 'x';
  const std::size_t digits = hex ? 3 : 2;
  std::size_t j = digits;
  long code = 0;
  // Takes up to eight digits, one more than allowed, so that the count test below can tell an
  // overlong number from a valid one. For "&#x41;" the digits start at 3, code becomes 4 * 16 + 1
  // = 65, and the semicolon at 5 gives a length of 6.
  while (j < rest.size() && j - digits <= 7) {
    const char c = rest[j];
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      break;
    }
    code = code * (hex ? 16 : 10) + v;
    ++j;
  }
  const std::size_t count = j - digits;
  if (count == 0 || count > 7 || j >= rest.size() || rest[j] != ';') return 0;
  // Codes the code page (UTF-8) cannot hold stay as written.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  w += EncodeUtf8(static_cast<int>(code), w);
  return j + 1;
}

// Appends s to out with its references decoded, a piece at a time through a buffer on the
// stack: a reference is never shorter than its character, so a piece of 256 characters (and a
// reference that starts in it) decodes into the buffer.
void DecodeTextInto(std::string_view s, std::string& out) {
  constexpr std::size_t kPiece = 256;
  // A reference can start with at most 255 characters already written, and its UTF-8 form may need
  // four more, hence the spare room.
  char buffer[kPiece + 4];
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p != end) {
    const char* const stop = end - p > static_cast<std::ptrdiff_t>(kPiece) ? p + kPiece : end;
    char* w = buffer;
    while (p < stop) {
      if (*p != '&') {
        *w++ = *p++;
        continue;
      }
      // The view runs to end rather than stop, so a reference that crosses the piece border is
      // decoded whole. p may then lie beyond stop, and the next piece starts from there.
      const std::size_t length =
          DecodeReference(std::string_view(p, static_cast<std::size_t>(end - p)), w);
      // An unknown reference loses nothing: its "&" is copied and the characters after it go
      // through the loop as plain text, so "&foo;" stays "&foo;".
      if (length == 0) {
        *w++ = '&';
        ++p;
      } else {
        p += length;
      }
    }
    out.append(buffer, static_cast<std::size_t>(w - buffer));
  }
}

std::string DecodeText(std::string_view s) {
  std::string out;
  DecodeTextInto(s, out);
  return out;
}

// s[prefix, size - suffix), or empty when the node is too short to hold both.
std::string_view Between(std::string_view s, std::size_t prefix, std::size_t suffix) {
  // Without this test the subtraction below would wrap around. "<![C]]>" is scanned as a CDATA
  // node but has 7 characters, fewer than the 9 + 3 cut off, and so gives empty text.
  if (s.size() < prefix + suffix) return {};
  return s.substr(prefix, s.size() - prefix - suffix);
}

std::string_view NameRun(std::string_view s, std::size_t i) {
  const std::size_t start = i;
  while (i < s.size() && !IsXmlSpace(s[i]) && s[i] != '>' && s[i] != '[' && s[i] != '/') ++i;
  return s.substr(start, i - start);
}

}  // namespace

// The numbers passed to Between are the lengths of the opening and closing marks, such as 9 for
// "<![CDATA[" and 3 for "]]>". References are decoded in text nodes only; the other kinds keep
// them as written.
std::string MXmlDocument::NodeTextOf(int kind, std::uint32_t offset, std::uint32_t length) const {
  const std::string_view raw = Text().substr(offset, length);
  switch (kind) {
    case NodeText:
      return DecodeText(raw);
    case NodeCData:
      return std::string(Between(raw, 9, 3));
    case NodeProcessingInstruction:
      return std::string(Between(raw, 2, 2));
    case NodeComment:
      return std::string(Between(raw, 4, 3));
    case NodeLoneEndTag:
      return std::string(Between(raw, 2, 1));
    default:
      return std::string(raw);
  }
}

std::string MXmlDocument::GetNodeName() const {
  switch (nodeKind_) {
    case 0:
      return {};
    case NodeElement:
      return GetTagNameAt(current_);
    case NodeText:
    case NodeWhitespace:
      return "#text";
    case NodeCData:
      return "#cdata-section";
    case NodeComment:
      return "#comment";
    default:
      break;
  }
  const std::string_view raw = Text().substr(nodeOffset_, nodeLength_);
  if (nodeKind_ == NodeProcessingInstruction || nodeKind_ == NodeLoneEndTag) {
    // The name is found by scanning the node's own markup again from offset 0, so nameStart counts
    // from the start of raw and not of the document.
    MXmlNode node;
    ScanXmlNode(raw, 0, node);
    return std::string(raw.substr(node.nameStart, node.nameLength));
  }
  if (nodeKind_ == NodeDocumentType) {
    // For "<!DOCTYPE note [" the first run is 7 long, i becomes 9, the space moves it to 10, and
    // the second run is "note".
    std::size_t i = NameRun(raw, 2).size() + 2;  // "<!" and the first name
    while (i < raw.size() && IsXmlSpace(raw[i])) ++i;
    return std::string(NameRun(raw, i));
  }
  return {};
}

std::string MXmlDocument::GetTagNameAt(Position pos) const {
  return std::string(GetTagNameViewAt(pos));
}

std::string_view MXmlDocument::GetTagNameViewAt(Position pos) const {
  if (!IsElement(pos)) return {};
  return LookupNameOf(pos);
}

// In "<a>hi</a>" the lengths 9, 3 and 4 leave the two characters "hi". An element without an end
// tag has no content.
std::string_view MXmlDocument::ContentOf(Position pos) const {
  const Record& r = At(pos);
  if (r.endTagLength == 0) return {};
  return Text().substr(r.start + r.startTagLength, r.length - r.startTagLength - r.endTagLength);
}

std::string MXmlDocument::GetTextAt(Position pos) const {
  std::string scratch;
  return std::string(GetTextAt(pos, scratch));
}

// The result points either into the document text or into scratch, so it is valid only while both
// stay unchanged. Callers that need to keep it use the overload returning a string.
std::string_view MXmlDocument::GetTextAt(Position pos, std::string& scratch) const {
  scratch.clear();
  // With the cursor on a text, comment or similar node, current_ answers for that node and not for
  // the element.
  if (pos == current_ && nodeKind_ != 0 && nodeKind_ != NodeElement) {
    scratch = NodeTextOf(nodeKind_, nodeOffset_, nodeLength_);
    return scratch;
  }
  if (!IsElement(pos)) return {};
  const Record& r = At(pos);
  // An element with child elements has no text here, even if characters stand between the
  // children.
  if (r.firstChild) return {};
  // The record flags save searching the content: plain text is returned in place, and text with
  // references goes straight to decoding. They are consulted only while plainTextMarked_ is set.
  if (plainTextMarked_ && (r.flags & (RecordPlainText | RecordReferenceText))) {
    const std::string_view content(text_.data() + r.start + r.startTagLength,
                                   r.length - r.startTagLength - r.endTagLength);
    if (r.flags & RecordPlainText) return content;
    DecodeTextInto(content, scratch);
    return scratch;
  }
  return DecodedTextOf(pos, scratch);
}

// Tries the cheapest case first: content without markup is returned in place, content with
// references alone is decoded in one go, and only content holding "<" is scanned node by node. It
// appends to scratch, which must be empty on entry; GetTextAt clears it.
std::string_view MXmlDocument::DecodedTextOf(Position pos, std::string& scratch) const {
  const std::string_view content = ContentOf(pos);
  const char* const end = content.data() + content.size();
  const char* p = XmlFindEither(content.data(), end, '<', '&');
  if (p == end) return content;  // plain text, the usual value
  if (XmlFindChar(p, end, '<') == end) {
    DecodeTextInto(content, scratch);
    return scratch;
  }
  MXmlNode node;
  std::uint32_t offset = 0;
  // Joins the text and CDATA pieces and drops comments, processing instructions and
  // whitespace-only nodes. CDATA is copied undecoded, so "a<!--x-->b<![CDATA[&amp;]]>" gives
  // "ab&amp;".
  for (;;) {
    const std::uint32_t next = ScanXmlNode(content, offset, node);
    if (node.kind == MXmlNodeEnd) break;
    const std::string_view raw = content.substr(node.start, next - node.start);
    if (node.kind == NodeText) {
      DecodeTextInto(raw, scratch);
    } else if (node.kind == NodeCData) {
      scratch.append(Between(raw, 9, 3));
    }
    offset = next;
  }
  return scratch;
}

std::string MXmlDocument::GetAttributeAt(Position pos, const char* name) const {
  std::string scratch;
  return std::string(GetAttributeAt(pos, name, scratch));
}

// Like GetTextAt, returns a view into the document or into scratch. A missing attribute and one
// with an empty value both come back empty.
std::string_view MXmlDocument::GetAttributeAt(Position pos, const char* name,
                                              std::string& scratch) const {
  scratch.clear();
  if (!name) return {};
  if (pos == current_ && nodeKind_ == NodeProcessingInstruction) {
    // The 2 steps over "<?". No name length is known for this node, so 0 is passed.
    return TokenizedAttribute(nodeOffset_ + 2, nodeOffset_ + nodeLength_, 0, name, scratch);
  }
  if (!IsElement(pos)) return {};
  const Record& r = At(pos);
  if (plainTextMarked_ && (r.flags & RecordCommonTag)) {
    std::string_view raw;
    // firstAttribute counts from the start of the tag, where "<" stands, so 0 is free to mean that
    // there is none.
    if (r.firstAttribute == 0 ||
        !FindCommonXmlAttribute(text_.data() + r.start + r.firstAttribute, name, raw)) {
      return {};
    }
    return raw;  // a common tag's values hold no reference
  }
  // characters of a lookup name never end a run of the tokenizer
  return TokenizedAttribute(r.start + 1, r.start + r.startTagLength, r.lookupLength, name,
                            scratch);
}

std::string_view MXmlDocument::TokenizedAttribute(std::uint32_t from, std::uint32_t end,
                                                  std::uint32_t known, const char* name,
                                                  std::string& scratch) const {
  std::string_view raw;
  bool reference = false;
  // The quoted search settles the first two cases by itself. OtherForm hands over to the general
  // search, which does not report references, so the value is searched for "&" here.
  switch (FindQuotedXmlAttribute(text_, from, end, name, raw, reference, known)) {
    case MXmlQuotedAttribute::Found:
      break;
    case MXmlQuotedAttribute::Absent:
      return {};
    case MXmlQuotedAttribute::OtherForm: {
      const MXmlAttribute a = FindXmlAttribute(text_, from, end, name, -1);
      if (!a.found) return {};
      raw = XmlAttributeRawValue(text_, a);
      reference = XmlFindChar(raw.data(), raw.data() + raw.size(), '&') != raw.data() + raw.size();
      break;
    }
  }
  // A value without references is returned in place, which avoids a copy.
  if (!reference) return raw;
  DecodeTextInto(raw, scratch);
  return scratch;
}

std::string MXmlDocument::GetAttributeName(int index) const {
  std::uint32_t from;
  std::uint32_t end;
  if (nodeKind_ == NodeProcessingInstruction) {
    from = nodeOffset_ + 2;
    end = nodeOffset_ + nodeLength_;
  } else if (nodeKind_ == NodeElement && IsElement(current_)) {
    from = At(current_).start + 1;
    end = At(current_).start + At(current_).startTagLength;
  } else {
    return {};
  }
  // Refused before the call because the search by name passes -1 in this argument.
  if (index < 0) return {};
  const MXmlAttribute a = FindXmlAttribute(text_, from, end, nullptr, index);
  return a.found ? std::string(Text().substr(a.nameStart, a.nameLength)) : std::string();
}

std::string MXmlDocument::GetInnerMarkupAt(Position pos) const {
  if (!IsElement(pos)) return {};
  return std::string(ContentOf(pos));
}

// Counts whitespace only when it runs up to a "<" or the end of the text; before other characters
// it belongs to the text that follows. After an end tag, "\n<c>" gives 1 and " tail" gives 0.
std::uint32_t MXmlDocument::WhitespaceAfter(std::uint32_t offset) const {
  std::uint32_t i = offset;
  while (i < text_.size() && IsXmlSpace(text_[i])) ++i;
  return i == text_.size() || text_[i] == '<' ? i - offset : 0;
}

std::string MXmlDocument::GetOuterMarkupAt(Position pos) const {
  if (!IsElement(pos)) return {};
  const Record& r = At(pos);
  return std::string(Text().substr(r.start, r.length + WhitespaceAfter(r.start + r.length)));
}

std::string MXmlDocument::GetElementPath(Position pos) const {
  if (!IsElement(pos)) return {};
  std::vector<std::string> parts;
  // Climbs from the element to the top, ending at position 0, so the parts are gathered innermost
  // first and joined in reverse below.
  for (Position p = pos; p; p = At(p).parent) {
    const std::string_view name = LookupNameOf(p);
    int index = 1;
    // Counts only earlier siblings of the same name, so the first one carries no index even when
    // others follow. In "<a><b/><c/><b/></a>" the last element gets "/a/b[2]".
    for (Position s = At(At(p).parent).firstChild; s && s != p; s = At(s).next) {
      if (LookupNameOf(s) == name) ++index;
    }
    std::string part = "/";
    part.append(name);
    if (index > 1) part += "[" + std::to_string(index) + "]";
    parts.push_back(std::move(part));
  }
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += *it;
  return path;
}
