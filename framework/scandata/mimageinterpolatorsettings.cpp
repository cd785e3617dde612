/*
 * Loads and saves two nested settings objects, the image interpolator's and the speckle filter's
 * inside it, in a tagged and a binary form. A tagged read takes defaults from a second object,
 * picks tag names by the stored version and ends by correcting values that are out of range. A
 * binary read has no defaults and makes no such correction, so its callers get the values as
 * stored. Both forms are written with the current class version, and the outer object calls the
 * matching method of the inner one.
 */
#include "framework/scandata/mimageinterpolatorsettings.h"

// MSpeckleSettings

bool MSpeckleSettings::Read(MFilerTagged& filer, const MString& tag,
                            const MSpeckleSettings& deflt) {
  // A missing group gives false, yet the object is still usable: it holds the defaults, normalised
  // because deflt itself may be out of range.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    Normalize();
    return false;
  }
  // The steps are joined with &= rather than &&, so a failed value does not stop the later reads
  // and EndGroup still runs to match BeginGroup.
  bool ok = ReadImpTagged(filer, deflt);
  ok &= filer.EndGroup();
  Normalize();
  return ok;
}

bool MSpeckleSettings::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MSpeckleSettings::ReadImpTagged(MFilerTagged& filer, const MSpeckleSettings& deflt) {
  bool ok = filer.ReadBool(_T("Enable"), &Enable, deflt.Enable);
  ok &= filer.ReadBool(_T("AutomaticDegree"), &AutomaticDegree, deflt.AutomaticDegree);
  ok &= filer.ReadByte(_T("Degree"), &Degree, deflt.Degree);
  ok &= filer.ReadByte(_T("WindowSize"), &WindowSize, deflt.WindowSize);
  ok &= filer.ReadDouble(_T("NoiseLevel"), &NoiseLevel, deflt.NoiseLevel);
  ok &= filer.ReadDouble(_T("DeltaMax"), &DeltaMax, deflt.DeltaMax);
  return ok;
}

bool MSpeckleSettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteBool(_T("Enable"), Enable);
  ok &= filer.WriteBool(_T("AutomaticDegree"), AutomaticDegree);
  ok &= filer.WriteByte(_T("Degree"), Degree);
  ok &= filer.WriteByte(_T("WindowSize"), WindowSize);
  ok &= filer.WriteDouble(_T("NoiseLevel"), NoiseLevel);
  ok &= filer.WriteDouble(_T("DeltaMax"), DeltaMax);
  return ok;
}

bool MSpeckleSettings::ReadBinary(MFiler& filer) {
  // Any version but 1 is refused before a member is touched.
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = filer.ReadBool(&Enable);
  ok &= filer.ReadBool(&AutomaticDegree);
  ok &= filer.ReadByte(&Degree);
  ok &= filer.ReadByte(&WindowSize);
  ok &= filer.ReadDouble(&NoiseLevel);
  ok &= filer.ReadDouble(&DeltaMax);
  return ok;
}

// Binary data carries no tags, so the order and types here must stay the same as in ReadBinary.
bool MSpeckleSettings::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok &= filer.WriteBool(Enable);
  ok &= filer.WriteBool(AutomaticDegree);
  ok &= filer.WriteByte(Degree);
  ok &= filer.WriteByte(WindowSize);
  ok &= filer.WriteDouble(NoiseLevel);
  ok &= filer.WriteDouble(DeltaMax);
  return ok;
}

void MSpeckleSettings::Normalize() {
  if (Degree == 0) Degree = 1;
  if (Degree > 2) Degree = 2;
  // Setting the lowest bit makes the size odd without overflow: 8 becomes 9, 0 becomes 1, 254
  // becomes 255, and 9 stays 9.
  WindowSize = static_cast<BYTE>(WindowSize | 1u);
}

// MImageInterpolatorSettings

bool MImageInterpolatorSettings::Read(MFilerTagged& filer, const MString& tag,
                                      const MImageInterpolatorSettings& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    ClampLimits();
    return false;
  }
  bool ok = ReadImpTagged(filer, deflt);
  ok &= filer.EndGroup();
  ClampLimits();
  return ok;
}

bool MImageInterpolatorSettings::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MImageInterpolatorSettings::ReadImpTagged(MFilerTagged& filer,
                                               const MImageInterpolatorSettings& deflt) {
  LONG version = 1;
  filer.ReadLong(_T("Version"), &version, 1);
  bool ok = filer.ReadDouble(_T("Smooth"), &Smooth, deflt.Smooth);
  ok &= filer.ReadLong(_T("PerspectiveOnly"), &PerspectiveOnly, deflt.PerspectiveOnly);
  // A missing speckle group makes the whole read return false, although Speckle then holds
  // normalised defaults and reading goes on.
  ok &= Speckle.Read(filer, _T("SpeckleSettings"), deflt.Speckle);
  if (version == 2 || version == 3) {
    ok &= filer.ReadDouble(_T("Min Reflectivity"), &MinReflectivity, deflt.MinReflectivity);
    ok &= filer.ReadDouble(_T("Max Reflectivity"), &MaxReflectivity, deflt.MaxReflectivity);
  } else if (version >= 4) {
    // Versions above 4 are read like 4, whereas ReadBinary refuses them.
    ok &= filer.ReadDouble(_T("MinReflectivity"), &MinReflectivity, deflt.MinReflectivity);
    ok &= filer.ReadDouble(_T("MaxReflectivity"), &MaxReflectivity, deflt.MaxReflectivity);
  } else {
    MinReflectivity = kMinReflectivity;
    MaxReflectivity = kMaxReflectivity;
  }
  // Tagged groups before version 4 hold no "NoClipping".
  if (version < 4) {
    NoClipping = deflt.NoClipping;
  } else {
    ok &= filer.ReadBool(_T("NoClipping"), &NoClipping, deflt.NoClipping);
  }
  return ok;
}

bool MImageInterpolatorSettings::WriteImpTagged(MFilerTagged& filer) const {
  // The current version goes out with the current spellings, so ReadImpTagged takes its version 4
  // branch on the way back.
  bool ok = filer.WriteLong(_T("Version"), kClassVersion.GetVersion());
  ok &= filer.WriteDouble(_T("Smooth"), Smooth);
  ok &= filer.WriteLong(_T("PerspectiveOnly"), PerspectiveOnly);
  ok &= Speckle.Write(filer, _T("SpeckleSettings"));
  ok &= filer.WriteDouble(_T("MinReflectivity"), MinReflectivity);
  ok &= filer.WriteDouble(_T("MaxReflectivity"), MaxReflectivity);
  ok &= filer.WriteBool(_T("NoClipping"), NoClipping);
  return ok;
}

bool MImageInterpolatorSettings::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version < 1 || version > 4) return false;
  bool ok = filer.ReadDouble(&Smooth);
  ok &= filer.ReadLong(&PerspectiveOnly);
  // Version 1 ends after the first two values, so Speckle and NoClipping keep what the object held
  // before.
  if (version == 1) {
    MinReflectivity = kMinReflectivity;
    MaxReflectivity = kMaxReflectivity;
    return ok;
  }
  ok &= Speckle.ReadBinary(filer);
  ok &= filer.ReadDouble(&MinReflectivity);
  ok &= filer.ReadDouble(&MaxReflectivity);
  // The binary form has the flag from version 3, the tagged form only from version 4. A version 2
  // read leaves NoClipping as it was.
  if (version >= 3) ok &= filer.ReadBool(&NoClipping);
  return ok;
}

bool MImageInterpolatorSettings::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok &= filer.WriteDouble(Smooth);
  ok &= filer.WriteLong(PerspectiveOnly);
  ok &= Speckle.WriteBinary(filer);
  ok &= filer.WriteDouble(MinReflectivity);
  ok &= filer.WriteDouble(MaxReflectivity);
  ok &= filer.WriteBool(NoClipping);
  return ok;
}

void MImageInterpolatorSettings::ClampLimits() {
  if (Smooth < 0) Smooth = 0;
  if (MinReflectivity < kMinReflectivity) MinReflectivity = kMinReflectivity;
  if (MaxReflectivity > kMaxReflectivity) MaxReflectivity = kMaxReflectivity;
}
