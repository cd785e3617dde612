/*
 * Solves for the control points of a B-spline surface so that perspective position plus correction
 * comes close to the known position in x and z. Run reports the residuals, calls Fit and reports
 * again, turning exceptions into codes. Fit changes m_map only after the solve has succeeded, so
 * an earlier error leaves the map as it was. Fit and Report scale pixels by the same field of
 * view, which keeps the spline's parameters the same when it is fitted and when it is evaluated.
 */
#include "framework/scandata/mcalibratorupdatenurbs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/math/debugprintf.h"
#include "framework/math/mbspline.h"
#include "framework/math/mleastsquaressvd.h"
#include "framework/math/mstatistics.h"

namespace {

const TCHAR kCalibratorUpdateNurbsClass[] = _T("MCalibratorUpdateNurbs");
// Ratio between the largest singular value of the fit and the smallest one used.
constexpr double kThreshold = 10000.0;

bool IsFinitePoint(const MPoint3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Takes the box to 0..1 without clamping: u = 160 in a box from 0 to 640 gives 0.25. A box without
// width gives infinity or NaN, and Fit leaves such pairs out.
MPoint2D Normalised(const MBoundingBox2D& box, const MPoint2D& pixel) {
  return MPoint2D((pixel.x - box.Min.x) / (box.Max.x - box.Min.x),
                  (pixel.y - box.Min.y) / (box.Max.y - box.Min.y));
}

int CodeOf(const MException& e) {
  // The first error alone decides the code; an exception that carries none counts as 3.
  const MError* first = e.GetCount() > 0 ? e.GetError(0) : nullptr;
  if (!first) return 3;
  if (first->IsKindOf(MErrorBadInput::kDynClass)) return 1;
  if (first->IsKindOf(MErrorOutOfMemory::kDynClass)) return 2;
  if (first->IsKindOf(MErrorUserEscape::kDynClass)) return 5;
  if (first->IsKindOf(MErrorInternal::kDynClass)) {
    const int code = static_cast<const MErrorInternal*>(first)->GetCode();
    return code > 0 ? code : 4;  // a failure never reads as success
  }
  return 4;
}

[[noreturn]] void ThrowBadInput(const TCHAR* error) {
  throw MException(MErrorBadInput(kCalibratorUpdateNurbsClass, _T("Run"), error));
}

}  // namespace

void MCalibratorUpdateNurbs::SetPoints(const MArray<MPoint2D>& sensor, const MArray<MPoint3D>& known) {
  m_sensor = sensor;
  m_known = known;
}

int MCalibratorUpdateNurbs::Run() {
  try {
    Report();
    Fit();
    Report();
    return 0;
  } catch (const MException& e) {
    return CodeOf(e);
  } catch (const std::bad_alloc&) {
    return 2;
  } catch (...) {
    return 4;
  }
}

void MCalibratorUpdateNurbs::Report() const {
  MStatistics statistics;
  // The first report runs before Fit has compared the counts, so it reads complete pairs only.
  const int n = std::min(m_sensor.GetSize(), m_known.GetSize());
  const MBoundingBox2D& uv = m_map.GetFieldOfViewUV();
  for (int i = 0; i < n; ++i) {
    MPoint3D p;
    m_map.GetPerspective().PixelToPoint(m_sensor[i], p);
    MPoint3D c;
    m_map.GetXZMapping().Evaluate(Normalised(uv, m_sensor[i]), c);
    // What perspective and correction leave of the known position. Its length takes in y as well,
    // for which Fit has no equation.
    MPoint3D r = m_known[i];
    r -= p;
    r -= c;
    statistics.Add(r.Norm());
  }
  statistics.Compute();
  DebugPrintf(_T("----------------------------------------------------------------------------\n"));
  DebugPrintf(_T("\n"));
  DebugPrintf(_T("Number of points:\t%d\n"), n);
  DebugPrintf(_T("Sigma:\t%.2f (mu)\n"), statistics.GetSigma() * 1000.0);
  DebugPrintf(_T("Range:\t[%.2f, %.2f] (mu)\n"), statistics.GetMinimum() * 1000.0,
              statistics.GetMaximum() * 1000.0);
  DebugPrintf(_T("\n"));
  DebugPrintf(_T("----------------------------------------------------------------------------\n"));
}

void MCalibratorUpdateNurbs::Fit() {
  if (m_sensor.GetSize() != m_known.GetSize()) ThrowBadInput(_T("PointCountMismatch"));
  const MMapping2D& xz = m_map.GetXZMapping();
  const int kU = xz.GetUSpline().GetOrder();
  const int nU = xz.GetUSpline().GetControlPointCount();
  const int kV = xz.GetVSpline().GetOrder();
  const int nV = xz.GetVSpline().GetControlPointCount();
  // A spline of order k needs at least k control points.
  if (kU < 1 || kV < 1 || nU < kU || nV < kV) ThrowBadInput(_T("InvalidMapping"));
  MBSpline su, sv;
  MakeUniformSpline(su, kU, nU);
  MakeUniformSpline(sv, kV, nV);

  const MPerspective& perspective = m_map.GetPerspective();
  const MBoundingBox2D& uv = m_map.GetFieldOfViewUV();
  // Entry r of these three lists belongs to one pair. Skipped pairs shift the rows, so used[r]
  // leads back to the index in m_known.
  std::vector<int> used;
  std::vector<MPoint2D> st;
  std::vector<MPoint3D> plane;
  for (int i = 0; i < m_sensor.GetSize(); ++i) {
    MPoint3D p;
    const MPoint2D s = Normalised(uv, m_sensor[i]);
    if (!perspective.PixelToPoint(m_sensor[i], p) || !IsFinitePoint(p) || !IsFinitePoint(m_known[i]) ||
        !std::isfinite(s.x) || !std::isfinite(s.y)) {
      continue;
    }
    used.push_back(i);
    st.push_back(s);
    plane.push_back(p);
  }
  const int pairs = static_cast<int>(used.size());
  if (pairs == 0) ThrowInternalError(3);
  // The x rows and the z rows of the fit use disjoint halves of the controls with the same
  // coefficients: one matrix with two right-hand sides, the x and the z differences.
  const int controls = nU * nV;
  MMatrixDense coefficients(pairs, controls);
  coefficients.SetZero();
  // The solution comes back in this matrix, one row per control, hence the larger count: 50 pairs
  // and 64 controls take 64 rows.
  MMatrixDense differences(std::max(pairs, controls), 2);
  differences.SetZero();
  std::vector<double> bu(kU), bv(kV);
  for (int r = 0; r < pairs; ++r) {
    const int sU = mmapping::FindSpan(su, st[r].x);
    const int sV = mmapping::FindSpan(sv, st[r].y);
    su.ComputeBasisFunctions(bu.data(), st[r].x, sU, 0);
    sv.ComputeBasisFunctions(bv.data(), st[r].y, sV, 0);
    for (int a = 0; a < kU; ++a) {
      for (int b = 0; b < kV; ++b) {
        // Just kU * kV controls act on a point: with kU = 4 and span 6, those from 2 to 5 along U.
        // The minus sign goes with the differences below, perspective minus known, so that the
        // solution is the correction to add.
        coefficients.ElementRef(r, (sU - kU + a) + nU * (sV - kV + b)) = -bu[a] * bv[b];
      }
    }
    const MPoint3D& known = m_known[used[r]];
    differences.ElementRef(r, 0) = plane[r].x - known.x;
    differences.ElementRef(r, 1) = plane[r].z - known.z;
  }
  MVectorDense singular;
  if (!SolveLeastSquaresSvd(coefficients, differences, kThreshold, singular)) {
    ThrowInternalError(3);
  }
  const double last = singular[singular.GetSize() - 1];
  DebugPrintf(_T("Condition number: %f\n"), last == 0.0 ? DBL_MAX : singular[0] / last);

  MPoint2DArray points(controls);
  for (int iU = 0; iU < nU; ++iU) {
    for (int jV = 0; jV < nV; ++jV) {
      const int control = iU + nU * jV;
      // The solution runs along U first, the mapping's points along V first: with nU = 8 and nV =
      // 6, control (3, 2) moves from row 19 to entry 20.
      points[iU * nV + jV] =
          MPoint2D(differences.GetElement(control, 0), differences.GetElement(control, 1));
    }
  }
  MMapping2D fitted;
  fitted.Set(su, sv, points);
  m_map.SetXZMapping(fitted);
  const MMapping1D& y = m_map.GetYMapping();
  // Made from the orders and counts alone, so the old control values are not carried over.
  m_map.SetYMapping(MMapping1D(y.GetUSpline().GetOrder(), y.GetVSpline().GetOrder(),
                               y.GetUSpline().GetControlPointCount(), y.GetVSpline().GetControlPointCount()));
}
