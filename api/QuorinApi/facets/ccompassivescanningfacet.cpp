/*
 * Registers the Configure error numbers of the client-driven scanning facet and handles its
 * construction and teardown, while the scanning work itself lies in the base class.
 */
#include "api/QuorinApi/facets/ccompassivescanningfacet.h"

#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMPassiveScanningFacet);

namespace {

const bool g_passiveScanningFacetMessagesRegistered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("CCoMPassiveScanningFacet"), _T("Configure"), _T("ApiUnavailable"), 1149},
    {_T("CCoMPassiveScanningFacet"), _T("Configure"), _T("FacetActive"), 1139},
    {_T("CCoMPassiveScanningFacet"), _T("Configure"), _T("InvalidSettings"), 1140},
});

}  // namespace

CCoMPassiveScanningFacet::CCoMPassiveScanningFacet()
    : MConfiguredScanningFacet(kFlowClass_CCoMPassiveScanningFacet) {}

// The device hook goes first, so no state change comes in while the channels are being deleted.
CCoMPassiveScanningFacet::~CCoMPassiveScanningFacet() {
  UnhookDeviceStateChange();
  DeleteChannels();
}
