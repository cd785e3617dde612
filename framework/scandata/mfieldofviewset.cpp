/*
 * Computes the union of a list of fields of view and stores the list as a count followed by its
 * elements. The binary form trusts the count only a chunk at a time, while the tagged form can do
 * without one and stop at the first missing group. Each element reads and writes its own record.
 */
#include "framework/scandata/mfieldofviewset.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "framework/core/mexception.h"

namespace {

// Elements made ready per growth step of a binary read.
constexpr int kReadChunk = 256;

// Tag "FOV" with index 3 gives "FOV3"; Read and Write share this so their names agree.
MString ElementTag(const MString& tag, int i) {
  MString t;
  t.Format(_T("%s%d"), static_cast<const TCHAR*>(tag), i);
  return t;
}

}  // namespace

MBoundingBox2D MFieldOfViewSet::GetBoundingBox() const {
  MBoundingBox2D box;
  for (int i = 0; i < GetSize(); ++i) {
    const MBoundingBox2D& b = GetAt(i).GetBoundingBox();
    // The start box has minima +DBL_MAX and maxima -DBL_MAX, so the first element replaces both.
    box.Min = MPoint2D::Min(box.Min, b.Min);
    box.Max = MPoint2D::Max(box.Max, b.Max);
  }
  return box;
}

bool MFieldOfViewSet::ReadBinary(MFiler& filer) {
  LONG n = 0;
  if (!filer.ReadLong(&n) || n < 0) return false;
  try {
    SetSize(0);
    for (int i = 0; i < n; ++i) {
      // A count of 600 grows the set to 256, 512 and then 600. The 64-bit sum cannot overflow near
      // the largest count.
      if (i == GetSize()) SetSize(static_cast<int>(std::min<std::int64_t>(n, std::int64_t{i} + kReadChunk)));
      if (!GetAt(i).ReadBinary(filer)) return false;
    }
    return true;
  } catch (const MException&) {
  } catch (const std::bad_alloc&) {
  }
  RemoveAll();
  SetCapacity(0);
  return false;
}

bool MFieldOfViewSet::WriteBinary(MFiler& filer) const {
  if (!filer.WriteLong(GetSize())) return false;
  for (int i = 0; i < GetSize(); ++i) {
    if (!GetAt(i).WriteBinary(filer)) return false;
  }
  return true;
}

bool MFieldOfViewSet::Read(MFilerTagged& filer, const MString& tag, const MFieldOfView& deflt) {
  RemoveAll();
  SetGrowBy(100);
  LONG n = 0;
  // The huge default lets the loop run until an element is missing.
  const bool counted = filer.ReadLong(tag + _T("Size"), &n, 2147483647);
  for (int i = 0; i < n; ++i) {
    MFieldOfView element(deflt);
    if (!element.ReadTagged(filer, ElementTag(tag, i), deflt)) break;
    Add(element);
  }
  // Without a count the first missing element ends the list; a stored count must be reached.
  return !counted || GetSize() == n;
}

bool MFieldOfViewSet::Write(MFilerTagged& filer, const MString& tag) const {
  if (!filer.WriteLong(tag + _T("Size"), GetSize())) return false;
  for (int i = 0; i < GetSize(); ++i) {
    if (!GetAt(i).WriteTagged(filer, ElementTag(tag, i))) return false;
  }
  return true;
}
