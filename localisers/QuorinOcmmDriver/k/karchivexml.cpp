// The XML archive.
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/fltmatrixtext.h"
#include "localisers/QuorinOcmmDriver/k/kfilehandler.h"
#include "platform/files/text_file.h"

namespace {

using Doc = MXmlDocument;

// Every element the archive adds is a child of the current element, followed by CR LF.
constexpr int kAddFlags = Doc::FlagChild | Doc::FlagCrLf;

// The declaration stands apart from the definition so that it can carry the attribute by which the
// compiler checks each format against its arguments.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatText(const char* format, ...) {
  // A result has to stay below 64 characters, because n, the full length, is also the length
  // copied from the buffer. The longest format used here, %.16g, needs at most 23: a sign, 16
  // digits, a point and a four-character exponent such as e+10 or e-308 with its three digits.
  char buffer[64];
  va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

// The decimal conversion: leading white space, an optional sign, the digits up to the first
// other character, modulo 2 to the power 32; 0 without digits.
std::uint32_t Decimal(std::string_view text) {
  // Parsing cannot fail: it stops quietly at the first character that does not fit. "12abc" gives
  // 12, "abc" gives 0 and "4294967296" wraps round to 0.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // The sign is stepped over whichever it is, and only a minus is remembered.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<unsigned>(text[i] - '0');
  // Unsigned subtraction gives the two's complement pattern, so "-1" becomes 4294967295, which
  // DecimalInt turns back into -1.
  return negative ? 0u - value : value;
}
// The same 32 bits taken as signed: "4294967295" and "-1" both give -1.
int DecimalInt(std::string_view text) { return static_cast<std::int32_t>(Decimal(text)); }

// The floating conversion of the leading part of the text (0 when there is none).
double Floating(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The kinds: the word of an unnamed value, the text written, the value read.
struct Kind {
  // The argument of Word serves only to pick the overload; its value is not looked at. The word
  // becomes the element name of an unnamed value, so changing one would make unnamed values in
  // existing archives impossible to find.
  static const char* Word(char) { return "CHAR"; }
  static const char* Word(unsigned char) { return "UCHAR"; }
  static const char* Word(short) { return "SHORT"; }
  static const char* Word(unsigned short) { return "USHORT"; }
  static const char* Word(int) { return "INT"; }
  static const char* Word(unsigned int) { return "UINT"; }
  static const char* Word(long) { return "LONG"; }
  static const char* Word(unsigned long) { return "ULONG"; }
  static const char* Word(float) { return "FLOAT"; }
  static const char* Word(double) { return "DOUBLE"; }
  static const char* Word(bool) { return "BOOL"; }
  static const char* Word(const std::string&) { return "TEXT"; }

  // A single CHAR is written as a number, not as a character: 'A' becomes "65". The step through
  // signed char gives byte 0xFF the text "-1" whether or not plain char is signed on the platform.
  static std::string Text(char v) {
    return FormatText("%hd", static_cast<short>(static_cast<signed char>(v)));
  }
  static std::string Text(unsigned char v) {
    return FormatText("%hu", static_cast<unsigned short>(v));
  }
  static std::string Text(short v) { return FormatText("%hd", v); }
  static std::string Text(unsigned short v) { return FormatText("%hu", v); }
  static std::string Text(int v) { return FormatText("%d", v); }
  static std::string Text(unsigned int v) { return FormatText("%u", v); }
  // LONG and ULONG are 32-bit values.
  static std::string Text(long v) {
    // Where long has 64 bits, the upper half is dropped before printing, so 4294967301 is written
    // as "5".
    return FormatText("%ld", static_cast<long>(static_cast<std::int32_t>(v)));
  }
  static std::string Text(unsigned long v) {
    return FormatText("%lu", static_cast<unsigned long>(static_cast<std::uint32_t>(v)));
  }
  // Six significant digits for a FLOAT and fifteen for a DOUBLE: 1234567.0f becomes "1.23457e+06".
  // A value read back may therefore differ from the one written in its last places.
  static std::string Text(float v) { return FormatText("%.6g", static_cast<double>(v)); }
  static std::string Text(double v) { return FormatText("%.15g", v); }
  static std::string Text(bool v) { return v ? "true" : "false"; }
  static std::string Text(const std::string& v) { return v; }

  // The mask keeps the low byte, which undoes Text(char): "-1" is 4294967295, masked 255, and as a
  // char the byte 0xFF again. A number out of range wraps, so "300" gives 44.
  static void Read(const std::string& t, char* v) { *v = static_cast<char>(Decimal(t) & 0xFFu); }
  static void Read(const std::string& t, unsigned char* v) {
    *v = static_cast<unsigned char>(Decimal(t));
  }
  // The same wrapping as for CHAR, over 16 bits: "-1" gives 65535 and so -1 as a short, and
  // "70000" gives 4464.
  static void Read(const std::string& t, short* v) {
    *v = static_cast<short>(Decimal(t) & 0xFFFFu);
  }
  static void Read(const std::string& t, unsigned short* v) {
    *v = static_cast<unsigned short>(Decimal(t));
  }
  static void Read(const std::string& t, int* v) { *v = DecimalInt(t); }
  static void Read(const std::string& t, unsigned int* v) { *v = Decimal(t); }
  // A LONG passes through 32 signed bits and is then widened with its sign, so "4294967295" reads
  // as -1 even where long has 64 bits. The ULONG form below widens without a sign and gives
  // 4294967295.
  static void Read(const std::string& t, long* v) { *v = DecimalInt(t); }
  static void Read(const std::string& t, unsigned long* v) { *v = Decimal(t); }
  static void Read(const std::string& t, float* v) { *v = static_cast<float>(Floating(t)); }
  static void Read(const std::string& t, double* v) { *v = Floating(t); }
  // The first character decides for a word, so "true" and "Txyz" both count as true. Otherwise
  // only the number 1 does: "1" and " 1" are true, while "2", "false" and an empty text are false.
  static void Read(const std::string& t, bool* v) {
    *v = !t.empty() && (t[0] == 't' || t[0] == 'T' || Decimal(t) == 1);
  }
  static void Read(const std::string& t, std::string* v) { *v = t; }

  // A value's text in a matrix row.
  static std::string Cell(char v) { return std::string(1, v); }
  // In matrix rows CHAR and UCHAR stand as the character itself, unlike in Text, where they are
  // numbers. StoreToken has a branch for such tokens.
  static std::string Cell(unsigned char v) { return std::string(1, static_cast<char>(v)); }
  static std::string Cell(short v) { return std::to_string(v); }
  static std::string Cell(unsigned short v) { return std::to_string(v); }
  static std::string Cell(int v) { return std::to_string(v); }
  static std::string Cell(unsigned int v) { return std::to_string(v); }
  static std::string Cell(long v) { return std::to_string(static_cast<std::int32_t>(v)); }
  static std::string Cell(unsigned long v) { return std::to_string(static_cast<std::uint32_t>(v)); }
  static std::string Cell(float v) { return FormatText("%.6g", static_cast<double>(v)); }
  // A DOUBLE in a matrix row keeps one significant digit more than a single DOUBLE does in Text.
  static std::string Cell(double v) { return FormatText("%.16g", v); }
  // TEXT goes into the row as it is. ReadTypedMatrix splits rows at ";", so a cell is expected to
  // hold none.
  static std::string Cell(const std::string& v) { return v; }
};

// Whether a matrix token begins with a number: a digit, or a sign or full stop before one.
bool StartsNumber(const std::string& token) {
  // At most one sign and one full stop are stepped over, in that order, before a digit is
  // required: "-.5" and "7x" pass, while "-", "." and "-a" do not.
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  if (i < token.size() && token[i] == '.') ++i;
  return i < token.size() && token[i] >= '0' && token[i] <= '9';
}

// A numeric matrix token into an element; an empty token, or one that is no number, leaves it.
template <class T>
void StoreToken(const std::string& token, T* value) {
  // Leaving the element alone lets a caller preset defaults that survive blank cells.
  if (token.empty()) return;
  if constexpr (std::is_floating_point_v<T>) {
    char* end = nullptr;
    const double read = std::strtod(token.c_str(), &end);
    // strtod sets end to the start of the text when it converts nothing. Without this test a word
    // would overwrite the element with 0.
    if (end != token.c_str()) *value = static_cast<T>(read);
  } else {
    // For CHAR a token such as "A" stands for the character, of which the first is taken. A token
    // such as "65" or "-3" goes on to the numeric branch.
    if (std::is_same_v<T, char> && !StartsNumber(token)) {
      *value = static_cast<T>(token[0]);
      return;
    }
    char* end = nullptr;
    std::int64_t read = 0;
    // A token with a full stop is read as floating point and cut towards zero, so "3.7" gives 3,
    // "-3.7" gives -3 and "1.5e3" gives 1500.
    if (token.find('.') != std::string::npos) {
      const double d = std::strtod(token.c_str(), &end);
      // The bound lies just below 2 to the power 63, beyond which the conversion to a 64-bit
      // integer is undefined. The comparison is negated because every comparison with NaN is
      // false, so NaN is turned away as well.
      if (end == token.c_str() || !(std::fabs(d) < 9.2e18)) return;  // NaN and the far range
      read = static_cast<std::int64_t>(d);
    } else {
      // Base 10 is fixed, so "010" is ten. Without a full stop an exponent is not understood:
      // "1e3" gives 1.
      read = std::strtoll(token.c_str(), &end, 10);
      if (end == token.c_str()) return;
    }
    *value = static_cast<T>(read);  // modulo the type's range
  }
}

}  // namespace

// No file is touched here; that waits for Open. With an empty file name the archive works in
// memory alone, through SetContents and GetContents: Open refuses with 1124 and Close returns 0
// without saving.
KArchiveXML::KArchiveXML(std::string fileName, int placementMode, bool enciphered, std::string key)
    : KArchive(enciphered, std::move(key)),
      m_fileName(std::move(fileName)),
      m_placementMode(placementMode) {}

// Nothing here calls Close, so changes held in the document need an explicit Close before the
// archive goes.
KArchiveXML::~KArchiveXML() = default;

const std::string& KArchiveXML::GetArchiveType() const {
  // The static keeps the returned reference valid after the call and shared by all archives.
  static const std::string type = "XML";
  return type;
}

// Root is used where a failure is found, and Cascade further down where a called step has failed,
// to add the code of the operation around it. Both hand the code back so that a caller can record
// and return in one statement; the caller sees the outermost code.
int KArchiveXML::Root(int code) const {
  KErrorHandler::GetForCurrentThread()->SetRootError(code,
                                                     KErrorMap::GetInstance().GetErrorText(code));
  return code;
}

// The detail is a run of $key="value" pairs, such as the file path in Open, handed over for the
// message text of the code.
int KArchiveXML::RootWithDetail(int code, const std::string& detail) const {
  KErrorHandler::GetForCurrentThread()->SetRootError(
      code, KErrorMap::GetInstance().GetErrorTextWithDetail(code, detail));
  return code;
}

// Called after the inner step has returned, so that the root error is recorded before the code of
// the outer operation.
int KArchiveXML::Cascade(int code) const {
  KErrorHandler::GetForCurrentThread()->SetError(code, KErrorMap::GetInstance().GetErrorText(code));
  return code;
}

// ---- Document, file and text ----

void KArchiveXML::NewDocument() {
  // The old content goes first; then one document element is made, since every entry is added
  // below an element and writes are refused without one.
  m_doc.SetDocument("");
  m_doc.RestartDocument();
  m_doc.AddElement("KArchiveXML", nullptr, Doc::FlagCrLf);
  m_doc.SetAttributeAt(m_doc.GetCurrentPosition(), "version", "2.0");
  // The last references and the index describe elements of the previous document, so they must not
  // outlive it.
  m_lastReference.clear();
  m_index.Clear();
}

// Brings the file into the document and sets the lookup state back to the start. A missing file is
// an error for a read-only archive; otherwise an empty archive is written first and then loaded
// like any other, so that both cases share the code below.
int KArchiveXML::Open(bool readOnly) {
  // This has to be set before the call of Close below, which writes nothing while the archive
  // counts as read-only.
  m_readOnly = readOnly;
  m_depth = 0;
  m_counter = 0;
  m_lastReference.clear();
  std::string detail = "$filepath=\"" + m_fileName + "\"";
  if (m_fileName.empty()) return Root(1124);
  // Opening for reading is only a probe for the file; the handle is closed again before anything
  // is loaded.
  if (std::FILE* test = platform::OpenFile(m_fileName, "r")) {
    if (std::fclose(test) != 0) return RootWithDetail(1123, detail);
  } else if (readOnly) {
    return RootWithDetail(1125, detail);
  } else {
    NewDocument();
    // Saving at once shows early whether the file can be created, and gives the load below
    // something to read.
    if (Close() != 0) return Cascade(1122);
  }
  if (!readOnly && KFileHandler::CheckPermissions(m_fileName) != 0) return Cascade(1148);
  bool loaded = false;
  if (!IsEnciphered()) {
    loaded = m_doc.Load(m_fileName.c_str());
  } else {
    // An enciphered file is read here as raw bytes, because the text must be deciphered before the
    // document can parse it. Binary mode keeps the bytes free of line end conversion.
    std::string text;
    bool complete = false;
    if (std::FILE* file = platform::OpenFile(m_fileName, "rb")) {
      char buffer[65536];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
      // fread returns 0 both at the end and on an error, so ferror tells them apart. A text read
      // only in part is not deciphered.
      complete = !std::ferror(file);
      std::fclose(file);
    }
    // DecryptText gets only what stands before the first NUL byte. A file that begins with one
    // counts as empty and fails to load.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    if (complete && !text.empty() && DecryptText(text)) {
      loaded = m_doc.SetDocument(std::move(text));
    } else {
      // Without this the document of an earlier Open would still be there after the failure.
      m_doc.SetDocument("");
    }
  }
  // The index holds positions in the document just replaced, so it is emptied whether or not the
  // load succeeded.
  m_doc.RestartDocument();
  m_index.Clear();
  if (loaded) return 0;
  // The parser's message is fetched before the document is emptied on the next line.
  detail += "$xmlError=\"" + m_doc.GetError() + "\"";
  m_doc.SetDocument("");  // nothing of a document that is not well formed is used
  RootWithDetail(1126, detail);
  return Cascade(1121);
}

// Saves the document and leaves it loaded, so the archive can be used further. An archive without
// a file name or opened read-only has nothing to save and reports success.
int KArchiveXML::Close() {
  if (m_fileName.empty() || m_readOnly) return 0;
  // Numbering starts again, so a second pass that writes the same unnamed values in the same order
  // meets the same "ref" numbers and replaces those elements instead of adding new ones.
  m_counter = 0;
  bool saved = false;
  if (!IsEnciphered()) {
    saved = m_doc.Save(m_fileName.c_str());
  } else {
    // The text is enciphered in a copy; the document in memory stays readable.
    std::string text = m_doc.GetDocument();
    if (EncryptText(text)) {
      if (std::FILE* file = platform::OpenFile(m_fileName, "wb")) {
        saved = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // fclose stands first so that it runs even after a short write, and its result counts
        // because buffered data may fail to reach the disk only then.
        saved = std::fclose(file) == 0 && saved;
      }
    }
  }
  if (saved) return 0;
  Root(1134);
  return Cascade(1120);
}

// Takes the document from a string instead of a file; an empty string starts a new archive. The
// file name is kept, so a later Close of a writable archive saves this content to that file.
int KArchiveXML::SetContents(const std::string& text, bool readOnly) {
  m_lastReference.clear();
  m_index.Clear();
  if (!text.empty()) {
    // An explicit copy, since the parameter is const and the document takes over the string it is
    // given.
    if (!m_doc.SetDocument(std::string(text))) {
      m_doc.SetDocument("");  // a text that is not well formed leaves no element behind
      // This return leaves the read-only state and the counter as they were.
      return Root(1147);
    }
    m_doc.RestartDocument();
  } else {
    NewDocument();
  }
  m_readOnly = readOnly;
  m_counter = 0;
  return 0;
}

// The text is plain even for an enciphered archive, because enciphering happens only on the way to
// the file.
std::string KArchiveXML::GetContents() { return m_doc.GetDocument(); }

// ---- Element helpers ----

bool KArchiveXML::IsValidTagName(const std::string& name) {
  // A narrower rule than XML's own: ASCII letters, digits, ".", "_" and "-", with a letter or "_"
  // first. "cell0" passes, while "2nd", "a b" and "a:b" do not. The comparisons are written out so
  // that the locale has no say.
  if (name.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(name[0]) && name[0] != '_') return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

// After a restart there is no current position, and FindElement then moves to the document
// element. That move is wanted: writes add their elements below it. False means the document has
// no element at all.
bool KArchiveXML::HasCurrentElement() {
  return m_doc.GetCurrentPosition() != 0 || m_doc.FindElement();
}

// At the top level the whole document is restarted. Inside an entered object or array only its
// children are, since a full restart would lose the element the caller is in. This depends on
// m_depth matching the Enter and Leave calls.
void KArchiveXML::StartLookup() {
  if (m_depth == 0) {
    m_doc.RestartDocument();
  } else {
    m_doc.RestartChildren();
  }
}

int KArchiveXML::ChildReference() const {
  std::string scratch;
  return DecimalInt(m_doc.GetAttributeAt(m_doc.GetChildPosition(), "ref", scratch));
}

// Decides whether the child at the current position answers a read, and records its "ref" if so.
// Unnamed reads take elements of one kind in rising "ref" order: with INT elements numbered 2 and
// 5, the first read takes 2, the second refuses 2 and takes 5, and a third finds nothing. Each
// element name has its own last number, so INT and TEXT reads do not disturb each other.
bool KArchiveXML::AcceptElement(const std::string& name, const std::string& element) {
  const int reference = ChildReference();
  if (name.empty()) {
    const auto last = m_lastReference.find(element);
    // An unnamed read refuses an element without "ref", since its 0 is never above the last
    // number.
    if (reference <= (last == m_lastReference.end() ? 0 : last->second)) return false;
  } else if (element == "SETTINGS" && ChildAttribute("name") != name) {
    return false;
  }
  // An element without "ref" leaves 0, which a missing entry stands for.
  if (reference != 0) {
    m_lastReference[element] = reference;
  } else if (const auto last = m_lastReference.find(element); last != m_lastReference.end()) {
    // Accepting an element without a number sets the count for its name back, so unnamed reads of
    // that name start over.
    last->second = 0;
  }
  return true;
}

const std::vector<Doc::Position>* KArchiveXML::Named(const std::string& element) {
  // A name that is no tag name matches elements as the document's own lookup does.
  if (!IsValidTagName(element)) return nullptr;
  // The index is kept by parent, so a current element must be set before its position can serve as
  // the key.
  if (m_doc.GetCurrentPosition() == 0 && !m_doc.FindElement()) return nullptr;
  // The pointer leads into the index itself and holds only as long as the index is not changed.
  return &m_index.Children(m_doc, m_doc.GetCurrentPosition(), element);
}

// Tries the children called element until accept agrees, and leaves the child position on that
// one. The indexed way looks at all of them from the first; the other way goes on from the current
// child, which is why callers restart the children beforehand. accept must not add or remove
// elements, because it runs while the index's list is being walked.
template <class Accept>
bool KArchiveXML::FindNamed(const std::string& element, Accept accept) {
  if (const std::vector<Doc::Position>* named = Named(element)) {
    for (const Doc::Position child : *named) {
      m_doc.SetChildPosition(child);
      if (accept()) return true;
    }
    return false;
  }
  while (FindChild(element)) {
    if (accept()) return true;
  }
  return false;
}

bool KArchiveXML::FindAccepted(const std::string& name, const std::string& element) {
  return FindNamed(element, [&] { return AcceptElement(name, element); });
}

// The lookup of the writes: it finds the element a new value may take over. That is one without
// "ref", as named values have, or one whose "ref" equals the counter. Single values, compounds and
// objects raise the counter first, so the first unnamed INT after a Close looks for number 1 and
// leaves number 2 alone.
bool KArchiveXML::FindUnreferenced(const std::string& element) {
  m_doc.RestartChildren();
  return FindNamed(element, [&] {
    const int reference = ChildReference();
    return reference == 0 || reference == m_counter;
  });
}

void KArchiveXML::AddChild(const std::string& element, const std::string& text) {
  // When the document refuses the element, the index is left alone too, so the two stay in step.
  if (!m_doc.AddElement(element.c_str(), text.c_str(), kAddFlags)) return;
  const Doc::Position child = m_doc.GetChildPosition();
  // The index has to learn of each addition, or later lookups by name would miss the element. The
  // last argument tells it whether the new child is the last among its siblings.
  m_index.Added(m_doc.GetCurrentPosition(), child, element, m_doc.GetNextSiblingAt(child) == 0);
}

// Puts an empty or single-text element in place of an existing one; false means there was none and
// the caller has to add it. The old attributes and children go with the old element, so callers
// set "ref" again and write the content of a compound afresh.
bool KArchiveXML::ReplaceElementData(const std::string& element, const std::string& text) {
  if (FindUnreferenced(element)) {
    // A new element in the old one's place: after its previous sibling, or first.
    const Doc::Position old = m_doc.GetChildPosition();
    // After the removal the child position is on the previous sibling, or 0 when the first child
    // went. In that case the new element needs the insert-before flag to become the first again.
    m_doc.RemoveChildElement();
    const int before = m_doc.GetChildPosition() == 0 ? Doc::FlagInsertBefore : 0;
    m_doc.AddElement(element.c_str(), text.c_str(), kAddFlags | before);
    // The index swaps the old position for the new one; left as it was, it would lead to a removed
    // element.
    m_index.Replaced(m_doc.GetCurrentPosition(), element, old, m_doc.GetChildPosition());
    return true;
  }
  if (m_placementMode == 0) m_doc.RestartChildren();  // the next element goes after the last
  return false;
}

// Unlike ReplaceElementData this keeps the element it finds, with its children, and renews only
// the class attributes. The object then rewrites its entries one by one, and entries it does not
// write stay in the archive.
bool KArchiveXML::FindObjectElement(const std::string& element, const KAnyObject& object) {
  if (FindUnreferenced(element)) {
    const Doc::Position child = m_doc.GetChildPosition();
    m_doc.SetAttributeAt(child, "classID", object.GetClassId());
    m_doc.SetAttributeAt(child, "type", object.GetClassName());
    return true;
  }
  if (m_placementMode == 0) m_doc.RestartChildren();
  return false;
}

// An unnamed object goes under SETTINGS, the same word ReadObjectElement looks for.
void KArchiveXML::AddObjectElement(const KAnyObject& object, const std::string& name) {
  AddChild(name.empty() ? "SETTINGS" : name, std::string());
  const Doc::Position child = m_doc.GetChildPosition();
  m_doc.SetAttributeAt(child, "type", object.GetClassName());
  m_doc.SetAttributeAt(child, "classID", object.GetClassId());
  if (name.empty()) m_doc.SetAttributeAt(child, "ref", object.GetArchiveReference());
}

// Counts the direct children of the child found last. The array must be the child again when this
// returns, because the readers enter it next. EnterElement and LeaveElement are called directly,
// as the depth is the same before and after.
int KArchiveXML::CountChildElements() {
  if (m_doc.GetCurrentPosition() == 0 || m_doc.GetChildPosition() == 0) return 0;
  m_doc.EnterElement();
  int count = 0;
  while (m_doc.FindChildElement()) ++count;
  m_doc.LeaveElement();
  return count;
}

// Each Enter needs its Leave on every way out, failures included. Otherwise m_depth stays raised,
// and the next StartLookup searches below the wrong element.
void KArchiveXML::Enter() {
  m_doc.EnterElement();
  ++m_depth;
}

void KArchiveXML::Leave() {
  m_doc.LeaveElement();
  --m_depth;
}

// Starts an array or matrix: its element is emptied or added, numbered if unnamed, and entered.
// After a result of 0 the caller has to call Leave; after a refusal nothing has been entered.
int KArchiveXML::BeginCompound(const std::string& name, const char* anonymous, bool raiseCounter) {
  const std::string element = name.empty() ? anonymous : name;
  // The checks come before the counter is raised, so a refused write uses up no number.
  if (!IsValidTagName(element) || !HasCurrentElement()) return Root(1144);
  if (raiseCounter) ++m_counter;
  if (!ReplaceElementData(element, std::string())) AddChild(element, std::string());
  if (name.empty()) m_doc.SetAttributeAt(m_doc.GetChildPosition(), "ref", m_counter);
  Enter();
  return 0;
}

// Finds the element and leaves the child position on it without entering, so that callers can
// check the count and the target pointer first.
bool KArchiveXML::FindCompound(const std::string& name, const char* anonymous) {
  StartLookup();
  return FindAccepted(name, name.empty() ? anonymous : name);
}

// ---- Single values ----

template <class T>
int KArchiveXML::WriteSingle(const std::string& name, T value) {
  // The path of every single value: text from Kind, element name from the caller or the kind, then
  // a replacement in place or an addition. An unnamed int 5 written first becomes an element INT
  // with "ref" 1 and the text 5.
  if (m_readOnly) return Root(1115);
  const std::string text = Kind::Text(value);
  const std::string element = name.empty() ? Kind::Word(value) : name;
  // Without a document element there is nothing to add to.
  if (!IsValidTagName(element) || !HasCurrentElement()) return Root(1144);
  // Named values raise the counter as well, so the numbers of unnamed ones may have gaps. Reading
  // needs them only to rise.
  ++m_counter;
  // A rewritten unnamed value keeps its "ref": without it the next unnamed write of the kind
  // would take the same element again.
  if (!ReplaceElementData(element, text)) AddChild(element, text);
  if (name.empty()) m_doc.SetAttributeAt(m_doc.GetChildPosition(), "ref", m_counter);
  return 0;
}

template <class T>
int KArchiveXML::ReadSingle(const std::string& name, T* value) {
  // A default value of T picks the same word that WriteSingle used for the kind.
  const std::string element = name.empty() ? Kind::Word(T()) : name;
  // The search starts at the first child each time, so named values can be read in any order.
  // Unnamed reads still move on, because AcceptElement refuses the numbers already taken.
  m_doc.RestartChildren();
  if (!FindAccepted(name, element)) return Root(1113);
  // The pointer is checked after the lookup, so a missing entry is reported as 1113 even for a
  // null pointer, and an unnamed read with null has already used up its element.
  if (!value) return Root(1112);
  // The conversion reports no failure: a text without a number reads as 0.
  Kind::Read(m_doc.GetTextAt(m_doc.GetChildPosition()), value);
  return 0;
}

// clang-format off
int KArchiveXML::WriteObject(std::string name, unsigned long value) { return WriteSingle(name, value); }
// The overload called fixes the kind, and with it the element name of an unnamed value. Passing an
// int where a short was meant writes INT, which an unnamed read into a short will not find.
int KArchiveXML::WriteObject(std::string name, unsigned int value) { return WriteSingle(name, value); }
int KArchiveXML::WriteObject(std::string name, unsigned short value) { return WriteSingle(name, value); }
int KArchiveXML::WriteObject(std::string name, unsigned char value) { return WriteSingle(name, value); }
// The template argument is given outright so that the text is handed on by reference instead of
// being copied.
int KArchiveXML::WriteObject(std::string name, std::string value) { return WriteSingle<const std::string&>(name, value); }
int KArchiveXML::WriteObject(std::string name, bool value) { return WriteSingle(name, value); }
int KArchiveXML::WriteObject(std::string name, double value) { return WriteSingle(name, value); }
int KArchiveXML::WriteObject(std::string name, float value) { return WriteSingle(name, value); }
int KArchiveXML::WriteObject(std::string name, long value) { return WriteSingle(name, value); }
int KArchiveXML::WriteObject(std::string name, int value) { return WriteSingle(name, value); }
int KArchiveXML::WriteObject(std::string name, short value) { return WriteSingle(name, value); }
int KArchiveXML::WriteObject(std::string name, char value) { return WriteSingle(name, value); }
// Each overload reads the kind its pointer names and must match the kind written when the name is
// empty. With a name, any kind can be read from the text.
int KArchiveXML::ReadObject(std::string name, unsigned long* value) { return ReadSingle(name, value); }
int KArchiveXML::ReadObject(std::string name, unsigned int* value) { return ReadSingle(name, value); }
int KArchiveXML::ReadObject(std::string name, unsigned short* value) { return ReadSingle(name, value); }
int KArchiveXML::ReadObject(std::string name, unsigned char* value) { return ReadSingle(name, value); }
int KArchiveXML::ReadObject(std::string name, std::string* value) { return ReadSingle(name, value); }
int KArchiveXML::ReadObject(std::string name, bool* value) { return ReadSingle(name, value); }
int KArchiveXML::ReadObject(std::string name, double* value) { return ReadSingle(name, value); }
int KArchiveXML::ReadObject(std::string name, float* value) { return ReadSingle(name, value); }
int KArchiveXML::ReadObject(std::string name, long* value) { return ReadSingle(name, value); }
int KArchiveXML::ReadObject(std::string name, int* value) { return ReadSingle(name, value); }
int KArchiveXML::ReadObject(std::string name, short* value) { return ReadSingle(name, value); }
int KArchiveXML::ReadObject(std::string name, char* value) { return ReadSingle(name, value); }
// clang-format on

int KArchiveXML::WriteObject(std::string name, const FltMatrix* matrix) {
  // The matrix is formatted into one string and stored as a TEXT value, so an unnamed one takes
  // its turn among the unnamed TEXT elements. A null matrix is written as an empty text.
  std::ostringstream text;
  text.precision(15);
  if (matrix) text << *matrix;
  return WriteObject(std::move(name), text.str());
}

int KArchiveXML::ReadObject(std::string name, FltMatrix* matrix) {
  std::string text;
  // A failed text read is passed on with its own code; 1146 means that the entry was found but
  // could not be turned into a matrix, or that there was no matrix to fill.
  if (const int result = ReadObject(std::move(name), &text)) return result;
  if (!matrix) return Root(1146);
  std::istringstream in(text);
  if (!(in >> *matrix)) return Root(1146);
  return 0;
}

// ---- Objects ----

int KArchiveXML::WriteObjectElement(const std::string& name, KAnyObject& object,
                                    bool searchAnyName) {
  // Writes an object as an element of its own: the class goes into attributes, and the object then
  // writes its members through this same archive, one level further down.
  if (m_readOnly) return Root(1115);
  const std::string element = name.empty() ? "SETTINGS" : name;
  if (!IsValidTagName(element) || !HasCurrentElement()) return Root(1144);
  const int reference = object.GetArchiveReference();
  // The object gets the counter as its reference when it has none, or has one that this run has
  // not reached yet. With the counter at 5, a reference of 0 or 9 becomes 5, while 3 is kept. With
  // the counter at 0 nothing is assigned, as 0 stands for no reference.
  if (m_counter != 0 && (reference == 0 || reference >= m_counter)) {
    object.SetArchiveReference(m_counter);
  }
  ++m_counter;
  if (!FindObjectElement(searchAnyName ? name : element, object)) {
    AddObjectElement(object, name);
    // This takes the place of the object's own reference that AddObjectElement has put in "ref".
    // Rewrites find the element by the counter, and unnamed reads go by its rising order.
    if (name.empty()) m_doc.SetAttributeAt(m_doc.GetChildPosition(), "ref", m_counter);
  }
  Enter();
  // The result is held until after Leave, so the position is right again even when the object
  // fails.
  const int result = object.WriteObject(*this);
  Leave();
  return result != 0 ? Cascade(1114) : 0;
}

int KArchiveXML::WriteObject(std::string name, KAnyObject* object) {
  // A null object is an error, but a read-only archive is reported first, as it is for other
  // objects.
  if (!object) return m_readOnly ? Root(1115) : Root(1114);
  return WriteObjectElement(name, *object, false);
}

int KArchiveXML::WriteObject(std::string name, KAnyObject& object) {
  return WriteObjectElement(name, object, true);
}

int KArchiveXML::WriteObject(std::string name, KAnyObject** object) {
  return WriteObject(std::move(name), object ? *object : nullptr);
}

// Reads the element at the child position into an object. An existing object must have exactly the
// class stored; a null pointer receives a new object, which the caller then owns, even when
// reading its members fails afterwards.
int KArchiveXML::ReadChildObject(KAnyObject*& object, std::int16_t baseClassId) {
  const std::uint32_t id = Decimal(ChildAttribute("classID"));
  if (object) {
    if (id != static_cast<std::uint32_t>(object->GetClassId())) return Root(1101);
  } else {
    // Only a registered class of the expected kind is made: never a foreign object.
    const bool known =
        id <= 14999 && KAnyObject::IsKindOf(static_cast<std::int16_t>(id), baseClassId);
    // The limit is tested on the 32-bit number, before the cast: 65537 would otherwise be cut down
    // to class 1.
    object = known ? KAnyObject::CreateObject(static_cast<std::int16_t>(id)) : nullptr;
    if (!object) return Root(1102);
  }
  Enter();
  const int result = object->ReadObject(*this);
  Leave();
  return result != 0 ? Cascade(1100) : 0;
}

int KArchiveXML::ReadObjectElement(const std::string& name, KAnyObject*& object,
                                   std::int16_t baseClassId) {
  StartLookup();
  // An accepted object has used up its number even if ReadChildObject then refuses its class.
  if (!FindAccepted(name, name.empty() ? "SETTINGS" : name)) return Root(1104);
  return ReadChildObject(object, baseClassId);
}

int KArchiveXML::ReadObject(std::string name, KAnyObject& object) {
  // The shared reader wants a pointer it may set. As this one is not null, the caller's object is
  // filled in place and not replaced.
  KAnyObject* target = &object;
  return ReadObjectElement(name, target, KAnyObject::s_classInfo.classId);
}

int KArchiveXML::ReadObject(std::string name, KAnyObject*& object) {
  return ReadObjectElement(name, object, KAnyObject::s_classInfo.classId);
}

int KArchiveXML::ReadObject(std::string name, KAnyObject** object) {
  if (!object) return Root(1103);
  return ReadObject(std::move(name), *object);
}

// Takes the first child whose class fits, whatever its name. The "ref" numbers play no part, so a
// second call starts from the first child again.
int KArchiveXML::ReadPolymorfObject(KAnyObject*& object, std::int16_t baseClassId) {
  StartLookup();
  while (m_doc.FindChildElement()) {
    const std::string classText = ChildAttribute("classID");
    if (classText.empty()) continue;
    const std::uint32_t number = Decimal(classText);
    if (number > 14999) continue;
    const auto id = static_cast<std::int16_t>(number);
    if (object && object->GetClassId() != id) {
      // An element of another class is taken only if that class is derived from the object's own;
      // then the object is deleted and one of the stored class made instead. The object must
      // therefore come from new, and other pointers to it do not survive the call.
      if (!KAnyObject::IsKindOf(id, object->GetClassId())) continue;
      delete object;
      object = nullptr;
    }
    if (!object) {
      // Elements of an unrelated class are passed over and the search goes on, whereas a fitting
      // class that cannot be made ends it with 1140.
      if (!KAnyObject::IsKindOf(id, baseClassId)) continue;
      object = KAnyObject::CreateObject(id);
      if (!object) return Root(1140);
    }
    Enter();
    const int result = object->ReadObject(*this);
    Leave();
    return result != 0 ? Cascade(1139) : 0;
  }
  return Root(1104);
}

// ---- Arrays of objects ----

int KArchiveXML::WriteObjectArray(const std::string& name, KAnyObject* const* objects,
                                  KAnyObject* first, int count, int distance) {
  // Serves both layouts: a list of pointers when objects is set, otherwise objects lying one after
  // another from first on. Each becomes a numbered child, such as Axis0 and Axis1 for the name
  // Axis, or cell0 and cell1 without a name.
  if (m_readOnly) return Root(1115);
  const std::string element = name.empty() ? "ARRAY" : name;
  const std::string stem = name.empty() ? "cell" : name;
  if (!IsValidTagName(element) || !HasCurrentElement()) return Root(1144);
  auto at = [&](int i) -> KAnyObject* {
    if (objects) return objects[i];
    // distance is in bytes, since the real objects may be larger than KAnyObject and plain
    // indexing would land inside them. With a distance of 48, object 2 lies 96 bytes after the
    // first.
    return reinterpret_cast<KAnyObject*>(reinterpret_cast<char*>(first) +
                                         static_cast<std::ptrdiff_t>(i) * distance);
  };
  if (!ReplaceElementData(element, std::string())) {
    AddChild(element, std::string());
    const Doc::Position child = m_doc.GetChildPosition();
    // Only the contiguous form states a class for the whole array; behind pointers the classes may
    // differ.
    if (!objects && first) {
      m_doc.SetAttributeAt(child, "type", first->GetClassName());
      m_doc.SetAttributeAt(child, "classID", first->GetClassId());
    }
  }
  if (name.empty()) m_doc.SetAttributeAt(m_doc.GetChildPosition(), "ref", m_counter);
  Enter();
  bool failed = false;
  for (int i = 0; i < count; ++i) {
    KAnyObject* object = (objects || first) ? at(i) : nullptr;
    if (!object) {
      // A null entry or a failing object does not stop the others. It leads to 1117 at the end,
      // and a null entry leaves its number out, so the later cells keep theirs.
      failed = true;
      continue;
    }
    const int reference = object->GetArchiveReference();
    if (m_counter != 0 && (reference == 0 || reference >= m_counter)) {
      object->SetArchiveReference(m_counter);
    }
    ++m_counter;
    const std::string child = stem + std::to_string(i);
    if (!ReplaceElementData(child, std::string())) AddChild(child, std::string());
    Enter();
    if (object->WriteObject(*this) != 0) failed = true;
    Leave();
  }
  Leave();
  return failed ? Cascade(1117) : 0;
}

int KArchiveXML::WriteObject(std::string name, KAnyObject* first, int count, int distance) {
  return WriteObjectArray(name, nullptr, first, count, distance);
}

int KArchiveXML::WriteObject(std::string name, KAnyObject** objects, int count) {
  // Caught here because WriteObjectArray takes a null list to mean the contiguous layout.
  if (!objects) return m_readOnly ? Root(1115) : Root(1117);
  return WriteObjectArray(name, objects, nullptr, count, 0);
}

// Fills objects that already exist; none is made here. The count is not compared with the number
// stored: surplus cells are ignored.
int KArchiveXML::ReadObjectArray(const std::string& name, KAnyObject* const* objects,
                                 KAnyObject* first, int count, int distance) {
  if (!FindCompound(name, "ARRAY")) return Root(1108);
  if (!objects && !first) return Root(1106);
  const std::string stem = name.empty() ? "cell" : name;
  Enter();
  bool failed = false;
  for (int i = 0; i < count; ++i) {
    // The search goes on from the cell found last, so cells are expected in rising order, as
    // WriteObjectArray writes them.
    if (!FindChild(stem + std::to_string(i))) continue;  // that object stays as it is
    KAnyObject* object =
        objects ? objects[i]
                : reinterpret_cast<KAnyObject*>(reinterpret_cast<char*>(first) +
                                                static_cast<std::ptrdiff_t>(i) * distance);
    if (!object) {
      failed = true;
      continue;
    }
    Enter();
    // A failure is remembered and the remaining objects are still read, so after 1105 some of them
    // may hold new values.
    if (object->ReadObject(*this) != 0) failed = true;
    Leave();
  }
  Leave();
  return failed ? Cascade(1105) : 0;
}

int KArchiveXML::ReadObject(std::string name, KAnyObject* first, int count, int distance) {
  return ReadObjectArray(name, nullptr, first, count, distance);
}

int KArchiveXML::ReadObject(std::string name, KAnyObject** objects, int count) {
  // A null list is refused with 1106 in ReadObjectArray, once the array has been found.
  return ReadObjectArray(name, objects, nullptr, count, 0);
}

// ---- Typed arrays and matrices ----

template <class T>
int KArchiveXML::WriteTypedArray(const std::string& name, const T* values, int count) {
  // values must hold count elements. The cells are called cell0, cell1 and so on even when the
  // array has a name, unlike in arrays of objects. A count of 0 leaves an empty element.
  if (const int refused = BeginCompound(name, "ARRAY", true)) return refused;
  for (int i = 0; i < count; ++i) {
    if (WriteObject("cell" + std::to_string(i), values[i]) != 0) {
      Leave();
      return Cascade(1116);
    }
  }
  Leave();
  return 0;
}

template <class T>
int KArchiveXML::WriteTypedMatrix(const std::string& name, const T* values, int columns, int size) {
  // size is the number of all elements, not of rows: 6 with 3 columns makes 2 rows. Testing
  // columns first also keeps the remainder from dividing by zero.
  if (columns <= 0 || size % columns != 0) return Root(1119);
  const int rows = size / columns;
  // All rows are turned into text before the document is touched.
  std::vector<std::string> texts(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    std::string& row = texts[static_cast<std::size_t>(r)];
    for (int c = 0; c < columns; ++c) {
      const std::string cell = Kind::Cell(values[static_cast<std::size_t>(r) * columns + c]);
      if (c > 0) row += "; ";
      // Each cell is padded on the left to 20 characters, and longer ones stay whole. Two
      // one-digit cells make a row of 42: 20, the two of "; ", and 20.
      if (cell.size() < 20) row.append(20 - cell.size(), ' ');
      row += cell;
    }
  }
  if (const int refused = BeginCompound(name, "MATRIX", true)) return refused;
  for (int r = 0; r < rows; ++r) {
    // Rows are ordinary TEXT values called row0, row1 and so on, which ReadTypedMatrix fetches by
    // the same names.
    if (WriteObject("row" + std::to_string(r), texts[static_cast<std::size_t>(r)]) != 0) {
      Leave();
      return Cascade(1118);
    }
  }
  Leave();
  return 0;
}

template <class T>
int KArchiveXML::ReadTypedFixedArray(const std::string& name, T* values, int count) {
  // Reads into an array the caller has sized. The stored number must equal count, or 1111 is
  // returned with the array untouched.
  if (!FindCompound(name, "ARRAY")) return Root(1141);
  const int stored = CountChildElements();
  if (stored != count) return Root(1111);
  if (!values) return Root(1110);
  Enter();
  for (int i = 0; i < stored; ++i) {
    // The first missing cell ends the read; the elements before it already hold their new values.
    if (ReadObject("cell" + std::to_string(i), &values[i]) != 0) {
      Leave();
      return Cascade(1109);
    }
  }
  Leave();
  return 0;
}

template <class T>
int KArchiveXML::ReadTypedArray(const std::string& name, T*& values, int& count) {
  // Reads an array of unknown length and allocates it. values must be null or come from new[], as
  // it is released here, and the caller owns the new array.
  if (!FindCompound(name, "ARRAY")) return Root(1142);
  const int stored = CountChildElements();
  // With no stored cells the caller's array and count stay as they are, and the read succeeds if
  // there was an array; with a null pointer it ends in 1143.
  if (stored > 0) {
    delete[] values;
    values = new T[static_cast<std::size_t>(stored)]();
    // Set before the cells are read, so that after a failure count still matches the new array,
    // whose unread elements are zero or empty.
    count = stored;
  }
  if (!values) return Root(1143);
  Enter();
  for (int i = 0; i < stored; ++i) {
    if (ReadObject("cell" + std::to_string(i), &values[i]) != 0) {
      Leave();
      return Cascade(1128);
    }
  }
  Leave();
  return 0;
}

template <class T>
int KArchiveXML::ReadTypedMatrix(const std::string& name, T* values, int columns, int size) {
  // The shape is tested before the lookup, so a wrong one does not use up an unnamed matrix.
  if (columns <= 0 || size % columns != 0) return Root(1136);
  const int rows = size / columns;
  if (!FindCompound(name, "MATRIX")) return Root(1138);
  if (!values) return Root(1137);
  Enter();
  for (int r = 0; r < rows; ++r) {
    std::string row;
    if (ReadObject("row" + std::to_string(r), &row) != 0) {
      Leave();
      return Cascade(1135);
    }
    if constexpr (!std::is_same_v<T, std::string>) {
      // The padding goes before the row is split, so that an empty cell becomes an empty token.
      // TEXT keeps its inner blanks and loses only those in front.
      row.erase(std::remove(row.begin(), row.end(), ' '), row.end());
    }
    std::size_t from = 0;
    // A short row ends the loop early. "1;2" with three columns gives tokens at 0 and 2, then from
    // is 4, beyond the length of 3, and the third element stays. Tokens beyond the last column are
    // ignored.
    for (int c = 0; c < columns && from <= row.size(); ++c) {
      std::size_t to = row.find(';', from);
      // The last cell of a row has no ";" after it and runs to the end.
      if (to == std::string::npos) to = row.size();
      std::string token = row.substr(from, to - from);
      T* value = &values[static_cast<std::size_t>(r) * columns + c];
      if constexpr (std::is_same_v<T, std::string>) {
        *value = token.substr(std::min(token.find_first_not_of(' '), token.size()));
      } else {
        StoreToken(token, value);
      }
      from = to + 1;  // past the end: the cells after have no token and stay
    }
  }
  Leave();
  return 0;
}

// clang-format off
int KArchiveXML::WriteMatrix(std::string name, const unsigned long* values, int columns, int size) { return WriteTypedMatrix(name, values, columns, size); }
// In the matrix forms columns is the width of a row and size the number of all elements, with the
// rows following one another in values.
int KArchiveXML::WriteMatrix(std::string name, const unsigned int* values, int columns, int size) { return WriteTypedMatrix(name, values, columns, size); }
int KArchiveXML::WriteMatrix(std::string name, const unsigned short* values, int columns, int size) { return WriteTypedMatrix(name, values, columns, size); }
int KArchiveXML::WriteMatrix(std::string name, const unsigned char* values, int columns, int size) { return WriteTypedMatrix(name, values, columns, size); }
int KArchiveXML::WriteMatrix(std::string name, const std::string* values, int columns, int size) { return WriteTypedMatrix(name, values, columns, size); }
int KArchiveXML::WriteMatrix(std::string name, const double* values, int columns, int size) { return WriteTypedMatrix(name, values, columns, size); }
int KArchiveXML::WriteMatrix(std::string name, const float* values, int columns, int size) { return WriteTypedMatrix(name, values, columns, size); }
int KArchiveXML::WriteMatrix(std::string name, const long* values, int columns, int size) { return WriteTypedMatrix(name, values, columns, size); }
int KArchiveXML::WriteMatrix(std::string name, const int* values, int columns, int size) { return WriteTypedMatrix(name, values, columns, size); }
int KArchiveXML::WriteMatrix(std::string name, const short* values, int columns, int size) { return WriteTypedMatrix(name, values, columns, size); }
int KArchiveXML::WriteMatrix(std::string name, const char* values, int columns, int size) { return WriteTypedMatrix(name, values, columns, size); }
// The element type settles which WriteObject writes the cells, and thus their text format.
int KArchiveXML::WriteArray(std::string name, const unsigned long* values, int count) { return WriteTypedArray(name, values, count); }
int KArchiveXML::WriteArray(std::string name, const unsigned int* values, int count) { return WriteTypedArray(name, values, count); }
int KArchiveXML::WriteArray(std::string name, const unsigned short* values, int count) { return WriteTypedArray(name, values, count); }
int KArchiveXML::WriteArray(std::string name, const unsigned char* values, int count) { return WriteTypedArray(name, values, count); }
int KArchiveXML::WriteArray(std::string name, const std::string* values, int count) { return WriteTypedArray(name, values, count); }
int KArchiveXML::WriteArray(std::string name, const double* values, int count) { return WriteTypedArray(name, values, count); }
int KArchiveXML::WriteArray(std::string name, const float* values, int count) { return WriteTypedArray(name, values, count); }
int KArchiveXML::WriteArray(std::string name, const long* values, int count) { return WriteTypedArray(name, values, count); }
int KArchiveXML::WriteArray(std::string name, const int* values, int count) { return WriteTypedArray(name, values, count); }
int KArchiveXML::WriteArray(std::string name, const short* values, int count) { return WriteTypedArray(name, values, count); }
int KArchiveXML::WriteArray(std::string name, const char* values, int count) { return WriteTypedArray(name, values, count); }
// These forms take the pointer by reference because they replace the array; the ReadFixedArray
// forms fill one in place.
int KArchiveXML::ReadArray(std::string name, std::string*& values, int& count) { return ReadTypedArray(name, values, count); }
int KArchiveXML::ReadArray(std::string name, double*& values, int& count) { return ReadTypedArray(name, values, count); }
int KArchiveXML::ReadArray(std::string name, float*& values, int& count) { return ReadTypedArray(name, values, count); }
int KArchiveXML::ReadArray(std::string name, unsigned long*& values, int& count) { return ReadTypedArray(name, values, count); }
int KArchiveXML::ReadArray(std::string name, long*& values, int& count) { return ReadTypedArray(name, values, count); }
int KArchiveXML::ReadArray(std::string name, unsigned int*& values, int& count) { return ReadTypedArray(name, values, count); }
int KArchiveXML::ReadArray(std::string name, int*& values, int& count) { return ReadTypedArray(name, values, count); }
int KArchiveXML::ReadArray(std::string name, unsigned short*& values, int& count) { return ReadTypedArray(name, values, count); }
int KArchiveXML::ReadArray(std::string name, short*& values, int& count) { return ReadTypedArray(name, values, count); }
int KArchiveXML::ReadArray(std::string name, unsigned char*& values, int& count) { return ReadTypedArray(name, values, count); }
int KArchiveXML::ReadArray(std::string name, char*& values, int& count) { return ReadTypedArray(name, values, count); }
// The element type chosen here decides how the cells are understood: integers drop a fraction,
// CHAR accepts a character, TEXT takes the cell as it stands after its padding.
int KArchiveXML::ReadMatrix(std::string name, unsigned long* values, int columns, int size) { return ReadTypedMatrix(name, values, columns, size); }
int KArchiveXML::ReadMatrix(std::string name, unsigned int* values, int columns, int size) { return ReadTypedMatrix(name, values, columns, size); }
int KArchiveXML::ReadMatrix(std::string name, unsigned short* values, int columns, int size) { return ReadTypedMatrix(name, values, columns, size); }
int KArchiveXML::ReadMatrix(std::string name, std::string* values, int columns, int size) { return ReadTypedMatrix(name, values, columns, size); }
int KArchiveXML::ReadMatrix(std::string name, double* values, int columns, int size) { return ReadTypedMatrix(name, values, columns, size); }
int KArchiveXML::ReadMatrix(std::string name, float* values, int columns, int size) { return ReadTypedMatrix(name, values, columns, size); }
int KArchiveXML::ReadMatrix(std::string name, long* values, int columns, int size) { return ReadTypedMatrix(name, values, columns, size); }
int KArchiveXML::ReadMatrix(std::string name, int* values, int columns, int size) { return ReadTypedMatrix(name, values, columns, size); }
int KArchiveXML::ReadMatrix(std::string name, short* values, int columns, int size) { return ReadTypedMatrix(name, values, columns, size); }
int KArchiveXML::ReadMatrix(std::string name, char* values, int columns, int size) { return ReadTypedMatrix(name, values, columns, size); }
// For arrays whose length the caller knows in advance; a different stored length is an error and
// not a partial read.
int KArchiveXML::ReadFixedArray(std::string name, unsigned long* values, int count) { return ReadTypedFixedArray(name, values, count); }
int KArchiveXML::ReadFixedArray(std::string name, unsigned int* values, int count) { return ReadTypedFixedArray(name, values, count); }
int KArchiveXML::ReadFixedArray(std::string name, unsigned short* values, int count) { return ReadTypedFixedArray(name, values, count); }
int KArchiveXML::ReadFixedArray(std::string name, std::string* values, int count) { return ReadTypedFixedArray(name, values, count); }
int KArchiveXML::ReadFixedArray(std::string name, double* values, int count) { return ReadTypedFixedArray(name, values, count); }
int KArchiveXML::ReadFixedArray(std::string name, float* values, int count) { return ReadTypedFixedArray(name, values, count); }
int KArchiveXML::ReadFixedArray(std::string name, long* values, int count) { return ReadTypedFixedArray(name, values, count); }
int KArchiveXML::ReadFixedArray(std::string name, int* values, int count) { return ReadTypedFixedArray(name, values, count); }
int KArchiveXML::ReadFixedArray(std::string name, short* values, int count) { return ReadTypedFixedArray(name, values, count); }
int KArchiveXML::ReadFixedArray(std::string name, char* values, int count) { return ReadTypedFixedArray(name, values, count); }
// clang-format on
