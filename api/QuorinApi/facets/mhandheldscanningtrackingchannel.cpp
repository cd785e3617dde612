/*
 * Builds the hand-held tracking channel on the shared channel template. The constructor checks the
 * driver data, gives the cycle creator its velocity compensation and only then enables the
 * channel.
 */
#include "api/QuorinApi/facets/mhandheldscanningtrackingchannel.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MHandheldScanningTrackingChannel);

namespace {

// Runs inside the base class's argument list, so a null pointer raises before the shared channel
// is constructed with it.
ILocaliserDriverData* RequireDriverData(ILocaliserDriverData* driverData) {
  FLOW_STATIC_METHOD(MHandheldScanningTrackingChannel, "MHandheldScanningTrackingChannel");
  if (!driverData) FLOW_THROW_ERROR("LocaliserDriverDataNull");
  return driverData;
}

}  // namespace

MHandheldScanningTrackingChannel::MHandheldScanningTrackingChannel(
    IHandheldTrackingChannelEventHandler* facet, ILocaliserDriverData* driverData,
    const MQualificationInfo* qualification, const MVelocityInfo* velocity,
    IThreadErrorHandler* errorHandler)
    : MScanningTrackingChannel(kFlowClass_MHandheldScanningTrackingChannel,
                               _T("~MHandheldScanningTrackingChannel"),
                               facet, RequireDriverData(driverData), qualification, errorHandler) {
  GetCycleCreator().SetVelocityInfo(velocity);
  // Comes last because sampling runs from here on, and the cycle creator must have its velocity
  // data by then.
  Enable();
}
