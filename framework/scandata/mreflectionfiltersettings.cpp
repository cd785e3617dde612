/*
 * Stores the reflection filter settings in a tagged form and a binary form and reads them back.
 * The tagged reader looks up each value by name and has a default for it, whereas the binary form
 * is a bare sequence behind a version, so its order and value types are the format. Both readers
 * end with RaiseMinPeakDistance, which keeps MinPeakDistance from lying below TrackingWindowZ. The
 * results are gathered with &=, which evaluates its right side even after a failure, so one failed
 * value does not stop the others from being handled.
 */
#include "framework/scandata/mreflectionfiltersettings.h"

// Opens the group, lets ReadImpTagged fill the members and closes the group again. True needs all
// three steps to succeed.
bool MReflectionFilterSettings::Read(MFilerTagged& filer, const MString& tag,
                                     const MReflectionFilterSettings& deflt) {
  // Without the group the object still ends up fully set, from the defaults, but the result is
  // false so that the caller can tell the two cases apart.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    // The defaults come from the caller and may hold a MinPeakDistance below TrackingWindowZ, so
    // the rule is applied to them as well.
    RaiseMinPeakDistance();
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup stands left of && so that the group is closed even when a value failed to read.
  return filer.EndGroup() && ok;
}

// All three calls are made whatever the earlier ones returned, so EndGroup runs even when
// BeginGroup or a value failed.
bool MReflectionFilterSettings::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

// Expects the group to be open already, as Read leaves it. A new member needs a line here and in
// the other three read and write methods, and a changed binary layout also concerns the version
// tested in ReadBinary.
bool MReflectionFilterSettings::ReadImpTagged(MFilerTagged& filer,
                                              const MReflectionFilterSettings& deflt) {
  bool ok = true;
  ok &= filer.ReadLong(_T("TrackingWindowX"), &TrackingWindowX, deflt.TrackingWindowX);
  ok &= filer.ReadDouble(_T("TrackingWindowZ"), &TrackingWindowZ, deflt.TrackingWindowZ);
  ok &= filer.ReadDouble(_T("MinPeakDistance"), &MinPeakDistance, deflt.MinPeakDistance);
  ok &= filer.ReadLong(_T("MinSegmentLength"), &MinSegmentLength, deflt.MinSegmentLength);
  ok &= filer.ReadLong(_T("MinSegmentHeight"), &MinSegmentHeight, deflt.MinSegmentHeight);
  ok &= filer.ReadLong(_T("MaxOutlierSize"), &MaxOutlierSize, deflt.MaxOutlierSize);
  ok &= filer.ReadDouble(_T("MaxTotalVariationLength"), &MaxTotalVariationLength, deflt.MaxTotalVariationLength);
  ok &= filer.ReadDouble(_T("TotalVariationLengthRatio"), &TotalVariationLengthRatio, deflt.TotalVariationLengthRatio);
  ok &= filer.ReadDouble(_T("MeanTotalVariationLengthRatio"), &MeanTotalVariationLengthRatio, deflt.MeanTotalVariationLengthRatio);
  ok &= filer.ReadLong(_T("MaxBackgroundLevel"), &MaxBackgroundLevel, deflt.MaxBackgroundLevel);
  // The tag is spelled with a capital L in "OverLap", unlike "MinRelativeOverlap" below;
  // WriteImpTagged uses the same spelling, and the two must stay equal for the value to be found
  // again.
  ok &= filer.ReadLong(_T("MinAbsoluteOverLap"), &MinAbsoluteOverLap, deflt.MinAbsoluteOverLap);
  ok &= filer.ReadDouble(_T("MinRelativeOverlap"), &MinRelativeOverlap, deflt.MinRelativeOverlap);
  ok &= filer.ReadLong(_T("MinSegmentSizeToOverlap"), &MinSegmentSizeToOverlap, deflt.MinSegmentSizeToOverlap);
  ok &= filer.ReadLong(_T("BorderWindowSizeX"), &BorderWindowSizeX, deflt.BorderWindowSizeX);
  ok &= filer.ReadLong(_T("MinPeakHeight"), &MinPeakHeight, deflt.MinPeakHeight);
  ok &= filer.ReadLong(_T("MinPeakWidth"), &MinPeakWidth, deflt.MinPeakWidth);
  ok &= filer.ReadLong(_T("MaxPeakSaturation"), &MaxPeakSaturation, deflt.MaxPeakSaturation);
  ok &= filer.ReadDouble(_T("MaxTotalVariationFactor"), &MaxTotalVariationFactor, deflt.MaxTotalVariationFactor);
  ok &= filer.ReadLong(_T("MaxInterSegmentDist"), &MaxInterSegmentDist, deflt.MaxInterSegmentDist);
  ok &= filer.ReadLong(_T("KnotDetectionWindow"), &KnotDetectionWindow, deflt.KnotDetectionWindow);
  ok &= filer.ReadDouble(_T("KnotStripeWidthTolerance"), &KnotStripeWidthTolerance, deflt.KnotStripeWidthTolerance);
  // Has to come after both values are read, since it compares them; it also runs when some reads
  // failed.
  RaiseMinPeakDistance();
  return ok;
}

// Writes the names that ReadImpTagged looks for, into a group the caller has opened.
bool MReflectionFilterSettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = true;
  ok &= filer.WriteLong(_T("TrackingWindowX"), TrackingWindowX);
  ok &= filer.WriteDouble(_T("TrackingWindowZ"), TrackingWindowZ);
  // Written as it stands, without raising it: with MinPeakDistance 2.0 and TrackingWindowZ 3.0 the
  // form holds 2.0, and the next read turns it into 3.0.
  ok &= filer.WriteDouble(_T("MinPeakDistance"), MinPeakDistance);
  ok &= filer.WriteLong(_T("MinSegmentLength"), MinSegmentLength);
  ok &= filer.WriteLong(_T("MinSegmentHeight"), MinSegmentHeight);
  ok &= filer.WriteLong(_T("MaxOutlierSize"), MaxOutlierSize);
  ok &= filer.WriteDouble(_T("MaxTotalVariationLength"), MaxTotalVariationLength);
  ok &= filer.WriteDouble(_T("TotalVariationLengthRatio"), TotalVariationLengthRatio);
  ok &= filer.WriteDouble(_T("MeanTotalVariationLengthRatio"), MeanTotalVariationLengthRatio);
  ok &= filer.WriteLong(_T("MaxBackgroundLevel"), MaxBackgroundLevel);
  ok &= filer.WriteLong(_T("MinAbsoluteOverLap"), MinAbsoluteOverLap);
  ok &= filer.WriteDouble(_T("MinRelativeOverlap"), MinRelativeOverlap);
  ok &= filer.WriteLong(_T("MinSegmentSizeToOverlap"), MinSegmentSizeToOverlap);
  ok &= filer.WriteLong(_T("BorderWindowSizeX"), BorderWindowSizeX);
  ok &= filer.WriteLong(_T("MinPeakHeight"), MinPeakHeight);
  ok &= filer.WriteLong(_T("MinPeakWidth"), MinPeakWidth);
  ok &= filer.WriteLong(_T("MaxPeakSaturation"), MaxPeakSaturation);
  ok &= filer.WriteDouble(_T("MaxTotalVariationFactor"), MaxTotalVariationFactor);
  ok &= filer.WriteLong(_T("MaxInterSegmentDist"), MaxInterSegmentDist);
  ok &= filer.WriteLong(_T("KnotDetectionWindow"), KnotDetectionWindow);
  ok &= filer.WriteDouble(_T("KnotStripeWidthTolerance"), KnotStripeWidthTolerance);
  return ok;
}

bool MReflectionFilterSettings::ReadBinary(MFiler& filer) {
  // Any version but 1 is refused before a member is touched, so the settings keep their former
  // values.
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = true;
  // From here on each call takes the next value in the stream, so swapping, dropping or retyping
  // one line would shift the meaning of those after it.
  ok &= filer.ReadLong(&TrackingWindowX);
  ok &= filer.ReadDouble(&TrackingWindowZ);
  ok &= filer.ReadDouble(&MinPeakDistance);
  ok &= filer.ReadLong(&MinSegmentLength);
  ok &= filer.ReadLong(&MinSegmentHeight);
  ok &= filer.ReadLong(&MaxOutlierSize);
  ok &= filer.ReadDouble(&MaxTotalVariationLength);
  ok &= filer.ReadDouble(&TotalVariationLengthRatio);
  ok &= filer.ReadDouble(&MeanTotalVariationLengthRatio);
  ok &= filer.ReadLong(&MaxBackgroundLevel);
  ok &= filer.ReadLong(&MinAbsoluteOverLap);
  ok &= filer.ReadDouble(&MinRelativeOverlap);
  ok &= filer.ReadLong(&MinSegmentSizeToOverlap);
  ok &= filer.ReadLong(&BorderWindowSizeX);
  ok &= filer.ReadLong(&MinPeakHeight);
  ok &= filer.ReadLong(&MinPeakWidth);
  ok &= filer.ReadLong(&MaxPeakSaturation);
  ok &= filer.ReadDouble(&MaxTotalVariationFactor);
  ok &= filer.ReadLong(&MaxInterSegmentDist);
  ok &= filer.ReadLong(&KnotDetectionWindow);
  ok &= filer.ReadDouble(&KnotStripeWidthTolerance);
  RaiseMinPeakDistance();
  return ok;
}

// Puts the version first, where ReadBinary tests it, then the members in exactly the order and
// types that it reads.
bool MReflectionFilterSettings::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok &= filer.WriteLong(TrackingWindowX);
  ok &= filer.WriteDouble(TrackingWindowZ);
  ok &= filer.WriteDouble(MinPeakDistance);
  ok &= filer.WriteLong(MinSegmentLength);
  ok &= filer.WriteLong(MinSegmentHeight);
  ok &= filer.WriteLong(MaxOutlierSize);
  ok &= filer.WriteDouble(MaxTotalVariationLength);
  ok &= filer.WriteDouble(TotalVariationLengthRatio);
  ok &= filer.WriteDouble(MeanTotalVariationLengthRatio);
  ok &= filer.WriteLong(MaxBackgroundLevel);
  ok &= filer.WriteLong(MinAbsoluteOverLap);
  ok &= filer.WriteDouble(MinRelativeOverlap);
  ok &= filer.WriteLong(MinSegmentSizeToOverlap);
  ok &= filer.WriteLong(BorderWindowSizeX);
  ok &= filer.WriteLong(MinPeakHeight);
  ok &= filer.WriteLong(MinPeakWidth);
  ok &= filer.WriteLong(MaxPeakSaturation);
  ok &= filer.WriteDouble(MaxTotalVariationFactor);
  ok &= filer.WriteLong(MaxInterSegmentDist);
  ok &= filer.WriteLong(KnotDetectionWindow);
  ok &= filer.WriteDouble(KnotStripeWidthTolerance);
  return ok;
}

// Only MinPeakDistance is changed, and only upwards: 3.0 against 4.0 leaves 4.0, while a
// TrackingWindowZ of 6.0 against 4.0 makes it 6.0. The members are public, so code that sets them
// directly does not pass through here.
void MReflectionFilterSettings::RaiseMinPeakDistance() {
  if (TrackingWindowZ > MinPeakDistance) MinPeakDistance = TrackingWindowZ;
}
