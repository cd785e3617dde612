/*
 * Moves scanning measurement settings in and out of tagged XML. The facet settings wrap the device
 * settings, which hold the processing and measurement parts, so each Read or Write opens its group
 * through InGroup and hands the contents to its ImpTagged partner, which calls the next level
 * down. The two free functions at the end sit on top: one loads either document form, the other
 * uses it to extract the processing part.
 */
#include "framework/scandata/mdevicemeasurementsettings.h"

#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"

namespace {

// Opens group tag, runs body, closes the group; a missing group gives false and closes none.
template <class Body>
bool InGroup(MFilerTagged& filer, const MString& tag, Body body) {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = body();
  // EndGroup stands first so that the group is closed even when body failed; swapping the operands
  // would leave the filer inside the group.
  return filer.EndGroup() && ok;
}

}  // namespace

// A missing group leaves the object unchanged, since deflt is used only once the group has opened.
bool MDeviceMeasurementSettings::Read(MFilerTagged& filer, const MString& tag,
                                      const MDeviceMeasurementSettings& deflt) {
  return InGroup(filer, tag, [&] { return ReadImpTagged(filer, deflt); });
}

bool MDeviceMeasurementSettings::Write(MFilerTagged& filer, const MString& tag) const {
  return InGroup(filer, tag, [&] { return WriteImpTagged(filer); });
}

bool MDeviceMeasurementSettings::ReadImpTagged(MFilerTagged& filer,
                                               const MDeviceMeasurementSettings& deflt) {
  LONG version = 1;
  bool ok = filer.ReadLong(_T("Version"), &version, 1);
  // The call comes before "&& ok" so that a failed item does not stop the later groups from being
  // read.
  ok = m_processing.Read(filer, _T("ProcessingSettings"), deflt.m_processing) && ok;
  ok = m_measurement.Read(filer, _T("KeskDMeasurementSettings"), deflt.m_measurement) && ok;
  return ok;
}

bool MDeviceMeasurementSettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("Version"), kTaggedVersion);
  ok = m_processing.Write(filer, _T("ProcessingSettings")) && ok;
  ok = m_measurement.Write(filer, _T("KeskDMeasurementSettings")) && ok;
  return ok;
}

bool MScanningMeasurementFacetSettings::Read(MFilerTagged& filer, const MString& tag,
                                             const MScanningMeasurementFacetSettings& deflt) {
  return InGroup(filer, tag, [&] { return ReadImpTagged(filer, deflt); });
}

bool MScanningMeasurementFacetSettings::Write(MFilerTagged& filer, const MString& tag) const {
  return InGroup(filer, tag, [&] { return WriteImpTagged(filer); });
}

bool MScanningMeasurementFacetSettings::ReadImpTagged(
    MFilerTagged& filer, const MScanningMeasurementFacetSettings& deflt) {
  LONG version = 1;
  bool ok = filer.ReadLong(_T("Version"), &version, 1);
  ok = m_device.Read(filer, _T("DeviceMeasurementSettings"), deflt.m_device) && ok;
  return ok;
}

bool MScanningMeasurementFacetSettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("Version"), kTaggedVersion);
  ok = m_device.Write(filer, _T("DeviceMeasurementSettings")) && ok;
  return ok;
}

bool ReadScanningMeasurementFacetSettings(const MString& xml,
                                          MScanningMeasurementFacetSettings& facetSettings) {
  {
    // The first reader lives in its own scope; the legacy attempt below parses the text again from
    // the start with a new one.
    MInFilerTaggedXml reader(xml, kSettingsDocumentRoot);
    MFilerTagged filer(&reader, nullptr);
    if (facetSettings.Read(filer, _T("ScanningMeasurementFacetSettings"),
                           MScanningMeasurementFacetSettings())) {
      return true;
    }
  }
  MInFilerTaggedXml reader(xml, kSettingsDocumentRoot);
  MFilerTagged filer(&reader, nullptr);
  MKeskDMeasurementSettings measurement;
  if (!measurement.Read(filer, _T("KeskDMeasurementSettings"), MKeskDMeasurementSettings())) {
    return false;
  }
  // Both parts of the copy are replaced, so no value from a partly read first attempt remains in
  // the result.
  MScanningMeasurementFacetSettings legacy(facetSettings);
  legacy.SetMeasurementSettings(measurement);
  legacy.SetProcessingSettings(GetDefaultProcessingSettings());
  facetSettings = legacy;
  return true;
}

// A legacy document yields the default processing settings here, because the reader fills them in.
// processingXml is not touched until the group has been written.
bool FacetSettingsXmlToProcessingSettingsXml(const MString& facetXml, MString& processingXml) {
  MScanningMeasurementFacetSettings facet;
  if (!ReadScanningMeasurementFacetSettings(facetXml, facet)) return false;
  MOutFilerTaggedXml writer(kSettingsDocumentRoot);
  MFilerTagged filer(nullptr, &writer);
  if (!facet.GetProcessingSettings().Write(filer, _T("ProcessingSettings"))) return false;
  return writer.GetDocument(&processingXml);
}
