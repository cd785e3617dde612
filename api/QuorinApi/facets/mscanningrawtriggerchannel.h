// MScanningRawTriggerChannel: per patch, a raw scanning engine turns every accepted line of the
// patch's capture run into a stripe; each becomes a raw cycle stamped with the patch number and
// waits, without bound, until the client retrieves it. Its notification thread has the facet
// fire OnTriggerCycleAvailable ten times a second while cycles wait.
#pragma once

#include "api/QuorinApi/facets/mscanningrawcyclecreator.h"
#include "api/QuorinApi/facets/mscanningtriggerchannel.h"
#include "api/QuorinApi/pipeline/mscanningrawengine.h"
#include "api/interfaces/quorinapicycles.h"
#include "framework/core/finalerrorhandler.h"

class MScanningRawTriggerChannel
    : public MScanningTriggerChannel<ICycleScanningRaw, MScanningRawCycleCreator,
                                     MScanningRawEngine> {
 public:
  // Built disabled, its notification thread running.
  MScanningRawTriggerChannel(IHandheldTriggerChannelEventHandler* facet,
                             IThreadErrorHandler* errorHandler);
};
