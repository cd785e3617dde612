/*
 * Reads the single flag of the passive scanning settings through the shared document reader, which
 * takes the group name and a function for the group's contents.
 */
#include "api/QuorinApi/facets/mmeasurementfacetsettingspassivescanning.h"

#include "api/QuorinApi/facets/mfacetsettingsdocument.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MMeasurementFacetSettingsPassiveScanning);

bool MMeasurementFacetSettingsPassiveScanning::FromXml(
    const MString& text, MMeasurementFacetSettingsPassiveScanning* settings) {
  return ReadFacetSettingsDocument(
      text, _T("PassiveScanning"), settings,
      [](IInFilerTagged& filer, MMeasurementFacetSettingsPassiveScanning& read) {
        // The result of this one read decides whether the contents count as valid; the value goes
        // into the object the reader supplies.
        return filer.ReadBool(_T("AllowUnqualifiedMeasurement"),
                              &read.allowUnqualifiedMeasurement, false);
      });
}
