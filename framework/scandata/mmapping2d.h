// MMapping2D: a tensor-product B-spline surface over (u, v) with a 2D control point per node,
// the (x, z) correction of a calibration map. Control point (i, j) (i along u, j along v) is
// element i * nV + j. Also the knot and double-array helpers shared with MMapping1D.
#pragma once

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/marray.h"
#include "framework/math/mbspline.h"
#include "framework/math/mpoint.h"

using MPoint2DArray = MArray<MPoint2D>;

// The uniform clamped knot vector of order k for n control points: k zeros, the interior
// knots (i - k + 1) / (n - k + 1) for i = k .. n-1, k ones.
void MakeUniformKnots(int order, int count, MDoubleArray& knots);
// A spline of the given order on the uniform clamped knots for count control points.
void MakeUniformSpline(MBSpline& spline, int order, int count);

// The count under tag + "Size", then element i under tag + i; stops at the first failed write.
bool WriteDoubleArrayTagged(MFilerTagged& filer, const MString& tag, const MDoubleArray& array);
// Appends the elements present, up to the stored count (2147483647 when missing), stopping at
// the first missing one; false when a stored count was not reached.
bool ReadDoubleArrayTagged(MFilerTagged& filer, const MString& tag, MDoubleArray& array,
                           double deflt);
// A signed 32-bit count, then the doubles.
bool WriteDoubleArrayBinary(MFiler& filer, const MDoubleArray& array);
// False for a failed or negative count or a failed element; storage grows only with the
// elements the stream delivers. An exception empties the array and gives false.
bool ReadDoubleArrayBinary(MFiler& filer, MDoubleArray& array);

namespace mmapping {

// True when the two splines and a control array of controlCount elements agree: orders of at
// least 1, at least as many control points as the order in each direction, knot counts n + k,
// finite non-decreasing knots and nU * nV control elements. Evaluation relies on it.
bool IsConsistent(const MBSpline& u, const MBSpline& v, int controlCount);
// The knot span of x: the first index at or after k whose knot exceeds x, or n when none.
int FindSpan(const MBSpline& spline, double x);

}  // namespace mmapping

class MMapping2D {
 public:
  static constexpr MClassVersion kClassVersion{_T("MMapping2D"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  // Order 3, 5 x 5 zero control points on uniform clamped knots.
  MMapping2D();
  // Order 3, (spansU + 2) x (spansV + 2) zero control points.
  MMapping2D(int spansU, int spansV);
  MMapping2D(int orderU, int orderV, int countU, int countV);
  MMapping2D(int orderU, int orderV, const MDoubleArray& knotsU, const MDoubleArray& knotsV,
             const MPoint2DArray& controls);
  MMapping2D(const MMapping2D&) = default;
  MMapping2D& operator=(const MMapping2D&) = default;
  virtual ~MMapping2D() = default;

  void Set(int orderU, int orderV, const MDoubleArray& knotsU, const MDoubleArray& knotsV,
           const MPoint2DArray& controls);
  void Set(const MBSpline& splineU, const MBSpline& splineV, const MPoint2DArray& controls);
  void SetUKnots(const MDoubleArray& knots) { m_uSpline.SetKnots(knots); }
  void SetVKnots(const MDoubleArray& knots) { m_vSpline.SetKnots(knots); }
  void SetControlPoints(const MPoint2DArray& controls) { m_controls = controls; }

  const MBSpline& GetUSpline() const { return m_uSpline; }
  const MBSpline& GetVSpline() const { return m_vSpline; }
  const MPoint2DArray& GetControlPoints() const { return m_controls; }
  // Splines and control count agree (see mmapping::IsConsistent).
  bool IsConsistent() const;

  // out = (x, 0, z) at (u, v); false with out = 0 outside [first knot, last knot] in either
  // direction or for an inconsistent mapping.
  bool Evaluate(const MPoint2D& uv, MPoint3D& out) const;

  // Tagged: a group of the tag with "Version", "USpline", "VSpline" and "ControlPoints".
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MMapping2D& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  // Binary: version byte 1, the two splines, the control-point array. A record whose parts
  // do not agree is refused (false).
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

 private:
  MBSpline m_uSpline;
  MBSpline m_vSpline;
  MPoint2DArray m_controls;
};
