/*
 * Corrects points for temperature drift and takes the correction back. SetParameters stores the
 * matrix and reference temperature that the other methods read, so it comes before them. Both
 * directions scale the model by the distance from the reference temperature and pass the point
 * through when no valid temperature is known.
 */
#include "framework/scandata/mcompensatortemperature.h"

#include <cmath>

namespace {

// Just above absolute zero; anything below means "no temperature".
constexpr double kAbsoluteZeroLimit = -273.1499999;

}  // namespace

void MCompensatorTemperature::SetParameters(const MParametersCompensatorTemperature& parameters) {
  m_parameters = parameters;
}

bool MCompensatorTemperature::Applies(double temperature) const {
  return !(m_parameters.GetReferenceTemperature() < kAbsoluteZeroLimit ||
           temperature < kAbsoluteZeroLimit);
}

const MPoint3D& MCompensatorTemperature::Compensate(const MPoint3D& src, MPoint3D& dst,
                                                    double temperature) const {
  if (!Applies(temperature)) {
    dst = src;
    return src;
  }
  // The fourth matrix column is the offset: with d = 10 and m(0, 3) = 0.01 as the only entry, x
  // moves by 0.1.
  const MParametersCompensatorTemperature& m = m_parameters;
  const double d = temperature - m.GetReferenceTemperature();
  const double qx = m(0, 0) * src.x + m(0, 1) * src.y + m(0, 2) * src.z + m(0, 3);
  const double qy = m(1, 0) * src.x + m(1, 1) * src.y + m(1, 2) * src.z + m(1, 3);
  const double qz = m(2, 0) * src.x + m(2, 1) * src.y + m(2, 2) * src.z + m(2, 3);
  dst = MPoint3D(src.x + d * qx, src.y + d * qy, src.z + d * qz);
  return dst;
}

void MCompensatorTemperature::Compensate(MPoint3D& point, double temperature) const {
  const MPoint3D src = point;
  Compensate(src, point, temperature);
}

void MCompensatorTemperature::Uncompensate(const MPoint3D& p, MPoint3D& out,
                                           double temperature) const {
  const double d = temperature - m_parameters.GetReferenceTemperature();
  if (!Applies(temperature) || d == 0.0) {
    out = p;
    return;
  }
  const MParametersCompensatorTemperature& m = m_parameters;
  // With y taken as 0, the forward equations for x and z form a 2 x 2 system, solved by Cramer's
  // rule. The y equation is not used, and the result has y = 0.
  const double a = 1.0 + d * m(0, 0), b = d * m(0, 2);
  const double c = d * m(2, 0), e = 1.0 + d * m(2, 2);
  const double rx = p.x - d * m(0, 3), rz = p.z - d * m(2, 3);
  const double det = a * e - b * c;
  if (std::fabs(det) < 1e-6) {
    out = p;
    return;
  }
  out = MPoint3D((rx * e - b * rz) / det, 0.0, (a * rz - c * rx) / det);
}
