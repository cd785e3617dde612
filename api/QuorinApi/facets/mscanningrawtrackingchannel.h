// MScanningRawTrackingChannel: from its construction on, samples the scanner's newest line 25
// times a second, without localiser poses, and keeps the newest sample as a raw cycle (patch
// 0); its notification thread has the facet fire OnTrackingCycleAvailable while it waits.
// Once disabled it is never enabled again: the facet's next activation builds a new channel.
#pragma once

#include "api/QuorinApi/facets/mscanningrawcyclecreator.h"
#include "api/QuorinApi/facets/mscanningtrackingchannel.h"
#include "api/interfaces/quorinapicycles.h"
#include "framework/core/finalerrorhandler.h"

class MScanningRawTrackingChannel
    : public MScanningTrackingChannel<ICycleScanningRaw, MScanningRawCycleCreator> {
 public:
  // The shared channel's errors.
  MScanningRawTrackingChannel(IHandheldTrackingChannelEventHandler* facet,
                              IThreadErrorHandler* errorHandler);
};
