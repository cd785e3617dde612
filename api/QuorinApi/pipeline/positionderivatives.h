// The time derivatives of position records: the three-sample fit of the derivatives calculator,
// their conversion from per index step to per second, and the Taylor steps of the interpolator.
// Derivatives are taken in time units of index steps times a period.
#pragma once

#include "framework/core/itemstatus.h"
#include "framework/math/mpoint.h"
#include "framework/scandata/mpositioninfo.h"
#include "platform/types/wintypes.h"

// The derivative status of a position that has no usable neighbour.
inline constexpr DWORD StatusNoDerivatives = MakeStatus(0xF0000000u, 0x300000u, 0x8000u);

// The first and second derivatives at offset 0 of the parabola through y0 at 0, yA at offset a
// and yB at offset b (offsets in steps of dt, a and b non-zero and different), per component.
void EstimateDerivatives(const MPoint3D& y0, const MPoint3D& yA, double a, const MPoint3D& yB,
                         double b, double dt, MPoint3D& first, MPoint3D& second);

// p + v t + a t^2 / 2 and v + a t.
MPoint3D PropagatePosition(const MPoint3D& p, const MPoint3D& v, const MPoint3D& a, double t);
MPoint3D PropagateVelocity(const MPoint3D& v, const MPoint3D& a, double t);

// c's velocity, acceleration, orientation and its first two derivatives from the fit over the
// previous record p and the next record n (their rotations as unit quaternions in c's
// hemisphere), with status as the derivative status. Index, pose, valid flag and attitude
// stay.
void ComputeDerivatives(MPositionInfo& c, const MPositionInfo& p, const MPositionInfo& n, double dt,
                        DWORD status);

// Per index step to per unit of time, for f index steps per unit: velocity and orientation rate
// times f, acceleration and orientation acceleration times f^2. Nothing for derivatives whose
// status is not valid; f exactly 0 clears them with the no-data status.
void ScaleDerivatives(MPositionInfo& record, double f);
