#include "api/QuorinApi/facets/mmeasurementfacetsettingspassivescanning.h"

#include "framework/core/tracing.h"
#include "framework/filers/mtaggedxmlfilerin.h"

FLOW_CLASS(MMeasurementFacetSettingsPassiveScanning);

bool MMeasurementFacetSettingsPassiveScanning::FromXml(
    const MString& text, MMeasurementFacetSettingsPassiveScanning* settings) {
  MInFilerTaggedXml filer(text, _T("Settings"));
  MMeasurementFacetSettingsPassiveScanning read;
  bool ok = filer.IsValid();
  const bool entered = filer.BeginGroup(_T("PassiveScanning"));
  ok &= entered;
  ok &= filer.ReadBool(_T("AllowUnqualifiedMeasurement"), &read.allowUnqualifiedMeasurement, false);
  if (entered) ok &= filer.EndGroup();
  if (ok) *settings = read;
  return ok;
}
