// Rigid rotations built from geometric requirements: about a line, between two directions,
// and about a pivot or an axis bringing a point onto a plane or a line. Every result is a
// complete 4x4 transform whose pivot or axis stays fixed.
#pragma once

#include "framework/math/mplane.h"
#include "framework/math/mtransform.h"

// Right-handed rotation by angle about the line through o with direction a (Rodrigues).
MTransform3D RotationAboutLine(double angle, const MPoint3D& o, const MPoint3D& a);
MTransform3D RotationAboutAxis(double angle, const MPoint3D& a);
// Axis 0: x, 1: y, any other value: z.
MTransform3D RotationAboutCoordinateAxis(double angle, const MPoint3D& o, int axis);
// The smallest rotation about the pivot that turns direction from into direction to.
MTransform3D RotationBetween(const MPoint3D& pivot, const MPoint3D& from, const MPoint3D& to);
MTransform3D RotationBetween(const MPoint3D& from, const MPoint3D& to);
// Rotation about a bringing b onto the plane: 1; 0 when out of reach (b is then turned
// towards the plane along the normal through a).
int RotationOntoPlane(const MPoint3D& a, const MPoint3D& b, const MPlane& plane,
                      MTransform3D& out);
// As RotationOntoPlane, landing towards the projection of the hint c.
int RotationOntoPlaneTowards(const MPoint3D& a, const MPoint3D& b, const MPlane& plane,
                             const MPoint3D& c, MTransform3D& out);
// The rotation about the line (o, a) turning w1 into the half-plane of w2; always 1.
int RotationOntoHalfPlane(const MPoint3D& o, const MPoint3D& a, const MPoint3D& w1,
                          const MPoint3D& w2, MTransform3D& out);
// Rotations about the line (o, a) bringing p onto the plane: 2 or 1 (the smaller turn
// first), 0 when the plane misses p's circle (the nearest approach), -1 when p is on the axis.
int RotationAboutLineOntoPlane(const MPoint3D& o, const MPoint3D& a, const MPoint3D& p,
                               const MPlane& plane, MTransform3D& first, MTransform3D& second);
// Rotations about a bringing b onto the line: 2, 1, 0 (towards the nearest point), or -1 for
// a degenerate line at exactly |b - a| from a.
int RotationOntoLine(const MPoint3D& a, const MPoint3D& b, const MLine3D& line,
                     MTransform3D& first, MTransform3D& second);
