/*
 * Computes a scan point's time offset from the selected formula, gives its derivatives for some
 * formulas, and stores the parameter set in binary and tagged form. Both writers choose between
 * two versions through StoresCenter, and both readers branch on the version they find. The binary
 * form stops at the first failure, while the tagged form goes on and reports the combined result.
 */
#include "api/QuorinApi/mparameterscompensatorvelocity.h"

#include <cmath>

namespace {

// Formula 2 divides by the depth below the centre, never by a value above this.
constexpr double kLargestDivisor = -0.001;

}  // namespace

double MParametersCompensatorVelocity::GetDelay(const MScanPoint2D& point) const {
  const double x = point.GetCoordinate().x;
  const double z = point.GetCoordinate().z;
  switch (Formula) {
    case 1:
      // The quarter turn makes the angle zero straight below the centre: with Center (0, 200), the
      // point (0, 100) gives atan2(-100, 0) = -pi/2, and so exactly Delay.
      return (std::atan2(z - Center.y, x - Center.x) + M_PI * 0.5) * Slope + Delay;
    case 2: {
      double d = z - Center.y;
      // Keeps the divisor negative and away from zero for points level with or above the centre.
      // With Center (0, 200), the point (10, 100) has d = -100 and gives Delay + 0.1 * Slope; at z
      // = 250, d would be 50 and becomes -0.001.
      if (d > kLargestDivisor) d = kLargestDivisor;
      return Delay - (x - Center.x) / d * Slope;
    }
    case 3:
      // With x = 5, z = 10, SlopeX = 2, SlopeXdZ = 0.1 and TanAlfa0 = 0.2 this is (1 + 2) * (5 -
      // 2) = 9, plus Delay.
      return (z * SlopeXdZ + SlopeX) * (x - z * TanAlfa0) + Delay;
    case 4:
    case 5:
      return point.GetRelativeCaptureTime() * Slope + Delay;
    default:
      return 0.0;
  }
}

void MParametersCompensatorVelocity::GetDelayGradient(const MScanPoint2D& point,
                                                      double gradient[4]) const {
  const double x = point.GetCoordinate().x;
  const double z = point.GetCoordinate().z;
  switch (Formula) {
    case 3:
      // Partial derivatives of formula 3 in GetDelay, so the two must change together. For the
      // point x = 5, z = 10 with SlopeX = 2, SlopeXdZ = 0.1 and TanAlfa0 = 0.2 they are 1, -30, 3
      // and 30.
      gradient[0] = 1.0;
      gradient[1] = -(z * SlopeXdZ + SlopeX) * z;
      gradient[2] = x - z * TanAlfa0;
      gradient[3] = (x - z * TanAlfa0) * z;
      break;
    case 4:
    case 5:
      gradient[0] = 1.0;
      gradient[1] = point.GetRelativeCaptureTime();
      break;
    default:
      for (int i = 0; i < 4; ++i) gradient[i] = 0.0;
  }
}

// Compares with a newly built object, so the default Center is defined only in the class
// declaration.
bool MParametersCompensatorVelocity::StoresCenter() const {
  return !(Center == MParametersCompensatorVelocity().Center);
}

bool MParametersCompensatorVelocity::WriteImp(MFiler& filer) const {
  // Decided once, so that the version byte and the presence of Center cannot disagree.
  const bool center = StoresCenter();
  return (center ? kCenterClassVersion : kClassVersion).Write(filer) &&
         filer.WriteLong(Formula) && filer.WriteDouble(Delay) && filer.WriteDouble(Slope) &&
         (!center || Center.WriteBinary(filer)) && filer.WriteDouble(SlopeX) && filer.WriteDouble(SlopeXdZ) && filer.WriteDouble(TanAlfa0);
}

bool MParametersCompensatorVelocity::ReadImp(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  // One check covers data from both class versions, since version 3 lies within the range up to 4.
  if (version < 1 || version > kClassVersion.GetVersion()) return false;
  return ReadContent(filer, version);
}

// Members are assigned as they are read, so a failure part-way leaves the earlier ones changed.
bool MParametersCompensatorVelocity::ReadContent(MFiler& filer, BYTE version) {
  // Version 1 has no formula field, and its data are taken as formula 1.
  if (version == 1) {
    Formula = 1;
  } else if (!filer.ReadLong(&Formula)) {
    return false;
  }
  if (!filer.ReadDouble(&Delay) || !filer.ReadDouble(&Slope)) return false;
  if (version <= 3 && !Center.ReadBinary(filer)) return false;
  if (version <= 2) {
    SlopeX = SlopeXdZ = TanAlfa0 = 0.0;
    return true;
  }
  if (!filer.ReadDouble(&SlopeX) || !filer.ReadDouble(&SlopeXdZ) || !filer.ReadDouble(&TanAlfa0)) {
    return false;
  }
  return true;
}

bool MParametersCompensatorVelocity::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  const bool center = StoresCenter();
  bool ok = filer.BeginGroup(tag);
  const BYTE version = (center ? kCenterClassVersion : kClassVersion).GetVersion();
  // The filer call stands before "&& ok", so it is made even after an earlier failure and the
  // group is still closed at the end.
  ok = filer.WriteLong(MString(_T("Version")), version) && ok;
  ok = filer.WriteLong(MString(_T("Formula")), Formula) && ok;
  ok = filer.WriteDouble(MString(_T("Delay")), Delay) && ok;
  ok = filer.WriteDouble(MString(_T("Slope")), Slope) && ok;
  if (center) ok = Center.Write(filer, MString(_T("Center"))) && ok;
  ok = filer.WriteDouble(MString(_T("SlopeX")), SlopeX) && ok;
  ok = filer.WriteDouble(MString(_T("SlopeXdZ")), SlopeXdZ) && ok;
  ok = filer.WriteDouble(MString(_T("TanAlfa0")), TanAlfa0) && ok;
  return filer.EndGroup() && ok;
}

bool MParametersCompensatorVelocity::ReadTagged(MFilerTagged& filer, const MString& tag,
                                                const MParametersCompensatorVelocity& deflt) {
  // A group that did not open is not closed either; the object takes all values of the default
  // set.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadTaggedContent(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MParametersCompensatorVelocity::ReadTaggedContent(
    MFilerTagged& filer, const MParametersCompensatorVelocity& deflt) {
  LONG version = 1;
  // A group without a version counts as version 1, and therefore as formula 1.
  bool ok = filer.ReadLong(MString(_T("Version")), &version, 1);
  if (version < 2) {
    Formula = 1;
  } else {
    // The fallback is 0 and not the default set's formula; with formula 0, GetDelay returns 0.
    ok = filer.ReadLong(MString(_T("Formula")), &Formula, 0) && ok;
  }
  ok = filer.ReadDouble(MString(_T("Delay")), &Delay, deflt.Delay) && ok;
  ok = filer.ReadDouble(MString(_T("Slope")), &Slope, deflt.Slope) && ok;
  // No upper limit is checked here, unlike in ReadImp: a version above 4 is read like version 4.
  if (version <= 3) ok = Center.Read(filer, MString(_T("Center")), deflt.Center) && ok;
  if (version < 3) {
    // Older groups take these three from the default set, whereas the binary form sets them to
    // zero.
    SlopeX = deflt.SlopeX;
    SlopeXdZ = deflt.SlopeXdZ;
    TanAlfa0 = deflt.TanAlfa0;
    return ok;
  }
  ok = filer.ReadDouble(MString(_T("SlopeX")), &SlopeX, deflt.SlopeX) && ok;
  ok = filer.ReadDouble(MString(_T("SlopeXdZ")), &SlopeXdZ, deflt.SlopeXdZ) && ok;
  return filer.ReadDouble(MString(_T("TanAlfa0")), &TanAlfa0, deflt.TanAlfa0) && ok;
}
