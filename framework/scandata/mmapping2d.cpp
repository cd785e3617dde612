/*
 * Sets up a B-spline surface of 2D control points and evaluates it as an offset in the x-z plane,
 * with Accumulate supplying the weighted terms.
 */
#include "framework/scandata/mmapping2d.h"

MMapping2D::MMapping2D() : MMapping2D(3, 3, 5, 5) {}

MMapping2D::MMapping2D(int spansU, int spansV) : MMapping2D(3, 3, spansU + 2, spansV + 2) {}

MMapping2D::MMapping2D(int orderU, int orderV, int countU, int countV)
    : MBSplineMapping(orderU, orderV, countU, countV, MPoint2D(0.0, 0.0)) {}

MMapping2D::MMapping2D(int orderU, int orderV, const MDoubleArray& knotsU,
                       const MDoubleArray& knotsV, const MPoint2DArray& controls) {
  Set(orderU, orderV, knotsU, knotsV, controls);
}

// The sum is cleared first because the callback adds to it; a control point's y lands in out.z.
bool MMapping2D::Evaluate(const MPoint2D& uv, MPoint3D& out) const {
  out = MPoint3D(0.0, 0.0, 0.0);
  return Accumulate(uv, [&out](double nu, const MPoint2D& p, double nv) {
    out.x += nu * p.x * nv;
    out.z += nu * p.y * nv;
  });
}
