/*
 * Converts the 2D points of one scan stripe to 3D, filtering and thinning them on the way.
 * GetConvertedData optionally clears the output, then InternalGetConvertedData checks the stripe's
 * statuses and channel, builds the transforms and calls Prepare, which copies the limits that
 * IsPointAccepted reads and picks the velocity parameters. Each accepted point is transformed,
 * with its own extrapolated pose when compensation applies, and goes through Thinning, which
 * writes the output. Stripe and velocity information are held as plain pointers and must outlive
 * the conversion.
 */
#include "api/QuorinApi/pipeline/mconvertorscanstripe2dto3d.h"

#include "api/QuorinApi/pipeline/positionderivatives.h"
#include "framework/core/itemstatus.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MConvertorScanStripe2DTo3D);

namespace {

double SquaredDistance(const MPoint3D& a, const MPoint3D& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// m . (x, y, z, 1).
inline MPoint3D Apply(const MTransform3D& m, const MPoint3D& p) {
  const double* e = m.GetData();
  return MPoint3D(e[0] * p.x + e[1] * p.y + e[2] * p.z + e[3],
                  e[4] * p.x + e[5] * p.y + e[6] * p.z + e[7],
                  e[8] * p.x + e[9] * p.y + e[10] * p.z + e[11]);
}

// Writes the kept points behind the output's points, room for n made first. It holds one
// candidate back: it is kept when nothing is kept yet, when the next point lies at least twice
// the interval from the last kept one, or when it lies at least the interval from it. With an
// interval of 0 every point is kept at once.
class Thinning {
 public:
  Thinning(MArray<MPoint3D>& out, int n, double squaredInterval)
      : m_out(out), m_base(out.GetSize()), m_squared(squaredInterval) {
    // n is the stripe's full size, an upper bound on what can be kept, so Keep needs no bounds
    // check; Finish cuts off the unused rest.
    m_out.SetSize(m_base + n);
  }

  void Add(const MPoint3D& point) {
    if (m_squared == 0.0) {
      Keep(point);
      return;
    }
    // Compares squares, so twice the interval becomes a factor of 4. With interval 1 and points at
    // x = 0, 0.4, 0.8, 1.2 and 1.6, the kept ones are 0, 1.2 and finally 1.6. With 0, 0.4 and 2.5,
    // the point at 0.4 is kept because a gap follows it.
    if (m_holding && (m_added == 0 || SquaredDistance(point, m_last) >= 4.0 * m_squared ||
                      SquaredDistance(m_candidate, m_last) >= m_squared)) {
      Keep(m_candidate);
    }
    m_candidate = point;
    m_holding = true;
  }
  int Finish() {
    // The last candidate is kept without a distance test, so a line's final point survives even
    // when it is closer than the interval.
    if (m_holding) Keep(m_candidate);
    m_out.SetSize(m_base + m_added);
    return m_added;
  }

 private:
  void Keep(const MPoint3D& point) {
    m_out[m_base + m_added] = point;
    m_last = point;
    ++m_added;
  }

  MArray<MPoint3D>& m_out;
  const int m_base;
  const double m_squared;
  MPoint3D m_candidate;
  MPoint3D m_last;
  bool m_holding = false;
  int m_added = 0;
};

}  // namespace

MConvertorScanStripe2DTo3D::MConvertorScanStripe2DTo3D(const MScanStripe2D* stripe,
                                                       const MVelocityInfo* velocity)
    : m_stripe(stripe), m_velocity(velocity) {}

int MConvertorScanStripe2DTo3D::GetConvertedData(MArray<MPoint3D>& points, bool append,
                                                 bool compensate) {
  // The result counts only points added by this call, and without append the old points go even
  // when the stripe yields none.
  if (!append) points.Clear();
  return InternalGetConvertedData(points, compensate);
}

bool MConvertorScanStripe2DTo3D::IsPointAccepted(const MScanPoint2D& point) const {
  const double quality = point.GetQuality();
  const double intensity = point.GetIntensity();
  // A quality limit of 0 or less and negative intensity limits are switched off. Limits of 10 and
  // 200 accept an intensity of 10 but not 200.
  if (m_quality > 0.0 && !(quality > m_quality)) return false;
  if (m_lowerIntensity >= 0.0 && intensity < m_lowerIntensity) return false;
  if (m_upperIntensity >= 0.0 && !(intensity < m_upperIntensity)) return false;
  // Only bits in Mask count: with Mask 6 and MaskValue 2, info 3 passes and info 6 does not.
  if ((point.GetInfo() & m_parameters.Mask) != (m_parameters.MaskValue & m_parameters.Mask)) {
    return false;
  }
  switch (m_parameters.ClippingBorder) {
    case 1:
      return point.IsInfoBit7();
    case 2:
      return false;
    default:
      return true;
  }
}

int MConvertorScanStripe2DTo3D::InternalGetConvertedData(MArray<MPoint3D>& points,
                                                         bool compensate) {
  FLOW_METHOD(MConvertorScanStripe2DTo3D, "InternalGetConvertedData");
  const MPositionInfoScanning& position = m_stripe->GetPositionInfo();
  if (!IsStatusValid(position.GetLaserPlaneLocationStatus()) ||
      !IsStatusValid(position.MachineLocationStatus)) {
    return 0;
  }
  if (compensate) {
    if (m_velocity == nullptr) FLOW_THROW_ERROR("MissingVelocityInfo");
    // Invalid derivatives yield no points rather than uncompensated ones.
    if (!IsStatusValid(position.DerivativesStatus)) return 0;
  }
  const MTransform3D& mount = position.MachineLocation;
  // This is the laser plane relative to the mount, M^-1 . L. Multiplying it by the stripe's own
  // mount pose gives L back; multiplying by an extrapolated pose moves the plane with the mount.
  MTransform3D scanner = mount.Inverse();
  scanner.PostMultiply(position.GetLaserPlaneLocation());
  const ULONG channel = static_cast<ULONG>(m_stripe->GetChannelNumber()) % 32;
  // A mask of 5 admits channels 0 and 2. The modulo keeps the shift below 32, so channel 33 tests
  // bit 1.
  if ((static_cast<ULONG>(m_parameters.XChannelMask) & (1u << channel)) == 0) return 0;
  Prepare(compensate);

  const int n = m_stripe->GetSize();
  Thinning thinning(points, n, m_squaredInterval);
  // Velocity information of a type Prepare does not know leaves no parameter set, and the points
  // are then converted uncompensated.
  const bool perPoint = compensate && m_compensator.GetParameters() != nullptr;
  // Without a point's own pose every point goes through the one product M . S.
  MTransform3D whole = mount;
  whole.PostMultiply(scanner);
  MTransform3D pose;
  for (int i = 0; i < n; ++i) {
    const MScanPoint2D& point = (*m_stripe)[i];
    // Skipped before thinning, so a rejected point cannot influence which neighbours are kept.
    if (!IsPointAccepted(point)) continue;
    if (perPoint) {
      ExtrapolatePose(*m_stripe, m_compensator.GetParameters()->GetDelay(point), pose);
      thinning.Add(Apply(pose, Apply(scanner, point.GetCoordinate())));
    } else {
      thinning.Add(Apply(whole, point.GetCoordinate()));
    }
  }
  return thinning.Finish();
}

void MConvertorScanStripe2DTo3D::Prepare(bool compensate) {
  const MParametersCompensatorVelocity* set = nullptr;
  if (compensate && m_velocity != nullptr) {
    if (const auto* brio = dynamic_cast<const MVelocityInfoBrio*>(m_velocity)) {
      const LONG channel = m_stripe->GetChannelNumber();
      set = &brio->GetCompensator(channel == 0 ? 1 : channel == 1 ? 2 : 4);
    } else if (const auto* vinta = dynamic_cast<const MVelocityInfoVinta*>(m_velocity)) {
      set = &vinta->GetCompensator();
    }
  }
  m_compensator.SetParameters(set);
  m_quality = m_parameters.XQuality;
  m_upperIntensity = m_parameters.XIntensity;
  m_lowerIntensity = m_parameters.XMinIntensity;
  // A negative interval must become 0 before squaring, or -2 would thin like 2.
  m_squaredInterval = m_parameters.XPointInterval < 0.0
                          ? 0.0
                          : m_parameters.XPointInterval * m_parameters.XPointInterval;
}
