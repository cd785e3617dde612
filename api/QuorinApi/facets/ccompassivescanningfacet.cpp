#include "api/QuorinApi/facets/ccompassivescanningfacet.h"

#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMPassiveScanningFacet);

namespace {

const bool g_registered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("CCoMPassiveScanningFacet"), _T("Configure"), _T("ApiUnavailable"), 1149},
    {_T("CCoMPassiveScanningFacet"), _T("Configure"), _T("FacetActive"), 1139},
    {_T("CCoMPassiveScanningFacet"), _T("Configure"), _T("InvalidSettings"), 1140},
});

}  // namespace

CCoMPassiveScanningFacet::~CCoMPassiveScanningFacet() {
  UnhookDeviceStateChange();
  DeleteChannels();
}

HRESULT CCoMPassiveScanningFacet::Configure(BSTR facetSettingsXml, IQuorinApiError** error) {
  FLOW_METHOD(CCoMPassiveScanningFacet, "Configure");
  return GuardComMethod(error, [&] {
    const MDeviceRef device = RequireDevice(flowScope_);
    if (device->IsActiveFacet(this)) FLOW_THROW_ERROR("FacetActive");
    MMeasurementFacetSettingsPassiveScanning settings;
    if (!MMeasurementFacetSettingsPassiveScanning::FromXml(MString(facetSettingsXml), &settings)) {
      FLOW_THROW_ERROR("InvalidSettings");
    }
    MMutexLock lock(m_settingsLock);
    m_settings = settings;
    return S_OK;
  });
}

void CCoMPassiveScanningFacet::Activate(LONG measurementId) {
  bool allowUnqualified = false;
  {
    MMutexLock lock(m_settingsLock);
    allowUnqualified = m_settings.allowUnqualifiedMeasurement;
  }
  ActivateScanning(measurementId, allowUnqualified);
}

