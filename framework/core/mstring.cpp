/*
 * Keeps each string in a heap block of its own, with length and capacity counted in characters
 * without the terminator. New blocks come from Allocate, already zeroed, and are handed to
 * Install, which frees the old block; text that may lie in the old block is therefore copied
 * first. A null buffer is a valid empty string, so code that touches m_buffer first checks the
 * length or makes room. Edits in place finish by writing the terminator at the new length. The
 * binary form has two versions, and reader and writer must keep the same field order.
 */
#include "framework/core/mstring.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <ostream>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/mlocale.h"
#include "framework/core/strfuncs.h"
#include "framework/filers/mfiler.h"
#include "platform/chars/codepage.h"
#include "platform/format/printf.h"

namespace {

// Stands in for a null buffer, so the conversion to const TCHAR* gives a terminated text in every
// case.
constexpr TCHAR kEmptyText[1] = {0};
constexpr const TCHAR* kClassName = _T("MString");
// Insert refuses a longer text and leaves the string as it was.
constexpr int kMaxInsertLength = 256000;
constexpr int kFormatBlock = 256;  // characters Format writes on the stack first

// A block of n + 1 characters, all NUL.
TCHAR* Allocate(int n) {
  if (n < 0 || n == INT_MAX) ThrowOutOfMemory();
  TCHAR* block = new (std::nothrow) TCHAR[static_cast<std::size_t>(n) + 1]();
  if (block == nullptr) ThrowOutOfMemory();
  return block;
}

// Lengths are held as int, so a size that does not fit one is treated like a failed allocation.
int CheckedLength(std::size_t n) {
  if (n >= static_cast<std::size_t>(INT_MAX)) ThrowOutOfMemory();
  return static_cast<int>(n);
}

int TextLength(const TCHAR* text) { return text ? CheckedLength(StrLength(text)) : 0; }

// memmove, because Insert and Delete shift text within one block. The test lets a null pointer
// through when there is nothing to copy.
void CopyChars(TCHAR* dst, const TCHAR* src, int n) {
  if (n > 0) std::memmove(dst, src, static_cast<std::size_t>(n) * sizeof(TCHAR));
}

bool IsTrailingBlank(TCHAR c, bool allowReturn) {
  return c == _T('\t') || c == _T('\n') || c == _T(' ') || (allowReturn && c == _T('\r'));
}

// True as well when nothing is left, which is the usual end of a parsed number.
bool OnlyBlanksFrom(const TCHAR* p, const TCHAR* end, bool allowReturn) {
  for (; p < end; ++p) {
    if (!IsTrailingBlank(*p, allowReturn)) return false;
  }
  return true;
}

}  // namespace

MString::MString() : m_buffer(nullptr), m_length(0), m_capacity(0) {}

// Gives a string of length n filled with NULs, for callers that write the characters next. The
// bool is not read; it only sets this form apart from the one taking a character. With n of 0 or
// less the buffer stays null.
MString::MString(int n, bool) : m_buffer(nullptr), m_length(0), m_capacity(0) {
  if (n > 0) Install(Allocate(n), n, n);
}

MString::MString(const TCHAR* text) : MString() { Assign(text, TextLength(text)); }

MString::MString(const MString& other) : MString() { Assign(other.m_buffer, other.m_length); }

MString::MString(TCHAR c) : MString() {
  if (c != 0) Assign(&c, 1);
}

MString::~MString() {
  delete[] m_buffer;
  m_buffer = nullptr;
  m_length = 0;
  m_capacity = 0;
}

// Meant for a string just constructed: with n of 0 or less it returns without clearing anything.
void MString::Assign(const TCHAR* text, int n) {
  if (n <= 0) return;
  TCHAR* block = Allocate(n);
  CopyChars(block, text, n);
  Install(block, n, n);
}

// Takes ownership of buffer, which must have room for capacity + 1 characters. Pointers into the
// old block are invalid afterwards.
void MString::Install(TCHAR* buffer, int length, int capacity) {
  delete[] m_buffer;
  m_buffer = buffer;
  m_length = length;
  m_capacity = capacity;
  if (m_buffer) m_buffer[m_length] = 0;
}

MString& MString::operator=(const MString& other) {
  if (this == &other) return *this;
  // Null stays null, whereas an empty string that has a block gets a block too. WriteBodyVersion1
  // records that difference.
  if (other.m_buffer == nullptr) {
    Install(nullptr, 0, 0);
    return *this;
  }
  // Allocated before the old block goes, so a failure here leaves this string unchanged. Spare
  // capacity of other is not copied.
  TCHAR* block = Allocate(other.m_length);
  CopyChars(block, other.m_buffer, other.m_length);
  Install(block, other.m_length, other.m_length);
  return *this;
}

// The temporary copy lets text point into this string; null gives an empty one.
MString& MString::operator=(const TCHAR* text) { return *this = MString(text); }

// Keeps the block and its capacity for the next text.
void MString::Empty() {
  m_length = 0;
  if (m_buffer) m_buffer[0] = 0;
}

MString::operator const TCHAR*() const { return m_buffer ? m_buffer : kEmptyText; }

// Grows to exactly the length needed, with nothing to spare: length 5 and extra 3 give capacity 8,
// and the next append allocates again. With extra above 0 the buffer is never null on return.
void MString::GrowBy(int extra) {
  if (extra <= 0 || m_capacity >= m_length + extra) return;
  if (extra > INT_MAX - 1 - m_length) ThrowOutOfMemory();
  const int capacity = m_length + extra;
  TCHAR* block = Allocate(capacity);
  CopyChars(block, m_buffer, m_length);
  const int length = m_length;
  Install(block, length, capacity);
}

MString& MString::operator+=(const MString& other) {
  // Taken before growing, and still right when a string is appended to itself: "ab" has n = 2,
  // grows to capacity 4 and becomes "abab".
  const int n = other.m_length;
  if (n == 0) return *this;
  GrowBy(n);
  // After growing, other.m_buffer is the new block when other is this string.
  CopyChars(m_buffer + m_length, other.m_buffer, n);
  m_length += n;
  m_buffer[m_length] = 0;
  return *this;
}

// Copied first, since growing may free the block that text points into.
MString& MString::operator+=(const TCHAR* text) { return *this += MString(text); }

MString& MString::operator+=(TCHAR c) {
  GrowBy(1);
  m_buffer[m_length++] = c;
  m_buffer[m_length] = 0;
  return *this;
}

MString MString::Concat(const TCHAR* a, int na, const TCHAR* b, int nb) {
  // Written as a subtraction so that the test itself cannot overflow. Both lengths are 0 or more.
  if (na > INT_MAX - 1 - nb) ThrowOutOfMemory();
  MString result(na + nb, true);
  if (result.m_buffer) {
    CopyChars(result.m_buffer, a, na);
    CopyChars(result.m_buffer + na, b, nb);
  }
  return result;
}

MString operator+(const MString& a, const MString& b) {
  return MString::Concat(a.m_buffer, a.m_length, b.m_buffer, b.m_length);
}

MString operator+(const MString& a, const TCHAR* b) {
  return MString::Concat(a.m_buffer, a.m_length, b, TextLength(b));
}

MString operator+(const TCHAR* a, const MString& b) {
  return MString::Concat(a, TextLength(a), b.m_buffer, b.m_length);
}

int MString::Compare(const MString& other) const { return Compare(other.m_length ? other.m_buffer : nullptr); }

// Null and empty count as equal, and both sort before any other text. They are settled here
// because m_buffer may be null.
int MString::Compare(const TCHAR* other) const {
  const bool otherEmpty = other == nullptr || *other == 0;
  if (m_length == 0) return otherEmpty ? 0 : -1;
  if (otherEmpty) return 1;
  return StrCompare(m_buffer, other);
}

// Compares from b's side and turns the sign: when b sorts after a the inner call is positive, so
// the result is negative.
int MString::Compare(const TCHAR* a, const MString& b) { return -b.Compare(a); }

int MString::CompareNoCase(const TCHAR* other) const {
  const bool otherEmpty = other == nullptr || *other == 0;
  if (m_length == 0) return otherEmpty ? 0 : -1;
  if (otherEmpty) return 1;
  return StrCompareNoCase(m_buffer, other);
}

bool MString::operator==(const MString& other) const {
  if (m_length != other.m_length) return false;
  // The length test keeps memcmp away from null buffers.
  return m_length == 0 ||
         std::memcmp(m_buffer, other.m_buffer, static_cast<std::size_t>(m_length) * sizeof(TCHAR)) == 0;
}

bool MString::operator==(const TCHAR* other) const {
  if (other == nullptr) return m_length == 0;
  const int n = TextLength(other);
  return n == m_length &&
         (n == 0 || std::memcmp(m_buffer, other, static_cast<std::size_t>(n) * sizeof(TCHAR)) == 0);
}

bool operator==(const TCHAR* a, const MString& b) { return b == a; }

// An empty sub is never found, and a negative start counts as 0. In "banana", "na" is found at 2,
// and from start 3 at 4.
int MString::Find(const MString& sub, int start) const {
  const int n = sub.m_length;
  if (n == 0) return -1;
  for (int i = std::max(start, 0); i + n <= m_length; ++i) {
    if (m_buffer[i] == sub.m_buffer[0] &&
        std::memcmp(m_buffer + i, sub.m_buffer, static_cast<std::size_t>(n) * sizeof(TCHAR)) == 0) {
      return i;
    }
  }
  return -1;
}

int MString::Find(TCHAR c, int start) const {
  for (int i = std::max(start, 0); i < m_length; ++i) {
    if (m_buffer[i] == c) return i;
  }
  return -1;
}

MString MString::Left(int n) const {
  n = std::clamp(n, 0, m_length);
  return Concat(m_buffer, n, nullptr, 0);
}

MString MString::Right(int n) const {
  n = std::clamp(n, 0, m_length);
  // The last n characters start at m_length - n: for "hello" and 2 that is offset 3, giving "lo".
  return Concat(m_buffer + (m_length - n), n, nullptr, 0);
}

MString MString::Mid(int pos, int n) const {
  // A negative pos moves to 0 without shortening n, so Mid(-2, 3) of "abcdef" is "abc".
  pos = std::max(pos, 0);
  if (pos >= m_length || n <= 0) return MString();
  return Concat(m_buffer + pos, std::min(n, m_length - pos), nullptr, 0);
}

int MString::Delete(int index, int n) {
  if (index < 0 || index >= m_length || n <= 0) return m_length;
  const int count = std::min(n, m_length - index);
  // Closes the gap with the tail. Delete(1, 2) on "abcdef" moves the 3 characters from index 3 to
  // index 1, giving "adef". The capacity stays.
  CopyChars(m_buffer + index, m_buffer + index + count, m_length - index - count);
  m_length -= count;
  m_buffer[m_length] = 0;
  return m_length;
}

int MString::Insert(int pos, TCHAR c) {
  // The position must be that of an existing character, so this cannot append, nor insert into an
  // empty string.
  if (pos < 0 || pos >= m_length) return m_length;
  GrowBy(1);
  CopyChars(m_buffer + pos + 1, m_buffer + pos, m_length - pos);
  m_buffer[pos] = c;
  m_buffer[++m_length] = 0;
  return m_length;
}

int MString::Insert(int index, const TCHAR* text) {
  const std::size_t n = text ? StrLength(text) : 0;
  if (n < 1 || n > static_cast<std::size_t>(kMaxInsertLength) || index < 0 || index >= m_length) {
    return m_length;
  }
  const MString inserted(text);  // text may lie inside this string
  const int count = inserted.m_length;
  GrowBy(count);
  // The tail moves first, or the new text would overwrite it. Inserting "XY" at 1 in "abc" moves
  // "bc" to index 3, giving "aXYbc".
  CopyChars(m_buffer + index + count, m_buffer + index, m_length - index);
  CopyChars(m_buffer + index, inserted.m_buffer, count);
  m_length += count;
  m_buffer[m_length] = 0;
  return m_length;
}

void MString::Replace(TCHAR from, TCHAR to) {
  for (int i = 0; i < m_length; ++i) {
    if (m_buffer[i] == from) m_buffer[i] = to;
  }
}

void MString::Replace(TCHAR c, const MString& with) {
  // Built apart from this string, so with may be this string itself and inserted text is not
  // searched again.
  MString result;
  for (int i = 0; i < m_length; ++i) {
    if (m_buffer[i] == c) {
      result += with;
    } else {
      result += m_buffer[i];
    }
  }
  *this = result;
}

bool MString::ToLong(int* value) const {
  if (m_buffer == nullptr) return false;
  TCHAR* end = nullptr;
  *value = StrToLong(m_buffer, &end, 10);
  // No number was read. The caller's value has been written by now, so it changes even when the
  // result is false.
  if (end == m_buffer) return false;
  // Blanks may follow the number, but a carriage return may not: "42 \n" is accepted, "42\r" and
  // "42x" are refused.
  return OnlyBlanksFrom(end, m_buffer + m_length, false);
}

bool MString::ToDouble(double* value) const {
  if (m_buffer == nullptr) return false;
  const TCHAR* end = nullptr;
  if (!MLocale("").StringToDouble(m_buffer, value, &end)) return false;
  // Unlike ToLong, a carriage return is allowed here, so a number may be followed by "\r\n".
  return OnlyBlanksFrom(end, m_buffer + m_length, true);
}

double MString::ToDouble() const {
  double value = 0.0;
  // The result and whatever follows the number are ignored; value keeps its 0.0 if nothing is
  // stored in it.
  MLocale("").StringToDouble(*this, &value);
  return value;
}

void MString::SetDouble(double x, const TCHAR* format) {
  constexpr int kSize = 1024;
  TCHAR text[kSize] = {0};
  StrPrintf(text, kSize, format ? format : _T("%lf"), x);
  int last = TextLength(text) - 1;
  if (last < 0) {
    *this = MString();
    return;
  }
  while (last > 0 && text[last] == _T('0')) --last;
  // Drops the point left bare by the zeros: with the default format 3 goes from "3.000000" to "3."
  // to "3", while 2.5 stops at "2.5". Keeping last above 0 preserves the first character.
  if (last > 0 && text[last] == _T('.')) --last;
  text[last + 1] = 0;
  *this = text;
}

bool MString::IsIdentifier() const {
  // An underscore is allowed only after the first character: "a_1" passes, "_a" does not.
  if (m_length == 0 || !IsAlpha(m_buffer[0])) return false;
  for (int i = 1; i < m_length; ++i) {
    const TCHAR c = m_buffer[i];
    if (!IsAlpha(c) && !IsDigit(c) && c != _T('_')) return false;
  }
  return true;
}

void MString::Format(const TCHAR* format, ...) {
  // Formatted once, into a block on the stack; only a longer text is formatted again.
  TCHAR local[kFormatBlock];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first pass uses up the copy, leaving args unread for the second pass of a long text.
  va_copy(copy, args);
  const int count = platform::VFormat(local, kFormatBlock, format, copy);
  va_end(copy);
  if (count <= 0) {
    va_end(args);
    Install(nullptr, 0, 0);
    return;
  }
  // The terminator needs a place too: 255 characters fit the stack block, 256 take the second
  // pass.
  if (count < kFormatBlock) {
    va_end(args);
    // The arguments have been read: the old buffer may now go, or take the text when it is
    // exactly as long.
    if (m_capacity != count) Install(Allocate(count), count, count);
    CopyChars(m_buffer, local, count);
    m_buffer[count] = 0;
    m_length = count;
    return;
  }
  TCHAR* block = Allocate(count);
  platform::VFormat(block, static_cast<std::size_t>(count) + 1, format, args);
  va_end(args);
  // The old buffer lives until here, so it may have been one of the arguments.
  Install(block, count, count);
}

// Makes room for n characters and returns the block for direct writing; ReleaseBuffer must follow
// to set the length again. A block that is large enough is kept unless shrink is set, which cuts
// it, and the text if need be, to n.
TCHAR* MString::GetBuffer(int n, bool shrink) {
  n = std::max(n, 0);
  if (m_buffer && m_capacity >= n) {
    if (n < m_capacity && shrink) {
      const int length = std::min(m_length, n);
      TCHAR* block = Allocate(n);
      CopyChars(block, m_buffer, length);
      Install(block, length, n);
    }
    return m_buffer;
  }
  TCHAR* block = Allocate(n);
  CopyChars(block, m_buffer, m_length);
  // The length is provisionally n, counting NULs not yet overwritten, until ReleaseBuffer finds
  // the real end.
  Install(block, n, n);
  return m_buffer;
}

void MString::ReleaseBuffer() {
  if (m_buffer == nullptr) return;
  int length = 0;
  while (length < m_capacity && m_buffer[length] != 0) ++length;
  m_length = length;
  // When no NUL was found, the length equals the capacity, and this lands in the extra place
  // Allocate provides.
  m_buffer[m_length] = 0;
}

MString MString::FromBSTR(const OLECHAR* text) {
  if (text == nullptr || *text == 0) return MString();
#if defined(QUORIN_WIDE) && QUORIN_WIDE
  return MString(text);
#else
  // With -1 as length the count includes the terminator: three single-byte characters give 4,
  // while 1 means empty and 0 a failure.
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return MString();
  MString result(size - 1, true);
  WideCharToMultiByte(CP_ACP, 0, text, -1, result.m_buffer, size, nullptr, nullptr);
  return result;
#endif
}

// The caller owns the result and frees it with SysFreeString.
BSTR MString::AllocSysString() const {
#if defined(QUORIN_WIDE) && QUORIN_WIDE
  BSTR result = SysAllocStringLen(static_cast<const TCHAR*>(*this), static_cast<UINT>(m_length));
#else
  BSTR result = nullptr;
  if (m_length == 0) {
    result = SysAllocString(u"");
  } else {
    const int n = MultiByteToWideChar(CP_ACP, 0, m_buffer, m_length, nullptr, 0);
    // SysAllocStringLen adds the terminator itself, so n goes in without it.
    result = SysAllocStringLen(nullptr, static_cast<UINT>(std::max(n, 0)));
    if (result && n > 0) MultiByteToWideChar(CP_ACP, 0, m_buffer, m_length, result, n);
  }
#endif
  if (result == nullptr) ThrowOutOfMemory();
  return result;
}

// Any version other than 1 is written as version 2.
bool MString::WriteBinary(MFiler& filer, BYTE version) const {
  if (version == 1) {
    filer.WriteVersion(kClassName, 1);
    return WriteBodyVersion1(filer);
  }
  filer.WriteVersion(kClassName, 2);
  return filer.WriteString(*this);
}

// Writes the length, whether there is a buffer, then the characters and a terminator. "abc" gives
// 3, true and four characters; a null buffer gives 0 and false only.
bool MString::WriteBodyVersion1(MFiler& filer) const {
#if defined(QUORIN_WIDE) && QUORIN_WIDE
  std::vector<char> bytes(1, '\0');
  if (m_length > 0) {
    const int size = WideCharToMultiByte(CP_ACP, 0, m_buffer, m_length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    bytes.assign(static_cast<std::size_t>(size) + 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, m_buffer, m_length, bytes.data(), size, nullptr, nullptr);
  }
  // Counts code page bytes, not wide characters, so it can differ from m_length.
  const int length = static_cast<int>(bytes.size()) - 1;
  const char* chars = bytes.data();
#else
  const int length = m_length;
  const char* chars = static_cast<const char*>(*this);
#endif
  if (!filer.WriteLong(length) || !filer.WriteBool(m_buffer != nullptr)) return false;
  if (m_buffer == nullptr) return true;
  for (int i = 0; i <= length; ++i) {
    if (!filer.WriteChar(chars[i])) return false;
  }
  return true;
}

bool MString::ReadBinary(MFiler& filer) {
  switch (filer.ReadVersion(kClassName)) {
    case 1:
      return ReadBodyVersion1(filer);
    case 2: {
      // Read into a separate string, so a failed read leaves this one unchanged. Version 1 empties
      // this string first.
      MString text;
      if (!filer.ReadString(&text)) return false;
      *this = text;
      return true;
    }
    default:
      return false;
  }
}

bool MString::ReadBodyVersion1(MFiler& filer) {
  Install(nullptr, 0, 0);
  LONG length = 0;
  bool present = false;
  if (!filer.ReadLong(&length) || !filer.ReadBool(&present)) return false;
  if (!present) return true;
  // The length comes from the input: the bytes are collected as they arrive, so a bad length
  // ends the read at the end of the input instead of allocating for it.
  if (length < 0 || length == INT_MAX) return false;
  std::vector<char> bytes;
  // The reservation is capped at 4096 bytes; longer text grows the vector as it arrives.
  bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(length) + 1, 4096));
  // Reads length + 1 bytes, terminator included. Having refused INT_MAX above, i cannot overflow.
  for (LONG i = 0; i <= length; ++i) {
    char c = 0;
    if (!filer.ReadChar(&c)) return false;
    bytes.push_back(c);
  }
  // The last byte is the terminator the writer puts there; any other byte means a length that
  // does not fit the text.
  if (bytes.back() != '\0') return false;
#if defined(QUORIN_WIDE) && QUORIN_WIDE
  TCHAR* block = Allocate(length);
  std::size_t converted = 0;
  if (mbstowcs_s(&converted, block, static_cast<std::size_t>(length) + 1, bytes.data(), _TRUNCATE) != 0 ||
      converted == 0) {
    // The block has not been installed yet, so it must be freed here.
    delete[] block;
    return false;
  }
  // converted includes the terminator.
  const int units = static_cast<int>(converted) - 1;
  Install(block, units, units);
#else
  // The text ends at its first NUL, as a string's length never counts past it.
  const LONG kept = static_cast<LONG>(strnlen(bytes.data(), static_cast<std::size_t>(length)));
  // The string was emptied at the start, so it stays empty with a null buffer.
  if (kept == 0) return true;
  // Text that is not in the code page is refused, as the wide build refuses it: it could not
  // be written again.
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), kept, nullptr, 0) <= 0) return false;
  TCHAR* block = Allocate(kept);
  CopyChars(block, bytes.data(), kept);
  Install(block, kept, kept);
#endif
  return true;
}

#if !(defined(QUORIN_WIDE) && QUORIN_WIDE)
std::ostream& operator<<(std::ostream& stream, const MString& text) {
  // write is unformatted output, so the stream's width and fill do not apply.
  if (text.GetLength() > 0) stream.write(text, text.GetLength());
  return stream;
}
#endif
