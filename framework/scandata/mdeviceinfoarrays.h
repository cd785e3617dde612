// The array forms of the digital device infos. Binary: a Long count, then the elements. Tagged:
// the count under tag + "Size", then element i under tag + i. The tagged reader appends what it
// finds up to the count (or up to the first missing element when no count is stored).
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/marray.h"
#include "framework/math/marrayfiler.h"
#include "platform/types/wintypes.h"

namespace deviceinfo_arrays {

inline bool ReadTaggedElement(MFilerTagged& filer, const MString& tag, BYTE* value) {
  return filer.ReadByte(tag, value, 0);
}
inline bool ReadTaggedElement(MFilerTagged& filer, const MString& tag, USHORT* value) {
  return filer.ReadUShort(tag, value, 0);
}

// The count defaults to 2147483647 and reading stops at the first missing element; false when
// a stored count was not reached.
template <class T>
bool ReadTagged(MFilerTagged& filer, const MString& tag, MArray<T>& array) {
  array.SetSize(0);
  array.SetGrowBy(100);
  LONG n = 0;
  const bool counted = filer.ReadLong(tag + _T("Size"), &n, 2147483647);
  for (LONG i = 0; i < n; ++i) {
    T value = 0;
    if (!ReadTaggedElement(filer, marray_filer::ElementTag(tag, i), &value)) break;
    array.Add(value);
  }
  return !counted || array.GetSize() == n;
}

template <class T>
bool WriteTagged(MFilerTagged& filer, const MString& tag, const MArray<T>& array) {
  return WriteArrayTagged(filer, tag, array);
}

// A failed or negative count gives false; the array grows only with elements actually read.
template <class T>
bool ReadBinary(MFiler& filer, MArray<T>& array) {
  return ReadArrayBinary(filer, array);
}

template <class T>
bool WriteBinary(MFiler& filer, const MArray<T>& array) {
  return WriteArrayBinary(filer, array);
}

// n entries of value.
template <class T>
MArray<T> Filled(int n, T value) {
  MArray<T> array(n);
  for (int i = 0; i < n; ++i) array[i] = value;
  return array;
}

}  // namespace deviceinfo_arrays
