// MBoundingBox2D: an axis-parallel box of the measuring plane, Min then Max. Default
// construction gives the empty box (minima +DBL_MAX, maxima -DBL_MAX), which Extend grows.
#pragma once

#include "framework/math/mpoint.h"

class MBoundingBox2D {
 public:
  static constexpr MClassVersion kClassVersion{_T("MBoundingBox2D"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MBoundingBox2D();
  MBoundingBox2D(const MPoint2D& min, const MPoint2D& max) : Min(min), Max(max) {}

  // Min and Max updated component-wise to include p.
  void Extend(const MPoint2D& p);
  // p in box coordinates: Min at (0, 0), Max at (1, 1); no test of the extent.
  MPoint2D NormalizePoint(const MPoint2D& p) const;

  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  bool ReadImpTagged(MFilerTagged& filer, const MBoundingBox2D& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MBoundingBox2D& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;

  MPoint2D Min;
  MPoint2D Max;
};
