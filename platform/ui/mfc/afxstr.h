// CString: the framework's text of the build's characters, with LoadString from the module's
// current resources and Format with the platform's printf.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/chars/tchar.h"

// Holds its text in one std::basic_string, so copies are independent. Positions and counts are int
// as in the framework; Clamp and Found translate them to and from the string's own unsigned
// positions.
class CString {
 public:
  CString() = default;
  // Null becomes the empty text, as it does in the assignment and += below.
  CString(const TCHAR* text) : s_(text ? text : _T("")) {}  // NOLINT: converts as MFC's does
  // text must have at least length characters, and length must not be negative.
  CString(const TCHAR* text, int length) : s_(text, static_cast<std::size_t>(length)) {}
  CString(TCHAR c, int count = 1) : s_(static_cast<std::size_t>(count), c) {}
  CString(std::basic_string<TCHAR> text) : s_(std::move(text)) {}  // NOLINT

  // The pointer is good only until the text is changed or destroyed. In a variable argument list
  // this conversion does not happen, so pass GetString() there.
  operator const TCHAR*() const { return s_.c_str(); }  // NOLINT
  const TCHAR* GetString() const { return s_.c_str(); }
  const std::basic_string<TCHAR>& str() const { return s_; }
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // An index at or past the length throws std::out_of_range; a negative one turns into a huge
  // value and throws too.
  TCHAR GetAt(int index) const { return s_.at(static_cast<std::size_t>(index)); }
  TCHAR operator[](int index) const { return GetAt(index); }

  CString& operator=(const TCHAR* text) { s_ = text ? text : _T(""); return *this; }
  CString& operator+=(const CString& other) { s_ += other.s_; return *this; }
  CString& operator+=(const TCHAR* text) { s_ += text ? text : _T(""); return *this; }
  CString& operator+=(TCHAR c) { s_ += c; return *this; }
  // The left side is taken by value, so the sum is built in a copy and the caller's text stays
  // unchanged.
  friend CString operator+(CString a, const CString& b) { return a += b; }
  friend CString operator+(CString a, const TCHAR* b) { return a += b; }
  friend CString operator+(const TCHAR* a, const CString& b) { return CString(a) += b; }
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const TCHAR* b) { return a.s_ == (b ? b : _T("")); }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const TCHAR* b) { return !(a == b); }
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

  // other must not be null, unlike in the == operators, which take null as empty.
  int Compare(const TCHAR* other) const { return _tcscmp(s_.c_str(), other); }
  int CompareNoCase(const TCHAR* other) const { return _tcsicmp(s_.c_str(), other); }
  // Too large a count gives the whole text and a negative one the empty text.
  CString Left(int count) const { return s_.substr(0, Clamp(count)); }
  // For abcde and a count of 2 the start is 5 - 2 = 3, which gives de.
  CString Right(int count) const { return s_.substr(s_.size() - Clamp(count)); }
  CString Mid(int first) const { return s_.substr(Clamp(first)); }
  // Mid(1, 2) of abcd gives bc. A start past the end gives the empty text, and a count that runs
  // past the end is cut short.
  CString Mid(int first, int count) const { return s_.substr(Clamp(first), static_cast<std::size_t>(count < 0 ? 0 : count)); }
  int Find(TCHAR c, int start = 0) const { return Found(s_.find(c, Clamp(start))); }
  // The result counts from the beginning of the text, not from start, and is -1 when nothing is
  // found.
  int Find(const TCHAR* text, int start = 0) const { return Found(s_.find(text, Clamp(start))); }
  int ReverseFind(TCHAR c) const { return Found(s_.rfind(c)); }
  int Replace(const TCHAR* from, const TCHAR* to);
  int Replace(TCHAR from, TCHAR to);
  CString& Trim() { return TrimRight().TrimLeft(); }
  CString& TrimLeft();
  CString& TrimRight();
  CString& MakeUpper();
  CString& MakeLower();

  // printf of the platform (the Microsoft run-time's forms).
  void Format(const TCHAR* format, ...);
  void FormatV(const TCHAR* format, va_list args);
  void AppendFormat(const TCHAR* format, ...);
  // The string table entry of the module's current resources (AfxGetResourceHandle); FALSE,
  // with the text left alone, when there is none.
  BOOL LoadString(UINT id);

  // Room for at least minLength characters, with the present text kept. Call ReleaseBuffer after
  // writing, or the length stays at the enlarged size.
  TCHAR* GetBuffer(int minLength);
  // Sets the length exactly, so a longer text is cut; a negative length counts as 0.
  TCHAR* GetBufferSetLength(int length);
  // Ends the text at its first NUL (length -1) or at `length`.
  void ReleaseBuffer(int length = -1);

 private:
  // Limits a position or count to 0 up to the length, which keeps substr from throwing for a start
  // past the end.
  std::size_t Clamp(int n) const { return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), s_.size()); }
  static int Found(std::size_t at) { return at == std::basic_string<TCHAR>::npos ? -1 : static_cast<int>(at); }

  std::basic_string<TCHAR> s_;
};

using CStringA = std::string;
using CStringW = std::u16string;
