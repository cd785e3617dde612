/*
 * Tests the pose attached to a stripe, not its points. The orientation test measures the whole
 * turn between a reference and the current pose; the reference is the identity until SetReference
 * supplies one, and Reset returns it to that. The two status tests keep no state and differ in
 * what they let through: one demands a valid status, the other refuses a single status word.
 */
#include "api/QuorinApi/platequalification/mfilterstripelocaliser.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/core/itemstatus.h"

namespace {

// The source byte of the poses the API's pipeline fails to produce.
constexpr DWORD kPipelineSource = 0x300000;

}  // namespace

MFilterStripeLocaliserOrientation::MFilterStripeLocaliserOrientation(DWORD code, double nominal,
                                                                     double tolerance)
    : m_code(code), m_nominal(nominal), m_tolerance(tolerance) {
  Reset();
}

void MFilterStripeLocaliserOrientation::Reset() {
  m_reference = MQuaternion(1.0, 0.0, 0.0, 0.0);
  m_axis.x = std::numeric_limits<double>::quiet_NaN();
}

void MFilterStripeLocaliserOrientation::SetReference(const MQuaternion& orientation,
                                                     const MPoint3D& axis) {
  m_reference = orientation;
  m_reference.Normalize();
  m_axis = axis;
  if (m_axis.Norm() != 0.0) m_axis.Normalize();
}

void MFilterStripeLocaliserOrientation::Filter(MScanStripe2D& stripe, DWORD& code,
                                               bool& accepted) {
  code = 0;
  accepted = false;
  const MPositionInfo& pose = stripe.GetPositionInfo();
  if (!IsStatusValid(pose.GetMachineLocationStatus())) return;
  MQuaternion q;
  q.SetFromRotation(pose.GetMachineLocation());
  if (q.Dot(m_reference) < 0.0) q.Negate();
  q.Conjugate();
  const MQuaternion r = MQuaternion::Product(m_reference, q);
  // A unit quaternion's vector part is at most 1 long; rounding must not make asin undefined.
  const double s = std::min(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), 1.0);
  // The vector part's length is the sine of half the turn, so 0.5 gives about 1.047 rad. The
  // result is unsigned, whatever the axis. For tiny values the series 2s + s³/3 replaces asin.
  const double angle = s > 1e-5 ? 2.0 * std::asin(s) : s * (2.0 + s * s / 3.0);
  accepted = !(std::fabs(angle - m_nominal) > m_tolerance);
  if (!accepted) code = m_code;
}

void MFilterStripeLocaliserPosition::Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) {
  const DWORD status = stripe.GetPositionInfo().GetMachineLocationStatus();
  accepted = IsStatusValid(status);
  // The mask isolates the source byte: an invalid 0x00300005 yields 0x00300000 and so rejects
  // without a message.
  code = accepted || (status & 0x0FF00000u) == kPipelineSource ? 0 : m_code;
}

void MFilterStripeSingleLocaliserStatus::Filter(MScanStripe2D& stripe, DWORD& code,
                                                bool& accepted) {
  // Every other status passes, even an invalid one.
  accepted = stripe.GetPositionInfo().GetMachineLocationStatus() != m_status;
  code = accepted ? 0 : m_code;
}
