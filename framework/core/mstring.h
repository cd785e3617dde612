// MString: the framework's string value over the build's character type (TCHAR). Storage is
// exact (no spare capacity, no sharing); a string without buffer is the usual empty string.
#pragma once

#include <iosfwd>

#include "platform/chars/tchar.h"
#include "platform/oleaut/bstr.h"
#include "platform/types/wintypes.h"

class MFiler;

class MString {
 public:
  MString();
  MString(const TCHAR* text);  // NOLINT: implicit, as every caller passes literals
  MString(const MString& other);
  explicit MString(TCHAR c);
  ~MString();

  MString& operator=(const MString& other);
  MString& operator=(const TCHAR* text);

  // Length 0; an existing buffer stays.
  void Empty();
  // The text, or a static empty string when there is no buffer; never null.
  operator const TCHAR*() const;
  int GetLength() const { return m_length; }
  int GetCapacity() const { return m_capacity; }
  // True when the string has no buffer (Empty keeps the buffer, so this stays false then).
  bool IsEmpty() const { return m_buffer == nullptr; }

  MString& operator+=(const MString& other);
  MString& operator+=(const TCHAR* text);
  MString& operator+=(TCHAR c);
  // Ensures capacity >= length + extra, growing to exactly that.
  void GrowBy(int extra);

  // -1, 0 or 1 by unsigned code-unit order; an empty string sorts before any other.
  int Compare(const MString& other) const;
  int Compare(const TCHAR* other) const;
  static int Compare(const TCHAR* a, const MString& b);
  // Sign of the run-time library's case-insensitive comparison; empty rules as Compare.
  int CompareNoCase(const TCHAR* other) const;
  bool operator==(const MString& other) const;
  bool operator==(const TCHAR* other) const;

  // Index of the first occurrence at or after start lying wholly inside the string, or -1.
  int Find(const MString& sub, int start = 0) const;
  int Find(TCHAR c, int start = 0) const;
  TCHAR GetAt(int index) const { return m_buffer[index]; }
  MString Left(int n) const;
  MString Right(int n) const;
  MString Mid(int pos, int n) const;

  // Editing; each returns the new length.
  int Delete(int index, int n = 1);
  int Insert(int pos, TCHAR c);
  int Insert(int index, const TCHAR* text);
  void Replace(TCHAR from, TCHAR to);
  void Replace(TCHAR c, const MString& with);

  // Decimal integer; only tab, line feed or space may follow the number.
  bool ToLong(int* value) const;
  // Double in the user's default locale; tab, line feed, carriage return or space may follow.
  bool ToDouble(double* value) const;
  double ToDouble() const;
  // x formatted with format ("%lf" when null), trailing zeros and then a bare point removed.
  void SetDouble(double x, const TCHAR* format = nullptr);
  // Non-empty, a letter first, then letters, digits and '_'.
  bool IsIdentifier() const;

  // printf-style formatting replacing the content; the string's own text may be an argument.
  void Format(const TCHAR* format, ...);

  // A writable buffer of at least n characters; ReleaseBuffer re-derives the length.
  TCHAR* GetBuffer(int n, bool shrink = false);
  void ReleaseBuffer();

  // BSTR conversions: a null BSTR gives the empty string, the empty string an empty BSTR.
  // The caller frees the result with SysFreeString.
  static MString FromBSTR(const OLECHAR* text);
  BSTR AllocSysString() const;

  // Binary form: class version, then the body of that version (2 unless the caller asks 1).
  static BYTE GetClassVersion() { return 2; }
  bool WriteBinary(MFiler& filer, BYTE version = 2) const;
  bool ReadBinary(MFiler& filer);

 private:
  // A string of length n (no buffer when n is 0) with uninitialised characters.
  explicit MString(int n, bool);
  void Assign(const TCHAR* text, int n);
  void Install(TCHAR* buffer, int length, int capacity);
  bool ReadBodyVersion1(MFiler& filer);
  bool WriteBodyVersion1(MFiler& filer) const;

  friend MString operator+(const MString& a, const MString& b);
  friend MString operator+(const MString& a, const TCHAR* b);
  friend MString operator+(const TCHAR* a, const MString& b);
  static MString Concat(const TCHAR* a, int na, const TCHAR* b, int nb);

  TCHAR* m_buffer;
  int m_length;
  int m_capacity;
};

MString operator+(const MString& a, const MString& b);
MString operator+(const MString& a, const TCHAR* b);
MString operator+(const TCHAR* a, const MString& b);
bool operator==(const TCHAR* a, const MString& b);

#if !(defined(QUORIN_WIDE) && QUORIN_WIDE)
std::ostream& operator<<(std::ostream& stream, const MString& text);
#endif

// Orders strings by MString::Compare (code-value order), for ordered containers.
struct MStringLess {
  bool operator()(const MString& a, const MString& b) const { return a.Compare(b) < 0; }
};
