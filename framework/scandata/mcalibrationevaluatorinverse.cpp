/*
 * Projects the point to a first pixel estimate, which serves only to look up the correction; a
 * second projection gives the answer.
 */
#include "framework/scandata/mcalibrationevaluatorinverse.h"

bool MCalibrationEvaluatorInverse::Invert(const MPoint3D& point, MPoint2D& pixel) const {
  if (m_map == nullptr) return false;
  MPoint3D q = point;
  m_map->GetRefSystem().Inverse().Transform(q);
  const MPerspective& perspective = m_map->GetPerspective();
  if (!perspective.PlaneToPixel(q, pixel)) return false;
  const MBoundingBox2D& box = m_map->GetFieldOfViewUV();
  const MPoint2D st((pixel.x - box.Min.x) / (box.Max.x - box.Min.x),
                    (pixel.y - box.Min.y) / (box.Max.y - box.Min.y));
  MPoint3D correction;
  m_map->GetXZMapping().Evaluate(st, correction);
  // The forward conversion adds this correction before the reference transform, so it comes off
  // only after that transform is undone.
  q -= correction;
  return perspective.PlaneToPixel(q, pixel);
}

bool MCalibrationEvaluatorInverse::Invert(const MPoint2D& planePoint, MPoint2D& pixel) const {
  return Invert(MPoint3D(planePoint.x, 0.0, planePoint.y), pixel);
}
