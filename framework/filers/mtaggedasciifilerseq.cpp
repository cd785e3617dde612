/*
 * Reads a tagged text file front to back, holding one line at a time. Fetch loads the next line
 * into m_line, SplitHeld cuts it into m_tag and m_value, and Match compares the tag for the Read
 * methods, which then convert m_value. m_consumed tells whether the held line is used up; while it
 * is false, the next call looks at the same line again, so a read without search can miss its tag
 * and lose nothing. There is no way back: values and groups must be asked for in file order.
 */
#include "framework/filers/mtaggedasciifilerseq.h"

#include <string>

#include "platform/chars/utf.h"
#include "platform/files/text_file.h"
#include "platform/format/scanf.h"

namespace {

const TCHAR* SkipBlanks(const TCHAR* p) {
  while (*p == _T(' ') || *p == _T('\t')) ++p;
  return p;
}

// The text of [from, to) without a line feed at its end.
MString LineText(const TCHAR* from, const TCHAR* to) {
  if (to > from && to[-1] == _T('\n')) --to;
  MString text;
  const int n = static_cast<int>(to - from);
  if (n > 0) {
    TCHAR* buffer = text.GetBuffer(n + 1);
    for (int k = 0; k < n; ++k) buffer[k] = from[k];
    buffer[n] = 0;
    text.ReleaseBuffer();
  }
  return text;
}

const TCHAR* EndOf(const TCHAR* p) {
  while (*p) ++p;
  return p;
}

}  // namespace

IInFilerTaggedAsciiSeq::IInFilerTaggedAsciiSeq(const MString& name)
    : m_file(name.GetLength() > 0 ? _tfopen(static_cast<const TCHAR*>(name), _T("r")) : nullptr) {}

IInFilerTaggedAsciiSeq::~IInFilerTaggedAsciiSeq() {
  if (m_file != nullptr) std::fclose(m_file);
}

bool IInFilerTaggedAsciiSeq::Fetch() {
  m_line.clear();
  if (m_file == nullptr) return false;
  std::string bytes;
  bool any = false, tooLong = false;
  for (int c = std::fgetc(m_file); c != EOF; c = std::fgetc(m_file)) {
    any = true;
    if (c == '\n') break;
    // Bytes past the limit are still taken from the file, so the next Fetch starts on a new line.
    if (bytes.size() < kMaxLineBytes) {
      bytes += static_cast<char>(c);
    } else {
      tooLong = true;
    }
  }
  if (!any) return false;
  // The text mode has already turned CR LF into LF: a CR left is the value's own.
  // A line beyond the limit is held as a blank line: no read takes it, EndGroup consumes it.
  if (!tooLong) m_line = platform::ToTString<TCHAR>(bytes);
  m_consumed = false;
  return true;
}

bool IInFilerTaggedAsciiSeq::SplitHeld() {
  const TCHAR* p = SkipBlanks(m_line.c_str());
  if (*p == 0) return false;
  // The first colon followed by a space parts the two: "a:b: c: d" gives the tag "a:b" and the
  // value "c: d". END GROUP has no such colon, so it does not split.
  const TCHAR* colon = p;
  while (*colon && !(colon[0] == _T(':') && colon[1] == _T(' '))) ++colon;
  if (*colon == 0) return false;
  m_tag = LineText(p, colon);
  m_value = LineText(colon + 2, EndOf(colon + 2));
  return true;
}

bool IInFilerTaggedAsciiSeq::Match(const MString& tag, bool search) {
  if (m_file == nullptr) return false;
  for (;;) {
    if (m_consumed && !Fetch()) return false;
    // A blank line or END GROUP fails here and stays held, which stops a search at the nearest END
    // GROUP; a BEGIN GROUP line does split and is passed over like another tag.
    if (!SplitHeld()) return false;
    if (m_tag == tag) {
      // Used up before the value is converted, so a value that fails to convert is not offered
      // again.
      m_consumed = true;
      return true;
    }
    if (!search) return false;
    m_consumed = true;
  }
}

bool IInFilerTaggedAsciiSeq::Scan(const TCHAR* format, void* out) const {
  return _stscanf_l(static_cast<const TCHAR*>(m_value), format, m_locale.GetHandle(), out) == 1;
}

bool IInFilerTaggedAsciiSeq::ReadString(const MString& tag, MString* value, const MString& deflt,
                                        bool search) {
  if (value == nullptr) return false;
  *value = deflt;
  // After a match, the text (null) reads as an empty string, and so does an empty value.
  if (!Match(tag, search)) return false;
  *value = m_value == _T("(null)") ? MString() : m_value;
  return true;
}

bool IInFilerTaggedAsciiSeq::ReadChar(const MString& tag, char* value, char deflt, bool search) {
  if (value == nullptr) return false;
  *value = deflt;
  TCHAR c = 0;
  // The %c conversion skips no blanks, so a value of one space is read as a space.
  if (!Match(tag, search) || !Scan(_T("%c\n"), &c)) return false;
  *value = static_cast<char>(c);
  return true;
}

bool IInFilerTaggedAsciiSeq::ReadDouble(const MString& tag, double* value, double deflt,
                                        bool search) {
  if (value == nullptr) return false;
  *value = deflt;
  double d = 0;
  if (!Match(tag, search) || !m_locale.StringToDouble(m_value, &d)) return false;
  *value = d;
  return true;
}

bool IInFilerTaggedAsciiSeq::ReadFloat(const MString& tag, float* value, float deflt,
                                       bool search) {
  if (value == nullptr) return false;
  *value = deflt;
  double d = 0;
  if (!Match(tag, search) || !m_locale.StringToDouble(m_value, &d)) return false;
  *value = static_cast<float>(d);
  return true;
}

bool IInFilerTaggedAsciiSeq::ReadBool(const MString& tag, bool* value, bool deflt, bool search) {
  if (value == nullptr) return false;
  *value = deflt;
  int n = 0;
  // The line feed in the format matches blanks or nothing, so the value needs no line end of its
  // own.
  if (!Match(tag, search) || !Scan(_T("%d\n"), &n)) return false;
  *value = n != 0;
  return true;
}

bool IInFilerTaggedAsciiSeq::ReadByte(const MString& tag, BYTE* value, BYTE deflt, bool search) {
  if (value == nullptr) return false;
  *value = deflt;
  unsigned n = 0;
  // Values above 255 are cut to the low byte: 300 reads as 44.
  if (!Match(tag, search) || !Scan(_T("%u\n"), &n)) return false;
  *value = static_cast<BYTE>(n & 0xFFu);
  return true;
}

bool IInFilerTaggedAsciiSeq::ReadUShort(const MString& tag, USHORT* value, USHORT deflt,
                                        bool search) {
  if (value == nullptr) return false;
  *value = deflt;
  unsigned n = 0;
  if (!Match(tag, search) || !Scan(_T("%u\n"), &n)) return false;
  *value = static_cast<USHORT>(n & 0xFFFFu);
  return true;
}

bool IInFilerTaggedAsciiSeq::ReadShort(const MString& tag, SHORT* value, SHORT deflt,
                                       bool search) {
  if (value == nullptr) return false;
  *value = deflt;
  int n = 0;
  if (!Match(tag, search) || !Scan(_T("%d\n"), &n)) return false;
  *value = static_cast<SHORT>(n);
  return true;
}

bool IInFilerTaggedAsciiSeq::ReadULong(const MString& tag, ULONG* value, ULONG deflt,
                                       bool search) {
  if (value == nullptr) return false;
  *value = deflt;
  ULONG n = 0;
  if (!Match(tag, search) || !Scan(_T("%lu\n"), &n)) return false;
  *value = n;
  return true;
}

bool IInFilerTaggedAsciiSeq::ReadLong(const MString& tag, LONG* value, LONG deflt, bool search) {
  if (value == nullptr) return false;
  *value = deflt;
  LONG n = 0;
  if (!Match(tag, search) || !Scan(_T("%ld\n"), &n)) return false;
  *value = n;
  return true;
}

bool IInFilerTaggedAsciiSeq::BeginGroup(const MString& name) {
  static const TCHAR kStart[] = _T("BEGIN GROUP: ");
  constexpr int kStartLength = static_cast<int>(sizeof kStart / sizeof kStart[0]) - 1;
  if (m_file == nullptr) return false;
  for (;;) {
    // Lines that do not match are dropped, values and END GROUP included, so asking for a missing
    // group uses up the rest of the file.
    if (m_consumed && !Fetch()) return false;
    m_consumed = true;
    const TCHAR* p = SkipBlanks(m_line.c_str());
    if (_tcsncmp(p, kStart, kStartLength) == 0 &&
        LineText(p + kStartLength, EndOf(p)) == name) {
      return true;
    }
  }
}

bool IInFilerTaggedAsciiSeq::EndGroup() {
  if (m_file == nullptr) return false;
  // Takes one line, whatever it holds: the one still held, such as an END GROUP that stopped a
  // read, or else the next. The group's contents must have been read up to there; the result is
  // true even at the end of the file.
  if (m_consumed) Fetch();
  m_consumed = true;
  return true;
}
