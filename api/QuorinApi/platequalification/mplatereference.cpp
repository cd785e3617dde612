/*
 * Stores a rotation as a quaternion and a line as two end points, deriving the direction on each
 * call.
 */
#include "api/QuorinApi/platequalification/mplatereference.h"

void MPlateReference::SetOrientation(const MTransform3D& transform) {
  m_orientation.SetFromRotation(transform);
}

void MPlateReference::SetMovementLine(const MPoint3D& start, const MPoint3D& end) {
  m_start = start;
  m_end = end;
}

MPoint3D MPlateReference::GetMovementDirection() const {
  const MPoint3D difference = m_end - m_start;
  const double length = difference.Norm();
  // A line from the origin to (0, 3, 4) gives (0, 0.6, 0.8).
  return length == 0.0 ? difference : (1.0 / length) * difference;
}
