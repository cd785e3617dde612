/*
 * Turns measured stripes into the inputs of the plate fit: their poses, the motion of a shifted
 * tool point, and one fitted line per stripe. The arrays run in parallel by stripe index, so they
 * can be used together only after every load has returned true. CopyAttitudes must run before
 * ComputeReferenceKinematics, which reads the attitude arrays, and PoseAtDelay needs the results
 * of both. For the same two offsets the kinematics must be computed before ShiftPoses, because
 * both start from the pose translation and the shift would otherwise count twice.
 */
#include "api/QuorinApi/platequalification/mplatefitpatch.h"

#include <cmath>
#include <limits>

#include "framework/core/itemstatus.h"
#include "framework/math/mline.h"
#include "framework/math/mlinefitter.h"
#include "framework/math/mtransformaffine.h"

namespace {

// Twice the vector part of conjugate(q0) x q.
MPoint3D AngularRate(const MQuaternion& q0, const MQuaternion& q) {
  // For a unit q0 and its time derivative q this is the angular velocity in tool axes; given the
  // second derivative it is the angular acceleration. With q0 = (w 1) and q = (z 0.5) the product
  // has z = 0.5 and the result is (0, 0, 1).
  MQuaternion c = q0;
  c.Conjugate();
  const MQuaternion p = MQuaternion::Product(c, q);
  return MPoint3D(2 * p.x, 2 * p.y, 2 * p.z);
}

MPoint3D ToolTurned(const MTransform3D& t, const MPoint3D& v) {
  MPoint3D r = v;
  t.Rotate(r);
  return r;
}

}  // namespace

MPlateFitPatch::MPlateFitPatch(LONG expectedStripes) : m_expected(expectedStripes) {
  m_stripes.SetGrowBy(200);
}

LONG MPlateFitPatch::GetTotalPointCount() const {
  LONG total = 0;
  for (int i = 0; i < m_pointCounts.GetSize(); ++i) total += m_pointCounts[i];
  return total;
}

bool MPlateFitPatch::LoadLine(const MPlateQualificationData& data, int lineIndex) {
  MScanLine2D line;
  data.GetLine(line, lineIndex);
  // Checked before anything is appended, so a wrong stripe count leaves the patch as it was. The
  // arrays are not cleared here: a further load adds its stripes behind the earlier ones.
  if (line.GetSize() != m_expected) return false;
  for (int i = 0; i < line.GetSize(); ++i) {
    const MScanStripe2D& stripe = line.GetAt(i);
    m_stripes.Add(stripe);
    m_pointCounts.Add(stripe.GetSize());
    const MPositionInfo& info = stripe.GetPositionInfo();
    if (!IsStatusValid(info.GetMachineLocationStatus())) return false;
    m_poses.Add(info.GetMachineLocation());
  }
  return true;
}

void MPlateFitPatch::CopyAttitudes() {
  m_q0.Clear();
  m_q1.Clear();
  m_q2.Clear();
  for (int i = 0; i < m_stripes.GetSize(); ++i) {
    const MPositionInfo& info = m_stripes[i].GetPositionInfo();
    m_q0.Add(info.GetOrientation());
    m_q1.Add(info.GetAngularVelocity());
    m_q2.Add(info.GetAngularAcceleration());
  }
}

void MPlateFitPatch::ComputeReferenceKinematics(const MPoint3D& deltaPbase,
                                                const MPoint3D& deltaPtool) {
  m_position.Clear();
  m_velocity.Clear();
  m_acceleration.Clear();
  for (int i = 0; i < m_stripes.GetSize(); ++i) {
    const MPositionInfo& info = m_stripes[i].GetPositionInfo();
    const MTransform3D& pose = m_poses[i];
    m_position.Add(pose.GetTranslation() - deltaPbase + ToolTurned(pose, deltaPtool));
    // The rate and deltaPtool are both in tool axes, so the cross product is taken first and then
    // turned by the pose. A rate of (0, 0, 1) with an offset of (100, 0, 0) adds (0, 100, 0)
    // before turning. The constant deltaPbase drops out of the derivatives.
    m_velocity.Add(info.GetVelocity() +
                   ToolTurned(pose, AngularRate(m_q0[i], m_q1[i]).Cross(deltaPtool)));
    m_acceleration.Add(info.GetAcceleration() +
                       ToolTurned(pose, AngularRate(m_q0[i], m_q2[i]).Cross(deltaPtool)));
  }
}

void MPlateFitPatch::ShiftPoses(const MPoint3D& deltaPbase, const MPoint3D& deltaPtool) {
  for (int i = 0; i < m_poses.GetSize(); ++i) {
    MTransform3D& pose = m_poses[i];
    pose.SetTranslation(pose.GetTranslation() - deltaPbase + ToolTurned(pose, deltaPtool));
  }
}

void MPlateFitPatch::FitStripeLines() {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  m_centroids.Clear();
  m_directions.Clear();
  for (int i = 0; i < m_stripes.GetSize(); ++i) {
    const MScanStripe2D& stripe = m_stripes[i];
    MArray<MPoint2D> points;
    MPoint2D sum;
    for (int k = 0; k < stripe.GetSize(); ++k) {
      const MPoint3D& c = stripe[k].GetCoordinate();
      points.Add(MPoint2D(c.x, c.z));
      sum += points[k];
    }
    MLine2DFit fit(points);
    MLine2D line;
    // The placeholders keep centroid i and direction i aligned with stripe i, and the early
    // continue keeps an empty stripe away from the division by its point count.
    if (points.GetSize() < 2 || !fit.FarthestPairLine(line)) {
      m_centroids.Add(MPoint2D(kNaN, kNaN));
      m_directions.Add(MPoint2D(kNaN, kNaN));
      continue;
    }
    MLine2D refined = line;
    // Refinement works on a copy, so when it fails the line through the farthest pair stands.
    if (fit.RefineLine(refined)) line = refined;
    MPoint2D direction = line.Direction(true);
    // A line has two opposite directions; taking the one with x >= 0 makes stripes comparable:
    // (-0.8, 0.6) becomes (0.8, -0.6).
    if (direction.x < 0) direction = -1.0 * direction;
    m_centroids.Add((1.0 / points.GetSize()) * sum);
    m_directions.Add(direction);
  }
}

int MPlateFitPatch::PoseAtDelay(int i, double delay, MTransform3D& pose,
                                MTransform3D& derivative) const {
  // Second-order expansion: a delay of 0.1 gives q0 + 0.1 q1 + 0.005 q2. The sum is generally not
  // of unit length, so the rotation matrix below is built from a normalized copy, while
  // RotationDerivative gets the sum itself with dq, its exact derivative.
  const MQuaternion q = m_q0[i] + m_q1[i] * delay + m_q2[i] * (delay * delay / 2);
  const MQuaternion dq = m_q1[i] + m_q2[i] * delay;
  MQuaternion unit = q;
  unit.Normalize();
  MAffineTransform3D turn;
  q.RotationDerivative(turn, dq);
  pose.SetIdentity();
  derivative.SetZero();
  const double w = unit.w, x = unit.x, y = unit.y, z = unit.z;
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) {
      pose(row, c) = r[row][c];
      derivative(row, c) = turn(row, c);
    }
  }
  pose.SetTranslation(m_position[i] + delay * m_velocity[i] +
                      (delay * delay / 2) * m_acceleration[i]);
  derivative.SetTranslation(m_velocity[i] + delay * m_acceleration[i]);
  return 0;
}
