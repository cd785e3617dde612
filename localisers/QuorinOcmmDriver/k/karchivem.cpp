// The text archive: writing assignment lines and looking entries up by name.
#include "localisers/QuorinOcmmDriver/k/karchivem.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/fltmatrix.h"
#include "localisers/QuorinOcmmDriver/k/ktextstream.h"

namespace {

// Codes for failures of this archive. A method that finds a fault itself records it with Root; one
// whose helper failed adds its own code with Cascade. A bracketed value cut short while a single
// number is read thus records kEndOfFile, then kGetValueString, then kReadObject, and the caller
// gets the last of them.
enum : int {
  kWriteArray = 1000100,
  kWriteMatrixInvalidSize = 1000101,
  kGetValueString = 1000104,
  kGetValueStringSyntax = 1000106,
  kObjectNotFound = 1000107,
  kReadObject = 1000108,
  kReadObjectTypeMismatch = 1000109,
  kReadObjectSyntax = 1000110,
  kGetValueSyntax = 1000111,
  kGetValueNoMatrix = 1000112,
  kReadArray = 1000113,
  kReadArrayTypeMismatch = 1000114,
  kReadArrayInvalidSize = 1000115,
  kReadArraySyntax = 1000116,
  kReadMatrix = 1000117,
  kReadMatrixTypeMismatch = 1000118,
  kReadMatrixInvalidSize = 1000119,
  kReadMatrixNoMatrix = 1000120,
  kReadMatrixInvalidColumns = 1000121,
  kObjectAlreadyWritten = 1000122,
  kArrayAlreadyWritten = 1000123,
  kMatrixAlreadyWritten = 1000124,
  kNoOutputStream = 1000125,
  kNoInputStream = 1000126,
  kEndOfFile = 1000128,
  kStringArrayEmpty = 1000133,
  kTextWithApostrophe = 1000134,
};

// Two ways to cut the same bracketed text: the first set yields the values, the second the rows,
// because blanks, tabs and commas do not end a row. "[1 2;3 4;]" gives 4 tokens with the first and
// 2 with the second, hence 2 columns.
constexpr const char* kValueSeparators = "[],;' \t";
constexpr const char* kRowSeparators = "[];'";

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments from the second on against the format.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the second pass needs its own copy, taken before args is
  // first used.
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  // The size passed includes the terminator, which lands on the null that std::string keeps after
  // its last character. A formatting error (negative length) or an empty result leaves text empty.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// The non-blank tokens of text between separators (blank: white space and Ctrl-Z only).
std::vector<std::string> Tokens(const std::string& text, const char* separators) {
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(separators, at)) != std::string::npos) {
    const std::size_t end = text.find_first_of(separators, at);
    std::string token = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Blank pieces must not count. A written matrix ends each row with ';', the last one too, so
    // the blank between the final ';' and ']' would otherwise add a row.
    if (token.find_first_not_of(" \t\n\v\f\r\x1A") != std::string::npos) {
      tokens.push_back(std::move(token));
    }
    // When no separator follows, end is npos; the next search from there finds nothing and ends
    // the loop.
    at = end;
  }
  return tokens;
}

// Relies on ReadValueString, which leaves at most one apostrophe after the closing bracket, and
// only when the value is to be transposed.
bool Transposed(const std::string& text) { return !text.empty() && text.back() == '\''; }

// A scan's number: optional white space, a sign and at least one digit.
bool HasDigits(const char* text) {
  while (IsKWhiteSpace(static_cast<unsigned char>(*text))) ++text;
  // One sign at most: "-5" passes, "+-5" does not. The test is needed because strtoll and strtoull
  // return 0 for text without a number, just as they do for "0".
  if (*text == '+' || *text == '-') ++text;
  return *text >= '0' && *text <= '9';
}

// The conversions of the kinds: a scan ("%d", "%u", "%f") fails when it converts no number; a
// decimal prefix conversion (LONG, ULONG, DOUBLE) gives 0 then and never fails. Narrow kinds
// keep the low bits; LONG and ULONG are 32-bit values.
bool Convert(const std::string& text, int* value) {
  // Parsing stops at the first character that is no digit, so the ';' ending an entry does no harm
  // and "3.7" gives 3. A value too wide wraps: "4294967295" becomes -1.
  if (!HasDigits(text.c_str())) return false;
  *value = static_cast<int>(static_cast<std::uint32_t>(std::strtoll(text.c_str(), nullptr, 10)));
  return true;
}
// Goes through the int conversion and then drops the high bits: 65537 becomes 1. On failure the
// target keeps its value.
bool Convert(const std::string& text, short* value) {
  int wide;
  if (!Convert(text, &wide)) return false;
  *value = static_cast<short>(wide);
  return true;
}
// The text is a number, not a character: "65" gives the character with code 65, and "300" wraps to
// 44.
bool Convert(const std::string& text, char* value) {
  int wide;
  if (!Convert(text, &wide)) return false;
  *value = static_cast<char>(wide);
  return true;
}
bool Convert(const std::string& text, unsigned int* value) {
  // A minus sign is accepted and wraps, as strtoull negates in the unsigned type: "-1" gives
  // 4294967295.
  if (!HasDigits(text.c_str())) return false;
  *value = static_cast<unsigned int>(std::strtoull(text.c_str(), nullptr, 10));
  return true;
}
bool Convert(const std::string& text, unsigned short* value) {
  unsigned int wide;
  // Wraps in the same way through unsigned int: "65536" gives 0 and "-1" gives 65535.
  if (!Convert(text, &wide)) return false;
  *value = static_cast<unsigned short>(wide);
  return true;
}
bool Convert(const std::string& text, unsigned char* value) {
  unsigned int wide;
  // Keeps the low 8 bits of the parsed number: "256" gives 0 and "-1" gives 255.
  if (!Convert(text, &wide)) return false;
  *value = static_cast<unsigned char>(wide);
  return true;
}
bool Convert(const std::string& text, float* value) {
  char* end = nullptr;
  const float read = std::strtof(text.c_str(), &end);
  // strtof leaves end at the start of the text when it converted nothing; this tells a missing
  // number from a real 0.
  if (end == text.c_str()) return false;
  *value = read;
  return true;
}
bool Convert(const std::string& text, long* value) {
  // Parsed in 64 bits so that the range can be tested afterwards. Unlike int, this kind saturates
  // instead of wrapping: "3000000000" gives 2147483647.
  const long long read = std::strtoll(text.c_str(), nullptr, 10);
  *value = static_cast<long>(read > INT32_MAX ? INT32_MAX : read < INT32_MIN ? INT32_MIN : read);
  return true;
}
bool Convert(const std::string& text, unsigned long* value) {
  // Saturates at 4294967295. "-1" also ends there, since strtoull turns it into the largest 64-bit
  // value before the limit is applied.
  const unsigned long long read = std::strtoull(text.c_str(), nullptr, 10);
  *value = static_cast<unsigned long>(read > UINT32_MAX ? UINT32_MAX : read);
  return true;
}
// Text without a number gives 0 and still counts as success, so a double entry never leads to
// kGetValueSyntax.
bool Convert(const std::string& text, double* value) {
  *value = std::strtod(text.c_str(), nullptr);
  return true;
}

// Root is for the place where a failure is first noticed, Cascade for a caller that passes on a
// failure already recorded. Both hand back the code, so that a method can record and return in one
// statement.
int Root(int code) { return K_ROOT_ERROR(code, nullptr); }
int Cascade(int code) { return K_CASCADE_ERROR(code, nullptr); }

}  // namespace

// Built with enciphering switched off: entries go to the output stream as plain text.
KArchiveM::KArchiveM() : KArchive(false, std::string()) {}

const std::string& KArchiveM::GetArchiveType() const {
  // Static because the method returns a reference, which has to stay valid after the call.
  static const std::string type = "M";
  return type;
}

// Only the pointer is kept, so the stream must live as long as it is read from. It must be
// seekable, as each lookup starts again from the beginning. With a null pointer, lookups return
// kNoInputStream.
void KArchiveM::SelectInputStream(std::istream* stream) { m_in = stream; }

void KArchiveM::SelectOutputStream(std::ostream* stream) {
  m_out = stream;
  // Names are unique per selected stream, not per archive. Selecting a stream, even the same one
  // again, makes every name available once more.
  m_namesWritten.clear();
}

// Turns one number into the text that stands in the archive. The branches depend on the type
// alone; the two long kinds are tested before the general unsigned and signed cases because they
// are padded to a width.
template <class T>
std::string KArchiveM::ValueText(T value) {
  if constexpr (std::is_same_v<T, unsigned long>) {
    // The cast makes the argument match the 32-bit format even where long has 64 bits; only the
    // low 32 bits are written. Short numbers are right-aligned in 10 places.
    return Printf("%10" PRIu32, static_cast<std::uint32_t>(value));
  } else if constexpr (std::is_same_v<T, long>) {
    // The width is a minimum: -5 gets 8 blanks in front, while -2147483648 takes 11 places. The
    // blanks are harmless on reading, where leading white space is skipped.
    return Printf("%10" PRId32, static_cast<std::int32_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    // Fixed notation with m_precision digits after the point, so digits beyond that are rounded
    // away: with a precision of 3, 0.0004 is written as 0.000.
    return Printf("%.*f", m_precision, static_cast<double>(value));
  } else if constexpr (std::is_unsigned_v<T>) {
    return Printf("%u", static_cast<unsigned int>(value));
  } else {
    // The cast makes a char appear as its number, 65 for 'A', which is the form that the
    // conversions read back.
    return Printf("%d", static_cast<int>(value));
  }
}

// Flushes after each line, so that finished lines reach the stream's target without waiting for
// the entry to end.
void KArchiveM::EndLine() { *m_out << '\n' << std::flush; }

// Registers the name and writes "name = ". Callers test the stream and their arguments first, so a
// refused value neither uses up its name nor leaves half an entry behind.
int KArchiveM::BeginEntry(const std::string& name, int duplicateCode) {
  // An unnamed value gets no assignment and is not checked for duplicates; any number of them can
  // be written.
  if (name.empty()) return 0;
  // insert reports whether the name was new, so one step tests and registers it. Objects, arrays
  // and matrices share this one set: an array may not reuse the name of a single value. Only the
  // code returned differs.
  if (!m_namesWritten.insert(name).second) return Root(duplicateCode);
  *m_out << name << " = ";
  return 0;
}

void KArchiveM::EndEntry(const std::string& name) {
  // Mirrors BeginEntry: an unnamed value gets neither the ';' nor the line end, so the next output
  // continues on the same line.
  if (name.empty()) return;
  *m_out << ';';
  EndLine();
}

// Writes a single number as one line, for example "x = 7;" for the int 7 under the name x.
template <class T>
int KArchiveM::WriteSingle(std::string name, T value) {
  if (!m_out) return Root(kNoOutputStream);
  if (const int code = BeginEntry(name, kObjectAlreadyWritten)) return code;
  *m_out << ValueText(value);
  EndEntry(name);
  return 0;
}

int KArchiveM::WriteObject(std::string name, std::string value) {
  if (!m_out) return Root(kNoOutputStream);
  // Text is stored between apostrophes without any escape, and ReadObject stops at the next
  // apostrophe, so text containing one could not be read back whole.
  if (value.find('\'') != std::string::npos) return Root(kTextWithApostrophe);
  if (const int code = BeginEntry(name, kObjectAlreadyWritten)) return code;
  *m_out << '\'' << value << '\'';
  EndEntry(name);
  return 0;
}

// Writes one value per line and closes with "]'". The ints 1 and 2 under the name a give the lines
// "a = [ ", "1", "2" and "]';". As the lines hold no ';', the reader sees one row, which the
// apostrophe turns into a column. A count of 0 or less gives empty brackets.
template <class T>
int KArchiveM::WriteNumberArray(std::string name, const T* values, int count) {
  if (!m_out) return Root(kNoOutputStream);
  if (const int code = BeginEntry(name, kArrayAlreadyWritten)) return code;
  *m_out << "[ ";
  EndLine();
  for (int i = 0; i < count; ++i) {
    *m_out << ValueText(values[i]);
    EndLine();
  }
  *m_out << "]'";
  EndEntry(name);
  return 0;
}

int KArchiveM::WriteArray(std::string name, const std::string* values, int count) {
  if (!m_out) return Root(kNoOutputStream);
  // The longest text sets the width of all rows; shorter ones are filled with blanks, so "ab" and
  // "a" are written as 'ab' and 'a '. The padding becomes part of the stored text.
  std::size_t longest = 0;
  for (int i = 0; i < count; ++i) longest = std::max(longest, values[i].size());
  // Refuses an array without elements or with nothing but empty texts, before the name is
  // registered.
  if (count <= 0 || longest == 0) return Root(kStringArrayEmpty);
  if (const int code = BeginEntry(name, kArrayAlreadyWritten)) return code;
  *m_out << "[ ";
  EndLine();
  for (int i = 0; i < count; ++i) {
    *m_out << '\'' << values[i] << std::string(longest - values[i].size(), ' ') << '\'';
    EndLine();
  }
  *m_out << ']';
  EndEntry(name);
  return 0;
}

template <class T>
int KArchiveM::WriteNumberMatrix(std::string name, const T* values, int columns, int size) {
  if (!m_out) return Root(kNoOutputStream);
  // size is the number of all values, not of rows, and must be a multiple of columns: 6 values in
  // 3 columns make 2 rows. The test of columns comes first because it guards the division. A size
  // of 0 is allowed and writes empty brackets.
  if (columns <= 0 || size < 0 || size % columns != 0) return Root(kWriteMatrixInvalidSize);
  if (const int code = BeginEntry(name, kMatrixAlreadyWritten)) return code;
  *m_out << "[ ";
  EndLine();
  for (int row = 0; row < size / columns; ++row) {
    // Values are taken row after row. Each is followed by a blank and each row by ';', which is
    // how the reader tells columns from rows.
    for (int c = 0; c < columns; ++c) *m_out << ValueText(values[row * columns + c]) << ' ';
    *m_out << ';';
    EndLine();
  }
  *m_out << ']';
  EndEntry(name);
  return 0;
}

// Same layout as the number matrices, with the shape taken from the matrix itself. matrix must not
// be null. A name already in use returns the code for objects, not the one for matrices.
int KArchiveM::WriteObject(std::string name, const FltMatrix* matrix) {
  if (!m_out) return Root(kNoOutputStream);
  if (const int code = BeginEntry(name, kObjectAlreadyWritten)) return code;
  *m_out << "[ ";
  EndLine();
  for (int row = 0; row < matrix->GetRows(); ++row) {
    for (int c = 0; c < matrix->GetColumns(); ++c) *m_out << ValueText((*matrix)(row, c)) << ' ';
    *m_out << ';';
    EndLine();
  }
  *m_out << ']';
  EndEntry(name);
  return 0;
}

// Tests whether an entry called name starts at the read position. On success the stream stands
// right behind the name; on a mismatch it returns to where the name would have begun, with leading
// white space and comments already skipped. An empty name never matches, so unnamed values cannot
// be looked up.
bool KArchiveM::MatchName(const std::string& name) {
  SkipWhiteSpaceAndComments(*m_in);
  if (m_in->fail()) return false;
  // Skipping may have reached the end and left the end flag set, with which tellg and get would
  // fail.
  m_in->clear();
  const std::streampos start = m_in->tellg();
  for (std::size_t i = 0; i < name.size();) {
    // A run of white space in the name matches whatever white space and comments stand at that
    // place in the stream, even none.
    if (IsKWhiteSpace(static_cast<unsigned char>(name[i]))) {
      while (i < name.size() && IsKWhiteSpace(static_cast<unsigned char>(name[i]))) ++i;
      SkipWhiteSpaceAndComments(*m_in);
      if (m_in->fail()) break;
      m_in->clear();
      continue;
    }
    // get returns values from 0 to 255, so the name's character is made unsigned; otherwise
    // characters above 127 would never match.
    if (m_in->get() != static_cast<unsigned char>(name[i])) break;
    if (++i == name.size()) {
      const int next = m_in->peek();
      // The name has to end here as well: looking for "ab" must not stop at "abc = 1".
      if (next == '=' || IsKWhiteSpace(next)) return true;
    }
  }
  m_in->clear();
  m_in->seekg(start);
  return false;
}

// Finds the entry and passes its value on as raw text with its form; the read methods do the
// conversion. The search runs from the start of the stream each time, so entries can be read in
// any order, and the first of several with the same name wins.
int KArchiveM::GetValueString(const std::string& name, std::string& text, Form& form) {
  if (!m_in) return Root(kNoInputStream);
  // An earlier read may have left the stream failed or at its end, and seekg does nothing on a
  // failed stream.
  m_in->clear();
  m_in->seekg(0);
  for (;;) {
    if (MatchName(name)) break;
    m_in->clear();
    std::string rest;
    // After a mismatch the rest of the line is dropped, so names are tried at line starts only. A
    // last line without a line end stops the search, but MatchName has already tried it.
    if (!std::getline(*m_in, rest) || m_in->eof()) {
      m_in->clear();
      return Root(kObjectNotFound);
    }
  }
  if (FindLiteral(*m_in, '=').fail()) {
    m_in->clear();
    return Root(kGetValueStringSyntax);
  }
  if (ReadValueString(text, form) != 0) return Cascade(kGetValueString);
  return 0;
}

// Collects the text of a value and sorts it into one of three forms: Bracketed when it begins with
// '[', Quoted when its line holds an apostrophe, otherwise Plain. Single values end with their
// line, whereas bracketed ones run over as many lines as needed up to ']'.
int KArchiveM::ReadValueString(std::string& text, Form& form) {
  SkipWhiteSpace(*m_in);
  m_in->clear(m_in->rdstate() & ~std::ios::eofbit);
  if (m_in->peek() != '[') {
    // At the end of the stream this still succeeds, with an empty Plain text; whether that is an
    // error is left to the conversion.
    m_in->clear();
    std::getline(*m_in, text);
    form = text.find('\'') == std::string::npos ? Form::Plain : Form::Quoted;
    return 0;
  }
  m_in->get();
  text = "[";
  for (;;) {
    std::string line;
    std::getline(*m_in, line);
    // The line with the closing bracket must itself end with a line break; if the stream ends
    // there, the value counts as incomplete.
    if (m_in->eof() || m_in->fail()) return Root(kEndOfFile);
    const std::size_t close = line.find(']');
    if (close == std::string::npos) {
      // The blank replaces the lost line break; without it the lines "1" and "2" would join into
      // 12.
      text += line + ' ';
      continue;
    }
    text += line.substr(0, close + 1);
    // Two transpositions cancel out, so only an odd number of apostrophes directly behind the
    // bracket is kept, as a single one. Anything after them on the line is ignored.
    std::size_t apostrophes = 0;
    while (close + 1 + apostrophes < line.size() && line[close + 1 + apostrophes] == '\'') {
      ++apostrophes;
    }
    if (apostrophes % 2 == 1) text += '\'';
    form = Form::Bracketed;
    return 0;
  }
}

// Builds a matrix from bracketed text. "[1 2 3;4 5 6;]" has 6 values in 2 rows, hence 3 columns; a
// trailing apostrophe turns the result into 3 rows of 2. The caller's matrix is replaced only at
// the end, so a shape error leaves it as it was.
int KArchiveM::GetValue(const std::string& text, FltMatrix& matrix) {
  const std::vector<std::string> values = Tokens(text, kValueSeparators);
  if (values.empty()) {
    matrix = FltMatrix();
    return 0;
  }
  const std::size_t rows = Tokens(text, kRowSeparators).size();
  // Catches rows of unequal length only when the total does not divide evenly: 5 values in 2 rows
  // fail.
  if (rows == 0 || values.size() % rows != 0) return Root(kGetValueNoMatrix);
  const std::size_t columns = values.size() / rows;
  FltMatrix read(static_cast<int>(rows), static_cast<int>(columns));
  for (std::size_t k = 0; k < values.size(); ++k) {
    // Value k belongs to row k / columns and column k % columns: with 3 columns, value 4 goes to
    // row 1, column 1.
    Convert(values[k], &read(static_cast<int>(k / columns), static_cast<int>(k % columns)));
  }
  if (Transposed(text)) read.Transpose();
  matrix = std::move(read);
  return 0;
}

template <class T>
int KArchiveM::ReadNumber(std::string name, T* value) {
  std::string text;
  Form form;
  if (GetValueString(name, text, form) != 0) return Cascade(kReadObject);
  if (form != Form::Plain) return Root(kReadObjectTypeMismatch);
  // Converted into a local first, so the caller's value stays unchanged when the text holds no
  // number.
  T read{};
  if (!Convert(text, &read)) {
    Root(kGetValueSyntax);
    return Cascade(kReadObjectSyntax);
  }
  *value = read;
  return 0;
}

// Returns what stands between the first two apostrophes of the line: 'abc'; gives abc. Without a
// second apostrophe, the rest of the line is taken. Plain and bracketed values are refused as a
// type mismatch.
int KArchiveM::ReadObject(std::string name, std::string* value) {
  std::string text;
  Form form;
  if (GetValueString(name, text, form) != 0) return Cascade(kReadObject);
  if (form != Form::Quoted) return Root(kReadObjectTypeMismatch);
  const std::size_t open = text.find('\'');
  const std::size_t close = text.find('\'', open + 1);
  *value = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  return 0;
}

int KArchiveM::ReadObject(std::string name, FltMatrix* matrix) {
  std::string text;
  Form form;
  if (GetValueString(name, text, form) != 0) return Cascade(kReadObject);
  switch (form) {
    case Form::Plain: {
      // A single number is accepted as a matrix of one row and one column.
      FltMatrix one(1, 1);
      Convert(text, &one(0, 0));
      *matrix = std::move(one);
      return 0;
    }
    case Form::Quoted:
      return Root(kReadObjectTypeMismatch);
    case Form::Bracketed:
      break;
  }
  if (GetValue(text, *matrix) != 0) return Cascade(kReadObjectSyntax);
  return 0;
}

// Adds the recorded syntax error to Convert, so that the array and matrix readers only have to
// cascade.
template <class T>
bool KArchiveM::ConvertElement(const std::string& token, T* value) {
  if (Convert(token, value)) return true;
  Root(kGetValueSyntax);
  return false;
}

// Takes the values in the order of the text, whatever its rows and whether or not it is
// transposed: "[1 2;3 4;]" fills a buffer of 4.
template <class T>
int KArchiveM::ReadNumberArray(std::string name, T* values, int count) {
  std::string text;
  Form form;
  if (GetValueString(name, text, form) != 0) return Cascade(kReadArray);
  if (form != Form::Bracketed) return Root(kReadArrayTypeMismatch);
  const std::vector<std::string> tokens = Tokens(text, kValueSeparators);
  // The count has to match exactly and is tested before the first store, because the caller's
  // buffer holds just count elements.
  if (static_cast<int>(tokens.size()) != count) return Root(kReadArrayInvalidSize);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // Converts straight into the caller's buffer: if element i fails, those before it have already
    // been replaced.
    if (!ConvertElement(tokens[i], &values[i])) return Cascade(kReadArraySyntax);
  }
  return 0;
}

template <class T>
int KArchiveM::ReadNumberMatrix(std::string name, T* values, int columns, int size) {
  std::string text;
  Form form;
  if (GetValueString(name, text, form) != 0) return Cascade(kReadMatrix);
  if (form != Form::Bracketed) return Root(kReadMatrixTypeMismatch);
  const std::vector<std::string> tokens = Tokens(text, kValueSeparators);
  const int n = static_cast<int>(tokens.size());
  if (n != size) return Root(kReadMatrixInvalidSize);
  // An empty matrix read with size 0 succeeds whatever columns says, and the divisions below are
  // never reached with nothing to divide.
  if (n == 0) return 0;
  const int r = static_cast<int>(Tokens(text, kRowSeparators).size());
  if (r == 0 || n % r != 0) return Root(kReadMatrixNoMatrix);
  const int c = n / r;
  // Compares the shape after transposition: 6 values in 2 stored rows have 3 columns, but 2 when
  // an apostrophe follows.
  if ((Transposed(text) ? r : c) != columns) return Root(kReadMatrixInvalidColumns);
  // A separate buffer is needed because transposing reads elements out of order, which would fail
  // if they were overwritten in place.
  std::vector<T> read(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    if (!ConvertElement(tokens[k], &read[k])) {
      // The values before the faulty one still reach the caller, in stored order and not
      // transposed; the rest of the buffer is untouched.
      std::copy(read.begin(), read.begin() + k, values);
      return Cascade(kReadObjectSyntax);
    }
  }
  if (!Transposed(text)) {
    std::copy(read.begin(), read.end(), values);
    return 0;
  }
  for (int i = 0; i < c; ++i) {
    // Stored rows become columns: 1 2 3 / 4 5 6 (r = 2, c = 3) is delivered as 1 4 2 5 3 6, three
    // rows of two.
    for (int j = 0; j < r; ++j) values[i * r + j] = read[j * c + i];
  }
  return 0;
}

// The interface's overloads, one line each.
// clang-format off
int KArchiveM::WriteMatrix(std::string name, const unsigned long* values, int columns, int size) { return WriteNumberMatrix(std::move(name), values, columns, size); }
// The type of values selects the template instance and with it the number format in ValueText, so
// a pointer cast to another kind would change the text written.
int KArchiveM::WriteMatrix(std::string name, const unsigned int* values, int columns, int size) { return WriteNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::WriteMatrix(std::string name, const unsigned short* values, int columns, int size) { return WriteNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::WriteMatrix(std::string name, const unsigned char* values, int columns, int size) { return WriteNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::WriteMatrix(std::string name, const double* values, int columns, int size) { return WriteNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::WriteMatrix(std::string name, const float* values, int columns, int size) { return WriteNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::WriteMatrix(std::string name, const long* values, int columns, int size) { return WriteNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::WriteMatrix(std::string name, const int* values, int columns, int size) { return WriteNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::WriteMatrix(std::string name, const short* values, int columns, int size) { return WriteNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::WriteMatrix(std::string name, const char* values, int columns, int size) { return WriteNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::WriteMatrix(std::string, const std::string*, int, int) { return NotImplemented(); }
int KArchiveM::WriteArray(std::string name, const unsigned long* values, int count) { return WriteNumberArray(std::move(name), values, count); }
int KArchiveM::WriteArray(std::string name, const unsigned int* values, int count) { return WriteNumberArray(std::move(name), values, count); }
int KArchiveM::WriteArray(std::string name, const unsigned short* values, int count) { return WriteNumberArray(std::move(name), values, count); }
int KArchiveM::WriteArray(std::string name, const unsigned char* values, int count) { return WriteNumberArray(std::move(name), values, count); }
int KArchiveM::WriteArray(std::string name, const double* values, int count) { return WriteNumberArray(std::move(name), values, count); }
int KArchiveM::WriteArray(std::string name, const float* values, int count) { return WriteNumberArray(std::move(name), values, count); }
int KArchiveM::WriteArray(std::string name, const long* values, int count) { return WriteNumberArray(std::move(name), values, count); }
int KArchiveM::WriteArray(std::string name, const int* values, int count) { return WriteNumberArray(std::move(name), values, count); }
int KArchiveM::WriteArray(std::string name, const short* values, int count) { return WriteNumberArray(std::move(name), values, count); }
int KArchiveM::WriteArray(std::string name, const char* values, int count) { return WriteNumberArray(std::move(name), values, count); }
// This archive holds numbers, texts and matrices only; writing a KAnyObject in any form is
// refused.
int KArchiveM::WriteObject(std::string, KAnyObject*, int, int) { return NotImplemented(); }
int KArchiveM::WriteObject(std::string, KAnyObject**, int) { return NotImplemented(); }
int KArchiveM::WriteObject(std::string name, unsigned long value) { return WriteSingle(std::move(name), value); }
int KArchiveM::WriteObject(std::string name, unsigned int value) { return WriteSingle(std::move(name), value); }
int KArchiveM::WriteObject(std::string name, unsigned short value) { return WriteSingle(std::move(name), value); }
int KArchiveM::WriteObject(std::string name, unsigned char value) { return WriteSingle(std::move(name), value); }
int KArchiveM::WriteObject(std::string name, double value) { return WriteSingle(std::move(name), value); }
int KArchiveM::WriteObject(std::string name, float value) { return WriteSingle(std::move(name), value); }
int KArchiveM::WriteObject(std::string name, long value) { return WriteSingle(std::move(name), value); }
int KArchiveM::WriteObject(std::string name, int value) { return WriteSingle(std::move(name), value); }
int KArchiveM::WriteObject(std::string name, short value) { return WriteSingle(std::move(name), value); }
int KArchiveM::WriteObject(std::string name, char value) { return WriteSingle(std::move(name), value); }
int KArchiveM::WriteObject(std::string, KAnyObject**) { return NotImplemented(); }
int KArchiveM::WriteObject(std::string, KAnyObject&) { return NotImplemented(); }
int KArchiveM::WriteObject(std::string, KAnyObject*) { return NotImplemented(); }
int KArchiveM::ReadMatrix(std::string name, unsigned long* values, int columns, int size) { return ReadNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::ReadMatrix(std::string name, unsigned int* values, int columns, int size) { return ReadNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::ReadMatrix(std::string name, unsigned short* values, int columns, int size) { return ReadNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::ReadMatrix(std::string name, double* values, int columns, int size) { return ReadNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::ReadMatrix(std::string name, float* values, int columns, int size) { return ReadNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::ReadMatrix(std::string name, long* values, int columns, int size) { return ReadNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::ReadMatrix(std::string name, int* values, int columns, int size) { return ReadNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::ReadMatrix(std::string name, short* values, int columns, int size) { return ReadNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::ReadMatrix(std::string name, char* values, int columns, int size) { return ReadNumberMatrix(std::move(name), values, columns, size); }
// KArchive declares no ReadMatrix for unsigned char, so this overload can be called only on a
// KArchiveM, not through the interface.
int KArchiveM::ReadMatrix(std::string name, unsigned char* values, int columns, int size) { return ReadNumberMatrix(std::move(name), values, columns, size); }
int KArchiveM::ReadMatrix(std::string, std::string*, int, int) { return NotImplemented(); }
int KArchiveM::ReadFixedArray(std::string name, unsigned long* values, int count) { return ReadNumberArray(std::move(name), values, count); }
int KArchiveM::ReadFixedArray(std::string name, unsigned int* values, int count) { return ReadNumberArray(std::move(name), values, count); }
int KArchiveM::ReadFixedArray(std::string name, unsigned short* values, int count) { return ReadNumberArray(std::move(name), values, count); }
int KArchiveM::ReadFixedArray(std::string name, double* values, int count) { return ReadNumberArray(std::move(name), values, count); }
int KArchiveM::ReadFixedArray(std::string name, float* values, int count) { return ReadNumberArray(std::move(name), values, count); }
int KArchiveM::ReadFixedArray(std::string name, long* values, int count) { return ReadNumberArray(std::move(name), values, count); }
int KArchiveM::ReadFixedArray(std::string name, int* values, int count) { return ReadNumberArray(std::move(name), values, count); }
int KArchiveM::ReadFixedArray(std::string name, short* values, int count) { return ReadNumberArray(std::move(name), values, count); }
int KArchiveM::ReadFixedArray(std::string name, char* values, int count) { return ReadNumberArray(std::move(name), values, count); }
// Likewise absent from KArchive and available on this class alone.
int KArchiveM::ReadFixedArray(std::string name, unsigned char* values, int count) { return ReadNumberArray(std::move(name), values, count); }
// Text arrays can be written but not read back by this archive.
int KArchiveM::ReadFixedArray(std::string, std::string*, int) { return NotImplemented(); }
int KArchiveM::ReadObject(std::string, KAnyObject*, int, int) { return 0; }
int KArchiveM::ReadObject(std::string, KAnyObject**, int) { return 0; }
int KArchiveM::ReadObject(std::string name, unsigned long* value) { return ReadNumber(std::move(name), value); }
int KArchiveM::ReadObject(std::string name, unsigned int* value) { return ReadNumber(std::move(name), value); }
int KArchiveM::ReadObject(std::string name, unsigned short* value) { return ReadNumber(std::move(name), value); }
int KArchiveM::ReadObject(std::string name, unsigned char* value) { return ReadNumber(std::move(name), value); }
int KArchiveM::ReadObject(std::string name, double* value) { return ReadNumber(std::move(name), value); }
int KArchiveM::ReadObject(std::string name, float* value) { return ReadNumber(std::move(name), value); }
int KArchiveM::ReadObject(std::string name, long* value) { return ReadNumber(std::move(name), value); }
int KArchiveM::ReadObject(std::string name, int* value) { return ReadNumber(std::move(name), value); }
int KArchiveM::ReadObject(std::string name, short* value) { return ReadNumber(std::move(name), value); }
int KArchiveM::ReadObject(std::string name, char* value) { return ReadNumber(std::move(name), value); }
int KArchiveM::ReadObject(std::string, KAnyObject**) { return NotImplemented(); }
int KArchiveM::ReadObject(std::string, KAnyObject&) { return NotImplemented(); }
int KArchiveM::ReadObject(std::string, KAnyObject*&) { return NotImplemented(); }
// clang-format on
