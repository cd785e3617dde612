// MXmlDocument: one XML document held as a single narrow text (the process's multibyte code
// page, UTF-8) plus a table of element records that point into it. The parser is tolerant: it
// records the first problem in the error text and goes on. A cursor (parent, current element,
// child position, current non-element node) walks the tree; edits replace pieces of the text and
// keep the records consistent.
//
// The document never expands entity declarations, never loads a document type or anything else
// from outside, and only decodes the predefined and numeric character references.
//
// Positions are 32-bit: the high 16 bits number a block of 65,536 records, the low 16 bits the
// record in it; position 0 is the document itself. Text arguments are NUL-terminated narrow
// strings; a null pointer is an absent text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "framework/filers/mxmlpositions.h"
#include "framework/filers/mxmlrecords.h"
#include "framework/filers/mxmlscanner.h"

class MXmlDocument {
 public:
  using Position = std::uint32_t;

  // Node kinds, for FindNode masks, GetNodeKind and AddNode.
  static constexpr int NodeElement = MXmlNodeElement;
  static constexpr int NodeText = MXmlNodeText;
  static constexpr int NodeWhitespace = MXmlNodeWhitespace;
  static constexpr int NodeCData = MXmlNodeCData;
  static constexpr int NodeProcessingInstruction = MXmlNodeProcessingInstruction;
  static constexpr int NodeComment = MXmlNodeComment;
  static constexpr int NodeDocumentType = MXmlNodeDocumentType;
  static constexpr int NodeLoneEndTag = MXmlNodeLoneEndTag;
  static constexpr int NodeError = MXmlNodeError;

  // Option flags of the editing operations.
  static constexpr int FlagCData = 0x1;            // value as a CDATA section
  static constexpr int FlagNoLines = 0x2;          // no line break around the markup
  static constexpr int FlagSpaceBeforeSlash = 0x4; // value-less element as "<x />"
  static constexpr int FlagKeepReferences = 0x8;   // escaping copies "&amp;", "&#65;" unchanged
  static constexpr int FlagUnended = 0x10;         // value-less element as "<x>" without end tag
  static constexpr int FlagEscapeQuotes = 0x100;   // escaping also covers ' and "
  static constexpr int FlagReplace = 0x1000;       // replace the target's whole content
  static constexpr int FlagInsertBefore = 0x2000;  // before the reference node
  static constexpr int FlagChild = 0x4000;         // among the current element's children
  static constexpr int FlagCrLf = 0x8000;          // line breaks as CR LF instead of LF

  // Elements nested deeper than this make a document not well-formed.
  static constexpr std::size_t MaxDepth = 256;
  // Longest text a document holds.
  static constexpr std::size_t MaxLength = 0x7FFFFFF0;

  explicit MXmlDocument(const char* text = nullptr);
  MXmlDocument(const MXmlDocument& other) = default;
  MXmlDocument& operator=(const MXmlDocument& other) = default;
  ~MXmlDocument() = default;

  // Whole document.
  bool SetDocument(const char* text);
  // The same, taking the text over (up to its first NUL, as the form above reads it).
  bool SetDocument(std::string&& text);
  const std::string& GetDocument() const { return text_; }
  const std::string& GetError() const { return error_; }
  bool IsWellFormed() const;

  // Navigation.
  bool FindElement(const char* name = nullptr);
  bool FindChildElement(const char* name = nullptr);
  bool EnterElement();
  bool LeaveElement();
  int FindNode(int mask = 0);
  // Restarts the search of the current level at its first child: no current element, no child
  // position, no current node (the parent stays).
  void RestartLevel();
  // Restarts the search among the current element's children: no child position (the current
  // element and its parent stay).
  void RestartChildren() { child_ = 0; }
  // Back to the top of the document: no parent, current element, child position or node.
  void RestartDocument() {
    parent_ = current_ = child_ = 0;
    ClearCurrentNode();
  }
  Position GetParentPosition() const { return parent_; }
  Position GetCurrentPosition() const { return current_; }
  Position GetChildPosition() const { return child_; }
  // Makes pos the child position when it is an element child of the current element.
  bool SetChildPosition(Position pos) {
    if (!current_ || !IsElement(pos) || At(pos).parent != current_) return false;
    child_ = pos;
    return true;
  }
  // An element's first element child and next element sibling (0: none).
  Position GetFirstChildAt(Position pos) const { return IsElement(pos) ? At(pos).firstChild : 0; }
  Position GetNextSiblingAt(Position pos) const { return IsElement(pos) ? At(pos).next : 0; }
  int GetNodeKind() const { return nodeKind_; }  // 0 when there is no current node

  // Queries.
  std::string GetNodeName() const;
  std::string GetTagNameAt(Position pos) const;
  std::string GetText() const { return GetTextAt(current_); }
  std::string GetTextAt(Position pos) const;
  std::string GetAttribute(const char* name) const { return GetAttributeAt(current_, name); }
  std::string GetAttributeAt(Position pos, const char* name) const;
  std::string GetAttributeName(int index) const;
  std::string GetInnerMarkup() const { return GetInnerMarkupAt(current_); }
  std::string GetInnerMarkupAt(Position pos) const;
  std::string GetOuterMarkupAt(Position pos) const;
  std::string GetElementPath(Position pos) const;
  bool SavePosition(const char* name);
  bool RestorePosition(const char* name);
  // The same queries without a string of their own: views into the document text (valid until
  // the next edit), or into scratch (its storage reused) for a text or value that needed decoding.
  std::string_view GetTagNameViewAt(Position pos) const;
  std::string_view GetTextAt(Position pos, std::string& scratch) const;
  std::string_view GetAttributeAt(Position pos, const char* name, std::string& scratch) const;

  // Editing.
  bool AddElement(const char* name, const char* value, int flags = 0);
  bool AddElement(const char* name, int value, int flags = 0);
  bool AddNode(int kind, const char* text, int flags = 0);
  bool SetAttributeAt(Position pos, const char* name, const char* value);
  bool SetAttributeAt(Position pos, const char* name, int value);
  bool SetTextAt(Position pos, const char* text, int flags = 0);
  bool SetTextAt(Position pos, int value);
  bool SetElementContent(const char* markup);
  bool AddSubDocument(const char* markup, int flags = 0);
  bool RemoveElement();
  bool RemoveChildElement();
  bool RemoveNode();

  // Files, without line-end translation; UTF-8 files are converted to and from the code page.
  bool Load(const char* path);
  bool Load(const char16_t* path);
  bool Save(const char* path);
  bool Save(const char16_t* path);

  static std::string EscapeText(std::string_view text, int flags = 0);
  static std::string WrapCData(std::string_view text);
  static std::string GetDeclaredEncoding(std::string_view text);

 private:
  struct Record {  // trivial, so that record blocks are allocated without being written
    std::uint32_t start;
    std::uint32_t length;
    std::uint32_t startTagLength;
    std::uint32_t endTagLength;
    std::uint32_t flags : 8;
    // A common start tag's (RecordCommonTag) first attribute, from the "<" (0: none)
    std::uint32_t firstAttribute : 24;
    Position parent;
    Position firstChild;
    Position next;
    Position prev;  // the first child's holds the last child
    std::uint32_t lookupLength;  // of the name for lookups (XmlLookupName) after the "<"
  };
  enum : std::uint32_t {
    RecordFirstChild = 1,
    RecordUnended = 2,
    RecordErrorSeen = 4,
    RecordReleased = 8,
    RecordPlainText = 16,  // parsed content of character data without "<" or "&"
    RecordCommonTag = 32,  // parsed as a common start tag (MXmlCommonStartTag)
    RecordReferenceText = 64,  // parsed content of character data with "&" but without "<"
  };
  struct Insertion;
  // A markup parsed on a temporary record: its elements have offsets into the markup.
  struct ContentParse {
    Position temp = 0;
    Position firstNew = 0;
    Position topFirst = 0;
    Position topLast = 0;
    std::size_t topCount = 0;
    bool sawError = false;
  };
  class TreeBuilder;

  // Records.
  bool IsElement(Position pos) const {
    return pos != 0 && pos < records_.Size() && (records_[pos].flags & RecordReleased) == 0;
  }
  Record& At(Position pos) { return records_[pos]; }
  const Record& At(Position pos) const { return records_[pos]; }
  Position NewRecord() { return records_.Add(); }
  Position LastChild(Position parent) const;
  void LinkAfter(Position parent, Position prev, Position first, Position last);
  void AppendChild(Position parent, Position pos);
  void Unlink(Position pos);
  void ReleaseSubtree(Position pos);
  void ReleaseChildren(Position pos);
  void ShiftAfter(Position enclosing, Position firstAfter, std::int64_t delta);

  // Navigation helpers.
  bool FindNamedElement(const char* name);

  // Parsing.
  void Parse();
  ContentParse ParseContent(std::string_view markup);
  void AdoptContent(const ContentParse& parsed, Position parent, Position prev,
                    std::int64_t shift);

  // Text helpers.
  std::string_view Text() const { return text_; }
  std::string_view LookupNameOf(Position pos) const {
    return Text().substr(At(pos).start + 1, At(pos).lookupLength);
  }
  std::string_view ContentOf(Position pos) const;
  // GetTextAt's text of an element that may need decoding.
  std::string_view DecodedTextOf(Position pos, std::string& scratch) const;
  // GetAttributeAt's value found by the attribute tokenizer in text_[from, end).
  std::string_view TokenizedAttribute(std::uint32_t from, std::uint32_t end, std::uint32_t known,
                                      const char* name, std::string& scratch) const;
  std::uint32_t ContentEnd(Position pos) const;
  std::string NodeTextOf(int kind, std::uint32_t offset, std::uint32_t length) const;
  std::uint32_t WhitespaceAfter(std::uint32_t offset) const;

  // Editing helpers.
  bool Replace(std::uint32_t at, std::uint32_t removeLength, std::string_view insert,
               Position enclosing, Position firstAfter);
  bool Insert(Insertion& ins);
  bool PlaceInsertion(Insertion& ins, int flags) const;
  Position AddRecord(const Insertion& ins, std::uint32_t length, std::uint32_t startTagLength,
                     std::uint32_t endTagLength, bool unended);
  void MoveCursorTo(Position pos, const Insertion& ins);
  Position PreviousSibling(Position pos) const;
  bool RemoveElementAt(Position pos);
  void CursorToNodeBefore(Position prevElement, std::uint32_t offset);
  std::string NodeMarkup(int kind, std::string_view text, bool& refused) const;
  bool ClearCurrentNode() {
    nodeKind_ = current_ ? NodeElement : 0;
    nodeOffset_ = nodeLength_ = 0;
    return true;
  }

  // Files.
  bool LoadFile(std::FILE* file);
  bool SaveFile(std::FILE* file);

  std::string text_;
  std::string error_;
  Position parent_ = 0;
  Position current_ = 0;
  Position child_ = 0;
  Position releasedHead_ = 0;
  int nodeKind_ = 0;
  std::uint32_t nodeOffset_ = 0;
  std::uint32_t nodeLength_ = 0;
  // The RecordPlainText, RecordReferenceText and RecordCommonTag marks hold: no edit since the whole text was parsed.
  bool plainTextMarked_ = false;
  MXmlPositions saved_;
  MXmlRecords<Record> records_;
};
