/*
 * Does the longer CString work on the single string the class holds: replacing, trimming, changing
 * case, formatting and loading. Formatting and loading build the new text first and then store or
 * append it, while the other edits work in place. GetBuffer and ReleaseBuffer are a pair: the
 * caller writes through the raw pointer, then has the length set again.
 */
#include "platform/ui/mfc/afxstr.h"

#include <algorithm>

#include "platform/chars/utf.h"
#include "platform/format/printf.h"
#include "platform/resources/resources.h"
#include "platform/ui/mfc/afxmodule.h"

namespace {

bool IsBlank(TCHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

int CString::Replace(const TCHAR* from, const TCHAR* to) {
  const std::basic_string<TCHAR> f(from ? from : _T("")), t(to ? to : _T(""));
  if (f.empty()) return 0;
  int count = 0;
  // The search resumes behind the inserted text, so a replacement that contains the search text
  // cannot loop: a to aa in aba gives aabaa and a count of 2.
  for (std::size_t at = s_.find(f); at != std::basic_string<TCHAR>::npos; at = s_.find(f, at + t.size())) {
    s_.replace(at, f.size(), t);
    ++count;
  }
  return count;
}

int CString::Replace(TCHAR from, TCHAR to) {
  int count = 0;
  for (TCHAR& c : s_) {
    if (c == from) {
      c = to;
      ++count;
    }
  }
  return count;
}

CString& CString::TrimLeft() {
  s_.erase(s_.begin(), std::find_if(s_.begin(), s_.end(), [](TCHAR c) { return !IsBlank(c); }));
  return *this;
}

CString& CString::TrimRight() {
  // base() points just past the last character that is not blank; for a text of blanks only it is
  // the beginning, and everything goes.
  s_.erase(std::find_if(s_.rbegin(), s_.rend(), [](TCHAR c) { return !IsBlank(c); }).base(), s_.end());
  return *this;
}

CString& CString::MakeUpper() {
  for (TCHAR& c : s_) {
    // Only the ASCII letters change, 97 to 65 for instance; accented letters stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<TCHAR>(c - 32);
  }
  return *this;
}

CString& CString::MakeLower() {
  for (TCHAR& c : s_) {
    if (c >= 'A' && c <= 'Z') c = static_cast<TCHAR>(c + 32);
  }
  return *this;
}

void CString::FormatV(const TCHAR* format, va_list args) { s_ = platform::VFormatString(format, args); }

void CString::Format(const TCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::AppendFormat(const TCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  s_ += platform::VFormatString(format, args);
  va_end(args);
}

BOOL CString::LoadString(UINT id) {
  HINSTANCE instance = AfxGetResourceHandle();
  const char16_t* entry = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource itself and returns its
  // length. That text need not end in NUL, so the length has to bound it.
  const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&entry), 0);
  if (length <= 0 || !entry) return FALSE;
  s_ = platform::ToTString<TCHAR>(std::u16string_view(entry, static_cast<std::size_t>(length)));
  return TRUE;
}

TCHAR* CString::GetBuffer(int minLength) {
  if (minLength > GetLength()) s_.resize(static_cast<std::size_t>(minLength));
  return s_.data();
}

TCHAR* CString::GetBufferSetLength(int length) {
  s_.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
  return s_.data();
}

void CString::ReleaseBuffer(int length) {
  if (length < 0) {
    // Drops what GetBuffer added beyond the text the caller wrote.
    s_.resize(std::char_traits<TCHAR>::length(s_.c_str()));
  } else {
    s_.resize(static_cast<std::size_t>(length));
  }
}
