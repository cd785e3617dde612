/*
 * Stores the trigger polarity and minimum assert time in a tagged group and reads them back from
 * the current layout or an older one. Read and Write give up before touching any value when the
 * group cannot be opened. WriteImpTagged writes the current layout only, while ReadImpTagged lets
 * the stored version decide which names to look for.
 */
#include "framework/scandata/mtriggersettingsforscanner.h"

bool MTriggerSettingsForScanner::Read(MFilerTagged& filer, const MString& tag,
                                      const MTriggerSettingsForScanner& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MTriggerSettingsForScanner::Write(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = WriteImpTagged(filer);
  return filer.EndGroup() && ok;
}

bool MTriggerSettingsForScanner::ReadImpTagged(MFilerTagged& filer,
                                               const MTriggerSettingsForScanner& deflt) {
  ULONG version = 0;
  // A version above 5 is refused before any member is changed.
  if (!filer.ReadULong(_T("Version"), &version, 0) || version > kTaggedVersion) return false;
  ULONG droppedU = 0;
  LONG droppedL = 0;
  bool ok = true;
  if (version == 1) {
    ok = filer.ReadBool(_T("ActiveTriggerEdgeOrPolarity"), &m_polarityActiveHigh,
                        deflt.m_polarityActiveHigh);
    // The periods have no member, so droppedU only absorbs them. The read stands before "&& ok" so
    // that it runs even after an earlier failure.
    ok = filer.ReadULong(_T("MinTriggerPeriod_microsec"), &droppedU, 0) && ok;
    ok = filer.ReadULong(_T("MaxTriggerPeriod_microsec"), &droppedU, 0) && ok;
    ok = filer.ReadULong(_T("MinTriggerAssertTime_microsec"), &m_minTriggerAssertTime_us,
                         deflt.m_minTriggerAssertTime_us) && ok;
    ok = filer.ReadLong(_T("RelativeTriggerDelay_microsec"), &droppedL, 0) && ok;
    return ok;
  }
  ok = filer.ReadBool(_T("PolarityActiveHigh"), &m_polarityActiveHigh, deflt.m_polarityActiveHigh);
  if (version < 5) {
    ok = filer.ReadULong(_T("MinTriggerPeriod_us"), &droppedU, 0) && ok;
    ok = filer.ReadULong(_T("MaxTriggerPeriod_us"), &droppedU, 0) && ok;
  }
  ok = filer.ReadULong(_T("MinTriggerAssertTime_us"), &m_minTriggerAssertTime_us,
                       deflt.m_minTriggerAssertTime_us) && ok;
  // Version 3 thus reads five values after the version, version 4 reads four, and version 5 only
  // the two that are kept.
  if (version == 3) ok = filer.ReadULong(_T("MaxReconstructedPositions"), &droppedU, 0) && ok;
  return ok;
}

bool MTriggerSettingsForScanner::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteULong(_T("Version"), kTaggedVersion);
  ok = filer.WriteBool(_T("PolarityActiveHigh"), m_polarityActiveHigh) && ok;
  ok = filer.WriteULong(_T("MinTriggerAssertTime_us"), m_minTriggerAssertTime_us) && ok;
  return ok;
}
