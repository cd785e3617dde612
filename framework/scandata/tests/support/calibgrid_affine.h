// A grid map sampled from a known affine map, for the tests of the grid classes: "Grid" nodes
// on a rectangular lattice of the perspective plane, "XZ" nodes = T(Grid node) with
// T(x, y) = (2 x + 1, 3 y + 0.5 x + 100), and a perspective whose plane point of pixel (u, v)
// is (10 u / v, 200 / v).
#pragma once

#include "framework/math/mpoint.h"
#include "framework/scandata/mcalibrationmapgrid.h"
#include "framework/scandata/mplaneprojection.h"

namespace calibgrid_test {

inline MPoint2D AffineT(const MPoint2D& g) { return MPoint2D(2.0 * g.x + 1.0, 3.0 * g.y + 0.5 * g.x + 100.0); }

// Lines y = y0 + i hy (i < lines), points x = x0 + j hx (j < points).
inline MCalibrationMapGrid AffineGrid(int lines, int points, double x0 = -30.0, double hx = 2.0,
                                      double y0 = 4.0, double hy = 0.5) {
  MCalibrationMapGrid grid;
  MGridLines g, xz;
  for (int i = 0; i < lines; ++i) {
    MGridLine lg, lx;
    for (int j = 0; j < points; ++j) {
      const MPoint2D p(x0 + j * hx, y0 + i * hy);
      lg.Add(p);
      lx.Add(AffineT(p));
    }
    g.Add(lg);
    xz.Add(lx);
  }
  grid.SetGrid(g);
  grid.SetXZ(xz);
  grid.SetSteps(2.0 * hx, 3.0 * hy);
  grid.SetFieldOfView(MFieldOfView(MPoint2D(-100.0, 0.0), MPoint2D(100.0, 200.0)), 0);
  grid.SetLoaded(true);
  return grid;
}

// Plane point (x, z) = (10 u / v, 200 / v).
inline MPerspective TestPerspective() {
  MPerspective p;
  p.SetElement(0, 0, 10.0);
  p.SetElement(2, 2, 200.0);
  p.SetElement(3, 1, 1.0);
  return p;
}

inline MPoint2D PlaneOf(const MPoint2D& pixel) { return MPoint2D(10.0 * pixel.x / pixel.y, 200.0 / pixel.y); }

}  // namespace calibgrid_test
