/*
 * Saves and restores the speckle filter's parameters and the filter settings that wrap them, in
 * tagged and binary form. In the tagged form, Read and Write open and close the group while the
 * ImpTagged methods handle its contents. In the binary form each class writes its own version
 * ahead of its data, so the outer record holds a complete inner one. Results are gathered with &=,
 * which does not short-circuit, so later members are still processed after one fails.
 */
#include "framework/scandata/mfiltersettings.h"

// MSpeckle3DSettings

bool MSpeckle3DSettings::Read(MFilerTagged& filer, const MString& tag,
                              const MSpeckle3DSettings& deflt) {
  // Without the group the whole object takes the defaults, yet the result is false so the caller
  // can tell.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup comes first in the expression so that the group is closed even when a member failed.
  return filer.EndGroup() && ok;
}

bool MSpeckle3DSettings::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

// Each member has its own fallback in deflt, so a group holding only some of them can be completed
// from the defaults.
bool MSpeckle3DSettings::ReadImpTagged(MFilerTagged& filer, const MSpeckle3DSettings& deflt) {
  bool ok = filer.ReadBool(_T("Enable"), &Enable, deflt.Enable);
  ok &= filer.ReadLong(_T("WindowSizeSmooth"), &WindowSizeSmooth, deflt.WindowSizeSmooth);
  ok &= filer.ReadLong(_T("WindowSizeC0"), &WindowSizeC0, deflt.WindowSizeC0);
  ok &= filer.ReadLong(_T("WindowSizeC1"), &WindowSizeC1, deflt.WindowSizeC1);
  ok &= filer.ReadDouble(_T("NoiseLevel"), &NoiseLevel, deflt.NoiseLevel);
  ok &= filer.ReadDouble(_T("C0Gap"), &C0Gap, deflt.C0Gap);
  ok &= filer.ReadDouble(_T("C1Gap"), &C1Gap, deflt.C1Gap);
  ok &= filer.ReadBool(_T("DynamicWindow"), &DynamicWindow, deflt.DynamicWindow);
  ok &= filer.ReadLong(_T("Degree"), &Degree, deflt.Degree);
  return ok;
}

// The names must match those in ReadImpTagged exactly, since members are found by name.
bool MSpeckle3DSettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteBool(_T("Enable"), Enable);
  ok &= filer.WriteLong(_T("WindowSizeSmooth"), WindowSizeSmooth);
  ok &= filer.WriteLong(_T("WindowSizeC0"), WindowSizeC0);
  ok &= filer.WriteLong(_T("WindowSizeC1"), WindowSizeC1);
  ok &= filer.WriteDouble(_T("NoiseLevel"), NoiseLevel);
  ok &= filer.WriteDouble(_T("C0Gap"), C0Gap);
  ok &= filer.WriteDouble(_T("C1Gap"), C1Gap);
  ok &= filer.WriteBool(_T("DynamicWindow"), DynamicWindow);
  ok &= filer.WriteLong(_T("Degree"), Degree);
  return ok;
}

bool MSpeckle3DSettings::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version < 1 || version > 2) return false;
  bool ok = filer.ReadBool(&Enable);
  ok &= filer.ReadLong(&WindowSizeSmooth);
  ok &= filer.ReadLong(&WindowSizeC0);
  ok &= filer.ReadLong(&WindowSizeC1);
  ok &= filer.ReadDouble(&NoiseLevel);
  ok &= filer.ReadDouble(&C0Gap);
  ok &= filer.ReadDouble(&C1Gap);
  // A version 1 record ends before these two members. They keep the values the object already had,
  // which are true and 2 on a fresh object.
  if (version >= 2) {
    ok &= filer.ReadBool(&DynamicWindow);
    ok &= filer.ReadLong(&Degree);
  }
  return ok;
}

// Binary members carry no names, so this order is the format. A new member belongs at the end,
// with a higher class version and a matching branch in ReadBinary.
bool MSpeckle3DSettings::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok &= filer.WriteBool(Enable);
  ok &= filer.WriteLong(WindowSizeSmooth);
  ok &= filer.WriteLong(WindowSizeC0);
  ok &= filer.WriteLong(WindowSizeC1);
  ok &= filer.WriteDouble(NoiseLevel);
  ok &= filer.WriteDouble(C0Gap);
  ok &= filer.WriteDouble(C1Gap);
  ok &= filer.WriteBool(DynamicWindow);
  ok &= filer.WriteLong(Degree);
  return ok;
}

// MFilterSettings

bool MFilterSettings::Read(MFilerTagged& filer, const MString& tag,
                           const MFilterSettings& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MFilterSettings::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MFilterSettings::ReadImpTagged(MFilerTagged& filer, const MFilterSettings& deflt) {
  LONG version = 1;
  // The number does not select a layout; only the success of the read counts towards the result.
  bool ok = filer.ReadLong(_T("Version"), &version, 1);
  ok &= m_speckle3D.Read(filer, _T("Speckle3DSettings"), deflt.m_speckle3D);
  return ok;
}

bool MFilterSettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("Version"), 1);
  ok &= m_speckle3D.Write(filer, _T("Speckle3DSettings"));
  return ok;
}

bool MFilterSettings::ReadBinary(MFiler& filer) {
  // Any other version is refused before the inner record is touched. The inner record then checks
  // its own version, which can advance independently.
  if (kClassVersion.Read(filer) != 1) return false;
  return m_speckle3D.ReadBinary(filer);
}

bool MFilterSettings::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok &= m_speckle3D.WriteBinary(filer);
  return ok;
}
