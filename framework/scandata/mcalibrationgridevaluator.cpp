/*
 * Converts between perspective-plane and millimetre coordinates by finding the quadrilateral of
 * grid nodes around a point and interpolating between its corners. MGridQuads::Build lays out rows
 * of quadrilaterals between neighbouring source lines, Locate walks from the last hit until Test
 * returns 0, and Interpolate carries the point into the target lines. The evaluator takes the grid
 * lines as source and the inverse takes the XZ lines, so both share one search. After Set,
 * ConvertPixel, ConvertStripe and ConvertPoints build on demand, whereas Convert and Invert fail
 * until Build has succeeded.
 */
#include "framework/scandata/mcalibrationgridevaluator.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/core/mexception.h"
#include "framework/math/mline.h"

namespace {

constexpr int kMaxTests = 1000;
// Edge values are not normalised, so this slack scales with the edge length; it lets a point on a
// shared edge count as inside despite rounding.
constexpr double kEdgeTolerance = -1e-12;

// The line through p1 then p2, negative on the outer side of a quadrilateral taken
// lower-left, upper-left, upper-right, lower-right.
void SetEdge(double e[3], const MPoint2D& p1, const MPoint2D& p2) {
  // The expression is zero at p1 and p2. A left edge from (0, 0) to (0, 1) becomes (1, 0, 0), so a
  // point at x = -0.5 gives -0.5 and is outside.
  e[0] = p2.y - p1.y;
  e[1] = p1.x - p2.x;
  e[2] = -(p1.y * (p1.x - p2.x)) - p1.x * (p2.y - p1.y);
}

bool Outside(const double e[3], const MPoint2D& p) { return e[0] * p.x + e[1] * p.y + e[2] < kEdgeTolerance; }

bool IsFinite(const MPoint2D& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

void SetCorner(LONG corner[2], int point, int line) {
  corner[0] = point;
  corner[1] = line;
}

// Leading points of line a whose x + limit lies below the x of line b's first point.
int LeadingOffset(const MGridLine& a, const MGridLine& b, double limit) {
  if (b.GetSize() == 0) return 0;
  // With x = 0, 1, 2, 3 in a, b starting at 2 and limit 0.5, points 0 and 1 count (1.5 < 2) and
  // point 2 does not (2.5), so the offset is 2.
  int n = 0;
  while (n < a.GetSize() && a[n].x + limit < b[0].x) ++n;
  return n;
}

bool LinesCorrespond(const MGridLines& a, const MGridLines& b) {
  if (a.GetSize() != b.GetSize()) return false;
  for (int i = 0; i < a.GetSize(); ++i) {
    if (a.GetAt(i).GetSize() != b.GetAt(i).GetSize()) return false;
  }
  return true;
}

}  // namespace

// ---- MGridQuads ----

void MGridQuads::Clear() {
  m_rows.RemoveAll();
  m_offsets.SetSize(0);
  m_row = m_quad = 0;
}

bool MGridQuads::Build(const MGridLines& source, const MGridLines& target, const MGridLines& xz,
                       double stepX) {
  Clear();
  m_source = &source;
  m_target = &target;
  // Corner indices are reused unchanged on the target lines and the offsets come from xz, so all
  // three sets need equal line and point counts.
  if (!LinesCorrespond(source, target) || !LinesCorrespond(source, xz)) return false;
  const int lines = source.GetSize();
  for (int d = 0; d + 1 < lines; ++d) {
    const int upper = source.GetAt(d + 1).GetSize();
    // Stopping at the first short line, instead of skipping it, keeps row r on lower line r, keeps
    // m_offsets parallel to m_rows and leaves no empty row; Test, Locate and RebuildAround count
    // on this.
    if (upper < 2) break;
    const int offset = LeadingOffset(xz.GetAt(d), xz.GetAt(d + 1), stepX / 2.0);
    // Quadrilateral h needs points offset + h + 1 of line d.
    const int count = std::min(upper - 1, source.GetAt(d).GetSize() - offset - 1);
    if (count < 1) break;
    m_offsets.Add(offset);
    const int r = m_rows.AddNew();
    MQuadRow& row = m_rows.GetAt(r);
    row.SetSize(count);
    for (int h = 0; h < count; ++h) {
      MQuad& q = row[h];
      SetCorner(q.lowerLeft, offset + h, d);
      SetCorner(q.lowerRight, offset + h + 1, d);
      SetCorner(q.upperLeft, h, d + 1);
      SetCorner(q.upperRight, h + 1, d + 1);
      SetGeometry(q);
    }
  }
  return true;
}

void MGridQuads::SetGeometry(MQuad& q) const {
  const MPoint2D& ll = Source(q.lowerLeft);
  const MPoint2D& ul = Source(q.upperLeft);
  const MPoint2D& ur = Source(q.upperRight);
  const MPoint2D& lr = Source(q.lowerRight);
  SetEdge(q.left, ll, ul);
  SetEdge(q.right, ur, lr);
  SetEdge(q.top, ul, ur);
  SetEdge(q.bottom, lr, ll);
  q.minX = std::min(ll.x, ul.x);
  q.maxX = std::max(ur.x, lr.x);
  q.minY = std::min(ll.y, lr.y);
  q.maxY = std::max(ul.y, ur.y);
}

void MGridQuads::RebuildGeometry() {
  for (int r = 0; r < m_rows.GetSize(); ++r) {
    MQuadRow& row = m_rows.GetAt(r);
    for (int h = 0; h < row.GetSize(); ++h) SetGeometry(row[h]);
  }
}

int MGridQuads::RebuildAround(int line, int point, int rows[4], int quads[4]) {
  int n = 0;
  const auto rebuild = [&](int r, int h) {
    // Points at the rim of the grid belong to fewer than four quadrilaterals; the absent ones are
    // dropped here, so rows and quads hold n entries without gaps.
    if (r < 0 || r >= m_rows.GetSize() || h < 0 || h >= m_rows.GetAt(r).GetSize()) return;
    SetGeometry(m_rows.GetAt(r)[h]);
    rows[n] = r;
    quads[n] = h;
    ++n;
  };
  if (line >= 0 && line < m_rows.GetSize()) {  // a lower corner of row `line`
    // Lower corners are shifted by the row's offset: with offset 2, point 5 is the lower right of
    // quadrilateral 2 and the lower left of quadrilateral 3.
    rebuild(line, point - m_offsets[line] - 1);
    rebuild(line, point - m_offsets[line]);
  }
  rebuild(line - 1, point - 1);  // an upper corner of the row below
  rebuild(line - 1, point);
  return n;
}

int MGridQuads::Test(const MPoint2D& p, int r, int q, bool boxTest) const {
  const MQuadRow& row = m_rows.GetAt(r);
  const MQuad& quad = row[q];
  // The bits name the sides p lies beyond: 1 left, 2 above, 4 right, 8 below; 0 means inside.
  int code = 0;
  if (boxTest) {
    if (p.x < quad.minX) {
      code = 1;
    } else if (p.x > quad.maxX) {
      code = 4;
    }
    if (p.y < quad.minY) {
      code += 8;
    } else if (p.y > quad.maxY) {
      code += 2;
    }
    if (code != 0) return code;
  }
  if (Outside(quad.left, p)) {
    // Returns at once when there is a neighbour on this side; otherwise the bit stays set and the
    // other edges are tested, so that Locate can still leave by another side.
    if (q > 0) return 1;
    code = 1;
  }
  if (Outside(quad.top, p)) {
    code += 2;
    if (r + 1 < m_rows.GetSize()) {
      // Quadrilateral q has its upper corners at points q and q + 1 of line r + 1, where
      // quadrilateral k of the next row starts at point start + k. That row therefore continues q
      // only within this range.
      const int start = m_offsets[r + 1];
      if (q >= start && q < start + m_rows.GetAt(r + 1).GetSize()) return code;
    }
  }
  if (Outside(quad.right, p)) {
    code += 4;
    if (q < row.GetSize() - 1) return code;
  }
  if (Outside(quad.bottom, p)) code += 8;
  return code;
}

bool MGridQuads::Interpolate(const MQuad& quad, MPoint2D& p) const {
  const MPoint2D& ll = Source(quad.lowerLeft);
  const MPoint2D& ul = Source(quad.upperLeft);
  const MPoint2D& ur = Source(quad.upperRight);
  const MPoint2D& lr = Source(quad.lowerRight);
  // gl and gr are the heights of p along the side edges, f its place between them at that height.
  // Source corners (0, 0), (0, 2), (4, 2), (4, 0) and p = (1, 1) give gl = gr = 0.5 and f = 0.25,
  // so the result lies halfway up and a quarter across the target.
  const double gl = (p.y - ll.y) / (ul.y - ll.y);
  const double gr = (p.y - lr.y) / (ur.y - lr.y);
  const double xl = ll.x + (ul.x - ll.x) * gl;
  const double xr = lr.x + (ur.x - lr.x) * gr;
  const double f = (p.x - xl) / (xr - xl);
  const MPoint2D& tll = Target(quad.lowerLeft);
  const MPoint2D& tul = Target(quad.upperLeft);
  const MPoint2D& tur = Target(quad.upperRight);
  const MPoint2D& tlr = Target(quad.lowerRight);
  const MPoint2D left = tll + gl * (tul - tll);
  const MPoint2D right = tlr + gr * (tur - tlr);
  const MPoint2D result = left + f * (right - left);
  // A side edge with equal y at both ends makes a division by zero; p is then left unchanged.
  if (!IsFinite(result)) return false;
  p = result;
  return true;
}

bool MGridQuads::Locate(MPoint2D& p, bool boxTest) {
  const int rows = m_rows.GetSize();
  if (rows == 0 || !IsFinite(p)) return false;
  // Starts where the last successful search ended, so neighbouring points need few steps; a failed
  // walk leaves that start as it was.
  int r = std::min(std::max(m_row, 0), rows - 1);
  int q = std::min(std::max(m_quad, 0), m_rows.GetAt(r).GetSize() - 1);
  for (int test = 0; test < kMaxTests; ++test) {
    const int code = Test(p, r, q, boxTest);
    const int count = m_rows.GetAt(r).GetSize();
    if (code == 0) {
      m_row = r;
      m_quad = q;
      return Interpolate(m_rows.GetAt(r)[q], p);
    }
    if ((code & 1) && q > 0) {
      --q;
    } else if ((code & 2) && r + 1 < rows && q >= m_offsets[r + 1] &&
               q < m_offsets[r + 1] + m_rows.GetAt(r + 1).GetSize()) {
      // The same place on the shared line, renumbered: with offset 2, q = 3 becomes 1 in the row
      // above, and the step down adds the offset back.
      q -= m_offsets[r + 1];
      ++r;
    } else if ((code & 4) && q < count - 1) {
      ++q;
    } else if ((code & 8) && r > 0 && q + m_offsets[r] < m_rows.GetAt(r - 1).GetSize()) {
      q += m_offsets[r];
      --r;
    } else {
      return false;
    }
  }
  return false;
}

// ---- MCalibrationGridEvaluator ----

MCalibrationGridEvaluator::MCalibrationGridEvaluator(const MCalibrationMap* map,
                                                     const MCalibrationMapGrid* grid, int fovIndex) {
  Set(map, grid, fovIndex);
}

MCalibrationGridEvaluator::MCalibrationGridEvaluator(const MPerspective* perspective,
                                                     const MCalibrationMapGrid* grid, int fovIndex) {
  Set(perspective, grid, fovIndex);
}

void MCalibrationGridEvaluator::Set(const MCalibrationMap* map, const MCalibrationMapGrid* grid,
                                    int fovIndex) {
  Set(map ? &map->GetPerspective() : nullptr, grid, fovIndex);
}

void MCalibrationGridEvaluator::Set(const MPerspective* perspective, const MCalibrationMapGrid* grid,
                                    int fovIndex) {
  m_perspective = perspective;
  m_grid = grid;
  m_fovIndex = fovIndex;
  if (grid) m_compensator.SetParameters(grid->GetTemperatureCompensation());
  m_built = false;
  m_quads.Clear();
}

bool MCalibrationGridEvaluator::Build() {
  m_built = false;
  m_quads.Clear();
  if (!m_grid || !m_grid->IsLoaded()) return false;
  // Field of view and centre are copied here, so a change of either in the grid needs a new Build,
  // while moved source nodes need only RebuildGeometry.
  m_fov = m_grid->GetFieldOfView(m_fovIndex);
  const MBoundingBox2D box = m_grid->GetFieldOfViewBox();
  m_centre = 0.5 * (box.Min + box.Max);
  m_built = m_quads.Build(m_grid->GetGrid(), m_grid->GetXZ(), m_grid->GetXZ(), m_grid->GetStepX());
  return m_built;
}

void MCalibrationGridEvaluator::RebuildGeometry() {
  if (m_built) m_quads.RebuildGeometry();
}

int MCalibrationGridEvaluator::RebuildGeometryAround(int line, int point, int rows[4],
                                                     int quads[4]) {
  return m_built ? m_quads.RebuildAround(line, point, rows, quads) : 0;
}

bool MCalibrationGridEvaluator::Check(const MPoint3D& p, int mode) const {
  if (mode == 1) return m_fov.Contains(MPoint2D(p.x, p.z));
  if (mode == 2) return m_fov.ContainsZ(MPoint2D(p.x, p.z));
  return true;
}

bool MCalibrationGridEvaluator::Convert(const MPoint2D& pixel, MPoint3D& out, double temperature,
                                        int mode) {
  if (!m_built || !m_perspective) return false;
  MPoint2D p;
  if (!m_perspective->PixelToPlane(pixel, p) || !m_quads.Locate(p, true)) return false;
  out = MPoint3D(p.x, 0.0, p.y);
  m_compensator.Compensate(out, temperature);
  // Checked before centring because m_fov is in grid coordinates: with a z range of 100 to 300 and
  // a centre of 200, z = 250 passes and leaves as 50.
  if (!Check(out, mode)) return false;
  out.x -= m_centre.x;
  out.z -= m_centre.y;
  return true;
}

bool MCalibrationGridEvaluator::ConvertPixel(const MScanPixel& pixel, MScanPoint2D& point,
                                             double temperature, int mode) {
  if (!m_built && !Build()) return false;
  MPoint3D p;
  if (!Convert(pixel.GetCoordinate(), p, temperature, mode)) return false;
  point = MScanPoint2D(pixel);
  point.SetCoordinate(p);
  point.SetRelativeCaptureTime(pixel.GetRelativeCaptureTime());
  return true;
}

MPoint2D MCalibrationGridEvaluator::ConvertVertex(const MPoint2D& pixel) {
  MPoint3D p;
  // Mode 0 skips the field-of-view check, and a vertex that fails to convert falls back to its
  // plane position, so each vertex yields one point and keeps its index.
  if (Convert(pixel, p, kNoTemperature, 0)) return MPoint2D(p.x, p.z);
  MPoint2D plane;
  m_perspective->PixelToPlane(pixel, plane);
  return plane - m_centre;
}

int MCalibrationGridEvaluator::ConvertStripe(const MScanStripePixel& pixels, MScanStripe2D& stripe,
                                             int mode) {
  try {
    stripe.SetFromPixels(pixels);
    const MArray<MPoint2D>& roi = pixels.GetRegionOfInterest();
    const bool usable = mode >= 0 && mode <= 2 && (mode != 2 || roi.GetSize() == 4);
    if (!usable || (!m_built && !Build())) {
      stripe.SetSize(0);
      return 0;
    }
    const double temperature = pixels.GetTemperature();
    const MArray<MScanPixel>& source = pixels.GetPixels();
    int n = 0;
    for (int k = 0; k < source.GetSize(); ++k) {
      if (ConvertPixel(source[k], stripe[n], temperature, mode)) ++n;
    }
    stripe.SetTemperature(temperature);
    stripe.SetSize(n);
    MArray<MPoint2D>& converted = stripe.GetRegionOfInterest();
    converted.SetSize(0);
    for (int k = 0; k < roi.GetSize(); ++k) converted.Add(ConvertVertex(roi[k]));
    // The limits are shifted by the centre that Convert subtracts, so the stripe's points and its
    // field of view share one origin.
    MFieldOfView fov(m_fov.Min - m_centre, m_fov.Max - m_centre);
    fov.SetName(m_fov.GetName());
    if (mode == 2) {
      const MLine2D leftEdge(converted[0], converted[3]);
      const MLine2D rightEdge(converted[1], converted[2]);
      const MLine2D bottom(MPoint2D(0.0, fov.Min.y), MPoint2D(1.0, fov.Min.y));
      const MLine2D top(MPoint2D(0.0, fov.Max.y), MPoint2D(1.0, fov.Max.y));
      MBoundingBox2D box;
      for (const MLine2D* edge : {&leftEdge, &rightEdge}) {
        for (const MLine2D* z : {&bottom, &top}) {
          MPoint2D hit;
          edge->Intersect(*z, hit);
          box.Extend(hit);
        }
      }
      fov.Set(box.Min, box.Max);
    }
    stripe.SetFieldOfView(fov);
    return n;
  } catch (const MException&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

int MCalibrationGridEvaluator::ConvertPoints(const MArray<MPoint2D>& pixels, MArray<MPoint3D>& points,
                                             int mode) {
  try {
    // Emptied before Build is tried, so a failed Build leaves no old points behind.
    points.SetSize(0);
    points.SetGrowBy(350);
    if (!m_built && !Build()) return 0;
    for (int k = 0; k < pixels.GetSize(); ++k) {
      MPoint3D p;
      if (Convert(pixels[k], p, kNoTemperature, mode)) points.Add(p);
    }
    return points.GetSize();
  } catch (const MException&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

// ---- MCalibrationGridInverse ----

MCalibrationGridInverse::MCalibrationGridInverse(const MCalibrationMap* map, const MCalibrationMapGrid* grid) {
  Set(map, grid);
  if (map && grid) Build();
}

MCalibrationGridInverse::MCalibrationGridInverse(const MPerspective* perspective,
                                                 const MCalibrationMapGrid* grid) {
  Set(perspective, grid);
  if (perspective && grid) Build();
}

void MCalibrationGridInverse::Set(const MCalibrationMap* map, const MCalibrationMapGrid* grid) {
  Set(map ? &map->GetPerspective() : nullptr, grid);
}

void MCalibrationGridInverse::Set(const MPerspective* perspective, const MCalibrationMapGrid* grid) {
  m_perspective = perspective;
  m_grid = grid;
  m_built = false;
  m_quads.Clear();
}

bool MCalibrationGridInverse::Build() {
  m_built = false;
  m_quads.Clear();
  if (!m_grid || !m_grid->IsLoaded()) return false;
  // Source and target are swapped against the evaluator's Build, but the offsets still come from
  // the XZ lines, so both number their quadrilaterals alike.
  m_built = m_quads.Build(m_grid->GetXZ(), m_grid->GetGrid(), m_grid->GetXZ(), m_grid->GetStepX());
  return m_built;
}

bool MCalibrationGridInverse::Invert(MPoint2D& p) {
  if (!m_built || !m_perspective) return false;
  const MFieldOfView fov = m_grid->GetFieldOfView(0);
  MPoint2D q = p + 0.5 * (fov.Min + fov.Max);
  if (!m_quads.Locate(q, false)) return false;
  MPoint2D pixel;
  if (!m_perspective->PlaneToPixel(MPoint3D(q.x, 0.0, q.y), pixel)) return false;
  // Written only after the search and the projection have succeeded, so a failed call leaves p as
  // it was.
  p = pixel;
  return true;
}
