/*
 * Names the shared trigger channel for raw cycles and leaves it disabled; the facet's
 * CommonActivate enables it once it is stored, unlike the tracking channel, which enables itself.
 */
#include "api/QuorinApi/facets/mscanningrawtriggerchannel.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MScanningRawTriggerChannel);

MScanningRawTriggerChannel::MScanningRawTriggerChannel(IHandheldTriggerChannelEventHandler* facet,
                                                       IThreadErrorHandler* errorHandler)
    : MScanningTriggerChannel(kFlowClass_MScanningRawTriggerChannel,
                              _T("~MScanningRawTriggerChannel"), facet, errorHandler) {
  FLOW_METHOD(MScanningRawTriggerChannel, "MScanningRawTriggerChannel");
}
