/*
 * Sets up a scalar B-spline surface and evaluates it by summing the terms that the base class's
 * Accumulate passes to a callback.
 */
#include "framework/scandata/mmapping1d.h"

MMapping1D::MMapping1D() : MMapping1D(3, 3, 3, 3) {}

// An order-3 clamped spline has two more values than spans, so 4 x 6 spans give 6 x 8 values.
MMapping1D::MMapping1D(int spansU, int spansV) : MMapping1D(3, 3, spansU + 2, spansV + 2) {}

MMapping1D::MMapping1D(int orderU, int orderV, int countU, int countV)
    : MBSplineMapping(orderU, orderV, countU, countV, 0.0) {}

MMapping1D::MMapping1D(int orderU, int orderV, const MDoubleArray& knotsU,
                       const MDoubleArray& knotsV, const MDoubleArray& controls) {
  Set(orderU, orderV, knotsU, knotsV, controls);
}

bool MMapping1D::Evaluate(const MPoint2D& uv, double& out) const {
  double sum = 0.0;
  const bool ok = Accumulate(uv, [&sum](double nu, double c, double nv) { sum += nu * c * nv; });
  out = sum;
  return ok;
}
