// MHandheldScanningTriggerChannel: per patch, a hand-held scanning engine pairs every scan line
// of the patch's capture run with the localiser poses of the facet's position source; each
// stripe becomes a cycle stamped with the patch number and waits, without bound, until the
// client retrieves it. Its notification thread has the facet fire OnTriggerCycleAvailable ten
// times a second while cycles wait.
#pragma once

#include "api/QuorinApi/facets/mhandheldscanningcyclecreator.h"
#include "api/QuorinApi/facets/mscanningtriggerchannel.h"
#include "api/QuorinApi/mvelocityinfo.h"
#include "api/QuorinApi/pipeline/iscanningenginesettings.h"
#include "api/QuorinApi/pipeline/mhandheldscanningengine.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/interfaces/quorinapicycles.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/qualification/mqualificationinfo.h"
#include "framework/scandata/mpositioninfo.h"

class MHandheldScanningTriggerChannel
    : public MScanningTriggerChannel<ICycleScanning, MHandheldScanningCycleCreator,
                                     MHandheldScanningEngine> {
 public:
  // The engine reads settings now; the source delivers into the engine from now on.
  // qualification and velocity may be null; both are copied. Built disabled.
  MHandheldScanningTriggerChannel(IHandheldTriggerChannelEventHandler* facet,
                                  IScanningEngineSettings& settings,
                                  MPipeline::ISource<MPositionInfo>* positionSource,
                                  const MQualificationInfo* qualification,
                                  const MVelocityInfo* velocity,
                                  IThreadErrorHandler* errorHandler);
};
