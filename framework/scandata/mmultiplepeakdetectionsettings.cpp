/*
 * Loads and stores the peak detection settings, either as named values in a tagged group or as a
 * versioned binary record. Each load path, including the fallback to defaults, ends by making the
 * kernel width odd, while the write paths store the members as they are. A failed member access
 * does not stop the ones after it; it only makes the result false.
 */
#include "framework/scandata/mmultiplepeakdetectionsettings.h"

bool MMultiplePeakDetectionSettings::Read(MFilerTagged& filer, const MString& tag,
                                          const MMultiplePeakDetectionSettings& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    // The defaults come from the caller and may hold an even width, so they get the same
    // correction as values read from the file.
    MakeKernelWidthOdd();
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup stands first so that the group is closed even when a member failed to read.
  return filer.EndGroup() && ok;
}

bool MMultiplePeakDetectionSettings::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MMultiplePeakDetectionSettings::ReadImpTagged(MFilerTagged& filer,
                                                   const MMultiplePeakDetectionSettings& deflt) {
  // The results are joined with &=, which does not short-circuit, so the later members are still
  // read after a failure.
  bool ok = filer.ReadLong(_T("KernelWidth"), &KernelWidth, deflt.KernelWidth);
  ok &= filer.ReadDouble(_T("SlopeThreshold"), &SlopeThreshold, deflt.SlopeThreshold);
  ok &= filer.ReadLong(_T("MinPeakHeight"), &MinPeakHeight, deflt.MinPeakHeight);
  ok &= filer.ReadDouble(_T("BlackLevelOffset"), &BlackLevelOffset, deflt.BlackLevelOffset);
  ok &= filer.ReadLong(_T("WindowSizeColumns"), &WindowSizeColumns, deflt.WindowSizeColumns);
  MakeKernelWidthOdd();
  return ok;
}

bool MMultiplePeakDetectionSettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("KernelWidth"), KernelWidth);
  ok &= filer.WriteDouble(_T("SlopeThreshold"), SlopeThreshold);
  ok &= filer.WriteLong(_T("MinPeakHeight"), MinPeakHeight);
  ok &= filer.WriteDouble(_T("BlackLevelOffset"), BlackLevelOffset);
  ok &= filer.WriteLong(_T("WindowSizeColumns"), WindowSizeColumns);
  return ok;
}

bool MMultiplePeakDetectionSettings::ReadBinary(MFiler& filer) {
  // Any other version returns here, before a member has changed.
  if (kClassVersion.Read(filer) != 1) return false;
  // Binary members carry no names, so this order must match WriteBinary.
  bool ok = filer.ReadLong(&KernelWidth);
  ok &= filer.ReadDouble(&SlopeThreshold);
  ok &= filer.ReadLong(&MinPeakHeight);
  ok &= filer.ReadDouble(&BlackLevelOffset);
  ok &= filer.ReadLong(&WindowSizeColumns);
  MakeKernelWidthOdd();
  return ok;
}

bool MMultiplePeakDetectionSettings::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok &= filer.WriteLong(KernelWidth);
  ok &= filer.WriteDouble(SlopeThreshold);
  ok &= filer.WriteLong(MinPeakHeight);
  ok &= filer.WriteDouble(BlackLevelOffset);
  ok &= filer.WriteLong(WindowSizeColumns);
  return ok;
}

// An even width such as 8 becomes 9, 0 becomes 1 and 7 stays. The increment cannot overflow
// because the largest LONG is odd.
void MMultiplePeakDetectionSettings::MakeKernelWidthOdd() {
  if (KernelWidth % 2 == 0) ++KernelWidth;
}
