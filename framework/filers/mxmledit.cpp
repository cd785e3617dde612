// MXmlDocument: editing. Every edit replaces a piece of the text and then moves the records.
#include <string>

#include "framework/filers/mxmlattributes.h"
#include "framework/filers/mxmldocument.h"

namespace {

bool IsReferenceStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' || c == ':' || c == '_' ||
         c >= 0x80;
}

bool IsReferenceChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == ':' || c == '_' || c >= 0x80;
}

// Length of the entity or character reference at text[i] ("&" ... ";"), 0 when there is none.
std::size_t ReferenceLength(std::string_view text, std::size_t i) {
  // A reference counts only if a start character follows the "&" and a ";" ends an unbroken run of
  // reference characters. For "&#65;" at i = 0 the ";" is found at j = 4 and the result is 5; "&
  // b" and "&;" fail on the first character and give 0.
  std::size_t j = i + 1;
  if (j >= text.size() || !IsReferenceStart(static_cast<unsigned char>(text[j]))) return 0;
  for (++j; j < text.size(); ++j) {
    const auto c = static_cast<unsigned char>(text[j]);
    if (c == ';') return j + 1 - i;
    if (!IsReferenceChar(c)) return 0;
  }
  return 0;
}

}  // namespace

// Where and how a piece of markup goes in (see Insert).
struct MXmlDocument::Insertion {
  Position parent = 0;
  Position ref = 0;               // reference element (0: none)
  std::uint32_t nodeOffset = 0;   // reference non-element node, length 0 when none
  std::uint32_t nodeLength = 0;
  int flags = 0;
  std::string markup;
  // results
  std::uint32_t offset = 0;       // where the markup begins in the text
  Position prev = 0;              // previous sibling of a new element
};

// Escapes "<", ">" and "&" in every case, and the two quote characters only with FlagEscapeQuotes.
// Because ">" is covered too, the result can never contain "]]>", which XML forbids in character
// data.
std::string MXmlDocument::EscapeText(std::string_view text, int flags) {
  std::string out;
  out.reserve(text.size() + text.size() / 10 + 7);
  const bool quotes = (flags & FlagEscapeQuotes) != 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&': {
        // Without FlagKeepReferences a text that is already escaped is escaped again: "&amp;"
        // becomes "&amp;amp;".
        const std::size_t ref = (flags & FlagKeepReferences) ? ReferenceLength(text, i) : 0;
        if (ref) {
          out.append(text.substr(i, ref));
          // The loop's own ++i takes the last step past the reference, hence the minus one.
          i += ref - 1;
        } else {
          out += "&amp;";
        }
        break;
      }
      case '\'':
        out += quotes ? "&apos;" : "'";
        break;
      case '"':
        out += quotes ? "&quot;" : "\"";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A CDATA section cannot contain its own terminator, so each "]]>" is split over two sections,
// "]]" ending one and ">" starting the next. "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>",
// which reads back as the original text.
std::string MXmlDocument::WrapCData(std::string_view text) {
  std::string out = "<![CDATA[";
  std::size_t i = 0;
  for (;;) {
    const std::size_t at = text.find("]]>", i);
    if (at == std::string_view::npos) break;
    out.append(text.substr(i, at - i));
    out += "]]]]><![CDATA[>";
    i = at + 3;
  }
  out.append(text.substr(i));
  out += "]]>";
  return out;
}

// The one place in these edits where the text changes. It fails only on the length limit, before
// anything is touched. The insert view must not point into text_, because the reserve below may
// move the buffer. firstAfter is the first child of enclosing that lies behind the edit, 0 when
// there is none. Tag lengths are not known here, so callers whose edit changes a tag correct them
// afterwards.
bool MXmlDocument::Replace(std::uint32_t at, std::uint32_t removeLength, std::string_view insert,
                           Position enclosing, Position firstAfter) {
  const std::size_t newSize = text_.size() - removeLength + insert.size();
  if (newSize > MaxLength) return false;
  // Reserving half as much again keeps a long run of small insertions from reallocating the text
  // each time.
  if (text_.capacity() < newSize) text_.reserve(newSize + newSize / 2 + 128);
  text_.replace(at, removeLength, insert);
  plainTextMarked_ = false;
  const std::int64_t delta =
      static_cast<std::int64_t>(insert.size()) - static_cast<std::int64_t>(removeLength);
  ShiftAfter(enclosing, firstAfter, delta);
  if (nodeKind_ != 0 && nodeKind_ != NodeElement) {
    if (nodeOffset_ >= at + removeLength) {
      // A negative delta wraps in the unsigned cast, and the addition wraps back, so shrinking
      // edits move the node down correctly.
      nodeOffset_ += static_cast<std::uint32_t>(delta);
    } else if (nodeOffset_ + nodeLength_ > at && removeLength > 0) {
      ClearCurrentNode();  // the node was replaced
    }
  }
  return true;
}

// Turns the place described by ins into a text offset and a previous sibling, writes the markup
// there and reports both in ins.offset and ins.prev. It adds no record for the new markup; the
// callers do that afterwards with AddRecord or AdoptContent.
bool MXmlDocument::Insert(Insertion& ins) {
  const Position p = ins.parent;
  const bool isDocument = p == 0;
  // A copy, not a reference: the calculations below need the lengths as they were before Replace
  // adjusts the records.
  const Record pr = At(p);
  // True when the start tag is the whole element, as in "<x/>" or an unended "<x>"; such a parent
  // needs an end tag before it can hold content. The next line's test also covers "<x></x>", which
  // already has one.
  const bool empty = !isDocument && pr.startTagLength == pr.length;
  const bool noContent = !isDocument && pr.length - pr.endTagLength == pr.startTagLength;
  const bool before = (ins.flags & FlagInsertBefore) != 0;
  const bool replace = (ins.flags & FlagReplace) != 0 && !isDocument;
  const bool noLines = (ins.flags & FlagNoLines) != 0;
  const std::string_view lineEnd = (ins.flags & FlagCrLf) ? "\r\n" : "\n";
  const auto lineEndLength = static_cast<std::uint32_t>(lineEnd.size());

  std::uint32_t offset;
  // A current non-element node takes precedence over the reference element. With neither, the
  // markup goes to the start of the parent's content for FlagReplace or FlagInsertBefore, and
  // otherwise to its end.
  if (ins.nodeLength) {
    offset = before ? ins.nodeOffset : ins.nodeOffset + ins.nodeLength;
  } else if (ins.ref) {
    offset = before ? At(ins.ref).start : At(ins.ref).start + At(ins.ref).length;
  } else if (replace || before) {
    offset = isDocument ? 0 : pr.start + pr.startTagLength;
  } else {
    offset = ContentEnd(p);
  }
  if (!empty && !replace && !noLines) {
    std::uint32_t j = offset;
    while (j < text_.size() && IsXmlSpace(text_[j])) ++j;
    // Moves past white space only when markup or the end of the text follows, so that the new
    // markup starts after an existing line break. In "<a>\n<b/>\n</a>" an insertion after b moves
    // from 8 to 9 and gives "<b/>\n<c/>\n". Before character data the offset stays, so that text
    // is not split from its leading space.
    if (j == text_.size() || text_[j] == '<') offset = j;
  }

  if (ins.nodeLength) {
    // While a non-element node is current, ref is the element before that node, so it is the
    // previous sibling on either side of the node.
    ins.prev = ins.ref;
  } else if (ins.ref && before) {
    // A first child's prev field holds the last child, so it must not be taken for a previous
    // sibling.
    ins.prev = (At(ins.ref).flags & RecordFirstChild) ? 0 : At(ins.ref).prev;
  } else if (ins.ref) {
    ins.prev = ins.ref;
  } else if (before) {
    ins.prev = 0;
  } else {
    ins.prev = LastChild(p);
  }
  const Position firstAfter = ins.prev ? At(ins.prev).next : pr.firstChild;

  std::string t = std::move(ins.markup);
  if (!noLines) t += lineEnd;

  if (empty) {
    const std::string_view name = XmlLookupName(text_, pr.start);
    const bool slash = (pr.flags & RecordUnended) == 0 &&
                       text_[pr.start + pr.startTagLength - 2] == '/';
    // The old closing ">" is kept and becomes the end of the new end tag. For "<x/>" with "hi" and
    // no line breaks, at is 2 and the "/" is replaced by ">hi</x", which gives "<x>hi</x>". The
    // start tag shrinks from 4 to 3, the end tag is 1 + 3 = 4 long, and the content begins at 3.
    const std::uint32_t at = pr.start + pr.startTagLength - (slash ? 2 : 1);
    std::string piece = ">";
    if (!noLines) piece += lineEnd;
    piece += t;
    piece += "</";
    piece.append(name);
    // The name is a view into text_, so its length is taken before Replace changes the text.
    const auto nameLength = static_cast<std::uint32_t>(name.size());
    if (!Replace(at, slash ? 1 : 0, piece, p, 0)) return false;
    Record& r = At(p);
    if (slash) --r.startTagLength;
    r.endTagLength = nameLength + 3;
    r.flags &= ~RecordUnended;
    ins.offset = at + 1 + (noLines ? 0 : lineEndLength);
    return true;
  }
  if (replace) {
    const std::uint32_t at = pr.start + pr.startTagLength;
    // No child is passed on for shifting: SetTextAt refuses an element that has element children,
    // and SetElementContent releases them first.
    if (!Replace(at, pr.length - pr.startTagLength - pr.endTagLength, t, p, 0)) return false;
    ins.offset = at;
    return true;
  }
  // "<x></x>" has no line break after its start tag yet, so one is put in front as well:
  // "<x>\n<y/>\n</x>". The reported offset skips it.
  if (noContent && !noLines) {
    const std::uint32_t at = pr.start + pr.startTagLength;
    if (!Replace(at, 0, std::string(lineEnd) + t, p, firstAfter)) return false;
    ins.offset = at + lineEndLength;
    return true;
  }
  if (!Replace(offset, 0, t, p, firstAfter)) return false;
  ins.offset = offset;
  return true;
}

// The insertion place of a new element or node: next to the current node among the parent's
// children, or with FlagChild next to the child position among the current element's children.
bool MXmlDocument::PlaceInsertion(Insertion& ins, int flags) const {
  ins.flags = flags;
  if (flags & FlagChild) {
    // The child position belongs to the current element, so FlagChild is refused while a
    // non-element node is current.
    if (!current_ || nodeKind_ != NodeElement) return false;
    ins.parent = current_;
    ins.ref = child_;
    return true;
  }
  ins.parent = parent_;
  ins.ref = current_;
  if (nodeKind_ != 0 && nodeKind_ != NodeElement) {
    ins.nodeOffset = nodeOffset_;
    ins.nodeLength = nodeLength_;
  }
  return true;
}

// Call it only after a successful Insert: it relies on ins.offset and ins.prev, and reads the name
// from the markup already in text_.
MXmlDocument::Position MXmlDocument::AddRecord(const Insertion& ins, std::uint32_t length,
                                               std::uint32_t startTagLength,
                                               std::uint32_t endTagLength, bool unended) {
  const Position pos = NewRecord();
  Record& r = At(pos);
  r.start = ins.offset;
  r.length = length;
  r.startTagLength = startTagLength;
  r.endTagLength = endTagLength;
  r.flags = unended ? static_cast<std::uint32_t>(RecordUnended) : 0U;
  r.lookupLength = static_cast<std::uint32_t>(XmlLookupName(text_, ins.offset).size());
  LinkAfter(ins.parent, ins.prev, pos, pos);
  return pos;
}

void MXmlDocument::MoveCursorTo(Position pos, const Insertion& ins) {
  if (ins.flags & FlagChild) {
    child_ = pos;
  } else {
    parent_ = ins.parent;
    current_ = pos;
    child_ = 0;
  }
  // Has to follow the assignment of current_, from which the node kind is derived.
  ClearCurrentNode();
}

bool MXmlDocument::AddElement(const char* name, const char* value, int flags) {
  if (!name) return false;
  // An empty value counts as no value and gives "<x/>", not "<x></x>".
  const bool hasValue = value && *value;
  if ((flags & FlagUnended) && hasValue) return false;
  Insertion ins;
  if (!PlaceInsertion(ins, flags)) return false;
  const std::string_view n(name);
  std::string markup = "<";
  markup.append(n);
  std::uint32_t startTagLength;
  std::uint32_t endTagLength = 0;
  if (hasValue) {
    markup += '>';
    markup += (flags & FlagCData) ? WrapCData(value) : EscapeText(value, flags);
    markup += "</";
    markup.append(n);
    markup += '>';
    startTagLength = static_cast<std::uint32_t>(n.size() + 2);
    endTagLength = static_cast<std::uint32_t>(n.size() + 3);
  } else {
    markup += (flags & FlagUnended) ? ">" : (flags & FlagSpaceBeforeSlash) ? " />" : "/>";
    startTagLength = static_cast<std::uint32_t>(markup.size());
  }
  // Measured before the markup is moved away and before Insert appends a line break, so the record
  // covers the element alone.
  const auto length = static_cast<std::uint32_t>(markup.size());
  ins.markup = std::move(markup);
  if (!Insert(ins)) return false;
  const Position pos =
      AddRecord(ins, length, startTagLength, endTagLength, (flags & FlagUnended) != 0);
  MoveCursorTo(pos, ins);
  return true;
}

bool MXmlDocument::AddElement(const char* name, int value, int flags) {
  return AddElement(name, std::to_string(value).c_str(), flags);
}

// Sets refused for a kind that cannot be written, or for a CDATA text that one section cannot
// hold; unlike WrapCData it does not split, since the result must stay a single node. An unknown
// kind gives an empty string without a refusal.
std::string MXmlDocument::NodeMarkup(int kind, std::string_view text, bool& refused) const {
  refused = false;
  switch (kind) {
    case NodeElement:
      return "<" + std::string(text) + "/>";
    case NodeText:
    case NodeWhitespace:
      return EscapeText(text, 0);
    case NodeCData:
      if (text.find("]]>") != std::string_view::npos) break;
      return "<![CDATA[" + std::string(text) + "]]>";
    case NodeProcessingInstruction:
      return "<?" + std::string(text) + "?>";
    case NodeComment:
      return "<!--" + std::string(text) + "-->";
    case NodeDocumentType:
      return std::string(text);
    case NodeLoneEndTag:
      break;
    default:
      return {};
  }
  refused = true;
  return {};
}

bool MXmlDocument::AddNode(int kind, const char* text, int flags) {
  // With FlagChild removed, PlaceInsertion cannot fail, so its result is not tested below.
  flags &= ~FlagChild;
  if (kind != NodeProcessingInstruction && kind != NodeComment && kind != NodeDocumentType) {
    // Around these kinds an added line break would itself become part of the character data.
    flags |= FlagNoLines;
  }
  bool refused = false;
  std::string markup = NodeMarkup(kind, text ? text : "", refused);
  if (refused) return false;
  Insertion ins;
  PlaceInsertion(ins, flags);
  const auto length = static_cast<std::uint32_t>(markup.size());
  ins.markup = std::move(markup);
  if (!Insert(ins)) return false;
  if (kind == NodeElement) {
    MoveCursorTo(AddRecord(ins, length, length, 0, false), ins);
    return true;
  }
  // For a non-element node, current_ holds the element before it (0: none); the editing and
  // removal methods rely on this to find the next sibling.
  current_ = ins.prev;
  child_ = 0;
  nodeKind_ = kind;
  nodeOffset_ = ins.offset;
  nodeLength_ = length;
  return true;
}

bool MXmlDocument::SetAttributeAt(Position pos, const char* name, const char* value) {
  if (!name) return false;
  const bool pi = pos == current_ && nodeKind_ == NodeProcessingInstruction;
  // The cursor must be on an element even when pos names a different one; with any other current
  // node only a processing instruction at the cursor is accepted.
  if (!pi && (nodeKind_ != NodeElement || !IsElement(pos))) return false;
  // Skips "<?" or "<", so that the search begins at the name.
  const std::uint32_t from = pi ? nodeOffset_ + 2 : At(pos).start + 1;
  const std::uint32_t end = pi ? nodeOffset_ + nodeLength_ : At(pos).start + At(pos).startTagLength;
  const std::string quoted = "\"" + EscapeText(value ? value : "", FlagEscapeQuotes) + "\"";
  const MXmlAttribute a = FindXmlAttribute(text_, from, end, name, -1);
  std::uint32_t at;
  std::uint32_t remove = 0;
  std::string piece;
  if (a.found && a.hasValue) {
    at = a.valueStart;
    remove = a.valueLength;
    piece = quoted;
  } else if (a.found) {  // a name without "=": give it the value
    at = a.nameStart + a.nameLength;
    piece = "=" + quoted;
  } else {
    at = a.lastTokenEnd;
    piece = " " + std::string(name) + "=" + quoted;
  }
  const Position enclosing = pi ? parent_ : pos;
  // For an element all of its children lie behind the start tag, so shifting begins with the first
  // one. For a processing instruction it begins with the sibling after the element before it.
  const Position firstAfter =
      pi ? (current_ ? At(current_).next : At(parent_).firstChild) : At(pos).firstChild;
  // May wrap when the new value is shorter: replacing "10" by "7", quotes included, gives 3 - 4 =
  // 0xFFFFFFFF, and adding that to a 32-bit length subtracts 1.
  const auto delta = static_cast<std::uint32_t>(piece.size() - remove);
  if (!Replace(at, remove, piece, enclosing, firstAfter)) return false;
  if (pi) {
    nodeLength_ += delta;
  } else {
    At(pos).startTagLength += delta;
  }
  return true;
}

bool MXmlDocument::SetAttributeAt(Position pos, const char* name, int value) {
  return SetAttributeAt(pos, name, std::to_string(value).c_str());
}

// Works on the current non-element node when pos is the current position, otherwise on an element
// without element children, whose whole content is replaced. A null or empty text leaves an
// element empty but with an end tag: "<x/>" becomes "<x></x>".
bool MXmlDocument::SetTextAt(Position pos, const char* text, int flags) {
  const std::string_view t = text ? std::string_view(text) : std::string_view();
  if (pos == current_ && nodeKind_ != 0 && nodeKind_ != NodeElement) {
    bool refused = false;
    const std::string markup = NodeMarkup(nodeKind_, t, refused);
    // An empty node is refused because a node length of 0 means that there is no node.
    if (refused || markup.empty()) return false;
    const Position firstAfter = current_ ? At(current_).next : At(parent_).firstChild;
    // Replace drops the current node when its text is replaced, so kind and offset are kept here
    // and put back afterwards.
    const std::uint32_t offset = nodeOffset_;
    const int kind = nodeKind_;
    if (!Replace(nodeOffset_, nodeLength_, markup, parent_, firstAfter)) return false;
    nodeKind_ = kind;
    nodeOffset_ = offset;
    nodeLength_ = static_cast<std::uint32_t>(markup.size());
    return true;
  }
  if (!IsElement(pos) || At(pos).firstChild) return false;
  Insertion ins;
  ins.parent = pos;
  ins.flags = FlagReplace | FlagNoLines;
  ins.markup = (flags & FlagCData) ? WrapCData(t) : EscapeText(t, flags);
  return Insert(ins);
}

bool MXmlDocument::SetTextAt(Position pos, int value) {
  return SetTextAt(pos, std::to_string(value).c_str(), 0);
}

bool MXmlDocument::SetElementContent(const char* markup) {
  if (!current_ || nodeKind_ != NodeElement) return false;
  const std::string_view m = markup ? std::string_view(markup) : std::string_view();
  // Tested while the old children still exist, since releasing them cannot be undone.
  if (text_.size() + m.size() > MaxLength) return false;
  const Position e = current_;
  ReleaseChildren(e);
  const ContentParse parsed = ParseContent(m);
  Insertion ins;
  ins.parent = e;
  ins.flags = FlagReplace | FlagNoLines;
  ins.markup = std::string(m);
  Insert(ins);
  // The parsed records count from the start of the markup; the insertion offset turns them into
  // document positions.
  AdoptContent(parsed, e, 0, ins.offset);
  child_ = 0;
  ClearCurrentNode();
  // Markup with an error is still stored; only the result tells the caller.
  return !parsed.sawError;
}

bool MXmlDocument::AddSubDocument(const char* markup, int flags) {
  Insertion ins;
  if (!PlaceInsertion(ins, flags)) return false;
  const std::string_view m = markup ? std::string_view(markup) : std::string_view();
  if (text_.size() + m.size() > MaxLength) return false;
  const ContentParse parsed = ParseContent(m);
  const bool clean = !parsed.sawError && parsed.topCount > 0;
  std::uint32_t cut = 0;
  if (clean) {
    // Clean markup is trimmed to the span from its first to its last top element, which drops a
    // prolog or outer white space. For "  <a/>\n" cut is 2 and end is 6; inserted at 10, the
    // record moves by 10 - 2 = 8, from 2 to 10.
    cut = At(parsed.topFirst).start;
    const std::uint32_t end = At(parsed.topLast).start + At(parsed.topLast).length;
    ins.markup = std::string(m.substr(cut, end - cut));
  } else {
    ins.markup = std::string(m);
    // Markup with an error or without an element goes in whole and without added line breaks, so
    // cut stays 0.
    ins.flags |= FlagNoLines;
  }
  Insert(ins);
  AdoptContent(parsed, ins.parent, ins.prev,
               static_cast<std::int64_t>(ins.offset) - static_cast<std::int64_t>(cut));
  if (parsed.topFirst) MoveCursorTo(parsed.topFirst, ins);
  // False does not mean that nothing was inserted: several top elements are added too, with the
  // cursor on the first.
  return clean && parsed.topCount == 1;
}

bool MXmlDocument::RemoveElementAt(Position pos) {
  // Copied because the position, parent and next sibling are still needed once the record is
  // unlinked and released.
  const Record r = At(pos);
  const std::uint32_t length = r.length + WhitespaceAfter(r.start + r.length);
  Unlink(pos);
  ReleaseSubtree(pos);
  // Saved positions are dropped only after the release, because IsElement recognizes removed
  // records by their released mark. Position 0, the document, is kept.
  saved_.DropIf([this](std::uint32_t p) { return p != 0 && !IsElement(p); });
  return Replace(r.start, length, {}, r.parent, r.next);
}

MXmlDocument::Position MXmlDocument::PreviousSibling(Position pos) const {
  return (At(pos).flags & RecordFirstChild) ? 0 : At(pos).prev;
}

bool MXmlDocument::RemoveElement() {
  // Only current_ is tested, so with a non-element node current this removes the element before
  // that node; RemoveNode removes the node itself.
  if (!IsElement(current_)) return false;
  // Taken before the removal, while the record is still linked. The cursor falls back to this
  // sibling, or to 0 when the first child was removed.
  const Position prev = PreviousSibling(current_);
  RemoveElementAt(current_);
  current_ = prev;
  child_ = 0;
  return ClearCurrentNode();
}

bool MXmlDocument::RemoveChildElement() {
  if (!IsElement(child_)) return false;
  const Position prev = PreviousSibling(child_);
  RemoveElementAt(child_);
  child_ = prev;
  return true;
}

bool MXmlDocument::RemoveNode() {
  if (nodeKind_ == NodeElement && IsElement(current_)) {
    const Position prev = PreviousSibling(current_);
    const std::uint32_t offset = At(current_).start;
    RemoveElementAt(current_);
    CursorToNodeBefore(prev, offset);
    return true;
  }
  if (nodeKind_ == 0) return false;
  // Offset and length are copied first because ClearCurrentNode zeroes them. Unlike the removal of
  // an element, exactly the node's own text goes, without white space behind it.
  const std::uint32_t offset = nodeOffset_;
  const Position firstAfter = current_ ? At(current_).next : At(parent_).firstChild;
  const std::uint32_t length = nodeLength_;
  ClearCurrentNode();
  Replace(offset, length, {}, parent_, firstAfter);
  CursorToNodeBefore(current_, offset);
  return true;
}

// After a removal at offset: the last node between the previous element (or the start of the
// parent's content) and offset becomes current; when there is none, the previous element.
void MXmlDocument::CursorToNodeBefore(Position prevElement, std::uint32_t offset) {
  std::uint32_t from;
  if (prevElement) {
    from = At(prevElement).start + At(prevElement).length;
  } else {
    from = parent_ ? At(parent_).start + At(parent_).startTagLength : 0;
  }
  current_ = prevElement;
  child_ = 0;
  ClearCurrentNode();
  // Cutting the view at offset keeps the scanner from reading a node on beyond the place of the
  // removal.
  const std::string_view region = Text().substr(0, offset);
  MXmlNode node;
  while (from < offset) {
    const std::uint32_t next = ScanXmlNode(region, from, node);
    if (node.kind == MXmlNodeEnd) break;
    // Elements with a record cannot lie between prevElement and offset, so a tag found here is
    // reported as an error node.
    nodeKind_ = node.kind == NodeElement ? NodeError : node.kind;
    // Each node overwrites the one before, so the last one stays. For "<a/><!--c-->hi" with offset
    // 14 and a as previous element, the scan starts at 4, passes the comment (4 to 12) and ends on
    // the text at 12 with length 2.
    nodeOffset_ = node.start;
    nodeLength_ = next - node.start;
    from = next;
  }
}
