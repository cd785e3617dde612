// MMapping1D: a tensor-product B-spline surface over (u, v) with one scalar per node, the
// line-of-sight correction of a calibration map. Value (i, j) is element i * nV + j.
#pragma once

#include "framework/scandata/mbsplinemapping.h"

class MMapping1D : public MBSplineMapping<MMapping1D, MDoubleArray> {
 public:
  static constexpr MClassVersion kClassVersion{_T("MMapping1D"), 1};

  // Order 3, 3 x 3 zero values on the knots 0, 0, 0, 1, 1, 1.
  MMapping1D();
  // Order 3, (spansU + 2) x (spansV + 2) zero values.
  MMapping1D(int spansU, int spansV);
  MMapping1D(int orderU, int orderV, int countU, int countV);
  MMapping1D(int orderU, int orderV, const MDoubleArray& knotsU, const MDoubleArray& knotsV,
             const MDoubleArray& controls);
  MMapping1D(const MMapping1D&) = default;
  MMapping1D& operator=(const MMapping1D&) = default;
  virtual ~MMapping1D() = default;

  // The value at (u, v); false with out = 0 outside the knot ranges or for an inconsistent
  // mapping.
  bool Evaluate(const MPoint2D& uv, double& out) const;
};
