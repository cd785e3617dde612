/*
 * Tests the shape of the laser line from its points alone, without the pose. A stripe that gives
 * no usable line is rejected with code 0, and one that was measured and failed gets the filter's
 * own code. The clip box is the exception: it edits the stripe in place, so its position in a
 * chain decides which points the other tests see.
 */
#include "api/QuorinApi/platequalification/mfilterstripeline.h"

#include <cmath>

#include "framework/math/mstatistics.h"

void MFilterStripeOrientationInFov::Filter(MScanStripe2D& stripe, DWORD& code,
                                           bool& accepted) {
  code = 0;
  accepted = false;
  const int n = stripe.GetSize();
  if (n < 2) return;
  const MPoint3D& first = stripe[0].GetCoordinate();
  const MPoint3D& last = stripe[n - 1].GetCoordinate();
  double dx = last.x - first.x;
  double dz = last.z - first.z;
  // Makes the angle independent of the order of the points. For dx = -10, dz = 10 the flip gives
  // 10 and -10, hence about 0.785 rad; without it the same line would read as -2.356.
  if (dx < 0.0) {
    dx = -dx;
    dz = -dz;
  }
  const double squared = dx * dx + dz * dz;
  if (!(squared > 0.0)) return;
  const double length = std::sqrt(squared);
  const double angle = std::atan2(-dz / length, dx / length);
  accepted = !(angle > m_nominal + m_tolerance || angle < m_nominal - m_tolerance);
  if (!accepted) code = m_code;
}

void MFilterStripeStraightness::Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) {
  code = 0;
  accepted = false;
  const int n = stripe.GetSize();
  if (n < kSamples) return;
  double x[kSamples], z[kSamples];
  double sx = 0.0, sz = 0.0, sxx = 0.0, sxz = 0.0;
  for (int i = 0; i < kSamples; ++i) {
    // Spreads the samples evenly, both end points included: with 59 points the indices are 0, 2, 4
    // up to 58.
    const int index = static_cast<int>(static_cast<float>(i) * static_cast<float>(n - 1) /
                                        static_cast<float>(kSamples - 1));
    x[i] = stripe[index].GetCoordinate().x;
    z[i] = stripe[index].GetCoordinate().z;
    sx += x[i];
    sz += z[i];
    sxx += x[i] * x[i];
    sxz += x[i] * z[i];
  }
  const double d = kSamples * sxx - sx * sx;
  // Samples that all share nearly the same x have no fit of the form z = a + b x.
  if (std::fabs(d) < 1e-10) return;
  const double a = (sz * sxx - sxz * sx) / d;
  const double b = (kSamples * sxz - sz * sx) / d;
  // Dividing by this turns a residual along z into a distance perpendicular to the line; a slope
  // of 0.75 gives 1.25.
  const double norm = std::sqrt(1.0 + b * b);
  MStatistics residuals;
  for (int i = 0; i < kSamples; ++i) residuals.Add((z[i] - a - b * x[i]) / norm);
  residuals.Compute();
  accepted = !(residuals.GetSigma() > m_required);
  if (!accepted) code = m_code;
}

void MFilterStripeMinNumPoints::Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) {
  const int n = stripe.GetSize();
  accepted = n >= 3 && n >= m_minimum;
  code = n >= 3 && !accepted ? m_code : 0;
}

void MFilterClipBox::Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) {
  int kept = 0;
  for (int i = 0; i < stripe.GetSize(); ++i) {
    const MPoint3D& p = stripe[i].GetCoordinate();
    if (p.x < m_xMin || p.x > m_xMax || p.y < m_yMin || p.y > m_yMax || p.z < m_zMin ||
        p.z > m_zMax) {
      continue;
    }
    // Compacting in place works because kept never runs ahead of i, so no unread point is
    // overwritten.
    if (kept != i) stripe[kept] = stripe[i];
    ++kept;
  }
  stripe.SetSize(kept);
  accepted = kept > 0;
  code = accepted ? m_code : 0;
}
