/*
 * Turns sensor pixels into corrected 3D points, singly, as arrays or as whole stripes. Initialise
 * stores the pixel box's origin and scale and attaches both mapping evaluators to the current map.
 * Convert relies on that state, and the other conversions run EnsureInitialised before they use
 * it. The stripe methods pack converted points at the front and set the size at the end.
 */
#include "framework/scandata/mcalibrationevaluator.h"

#include <cmath>
#include <new>

#include "framework/core/mexception.h"
#include "framework/math/mline.h"
#include "framework/scandata/mscanpixel.h"
#include "framework/scandata/mscanpoint2d.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mscanstripepixel.h"

namespace {

bool IsFinite(const MPoint3D& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool PassesCheck(const MFieldOfView& fov, const MPoint3D& p, int mode) {
  if (mode == kFovCheckRectangle) return fov.ContainsXZ(p);
  if (mode == kFovCheckZRange) return fov.ContainsZ(p);
  return true;
}

}  // namespace

void MCalibrationEvaluator::SetMap(const MCalibrationMap* map) {
  m_map = map;
  m_initialised = false;
}

bool MCalibrationEvaluator::Initialise() {
  // Cleared first, so a failed attempt leaves the evaluator unusable and the next call through
  // EnsureInitialised tries again.
  m_initialised = false;
  if (m_map == nullptr) return false;
  const MBoundingBox2D& box = m_map->GetFieldOfViewUV();
  const double du = box.Max.x - box.Min.x, dv = box.Max.y - box.Min.y;
  if (!(std::isfinite(du) && std::isfinite(dv) && du > 0.0 && dv > 0.0)) return false;
  if (!m_map->GetXZMapping().IsConsistent() || !m_map->GetYMapping().IsConsistent()) return false;
  m_compensator.SetParameters(m_map->GetTemperature());
  m_uMin = box.Min.x;
  m_vMin = box.Min.y;
  m_uScale = 1.0 / du;
  m_vScale = 1.0 / dv;
  m_xzEvaluator.Attach(m_map->GetXZMapping());
  m_yEvaluator.Attach(m_map->GetYMapping());
  m_initialised = true;
  return true;
}

bool MCalibrationEvaluator::EnsureInitialised() { return m_initialised || Initialise(); }

bool MCalibrationEvaluator::Convert(const MPoint2D& pixel, MPoint3D& out, double temperature,
                                    int mode) {
  if (!m_initialised) return false;
  // The perspective result is kept in r and judged at the end, so out may hold partial values when
  // the method returns false.
  const bool r = m_map->GetPerspective().PixelToPoint(pixel, out);
  // The line of sight runs to the uncorrected point; taken after the (x, z) correction it would
  // have another direction.
  const MPoint3D d = out - m_map->GetPinhole();
  // Scales the pixel box to 0..1 for both evaluators: with m_uMin 100 and a width of 400, u = 200
  // gives 0.25.
  const MPoint2D st((pixel.x - m_uMin) * m_uScale, (pixel.y - m_vMin) * m_vScale);
  MPoint3D xz;
  if (!m_xzEvaluator.Evaluate(st, xz)) return false;
  out += xz;
  double a = 0.0;
  if (!m_yEvaluator.Evaluate(st, a)) return false;
  // Scaling by a / d.y moves the point along the line of sight until y has changed by a: d = (10,
  // -200, 50) and a = 1 give a shift of (-0.05, 1, -0.25). With d.y = 0 the result is not finite,
  // which the last line turns into false.
  out.AddScaled(d, a / d.y);
  m_compensator.Compensate(out, temperature);
  m_map->GetRefSystem().Transform(out);
  return r && IsFinite(out) && PassesCheck(m_map->GetFieldOfView(), out, mode);
}

bool MCalibrationEvaluator::ConvertPoint(const MPoint2D& pixel, MPoint3D& out,
                                         double temperature, int mode) {
  try {
    return EnsureInitialised() && Convert(pixel, out, temperature, mode);
  } catch (...) {
    return false;
  }
}

bool MCalibrationEvaluator::ConvertPixel(const MScanPixel& pixel, MScanPoint2D& point,
                                         double temperature, int mode) {
  try {
    if (!EnsureInitialised()) return false;
    // Converting into a local leaves the caller's point untouched on failure, so ConvertStripe can
    // offer the same slot to the next pixel.
    MPoint3D result;
    if (!Convert(pixel.GetCoordinate(), result, temperature, mode)) return false;
    point = MScanPoint2D(pixel);
    point.SetCoordinate(result);
    point.SetRelativeCaptureTime(pixel.GetRelativeCaptureTime());
    return true;
  } catch (...) {
    return false;
  }
}

int MCalibrationEvaluator::ConvertPoints(const MArray<MPoint2D>& pixels, MArray<MPoint3D>& out,
                                         int mode) {
  try {
    if (!EnsureInitialised()) return 0;
    out.SetSize(0);
    out.SetGrowBy(pixels.GetSize());
    for (int i = 0; i < pixels.GetSize(); ++i) {
      MPoint3D p;
      if (Convert(pixels[i], p, kNoTemperature, mode)) out.Add(p);
    }
    return out.GetSize();
  } catch (...) {
    return 0;
  }
}

bool MCalibrationEvaluator::ConvertApproximate(const MPoint2D& pixel, MPoint3D& out) {
  if (!EnsureInitialised()) return false;
  const bool r = m_map->GetPerspective().PixelToPoint(pixel, out);
  MPoint3D centre;
  // One shift, taken at the middle of the box, serves for any pixel, so a vertex outside the box
  // does not evaluate the mapping outside 0..1.
  m_xzEvaluator.Evaluate(MPoint2D(0.5, 0.5), centre);
  out += centre;
  m_map->GetRefSystem().Transform(out);
  return r && IsFinite(out);
}

void MCalibrationEvaluator::NarrowFieldOfView(const MArray<MPoint2D>& region, MFieldOfView& fov) {
  double minX = 0.0, maxX = 0.0, minZ = 0.0, maxZ = 0.0;
  fov.GetRange(minX, maxX, minZ, maxZ);
  const MLine2D edges[2] = {MLine2D(region[0], region[3]), MLine2D(region[1], region[2])};
  const MLine2D limits[2] = {MLine2D(MPoint2D(0.0, minZ), MPoint2D(1.0, minZ)),
                             MLine2D(MPoint2D(0.0, maxZ), MPoint2D(1.0, maxZ))};
  MBoundingBox2D box;
  // Each side edge is crossed with both z limits and the box spans the four crossings: x = -20 and
  // -10 on the left with 10 and 20 on the right give a range of -20 to 20.
  for (const MLine2D& edge : edges) {
    for (const MLine2D& limit : limits) {
      MPoint2D corner;
      edge.Intersect(limit, corner);
      box.Extend(corner);
    }
  }
  fov.Set(box.Min, box.Max);
}

int MCalibrationEvaluator::ConvertStripe(const MScanStripePixel& pixels, MScanStripe2D& stripe,
                                         int mode) {
  try {
    if (!EnsureInitialised()) return 0;
    stripe.SetFromPixels(pixels);
    const MArray<MPoint2D>& region = pixels.GetRegionOfInterest();
    // NarrowFieldOfView indexes vertices 0 to 3, hence the demand for four of them in mode 2.
    const bool validMode = mode >= 0 && mode <= kFovCheckZRange &&
                           (mode != kFovCheckZRange || region.GetSize() == 4);
    if (!validMode) {
      stripe.SetSize(0);
      return 0;
    }
    const double temperature = pixels.GetTemperature();
    const MArray<MScanPixel>& source = pixels.GetPixels();
    int converted = 0;
    for (int i = 0; i < source.GetSize(); ++i) {
      if (ConvertPixel(source[i], stripe[converted], temperature, mode)) ++converted;
    }
    stripe.SetTemperature(temperature);
    stripe.SetSize(converted);

    MArray<MPoint2D>& targetRegion = stripe.GetRegionOfInterest();
    targetRegion.SetSize(0);
    for (int i = 0; i < region.GetSize(); ++i) {
      MPoint3D p;
      // The result is not tested, so each vertex adds one entry and keeps its index for
      // NarrowFieldOfView.
      ConvertApproximate(region[i], p);
      targetRegion.Add(MPoint2D(p.x, p.z));
    }
    MFieldOfView fov = m_map->GetFieldOfView();
    if (mode == kFovCheckZRange) NarrowFieldOfView(targetRegion, fov);
    stripe.SetFieldOfView(fov);
    return converted;
  } catch (...) {
    return 0;
  }
}

int MCalibrationEvaluator::ReconvertStripe(MScanStripe2D& stripe, int mode) {
  try {
    if (!EnsureInitialised()) return 0;
    const double temperature = stripe.GetTemperature();
    int converted = 0;
    for (int i = 0; i < stripe.GetSize(); ++i) {
      const MPoint3D& c = stripe[i].GetCoordinate();
      MPoint3D result;
      if (!Convert(MPoint2D(c.x, c.z), result, temperature, mode)) continue;
      // converted never exceeds i, so a move only overwrites a slot already read. If point 1 of 4
      // fails, points 2 and 3 move to slots 1 and 2.
      if (converted != i) stripe[converted] = stripe[i];
      stripe[converted].SetCoordinate(result);
      ++converted;
    }
    stripe.SetSize(converted);
    stripe.SetPointType(0);
    return converted;
  } catch (...) {
    return 0;
  }
}
