/*
 * Splits XML text into nodes, one per call. ScanXmlNode fills the caller's node and returns the
 * offset where the next one starts, so passing that offset back in walks the text until
 * MXmlNodeEnd. Scan chooses a method by the characters at the offset, and each path ends by
 * setting the kind and length. Malformed markup becomes an error node with a message instead of
 * stopping the walk. Nothing is remembered between calls and elements are not paired, so an end
 * tag is always reported as a lone one.
 */
#include "framework/filers/mxmlscanner.h"

#include <cstring>
#include <utility>

namespace {

using Size = std::uint32_t;

// Character classes, one bit each.
enum : unsigned char {
  kSpace = 1,        // whitespace
  kNameEnd = 2,      // ends a scanned name: whitespace, "/", ">"
  kLookupEnd = 4,    // ends a lookup name: whitespace, "<>=\/?!"
  kNameStart = 8,    // starts a tag name: ":", "_", letters, anything from "a" up
  kValueEnd = 16,    // ends an unquoted value in a start tag: whitespace, ">"
};

struct CharTable {
  unsigned char bits[256] = {};
  constexpr CharTable() {
    for (unsigned char c : {' ', '\t', '\n', '\r'}) {
      bits[c] |= kSpace | kNameEnd | kLookupEnd | kValueEnd;
    }
    bits[static_cast<unsigned char>('/')] |= kNameEnd;
    bits[static_cast<unsigned char>('>')] |= kNameEnd | kValueEnd;
    for (char c : {'<', '>', '=', '\\', '/', '?', '!'}) bits[static_cast<unsigned char>(c)] |= kLookupEnd;
    bits[static_cast<unsigned char>(':')] |= kNameStart;
    bits[static_cast<unsigned char>('_')] |= kNameStart;
    for (int c = 'A'; c <= 'Z'; ++c) bits[c] |= kNameStart;
    // Includes the bytes from 128 up, so a tag name may start with a non-ASCII UTF-8 character.
    for (int c = 'a'; c < 256; ++c) bits[c] |= kNameStart;
  }
};
constexpr CharTable kTable;

inline bool Has(char c, unsigned char bit) {
  // The cast matters where char is signed: a byte above 127 would otherwise give a negative index.
  return (kTable.bits[static_cast<unsigned char>(c)] & bit) != 0;
}

std::string IncorrectMessage(const char* what, Size offset) {
  return std::string("Incorrect ") + what + " at offset " + std::to_string(offset);
}

std::string UnterminatedMessage(const char* what, Size offset) {
  return std::string(what) + " at offset " + std::to_string(offset) + " unterminated";
}

class Scanner {
 public:
  // Offsets are 32-bit, so the text must be shorter than 4 GiB.
  Scanner(std::string_view text, MXmlNode& node) : t_(text.data()), n_(static_cast<Size>(text.size())), node_(node) {}

  Size Scan(Size offset, bool inDoctype);

 private:
  Size Finish(Size end, int kind) {
    node_.kind = kind;
    node_.length = end - node_.start;
    return end;
  }
  // An error at `at`: the node runs on to the next ">" (included) or up to the next "<".
  Size Incorrect(const char* what, Size at) {
    // The message names the start of the node, while the search for its end begins at the faulty
    // character.
    node_.message = IncorrectMessage(what, node_.start);
    Size i = at;
    while (i < n_ && t_[i] != '>' && t_[i] != '<') ++i;
    if (i < n_ && t_[i] == '>') ++i;
    return Finish(i, MXmlNodeError);
  }
  Size Unterminated(const char* what) {
    node_.message = UnterminatedMessage(what, node_.start);
    // Tells an enclosing Doctype that the nested node ran off the end of the text.
    unterminated_ = true;
    return Finish(n_, MXmlNodeError);
  }
  Size Find(std::string_view terminator, Size from) const {
    std::string_view all(t_, n_);
    std::size_t at = all.find(terminator, from);
    return at == std::string_view::npos ? n_ : static_cast<Size>(at);
  }
  Size CharacterData(Size i);
  Size StartTag(Size s);
  Size EndTag(Size s);
  Size Terminated(Size from, std::string_view terminator, int kind, const char* what);
  Size Declaration(Size from);
  Size Doctype(Size s);
  Size Bang(Size s, bool inDoctype);

  const char* t_;
  Size n_;
  MXmlNode& node_;
  bool unterminated_ = false;
};

Size Scanner::CharacterData(Size i) {
  while (i < n_ && Has(t_[i], kSpace)) ++i;
  // Text keeps its leading whitespace, since the node still starts at the original offset.
  if (i >= n_ || t_[i] == '<') return Finish(i, MXmlNodeWhitespace);
  return Finish(static_cast<Size>(XmlFindChar(t_ + i, t_ + n_, '<') - t_), MXmlNodeText);
}

Size Scanner::StartTag(Size s) {
  Size i = s + 1;
  node_.nameStart = i;
  // Every character that ends a name also ends a lookup name, which comes first.
  while (i < n_ && !Has(t_[i], kLookupEnd)) ++i;
  // The two lengths can differ: "<a=b>" has the lookup name "a" and the scanned name "a=b".
  node_.lookupLength = i - node_.nameStart;
  while (i < n_ && !Has(t_[i], kNameEnd)) ++i;
  const Size nameEnd = i;
  node_.nameLength = nameEnd - node_.nameStart;
  for (;;) {
    // Looks for the ">" that closes the tag. Quotes count only after "=", where the value is
    // stepped over whole, so the first ">" in <a b="x>y"> does not end the tag.
    i = static_cast<Size>(XmlFindEither(t_ + i, t_ + n_, '=', '>') - t_);
    if (i >= n_) return Unterminated("Element tag");
    const char c = t_[i];
    if (c == '>') break;
    ++i;  // at "="
    while (i < n_ && Has(t_[i], kSpace)) ++i;
    // Goes back to the search, which finds nothing left and reports the tag as unterminated.
    if (i >= n_) continue;
    const char q = t_[i];
    if (q == '"' || q == '\'') {
      const char* close = XmlFindChar(t_ + i + 1, t_ + n_, q);
      if (close == t_ + n_) return Unterminated("Element tag");
      i = static_cast<Size>(close - t_) + 1;
    } else {
      while (i < n_ && !Has(t_[i], kValueEnd)) ++i;
    }
  }
  // i is at the closing ">"
  if (t_[i - 1] == '/' && i - 1 >= nameEnd) {
    // The slash marks an empty element only right after the name, whitespace or a quote. In "<a
    // b=x/>" it belongs to the unquoted value, so the element is not empty.
    const char before = t_[i - 2];
    node_.empty = i - 1 == nameEnd || Has(before, kSpace) || before == '"' || before == '\'';
  }
  return Finish(i + 1, MXmlNodeElement);
}

Size Scanner::EndTag(Size s) {
  Size i = s + 2;
  node_.nameStart = i;
  while (i < n_ && !Has(t_[i], kNameEnd)) ++i;
  node_.nameLength = i - node_.nameStart;
  const char* gt = XmlFindChar(t_ + i, t_ + n_, '>');
  if (gt == t_ + n_) return Unterminated("Element end tag");
  return Finish(static_cast<Size>(gt - t_) + 1, MXmlNodeLoneEndTag);
}

Size Scanner::Terminated(Size from, std::string_view terminator, int kind, const char* what) {
  const Size at = Find(terminator, from);
  if (at >= n_) return Unterminated(what);
  return Finish(at + static_cast<Size>(terminator.size()), kind);
}

// "<!E", "<!A", "<!N": up to ">" outside quotes.
Size Scanner::Declaration(Size from) {
  for (Size i = from; i < n_; ++i) {
    const char c = t_[i];
    if (c == '>') return Finish(i + 1, MXmlNodeDocumentType);
    if (c == '"' || c == '\'') {
      // A ">" inside quotes is skipped by jumping to the closing quote. A quote that is never
      // closed makes the declaration unterminated.
      const void* close = std::memchr(t_ + i + 1, c, n_ - i - 1);
      if (!close) break;
      i = static_cast<Size>(static_cast<const char*>(close) - t_);
    }
  }
  return Unterminated("Doctype");
}

// "<!D": up to ">", stepping over markup nested in the internal subset.
Size Scanner::Doctype(Size s) {
  Size i = s + 3;
  while (i < n_) {
    const char c = t_[i];
    if (c == '>') return Finish(i + 1, MXmlNodeDocumentType);
    if (c != '<') {
      ++i;
      continue;
    }
    MXmlNode inner;
    // The nested scanner gets the whole text, so its offsets need no conversion, and a node of its
    // own, so the doctype's start survives. Passing true makes Bang refuse another doctype, which
    // keeps the nesting one level deep.
    Scanner nested(std::string_view(t_, n_), inner);
    const Size after = nested.Scan(i, true);
    if (inner.kind == MXmlNodeError) {
      // Running off the end is reported as the doctype's own error. Any other error keeps the
      // inner message with its offset, and the doctype node ends where the inner one did.
      if (nested.unterminated_) return Unterminated("Doctype");
      node_.message = std::move(inner.message);
      return Finish(after, MXmlNodeError);
    }
    i = after;
  }
  return Unterminated("Doctype");
}

Size Scanner::Bang(Size s, bool inDoctype) {
  const Size i = s + 2;
  if (i >= n_) return Unterminated("tag");
  switch (t_[i]) {
    case '-':
      if (i + 1 >= n_) return Unterminated("tag");
      if (t_[i + 1] != '-') return Incorrect("comment tag", i + 1);
      // Searching from behind "<!--" keeps its dashes from serving as part of the terminator.
      return Terminated(s + 4, "-->", MXmlNodeComment, "Comment");
    case '[':
      if (inDoctype) return Incorrect("! tag", i);
      if (i + 1 >= n_) return Unterminated("tag");
      if (t_[i + 1] != 'C') return Incorrect("tag", i + 1);
      return Terminated(s + 3, "]]>", MXmlNodeCData, "CDATA Section");
    case 'D':
      if (inDoctype) return Incorrect("! tag", i);
      return Doctype(s);
    case 'E':
    case 'A':
    case 'N':
      return Declaration(i + 1);
    default:
      return Incorrect("! tag", i);
  }
}

Size Scanner::Scan(Size offset, bool inDoctype) {
  // All fields are reset because callers reuse one node for successive scans.
  node_.start = offset;
  node_.length = 0;
  node_.nameStart = node_.nameLength = node_.lookupLength = 0;
  node_.empty = false;
  node_.message.clear();
  if (offset >= n_) {
    node_.kind = MXmlNodeEnd;
    return n_;
  }
  if (t_[offset] != '<') return CharacterData(offset);
  const Size i = offset + 1;
  if (i >= n_) return Unterminated("tag");
  const char c = t_[i];
  if (c == '/') return EndTag(offset);
  if (c == '?') {
    node_.nameStart = i + 1;
    Size j = i + 1;
    while (j < n_ && !Has(t_[j], kNameEnd) && t_[j] != '?') ++j;
    node_.nameLength = j - node_.nameStart;
    return Terminated(offset + 2, "?>", MXmlNodeProcessingInstruction,
                      "Processing instruction");
  }
  if (c == '!') return Bang(offset, inDoctype);
  if (Has(c, kNameStart)) return StartTag(offset);
  return Incorrect("tag name character", i);
}

}  // namespace

std::uint32_t ScanXmlNode(std::string_view text, std::uint32_t offset, MXmlNode& node) {
  Scanner scanner(text, node);
  return scanner.Scan(offset, false);
}

std::string_view XmlLookupName(std::string_view text, std::uint32_t tagStart) {
  // tagStart must be the offset of a "<" within text. The run found is the one StartTag measures
  // as lookupLength.
  std::size_t i = tagStart + 1;
  while (i < text.size() && !Has(text[i], kLookupEnd)) ++i;
  return text.substr(tagStart + 1, i - tagStart - 1);
}
