/*
 * Saves and restores seven filter settings in two forms: named values inside a tagged group, and
 * an unnamed sequence behind a version byte. Read and Write open and close the group around
 * ReadImpTagged and WriteImpTagged, which work equally inside a group the caller has opened. The
 * members hold the angle in radians, so the tagged pair converts it on the way in and out. The
 * binary form has no names, so ReadBinary and WriteBinary must keep the same member order.
 */
#include "framework/scandata/mspoilersettings.h"

namespace {

constexpr double kPi = 3.141592653589793;

double ToDegrees(double radians) { return radians * 180 / kPi; }
double ToRadians(double degrees) { return degrees * kPi / 180; }

}  // namespace

bool MSpoilerSettings::Read(MFilerTagged& filer, const MString& tag,
                            const MSpoilerSettings& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup stands first so that the group is closed even when a value failed to read.
  return filer.EndGroup() && ok;
}

bool MSpoilerSettings::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MSpoilerSettings::ReadImpTagged(MFilerTagged& filer, const MSpoilerSettings& deflt) {
  bool ok = filer.ReadBool(_T("AR"), &AR, deflt.AR);
  ok &= filer.ReadLong(_T("Geom"), &Geom, deflt.Geom);
  ok &= filer.ReadDouble(_T("Scale"), &Scale, deflt.Scale);
  ok &= filer.ReadLong(_T("NumGeneration"), &NumGeneration, deflt.NumGeneration);
  double degrees = 0;
  // The default is passed in degrees because the result is converted back: 1.3963 radians goes in
  // as 80 and returns as 1.3963.
  ok &= filer.ReadDouble(_T("Angle"), &degrees, ToDegrees(deflt.Angle));
  Angle = ToRadians(degrees);
  ok &= filer.ReadDouble(_T("BorderDistance"), &BorderDistance, deflt.BorderDistance);
  ok &= filer.ReadDouble(_T("CosOrientAngle"), &CosOrientAngle, deflt.CosOrientAngle);
  return ok;
}

bool MSpoilerSettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteBool(_T("AR"), AR);
  ok &= filer.WriteLong(_T("Geom"), Geom);
  ok &= filer.WriteDouble(_T("Scale"), Scale);
  ok &= filer.WriteLong(_T("NumGeneration"), NumGeneration);
  ok &= filer.WriteDouble(_T("Angle"), ToDegrees(Angle));
  ok &= filer.WriteDouble(_T("BorderDistance"), BorderDistance);
  ok &= filer.WriteDouble(_T("CosOrientAngle"), CosOrientAngle);
  return ok;
}

bool MSpoilerSettings::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version < 1 || version > 3) return false;
  // Success here leaves the members as they were, so a caller that wants defaults must set them
  // beforehand.
  if (version < 3) return true;
  bool ok = filer.ReadBool(&AR);
  ok &= filer.ReadLong(&Geom);
  ok &= filer.ReadDouble(&Scale);
  ok &= filer.ReadLong(&NumGeneration);
  ok &= filer.ReadDouble(&Angle);
  ok &= filer.ReadDouble(&BorderDistance);
  ok &= filer.ReadDouble(&CosOrientAngle);
  return ok;
}

bool MSpoilerSettings::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok &= filer.WriteBool(AR);
  ok &= filer.WriteLong(Geom);
  ok &= filer.WriteDouble(Scale);
  ok &= filer.WriteLong(NumGeneration);
  ok &= filer.WriteDouble(Angle);
  ok &= filer.WriteDouble(BorderDistance);
  ok &= filer.WriteDouble(CosOrientAngle);
  return ok;
}
