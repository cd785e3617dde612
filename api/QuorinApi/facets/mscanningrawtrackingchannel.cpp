/*
 * Configures the shared tracking channel for raw cycles, with neither driver data nor
 * qualification, and enables it as the last step of construction, when its members and threads
 * exist.
 */
#include "api/QuorinApi/facets/mscanningrawtrackingchannel.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MScanningRawTrackingChannel);

MScanningRawTrackingChannel::MScanningRawTrackingChannel(
    IHandheldTrackingChannelEventHandler* facet, IThreadErrorHandler* errorHandler)
    : MScanningTrackingChannel(kFlowClass_MScanningRawTrackingChannel,
                               _T("~MScanningRawTrackingChannel"),
                               facet, nullptr, nullptr, errorHandler) {
  Enable();
}
