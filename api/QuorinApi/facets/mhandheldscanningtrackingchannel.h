// MHandheldScanningTrackingChannel: while enabled, samples the scanner's newest line with the
// localiser's current pose 25 times a second and keeps the newest sample as a cycle (patch 0);
// its notification thread has the facet fire OnTrackingCycleAvailable while it waits. It works
// from its construction on.
#pragma once

#include "api/QuorinApi/facets/mhandheldscanningcyclecreator.h"
#include "api/QuorinApi/facets/mscanningtrackingchannel.h"
#include "api/QuorinApi/mvelocityinfo.h"
#include "api/interfaces/localiserdriver.h"
#include "api/interfaces/quorinapicycles.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/qualification/mqualificationinfo.h"

class MHandheldScanningTrackingChannel
    : public MScanningTrackingChannel<ICycleScanning, MHandheldScanningCycleCreator> {
 public:
  // "LocaliserDriverDataNull" and the shared channel's errors. qualification and velocity may
  // be null; both are copied.
  MHandheldScanningTrackingChannel(IHandheldTrackingChannelEventHandler* facet,
                                   ILocaliserDriverData* driverData,
                                   const MQualificationInfo* qualification,
                                   const MVelocityInfo* velocity,
                                   IThreadErrorHandler* errorHandler);
};
