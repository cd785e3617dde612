// Binary and tagged forms of the arrays (MArray, MLightArray, MTypedPtrArray): the count,
// then every element. Scalars go through the filer's own reads and writes; other elements
// through their WriteBinary/ReadBinary and tagged Write/Read.
#pragma once

#include <charconv>
#include <type_traits>

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/marray.h"
#include "framework/math/mlightarray.h"
#include "framework/math/mtypedptrarray.h"

namespace marray_filer {

inline bool WriteElement(MFiler& f, LONG v) { return f.WriteLong(v); }
inline bool WriteElement(MFiler& f, ULONG v) { return f.WriteULong(v); }
inline bool WriteElement(MFiler& f, SHORT v) { return f.WriteShort(v); }
inline bool WriteElement(MFiler& f, USHORT v) { return f.WriteUShort(v); }
inline bool WriteElement(MFiler& f, BYTE v) { return f.WriteByte(v); }
inline bool WriteElement(MFiler& f, bool v) { return f.WriteBool(v); }
inline bool WriteElement(MFiler& f, float v) { return f.WriteFloat(v); }
inline bool WriteElement(MFiler& f, double v) { return f.WriteDouble(v); }
template <class T>
bool WriteElement(MFiler& f, const T& v) {
  return v.WriteBinary(f);
}

inline bool ReadElement(MFiler& f, LONG& v) { return f.ReadLong(&v); }
inline bool ReadElement(MFiler& f, ULONG& v) { return f.ReadULong(&v); }
inline bool ReadElement(MFiler& f, SHORT& v) { return f.ReadShort(&v); }
inline bool ReadElement(MFiler& f, USHORT& v) { return f.ReadUShort(&v); }
inline bool ReadElement(MFiler& f, BYTE& v) { return f.ReadByte(&v); }
inline bool ReadElement(MFiler& f, bool& v) { return f.ReadBool(&v); }
inline bool ReadElement(MFiler& f, float& v) { return f.ReadFloat(&v); }
inline bool ReadElement(MFiler& f, double& v) { return f.ReadDouble(&v); }
template <class T>
bool ReadElement(MFiler& f, T& v) {
  return v.ReadBinary(f);
}

inline bool WriteTagged(MFilerTagged& f, const MString& t, LONG v) { return f.WriteLong(t, v); }
inline bool WriteTagged(MFilerTagged& f, const MString& t, ULONG v) { return f.WriteULong(t, v); }
inline bool WriteTagged(MFilerTagged& f, const MString& t, SHORT v) { return f.WriteShort(t, v); }
inline bool WriteTagged(MFilerTagged& f, const MString& t, USHORT v) {
  return f.WriteUShort(t, v);
}
inline bool WriteTagged(MFilerTagged& f, const MString& t, BYTE v) { return f.WriteByte(t, v); }
inline bool WriteTagged(MFilerTagged& f, const MString& t, bool v) { return f.WriteBool(t, v); }
inline bool WriteTagged(MFilerTagged& f, const MString& t, float v) { return f.WriteFloat(t, v); }
inline bool WriteTagged(MFilerTagged& f, const MString& t, double v) {
  return f.WriteDouble(t, v);
}
template <class T>
bool WriteTagged(MFilerTagged& f, const MString& t, const T& v) {
  return v.Write(f, t);
}

inline bool ReadTagged(MFilerTagged& f, const MString& t, LONG& v, LONG d) {
  return f.ReadLong(t, &v, d);
}
inline bool ReadTagged(MFilerTagged& f, const MString& t, ULONG& v, ULONG d) {
  return f.ReadULong(t, &v, d);
}
inline bool ReadTagged(MFilerTagged& f, const MString& t, SHORT& v, SHORT d) {
  return f.ReadShort(t, &v, d);
}
inline bool ReadTagged(MFilerTagged& f, const MString& t, USHORT& v, USHORT d) {
  return f.ReadUShort(t, &v, d);
}
inline bool ReadTagged(MFilerTagged& f, const MString& t, BYTE& v, BYTE d) {
  return f.ReadByte(t, &v, d);
}
inline bool ReadTagged(MFilerTagged& f, const MString& t, bool& v, bool d) {
  return f.ReadBool(t, &v, d);
}
inline bool ReadTagged(MFilerTagged& f, const MString& t, float& v, float d) {
  return f.ReadFloat(t, &v, d);
}
inline bool ReadTagged(MFilerTagged& f, const MString& t, double& v, double d) {
  return f.ReadDouble(t, &v, d);
}
template <class T>
bool ReadTagged(MFilerTagged& f, const MString& t, T& v, const T& d) {
  return v.Read(f, t, d);
}

// Element access common to the three array kinds.
template <class T, class A>
T& At(MArray<T, A>& a, int i) { return a.ElementAt(i); }
template <class T, class A>
const T& At(const MArray<T, A>& a, int i) { return a.ElementAt(i); }
template <class T, class A>
T& At(MLightArray<T, A>& a, int i) { return a.ElementAt(i); }
template <class T, class A>
const T& At(const MLightArray<T, A>& a, int i) { return a.ElementAt(i); }
template <class T, class A>
T& At(const MTypedPtrArray<T, A>& a, int i) { return a.GetAt(i); }

// The tag followed by the decimal index ("%s%d"), built without the formatter: arrays of
// thousands of elements name each one.
inline MString ElementTag(const MString& tag, int i) {
  char digits[12];
  const char* const end = std::to_chars(digits, digits + sizeof digits, i).ptr;
  MString t(static_cast<const TCHAR*>(tag));
  for (const char* d = digits; d != end; ++d) t += static_cast<TCHAR>(*d);
  return t;
}

// Elements read per growth step; the array never grows ahead of what the stream supplies by
// more than this (or than the elements already read).
constexpr int kReadChunk = 4096;

}  // namespace marray_filer

// The count, then every element; stops at the first failure.
template <class Array>
bool WriteArrayBinary(MFiler& filer, const Array& array) {
  const int n = array.GetSize();
  if (!filer.WriteLong(n)) return false;
  for (int i = 0; i < n; ++i) {
    if (!marray_filer::WriteElement(filer, marray_filer::At(array, i))) return false;
  }
  return true;
}

// Reads the count and the elements. A count that cannot be read or is negative gives false
// with the array untouched. The array grows with the elements actually read, so a count the
// stream cannot back is never allocated; on a failed element the count is the number of
// elements read. Any exception empties the array and gives false.
template <class Array>
bool ReadArrayBinary(MFiler& filer, Array& array) {
  LONG n = 0;
  if (!filer.ReadLong(&n) || n < 0) return false;
  try {
    array.SetSize(0);
    for (int i = 0; i < n; ++i) {
      if (i == array.GetSize()) {
        const int step = std::max(i, marray_filer::kReadChunk);
        array.SetSize(static_cast<int>(std::min<std::int64_t>(n, std::int64_t{i} + step)));
      }
      if (!marray_filer::ReadElement(filer, marray_filer::At(array, i))) {
        array.SetSize(i);
        return false;
      }
    }
    return true;
  } catch (const MException&) {
    array.RemoveAll();
    return false;
  } catch (const std::bad_alloc&) {
    array.RemoveAll();
    return false;
  }
}

// The count under tag + "Size", then element i under tag + i; stops at the first failure.
template <class Array>
bool WriteArrayTagged(MFilerTagged& filer, const MString& tag, const Array& array) {
  const int n = array.GetSize();
  if (!filer.WriteLong(tag + _T("Size"), n)) return false;
  for (int i = 0; i < n; ++i) {
    if (!marray_filer::WriteTagged(filer, marray_filer::ElementTag(tag, i),
                                   marray_filer::At(array, i))) {
      return false;
    }
  }
  return true;
}

// Empties the array (grow-by 100) and appends the elements read, up to the stored count (or
// until the first missing element when there is none); false at the first failed read.
template <class Array, class T>
bool ReadArrayTagged(MFilerTagged& filer, const MString& tag, Array& array, const T& deflt) {
  array.SetSize(0);
  array.SetGrowBy(100);
  LONG n = 0;
  filer.ReadLong(tag + _T("Size"), &n, 2147483647);
  for (int i = 0; i < n; ++i) {
    T element(deflt);
    if (!marray_filer::ReadTagged(filer, marray_filer::ElementTag(tag, i), element, deflt)) {
      return false;
    }
    array.Add(element);
  }
  return true;
}
