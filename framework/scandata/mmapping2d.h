// MMapping2D: a tensor-product B-spline surface over (u, v) with a 2D control point per node,
// the (x, z) correction of a calibration map. Control point (i, j) (i along u, j along v) is
// element i * nV + j.
#pragma once

#include "framework/scandata/mbsplinemapping.h"

class MMapping2D : public MBSplineMapping<MMapping2D, MPoint2DArray> {
 public:
  static constexpr MClassVersion kClassVersion{_T("MMapping2D"), 1};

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

  // out = (x, 0, z) at (u, v); false with out = 0 outside [first knot, last knot] in either
  // direction or for an inconsistent mapping.
  bool Evaluate(const MPoint2D& uv, MPoint3D& out) const;
};
