/*
 * Stores three levels of settings, each extending the one before, in a tagged form that names its
 * fields and a binary form that depends on their order. The tagged Read and Write open a group and
 * leave the fields to ReadImpTagged and WriteImpTagged, with deflt supplying the fallback values.
 * In binary, each level puts its own version first, then the block of the level below, then its
 * fields, and the version tells the reader which fields to expect. Failures are gathered with &=,
 * which still makes the later calls, so a false result can leave an object partly read.
 */
#include "framework/scandata/mcolumninterpolatorsettings.h"

// MColumnInterpolatorSettings

bool MColumnInterpolatorSettings::Read(MFilerTagged& filer, const MString& tag,
                                       const MColumnInterpolatorSettings& deflt) {
  // Without the group the object becomes a copy of deflt, and false tells the caller so.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup stands first so that the group is closed even when a field failed; with ok in front,
  // && would skip the call.
  return filer.EndGroup() && ok;
}

bool MColumnInterpolatorSettings::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

// This level has no fields of its own, so its group is stored empty.
bool MColumnInterpolatorSettings::ReadImpTagged(MFilerTagged&,
                                                const MColumnInterpolatorSettings&) {
  return true;
}

bool MColumnInterpolatorSettings::WriteImpTagged(MFilerTagged&) const { return true; }

bool MColumnInterpolatorSettings::ReadBinary(MFiler& filer) {
  // The version is all this level stores, and 1 is the only one accepted.
  return kClassVersion.Read(filer) == 1;
}

bool MColumnInterpolatorSettings::WriteBinary(MFiler& filer) const {
  return kClassVersion.Write(filer);
}

// MColumnInterpolatorMaxIntensitySettings

bool MColumnInterpolatorMaxIntensitySettings::Read(
    MFilerTagged& filer, const MString& tag, const MColumnInterpolatorMaxIntensitySettings& deflt) {
  // Written out again in each class because the assignment must copy that class's fields too; the
  // base Read would assign only the base part.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MColumnInterpolatorMaxIntensitySettings::Write(MFilerTagged& filer,
                                                    const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MColumnInterpolatorMaxIntensitySettings::ReadImpTagged(
    MFilerTagged& filer, const MColumnInterpolatorMaxIntensitySettings& deflt) {
  // The keys have to stay the same as those in WriteImpTagged.
  bool ok = filer.ReadByte(_T("MinThreshold"), &MinThreshold, deflt.MinThreshold);
  ok &= filer.ReadBool(_T("TruePeak"), &TruePeak, deflt.TruePeak);
  ok &= filer.ReadDouble(_T("DoublePeakFilter"), &DoublePeakFilter, deflt.DoublePeakFilter);
  ok &= filer.ReadShort(_T("DoublePeakDistance"), &DoublePeakDistance, deflt.DoublePeakDistance);
  ok &= filer.ReadShort(_T("MinRange"), &MinRange, deflt.MinRange);
  return ok;
}

bool MColumnInterpolatorMaxIntensitySettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteByte(_T("MinThreshold"), MinThreshold);
  ok &= filer.WriteBool(_T("TruePeak"), TruePeak);
  ok &= filer.WriteDouble(_T("DoublePeakFilter"), DoublePeakFilter);
  ok &= filer.WriteShort(_T("DoublePeakDistance"), DoublePeakDistance);
  ok &= filer.WriteShort(_T("MinRange"), MinRange);
  return ok;
}

bool MColumnInterpolatorMaxIntensitySettings::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  // An unknown version is refused before any field changes, as its layout cannot be told.
  if (version < 1 || version > 4) return false;
  bool ok = MColumnInterpolatorSettings::ReadBinary(filer);
  // Version 1 has only MinThreshold after the base block; the other four fields keep the values
  // they had.
  if (version == 1) {
    ok &= filer.ReadByte(&MinThreshold);
    return ok;
  }
  // Stored from version 3 on, ahead of the other fields; version 2 leaves MinRange as it was.
  if (version >= 3) ok &= filer.ReadShort(&MinRange);
  ok &= filer.ReadBool(&TruePeak);
  ok &= filer.ReadDouble(&DoublePeakFilter);
  ok &= filer.ReadShort(&DoublePeakDistance);
  // Versions 2 and 3 hold one more double here. Its value is not kept, but it must be read so that
  // MinThreshold comes from the right position.
  if (version <= 3) {
    double dropped = 0;
    ok &= filer.ReadDouble(&dropped);
  }
  ok &= filer.ReadByte(&MinThreshold);
  return ok;
}

bool MColumnInterpolatorMaxIntensitySettings::WriteBinary(MFiler& filer) const {
  // The order below is that of the version 4 path in ReadBinary. A change to it needs a new
  // version and a branch there.
  bool ok = kClassVersion.Write(filer);
  ok &= MColumnInterpolatorSettings::WriteBinary(filer);
  ok &= filer.WriteShort(MinRange);
  ok &= filer.WriteBool(TruePeak);
  ok &= filer.WriteDouble(DoublePeakFilter);
  ok &= filer.WriteShort(DoublePeakDistance);
  ok &= filer.WriteByte(MinThreshold);
  return ok;
}

// MColumnInterpolatorWeighedAverageSettings

bool MColumnInterpolatorWeighedAverageSettings::Read(
    MFilerTagged& filer, const MString& tag,
    const MColumnInterpolatorWeighedAverageSettings& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    // The defaults go through the same rule as values that were read, so both paths end with an
    // odd, positive Columns.
    NormalizeColumns();
    return false;
  }
  bool ok = ReadImpTagged(filer, deflt);
  ok &= filer.EndGroup();
  NormalizeColumns();
  return ok;
}

bool MColumnInterpolatorWeighedAverageSettings::Write(MFilerTagged& filer,
                                                      const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MColumnInterpolatorWeighedAverageSettings::ReadImpTagged(
    MFilerTagged& filer, const MColumnInterpolatorWeighedAverageSettings& deflt) {
  // Names the inherited fields again instead of calling the parent's ReadImpTagged, while
  // WriteImpTagged does call its parent. A field added to the parent must therefore be added here
  // as well.
  bool ok = filer.ReadByte(_T("MinThreshold"), &MinThreshold, deflt.MinThreshold);
  ok &= filer.ReadBool(_T("TruePeak"), &TruePeak, deflt.TruePeak);
  ok &= filer.ReadDouble(_T("DoublePeakFilter"), &DoublePeakFilter, deflt.DoublePeakFilter);
  ok &= filer.ReadShort(_T("DoublePeakDistance"), &DoublePeakDistance, deflt.DoublePeakDistance);
  double dynamicBlackLevel = 0;
  // Read into a local and kept out of ok, so a failure on this key does not fail the whole read.
  // WriteImpTagged does not store it.
  filer.ReadDouble(_T("DynamicBlackLevel"), &dynamicBlackLevel, 0.0);
  ok &= filer.ReadShort(_T("MinRange"), &MinRange, deflt.MinRange);
  ok &= filer.ReadLong(_T("Columns"), &Columns, deflt.Columns);
  ok &= filer.ReadDouble(_T("BlackLevelOffset"), &BlackLevelOffset, deflt.BlackLevelOffset);
  ok &= filer.ReadBool(_T("UseArea"), &UseArea, deflt.UseArea);
  ok &= filer.ReadByte(_T("BackgroundRemovalType"), &BackgroundRemovalType,
                       deflt.BackgroundRemovalType);
  return ok;
}

bool MColumnInterpolatorWeighedAverageSettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = MColumnInterpolatorMaxIntensitySettings::WriteImpTagged(filer);
  ok &= filer.WriteLong(_T("Columns"), Columns);
  ok &= filer.WriteDouble(_T("BlackLevelOffset"), BlackLevelOffset);
  ok &= filer.WriteBool(_T("UseArea"), UseArea);
  ok &= filer.WriteByte(_T("BackgroundRemovalType"), BackgroundRemovalType);
  return ok;
}

// Makes Columns odd and at least 1: -3 and 0 become 1, 4 becomes 5 and 7 stays. The increment
// cannot overflow, since the largest signed value is itself odd.
void MColumnInterpolatorWeighedAverageSettings::NormalizeColumns() {
  if (Columns < 1) Columns = 1;
  if (Columns % 2 == 0) ++Columns;
}

bool MColumnInterpolatorWeighedAverageSettings::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version < 1 || version > 3) return false;
  bool ok = MColumnInterpolatorMaxIntensitySettings::ReadBinary(filer);
  // The Legacy values pass only through the binary form, where WriteBinary puts them back in the
  // same places; the tagged form neither reads nor writes them.
  ok &= filer.ReadBool(&Legacy.Flag1);
  ok &= filer.ReadByte(&Legacy.Level);
  ok &= filer.ReadBool(&Legacy.Flag2);
  ok &= filer.ReadBool(&Legacy.Flag3);
  ok &= filer.ReadBool(&Legacy.Flag4);
  ok &= filer.ReadUShort(&Legacy.Value1);
  ok &= filer.ReadUShort(&Legacy.Value2);
  ok &= filer.ReadUShort(&Legacy.Value3);
  ok &= filer.ReadBool(&UseArea);
  // Version 1 ends with UseArea, version 2 adds this byte, and version 3 adds Columns and
  // BlackLevelOffset. Fields a version lacks keep their earlier values.
  if (version >= 2) ok &= filer.ReadByte(&BackgroundRemovalType);
  if (version >= 3) {
    ok &= filer.ReadLong(&Columns);
    ok &= filer.ReadDouble(&BlackLevelOffset);
  }
  return ok;
}

bool MColumnInterpolatorWeighedAverageSettings::WriteBinary(MFiler& filer) const {
  // The data starts with three versions in a row, for this class, its parent and the base. Each is
  // checked by its own reader, so one level's layout can change without a new version for the
  // others.
  bool ok = kClassVersion.Write(filer);
  ok &= MColumnInterpolatorMaxIntensitySettings::WriteBinary(filer);
  ok &= filer.WriteBool(Legacy.Flag1);
  ok &= filer.WriteByte(Legacy.Level);
  ok &= filer.WriteBool(Legacy.Flag2);
  ok &= filer.WriteBool(Legacy.Flag3);
  ok &= filer.WriteBool(Legacy.Flag4);
  ok &= filer.WriteUShort(Legacy.Value1);
  ok &= filer.WriteUShort(Legacy.Value2);
  ok &= filer.WriteUShort(Legacy.Value3);
  ok &= filer.WriteBool(UseArea);
  ok &= filer.WriteByte(BackgroundRemovalType);
  ok &= filer.WriteLong(Columns);
  ok &= filer.WriteDouble(BlackLevelOffset);
  return ok;
}
