/*
 * Loads and saves the processing settings as a tree of named groups or as versioned binary data,
 * and supplies a built-in set of defaults. MProcessingSettings holds the interpolator and filter
 * settings, and MInterpolatorSettings passes the work on to five groups, two of which exist only
 * from version 2. Steps are joined with &=, so a failed group makes the result false but the
 * following groups are still processed. The defaults are XML text that goes through the same
 * tagged reader as stored settings, so the group names in the text and in the code must agree.
 */
#include "framework/scandata/mprocessingsettings.h"

#include "framework/filers/mtaggedxmlfilerin.h"

namespace {

// Every member of every group in the order of its tagged form.
const TCHAR kDefaultProcessingSettingsText[] =
    _T("<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><ProcessingSettings>")
    _T("<Version type=\"int\">1</Version><InterpolatorSettings><Version type=\"int\">2</Version>")
    _T("<MaxIntensitySettings><MinThreshold type=\"byte\">50</MinThreshold>")
    _T("<TruePeak type=\"bool\">1</TruePeak>")
    _T("<DoublePeakFilter type=\"float\">0.6</DoublePeakFilter>")
    _T("<DoublePeakDistance type=\"int\">5</DoublePeakDistance>")
    _T("<MinRange type=\"int\">2</MinRange><Columns type=\"int\">5</Columns>")
    _T("<BlackLevelOffset type=\"float\">0.1</BlackLevelOffset>")
    _T("<UseArea type=\"bool\">0</UseArea>")
    _T("<BackgroundRemovalType type=\"byte\">0</BackgroundRemovalType></MaxIntensitySettings>")
    _T("<ImageInterpolatorSettings><Version type=\"int\">4</Version>")
    _T("<Smooth type=\"float\">0</Smooth><PerspectiveOnly type=\"int\">0</PerspectiveOnly>")
    _T("<SpeckleSettings><Enable type=\"bool\">1</Enable>")
    _T("<AutomaticDegree type=\"bool\">1</AutomaticDegree><Degree type=\"byte\">1</Degree>")
    _T("<WindowSize type=\"byte\">9</WindowSize><NoiseLevel type=\"float\">0.1</NoiseLevel>")
    _T("<DeltaMax type=\"float\">0.1</DeltaMax></SpeckleSettings>")
    _T("<MinReflectivity type=\"float\">1.91858e-005</MinReflectivity>")
    _T("<MaxReflectivity type=\"float\">255</MaxReflectivity>")
    _T("<NoClipping type=\"bool\">1</NoClipping></ImageInterpolatorSettings><OtherSettings>")
    _T("<AR type=\"bool\">0</AR><Geom type=\"int\">1</Geom><Scale type=\"float\">4</Scale>")
    _T("<NumGeneration type=\"int\">0</NumGeneration><Angle type=\"float\">80</Angle>")
    _T("<BorderDistance type=\"float\">0.51</BorderDistance>")
    _T("<CosOrientAngle type=\"float\">0.258819</CosOrientAngle></OtherSettings>")
    _T("<MultiplePeakDetectionSettings><KernelWidth type=\"int\">11</KernelWidth>")
    _T("<SlopeThreshold type=\"float\">3</SlopeThreshold>")
    _T("<MinPeakHeight type=\"int\">0</MinPeakHeight>")
    _T("<BlackLevelOffset type=\"float\">0.2</BlackLevelOffset>")
    _T("<WindowSizeColumns type=\"int\">7</WindowSizeColumns></MultiplePeakDetectionSettings>")
    _T("<ReflectionFilterSettings><TrackingWindowX type=\"int\">3</TrackingWindowX>")
    _T("<TrackingWindowZ type=\"float\">3</TrackingWindowZ>")
    _T("<MinPeakDistance type=\"float\">4</MinPeakDistance>")
    _T("<MinSegmentLength type=\"int\">3</MinSegmentLength>")
    _T("<MinSegmentHeight type=\"int\">50</MinSegmentHeight>")
    _T("<MaxOutlierSize type=\"int\">20</MaxOutlierSize>")
    _T("<MaxTotalVariationLength type=\"float\">2</MaxTotalVariationLength>")
    _T("<TotalVariationLengthRatio type=\"float\">0.7</TotalVariationLengthRatio>")
    _T("<MeanTotalVariationLengthRatio type=\"float\">2</MeanTotalVariationLengthRatio>")
    _T("<MaxBackgroundLevel type=\"int\">35</MaxBackgroundLevel>")
    _T("<MinAbsoluteOverLap type=\"int\">16</MinAbsoluteOverLap>")
    _T("<MinRelativeOverlap type=\"float\">0.5</MinRelativeOverlap>")
    _T("<MinSegmentSizeToOverlap type=\"int\">10</MinSegmentSizeToOverlap>")
    _T("<BorderWindowSizeX type=\"int\">16</BorderWindowSizeX>")
    _T("<MinPeakHeight type=\"int\">50</MinPeakHeight>")
    _T("<MinPeakWidth type=\"int\">2</MinPeakWidth>")
    _T("<MaxPeakSaturation type=\"int\">5</MaxPeakSaturation>")
    _T("<MaxTotalVariationFactor type=\"float\">3</MaxTotalVariationFactor>")
    _T("<MaxInterSegmentDist type=\"int\">5</MaxInterSegmentDist>")
    _T("<KnotDetectionWindow type=\"int\">6</KnotDetectionWindow>")
    _T("<KnotStripeWidthTolerance type=\"float\">0.9</KnotStripeWidthTolerance>")
    _T("</ReflectionFilterSettings></InterpolatorSettings><FilterSettings>")
    _T("<Version type=\"int\">1</Version><Speckle3DSettings><Enable type=\"bool\">0</Enable>")
    _T("<WindowSizeSmooth type=\"int\">7</WindowSizeSmooth>")
    _T("<WindowSizeC0 type=\"int\">6</WindowSizeC0><WindowSizeC1 type=\"int\">7</WindowSizeC1>")
    _T("<NoiseLevel type=\"float\">0.5</NoiseLevel><C0Gap type=\"float\">1</C0Gap>")
    _T("<C1Gap type=\"float\">1</C1Gap><DynamicWindow type=\"bool\">0</DynamicWindow>")
    _T("<Degree type=\"int\">1</Degree></Speckle3DSettings></FilterSettings>")
    _T("</ProcessingSettings></MFilerTaggedXml>");

}  // namespace

// MInterpolatorSettings

bool MInterpolatorSettings::Read(MFilerTagged& filer, const MString& tag,
                                 const MInterpolatorSettings& deflt) {
  // Without the group the whole default is taken over, and EndGroup is not called because no group
  // was opened. The false result tells the caller that defaults are in use.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MInterpolatorSettings::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  // Unlike &&, the &= operator always evaluates its right side, so EndGroup is reached even after
  // a failed body.
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MInterpolatorSettings::ReadImpTagged(MFilerTagged& filer,
                                          const MInterpolatorSettings& deflt) {
  // Data without a version entry counts as version 1, so its last two groups are not looked for.
  LONG version = 1;
  bool ok = filer.ReadLong(_T("Version"), &version, 1);
  // Each group gets the matching part of deflt, so a gap in one group does not affect the values
  // of the others.
  ok &= m_column.Read(filer, _T("MaxIntensitySettings"), deflt.m_column);
  ok &= m_image.Read(filer, _T("ImageInterpolatorSettings"), deflt.m_image);
  ok &= m_spoiler.Read(filer, _T("OtherSettings"), deflt.m_spoiler);
  // For version 1 the multiple-peak and reflection settings keep the values they had before the
  // call; deflt is not applied to them. The result then depends on the version entry and the first
  // three groups alone.
  if (version < 2) return ok;
  ok &= m_multiplePeak.Read(filer, _T("MultiplePeakDetectionSettings"), deflt.m_multiplePeak);
  ok &= m_reflection.Read(filer, _T("ReflectionFilterSettings"), deflt.m_reflection);
  return ok;
}

bool MInterpolatorSettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("Version"), kClassVersion.GetVersion());
  // The group names differ from the member names, for example "OtherSettings" for m_spoiler. They
  // are part of the stored form, so renaming a member must not change them.
  ok &= m_column.Write(filer, _T("MaxIntensitySettings"));
  ok &= m_image.Write(filer, _T("ImageInterpolatorSettings"));
  ok &= m_spoiler.Write(filer, _T("OtherSettings"));
  ok &= m_multiplePeak.Write(filer, _T("MultiplePeakDetectionSettings"));
  ok &= m_reflection.Write(filer, _T("ReflectionFilterSettings"));
  return ok;
}

bool MInterpolatorSettings::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  // An unknown version is refused before any group is touched. Past this point the groups are read
  // straight into the members, so a false result can leave the settings partly replaced.
  if (version < 1 || version > 2) return false;
  bool ok = m_column.ReadBinary(filer);
  ok &= m_image.ReadBinary(filer);
  ok &= m_spoiler.ReadBinary(filer);
  // Version 1 data stops after three groups. In a full settings record the filter settings come
  // next, so reading two more groups here would consume their bytes.
  if (version >= 2) {
    ok &= m_multiplePeak.ReadBinary(filer);
    ok &= m_reflection.ReadBinary(filer);
  }
  return ok;
}

// All five groups are written unconditionally, which the reader expects only for version 2 or
// later. The order must match ReadBinary, since no names separate the groups.
bool MInterpolatorSettings::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok &= m_column.WriteBinary(filer);
  ok &= m_image.WriteBinary(filer);
  ok &= m_spoiler.WriteBinary(filer);
  ok &= m_multiplePeak.WriteBinary(filer);
  ok &= m_reflection.WriteBinary(filer);
  return ok;
}

// MProcessingSettings

bool MProcessingSettings::Read(MFilerTagged& filer, const MString& tag,
                               const MProcessingSettings& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  // The body result is stored first so that EndGroup can run whatever it is; the group is closed
  // on both outcomes.
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MProcessingSettings::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

// The version read here only counts towards the result; both groups are read whatever its value.
// The interpolator group carries a version of its own, which decides how much of it is read.
bool MProcessingSettings::ReadImpTagged(MFilerTagged& filer, const MProcessingSettings& deflt) {
  LONG version = 1;
  bool ok = filer.ReadLong(_T("Version"), &version, 1);
  ok &= m_interpolator.Read(filer, _T("InterpolatorSettings"), deflt.m_interpolator);
  ok &= m_filter.Read(filer, _T("FilterSettings"), deflt.m_filter);
  return ok;
}

bool MProcessingSettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("Version"), kClassVersion.GetVersion());
  ok &= m_interpolator.Write(filer, _T("InterpolatorSettings"));
  ok &= m_filter.Write(filer, _T("FilterSettings"));
  return ok;
}

bool MProcessingSettings::ReadBinary(MFiler& filer) {
  // Stricter than the tagged form, which accepts other version numbers: binary data cannot be
  // matched by name, so only the one known layout is read.
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = m_interpolator.ReadBinary(filer);
  ok &= m_filter.ReadBinary(filer);
  return ok;
}

bool MProcessingSettings::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok &= m_interpolator.WriteBinary(filer);
  ok &= m_filter.WriteBinary(filer);
  return ok;
}

// The text is a constant that lives as long as the program, so the caller must not free it and may
// keep the pointer.
const TCHAR* GetDefaultProcessingSettingsText() { return kDefaultProcessingSettingsText; }

MProcessingSettings GetDefaultProcessingSettings() {
  MProcessingSettings settings;
  // A separate copy of the constructor's values serves as the fallback, because settings itself is
  // overwritten during the read.
  const MProcessingSettings defaults(settings);
  // The filer is given the address of reader, so reader is declared first and is destroyed last.
  // The text is parsed again on every call; a caller that needs the defaults often should keep the
  // result.
  MInFilerTaggedXml reader(kDefaultProcessingSettingsText, kSettingsDocumentRoot);
  MFilerTagged filer(&reader, nullptr);
  // The result is not passed on: if the group could not be opened, settings would equal the
  // constructor's values. The text gives version 2 for the interpolator settings, so all five of
  // its groups are read; with 1 there, the last two would be ignored although the text lists them.
  settings.Read(filer, _T("ProcessingSettings"), defaults);
  return settings;
}
