// MXmlDocument: records, parsing and navigation.
#include "framework/filers/mxmldocument.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

std::string ElementMessage(const char* format1, std::string_view name, std::uint32_t offset,
                           const char* format2) {
  std::string m(format1);
  m.append(name);
  m += "' at offset ";
  m += std::to_string(offset);
  m += format2;
  return m;
}

// Whether a[0, n) equals b[0, n), eight bytes at a time; past the last whole eight, the rest is
// compared under a mask when both texts hold eight more bytes before `end`.
bool SameChars(const char* a, const char* b, std::size_t n, const char* end) {
  std::uint64_t x;
  std::uint64_t y;
  for (; n >= 8; n -= 8, a += 8, b += 8) {
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return false;
  }
  if (n == 0) return true;
  if (end - a >= 8 && end - b >= 8) {
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return ((x ^ y) & (~std::uint64_t{0} >> (64 - 8 * n))) == 0;
  }
  return std::memcmp(a, b, n) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

MXmlDocument::Position MXmlDocument::LastChild(Position parent) const {
  const Position first = At(parent).firstChild;
  return first ? At(first).prev : 0;
}

// Links the sibling chain first..last (already chained through next) into parent's child list
// after prev (as the first children when prev is 0).
void MXmlDocument::LinkAfter(Position parent, Position prev, Position first, Position last) {
  for (Position p = first;; p = At(p).next) {
    At(p).parent = parent;
    At(p).flags &= ~RecordFirstChild;
    if (p == last) break;
  }
  const Position oldFirst = At(parent).firstChild;
  if (!oldFirst) {
    At(parent).firstChild = first;
    At(first).flags |= RecordFirstChild;
    At(first).prev = last;
    At(last).next = 0;
    return;
  }
  const Position oldLast = At(oldFirst).prev;
  if (!prev) {
    At(first).prev = oldLast;
    At(first).flags |= RecordFirstChild;
    At(oldFirst).flags &= ~RecordFirstChild;
    At(oldFirst).prev = last;
    At(last).next = oldFirst;
    At(parent).firstChild = first;
    return;
  }
  const Position after = At(prev).next;
  At(prev).next = first;
  At(first).prev = prev;
  At(last).next = after;
  if (after) {
    At(after).prev = last;
  } else {
    At(oldFirst).prev = last;
  }
}

// Links the unlinked record pos as parent's last child.
void MXmlDocument::AppendChild(Position parent, Position pos) {
  Record& r = At(pos);
  r.parent = parent;
  r.next = 0;
  const Position first = At(parent).firstChild;
  if (!first) {
    At(parent).firstChild = pos;
    r.flags |= RecordFirstChild;
    r.prev = pos;
    return;
  }
  r.flags &= ~RecordFirstChild;
  const Position last = At(first).prev;
  At(last).next = pos;
  r.prev = last;
  At(first).prev = pos;
}

void MXmlDocument::Unlink(Position pos) {
  const Position parent = At(pos).parent;
  const Position first = At(parent).firstChild;
  const Position next = At(pos).next;
  if (first == pos) {
    At(parent).firstChild = next;
    if (next) {
      At(next).flags |= RecordFirstChild;
      At(next).prev = At(pos).prev;
    }
  } else {
    const Position prev = At(pos).prev;
    At(prev).next = next;
    if (next) {
      At(next).prev = prev;
    } else {
      At(first).prev = prev;
    }
  }
  At(pos).next = At(pos).prev = 0;
  At(pos).flags &= ~RecordFirstChild;
}

// Marks pos and everything below it released, chained through their next fields.
void MXmlDocument::ReleaseSubtree(Position root) {
  Position p = root;
  for (;;) {
    if (At(p).firstChild) {
      p = At(p).firstChild;
      continue;
    }
    // p is a leaf: release it and climb while the subtree is done.
    for (;;) {
      const Position next = p == root ? 0 : At(p).next;
      const Position parent = At(p).parent;
      At(p).flags = RecordReleased;
      At(p).firstChild = 0;
      At(p).next = releasedHead_;
      releasedHead_ = p;
      if (p == root) return;
      if (next) {
        p = next;
        break;
      }
      p = parent;
      At(p).firstChild = 0;  // all its children are released; it is a leaf now
    }
  }
}

void MXmlDocument::ReleaseChildren(Position pos) {
  Position c = At(pos).firstChild;
  while (c) {
    const Position next = At(c).next;
    ReleaseSubtree(c);
    c = next;
  }
  At(pos).firstChild = 0;
  saved_.DropIf([this](std::uint32_t p) { return p != 0 && !IsElement(p); });
}

// After an edit inside `enclosing` that changed the text by delta: the enclosing elements grow,
// and every record from firstAfter on (in document order) moves.
void MXmlDocument::ShiftAfter(Position enclosing, Position firstAfter, std::int64_t delta) {
  if (delta == 0) return;
  const auto d = static_cast<std::uint32_t>(delta);  // modular arithmetic moves both ways
  auto shiftChain = [&](Position from) {
    // every record of the sibling chain from `from` and of their subtrees
    if (!from) return;
    const Position stop = At(from).parent;
    Position p = from;
    while (p) {
      At(p).start += d;
      if (At(p).firstChild) {
        p = At(p).firstChild;
        continue;
      }
      while (p && !At(p).next) {
        p = At(p).parent;
        if (p == stop) return;
      }
      if (p) p = At(p).next;
    }
  };
  shiftChain(firstAfter);
  for (Position a = enclosing;; a = At(a).parent) {
    At(a).length += d;
    if (a == 0) break;
    shiftChain(At(a).next);
  }
}

// ---------------------------------------------------------------------------------------------
// Tree builder

// Builds the records of a text that is followed by a NUL (the document's or a C string).
class MXmlDocument::TreeBuilder {
 public:
  TreeBuilder(MXmlDocument& doc, std::string_view text, Position start)
      : doc_(doc), text_(text), start_(start) {}

  // Builds the tree under the starting record; returns the first element created (0: none).
  Position Build();
  const std::string& Message() const { return message_; }
  bool SawError() const { return sawError_; }

 private:
  struct Open {
    Position record;
    std::uint32_t nameStart;
    std::uint32_t nameLength;    // as scanned, for messages
    std::uint32_t lookupLength;  // by the name rule
  };
  std::string_view NameOf(const Open& o) const { return text_.substr(o.nameStart, o.nameLength); }
  std::string_view LookupOf(const Open& o) const {
    return {text_.data() + o.nameStart, o.lookupLength};
  }

  Position Top() const { return open_.empty() ? start_ : open_.back().record; }
  // Notes an error; true when its message is the first one and must be recorded.
  bool FirstError() {
    sawError_ = true;
    return message_.empty();
  }
  // When "</" + the innermost open element's lookup name + ">" starts at offset (at "</"): the
  // offset just past it, else 0.
  std::uint32_t EndOfInnermost(std::uint32_t offset) const {
    if (open_.empty()) return 0;
    const std::string_view name = LookupOf(open_.back());
    const std::size_t end = offset + 2 + name.size();
    if (end >= text_.size() || text_[end] != '>') return 0;
    const char* written = text_.data() + offset + 2;
    if (!SameChars(written, name.data(), name.size(), text_.data() + text_.size())) return 0;
    return static_cast<std::uint32_t>(end + 1);
  }
  void StartTag(const MXmlNode& node);
  // A start tag at `start`: a record under the innermost open element, itself open unless empty.
  void OpenElement(std::uint32_t start, std::uint32_t length, std::uint32_t nameLength,
                   std::uint32_t lookupLength, bool empty, std::uint32_t flags,
                   std::uint32_t firstAttribute);
  void EndTag(const MXmlNode& node, std::uint32_t end);
  void Unend(std::size_t from);

  MXmlDocument& doc_;
  std::string_view text_;
  Position start_;
  std::vector<Open> open_;
  Position first_ = 0;
  std::string message_;
  bool sawError_ = false;
  // What the innermost open element holds so far: RecordPlainText for plain character data,
  // RecordReferenceText for character data with "&", 0 for anything else.
  std::uint32_t content_ = 0;
};

MXmlDocument::Position MXmlDocument::TreeBuilder::Build() {
  open_.reserve(6);
  MXmlNode node;
  std::uint32_t offset = 0;
  const auto size = static_cast<std::uint32_t>(text_.size());
  for (;;) {
    if (offset < size && text_[offset] != '<') {
      // Character data: text or whitespace up to the next "<", which needs no record and is
      // never an error.
      if (offset + 1 < size && text_[offset + 1] == '<' && IsXmlSpace(text_[offset])) {
        ++offset;  // the line break between two tags
        continue;
      }
      // A short run without "&" keeps the innermost element's content plain.
      const char* begin = text_.data();
      const char* near = begin + std::min(size, offset + 32);
      const char* p = XmlFindEither(begin + offset, near, '<', '&');
      if (p == near) {
        content_ = 0;
        p = XmlFindChar(p, begin + size, '<');
      } else if (*p == '&') {
        content_ = content_ ? static_cast<std::uint32_t>(RecordReferenceText) : 0U;
        p = XmlFindChar(p, begin + size, '<');
      }
      offset = static_cast<std::uint32_t>(p - begin);
      continue;
    }
    if (offset + 1 < size && text_[offset + 1] == '/') {
      if (const std::uint32_t end = EndOfInnermost(offset)) {
        // The end tag of the innermost open element, written exactly: "</" name ">".
        Record& e = doc_.At(open_.back().record);
        e.length = end - e.start;
        e.endTagLength = end - offset;
        e.flags |= content_;
        content_ = 0;
        open_.pop_back();
        offset = end;
        continue;
      }
    } else if (MXmlCommonStartTag tag; ScanCommonXmlStartTag(text_, offset, tag)) {
      content_ = 0;
      OpenElement(offset, tag.end - offset, tag.nameLength, tag.nameLength, tag.empty,
                  RecordCommonTag, tag.firstAttribute);
      offset = tag.end;
      continue;
    }
    content_ = 0;
    const std::uint32_t next = ScanXmlNode(text_, offset, node);
    switch (node.kind) {
      case MXmlNodeEnd:
        if (!open_.empty()) {
          const Open& inner = open_.back();
          if (FirstError()) {
            message_ = ElementMessage("Element '", NameOf(inner), doc_.At(inner.record).start,
                                      " not ended");
          }
          Unend(0);
        }
        if (sawError_) doc_.At(start_).flags |= RecordErrorSeen;
        return first_;
      case MXmlNodeElement:
        StartTag(node);
        break;
      case MXmlNodeLoneEndTag:
        EndTag(node, next);
        break;
      case MXmlNodeError:
        if (FirstError()) message_ = node.message;
        break;
      default:
        break;
    }
    offset = next;
  }
}

void MXmlDocument::TreeBuilder::StartTag(const MXmlNode& node) {
  OpenElement(node.start, node.length, node.nameLength, node.lookupLength, node.empty, 0, 0);
}

[[gnu::always_inline]] inline void MXmlDocument::TreeBuilder::OpenElement(
    std::uint32_t start, std::uint32_t length, std::uint32_t nameLength,
    std::uint32_t lookupLength, bool empty, std::uint32_t flags, std::uint32_t firstAttribute) {
  if (!empty && open_.size() >= MaxDepth) {
    if (FirstError()) {
      message_ = ElementMessage("Element '", text_.substr(start + 1, nameLength), start,
                                " nested too deeply");
    }
    return;
  }
  const Position parent = Top();
  const Position pos = doc_.NewRecord();
  Record& r = doc_.At(pos);
  r.start = start;
  r.startTagLength = length;
  r.length = length;
  r.lookupLength = lookupLength;
  r.flags = flags;
  r.firstAttribute = firstAttribute;
  r.parent = parent;
  // the last child of parent
  Record& p = doc_.At(parent);
  if (!p.firstChild) {
    p.firstChild = pos;
    r.flags |= RecordFirstChild;
    r.prev = pos;
  } else {
    Record& first = doc_.At(p.firstChild);
    doc_.At(first.prev).next = pos;
    r.prev = first.prev;
    first.prev = pos;
  }
  if (!first_) first_ = pos;
  if (!empty) {
    open_.push_back(Open{pos, start + 1, nameLength, lookupLength});
    content_ = RecordPlainText;
  }
}

void MXmlDocument::TreeBuilder::EndTag(const MXmlNode& node, std::uint32_t end) {
  const std::string_view name = text_.substr(node.nameStart, node.nameLength);
  std::size_t match = open_.size();
  while (match > 0 && !XmlNameMatches(LookupOf(open_[match - 1]), name)) --match;
  if (match == 0) {
    if (FirstError()) message_ = ElementMessage("No start tag for end tag '", name, node.start, "");
    return;
  }
  const std::size_t index = match - 1;
  if (index + 1 < open_.size()) {
    if (FirstError()) {
      const Open& inner = open_.back();
      message_ = ElementMessage("End tag '", name, node.start + 1, " does not match start tag '");
      message_.append(NameOf(inner));
      message_ += "' at offset ";
      message_ += std::to_string(doc_.At(inner.record).start);
    }
    Unend(index + 1);
  }
  Record& e = doc_.At(open_[index].record);
  e.length = end - e.start;
  e.endTagLength = end - node.start;
  open_.pop_back();
}

// Leaves open_[from..] unended: each becomes as long as its start tag, and the children of all
// of them follow them, in order, as siblings under the parent of open_[from].
void MXmlDocument::TreeBuilder::Unend(std::size_t from) {
  const Position parent = from == 0 ? start_ : open_[from - 1].record;
  const Position top = open_.back().record;
  const Position topFirst = doc_.At(top).firstChild;
  const Position newLast = topFirst ? doc_.At(topFirst).prev : top;
  for (std::size_t j = from; j < open_.size(); ++j) {
    Record& x = doc_.At(open_[j].record);
    x.length = x.startTagLength;
    x.endTagLength = 0;
    x.flags |= RecordUnended;
    const Position firstChild = x.firstChild;
    if (!firstChild) continue;
    x.firstChild = 0;
    x.next = firstChild;
    doc_.At(firstChild).prev = open_[j].record;
    doc_.At(firstChild).flags &= ~RecordFirstChild;
    for (Position c = firstChild; c; c = doc_.At(c).next) doc_.At(c).parent = parent;
  }
  doc_.At(doc_.At(parent).firstChild).prev = newLast;
  open_.resize(from);
}

// ---------------------------------------------------------------------------------------------
// Whole document

MXmlDocument::MXmlDocument(const char* text) { SetDocument(text); }

bool MXmlDocument::SetDocument(const char* text) {
  std::string_view t = text ? std::string_view(text) : std::string_view();
  error_.clear();
  if (t.size() > MaxLength) {
    text_.clear();
    Parse();
    error_ = "Document too large";
    return false;
  }
  text_.assign(t);
  Parse();
  return IsWellFormed();
}

bool MXmlDocument::SetDocument(std::string&& text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  if (text.size() > MaxLength) return SetDocument(text.c_str());
  error_.clear();
  text_ = std::move(text);
  Parse();
  return IsWellFormed();
}

void MXmlDocument::Parse() {
  const std::string remembered = std::move(error_);
  error_.clear();
  parent_ = current_ = child_ = 0;
  ClearCurrentNode();
  saved_.Clear();
  records_.Clear();
  plainTextMarked_ = false;
  // Room for an element every 16 characters, denser than any settings document: the table
  // then never grows by copying while it is built, and untouched room costs no memory.
  records_.Reserve(text_.size() / 16 + 8);
  records_.Add();
  releasedHead_ = 0;
  std::string message;
  if (text_.empty()) {
    message = "Empty document";
  } else {
    TreeBuilder builder(*this, text_, 0);
    const Position first = builder.Build();
    plainTextMarked_ = true;
    message = builder.Message();
    At(0).length = static_cast<std::uint32_t>(text_.size());
    if (!first) {
      message = "No root element";
    } else if (At(first).next) {
      message = "Root element has sibling";
    }
  }
  if (remembered.empty()) {
    error_ = std::move(message);
  } else {
    error_ = remembered;
    if (!message.empty()) error_ += ", " + message;
  }
}

bool MXmlDocument::IsWellFormed() const {
  if (records_.Empty()) return false;
  const Record& doc = At(0);
  return (doc.flags & RecordErrorSeen) == 0 && doc.firstChild != 0 && At(doc.firstChild).next == 0;
}

MXmlDocument::ContentParse MXmlDocument::ParseContent(std::string_view markup) {
  ContentParse parsed;
  parsed.temp = NewRecord();
  At(parsed.temp).length = static_cast<std::uint32_t>(markup.size());
  parsed.firstNew = parsed.temp + 1;
  TreeBuilder builder(*this, markup, parsed.temp);
  builder.Build();
  error_ = builder.Message();
  parsed.sawError = builder.SawError();
  parsed.topFirst = At(parsed.temp).firstChild;
  parsed.topLast = parsed.topFirst ? At(parsed.topFirst).prev : 0;
  for (Position p = parsed.topFirst; p; p = At(p).next) ++parsed.topCount;
  return parsed;
}

// Moves the records of a content parse by `shift` into the text, links its top-level elements
// into parent's child list after prev, and releases the temporary record.
void MXmlDocument::AdoptContent(const ContentParse& parsed, Position parent, Position prev,
                                std::int64_t shift) {
  const auto d = static_cast<std::uint32_t>(shift);
  for (Position p = parsed.firstNew; p < records_.Size(); ++p) At(p).start += d;
  At(parsed.temp).firstChild = 0;
  if (parsed.topFirst) LinkAfter(parent, prev, parsed.topFirst, parsed.topLast);
  ReleaseSubtree(parsed.temp);
}

// ---------------------------------------------------------------------------------------------
// Navigation

bool MXmlDocument::FindElement(const char* name) {
  if (!name || !*name) {  // the next element, whatever its name
    const Position p = current_ ? At(current_).next : At(parent_).firstChild;
    if (!p) return false;
    current_ = p;
    child_ = 0;
    nodeKind_ = NodeElement;
    nodeOffset_ = nodeLength_ = 0;
    return true;
  }
  return FindNamedElement(name);
}

bool MXmlDocument::FindNamedElement(const char* name) {
  const std::string_view requested(name);
  for (Position p = current_ ? At(current_).next : At(parent_).firstChild; p; p = At(p).next) {
    if (XmlNameMatches(LookupNameOf(p), requested)) {
      current_ = p;
      child_ = 0;
      return ClearCurrentNode();
    }
  }
  return false;
}

bool MXmlDocument::FindChildElement(const char* name) {
  if (!current_ && !FindElement()) return false;
  const bool any = !name || !*name;
  const std::string_view requested = any ? std::string_view() : std::string_view(name);
  for (Position p = child_ ? At(child_).next : At(current_).firstChild; p; p = At(p).next) {
    if (any || XmlNameMatches(LookupNameOf(p), requested)) {
      child_ = p;
      return true;
    }
  }
  return false;
}

void MXmlDocument::RestartLevel() {
  current_ = child_ = 0;
  ClearCurrentNode();
}

bool MXmlDocument::EnterElement() {
  if (!current_ || nodeKind_ != NodeElement) return false;
  parent_ = current_;
  current_ = child_;
  child_ = 0;
  return ClearCurrentNode();
}

bool MXmlDocument::LeaveElement() {
  if (!parent_) return false;
  child_ = current_;
  current_ = parent_;
  parent_ = At(parent_).parent;
  return ClearCurrentNode();
}

std::uint32_t MXmlDocument::ContentEnd(Position pos) const {
  if (pos == 0) return static_cast<std::uint32_t>(text_.size());
  const Record& r = At(pos);
  return r.start + r.length - r.endTagLength;
}

int MXmlDocument::FindNode(int mask) {
  std::uint32_t from;
  Position prevElement = current_;
  Position nextElement;
  if (nodeKind_ == NodeElement && current_) {
    from = At(current_).start + At(current_).length;
    nextElement = At(current_).next;
  } else if (nodeKind_ != 0) {
    from = nodeOffset_ + nodeLength_;
    nextElement = current_ ? At(current_).next : At(parent_).firstChild;
  } else {
    if (parent_ && At(parent_).startTagLength == At(parent_).length) return 0;
    from = parent_ ? At(parent_).start + At(parent_).startTagLength : 0;
    nextElement = At(parent_).firstChild;
    prevElement = 0;
  }
  const std::uint32_t end = ContentEnd(parent_);
  const std::string_view content = Text().substr(0, end);
  MXmlNode node;
  while (from < end) {
    const std::uint32_t after = ScanXmlNode(content, from, node);
    int kind = node.kind;
    if (kind == MXmlNodeEnd) return 0;
    if (kind == NodeElement) {
      if (nextElement && At(nextElement).start == node.start) {
        if (mask == 0 || (mask & NodeElement)) {
          current_ = nextElement;
          child_ = 0;
          ClearCurrentNode();
          return NodeElement;
        }
        from = At(nextElement).start + At(nextElement).length;
        prevElement = nextElement;
        nextElement = At(nextElement).next;
        continue;
      }
      kind = NodeError;  // a start tag the builder refused
    }
    if (mask == 0 || (mask & kind)) {
      current_ = prevElement;
      child_ = 0;
      nodeKind_ = kind;
      nodeOffset_ = node.start;
      nodeLength_ = after - node.start;
      return kind;
    }
    from = after;
  }
  return 0;
}

bool MXmlDocument::SavePosition(const char* name) {
  if (!name) return false;
  if (child_) {
    saved_.Save(name, child_, MXmlPositions::SavedChild);
  } else if (current_) {
    saved_.Save(name, current_, MXmlPositions::SavedCurrent);
  } else {
    saved_.Save(name, parent_, MXmlPositions::SavedParent);
  }
  return true;
}

bool MXmlDocument::RestorePosition(const char* name) {
  if (!name) return false;
  const MXmlPositions::Entry* e = saved_.Find(name);
  if (!e || (e->position != 0 && !IsElement(e->position))) return false;
  const Position p = e->position;
  switch (e->part) {
    case MXmlPositions::SavedChild:
      current_ = At(p).parent;
      parent_ = current_ ? At(current_).parent : 0;
      child_ = p;
      break;
    case MXmlPositions::SavedCurrent:
      parent_ = At(p).parent;
      current_ = p;
      child_ = 0;
      break;
    case MXmlPositions::SavedParent:
      parent_ = p;
      current_ = child_ = 0;
      break;
  }
  return ClearCurrentNode();
}
