// MScanningRawFacetBase: the raw scanning facet's part of the scanning facet base: the channel
// list, the device's initialisation without a cycle consumer, and the raw channels, which need
// no localiser poses.
#pragma once

#include "api/QuorinApi/facets/mscanningfacetbase.h"
#include "api/QuorinApi/facets/mscanningrawtrackingchannel.h"
#include "api/QuorinApi/facets/mscanningrawtriggerchannel.h"
#include "api/interfaces/quorinapifacets.h"

class MScanningRawFacetBase : public MScanningFacetBase {
 public:
  using TriggerChannel = MScanningRawTriggerChannel;
  using TrackingChannel = MScanningRawTrackingChannel;
  using Cycle = ICycleScanningRaw;

  // The body of the COM method: takes the scanning channels asked for ("ChannelNotSupported"
  // for any other) and initialises the device; the device activates the facet before it
  // returns. "ApiUnavailable" without a device.
  HRESULT InitialiseFacet(ULONG channelListSize, Channel* channelList, IQuorinApiError** error);
  void CreateTrackingChannel() override;
  void CreateTriggerChannel() override;
};
