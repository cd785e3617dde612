// MPlateReference: the orientation and the movement line of the first plane step, which the
// orientation steps take as the reference of their tilt. The move from plane 1 to plane 2
// writes it before any step reads it.
#pragma once

#include "framework/math/mpoint.h"
#include "framework/math/mquaternion.h"
#include "framework/math/mtransform.h"

class MPlateReference {
 public:
  // The unit quaternion of the transform's rotation part.
  void SetOrientation(const MTransform3D& transform);
  void SetMovementLine(const MPoint3D& start, const MPoint3D& end);
  // End minus start over its length; the zero vector when they coincide.
  MPoint3D GetMovementDirection() const;

  const MQuaternion& GetOrientation() const { return m_orientation; }
  const MPoint3D& GetStart() const { return m_start; }
  const MPoint3D& GetEnd() const { return m_end; }

 private:
  MQuaternion m_orientation;
  MPoint3D m_start;
  MPoint3D m_end;
};
