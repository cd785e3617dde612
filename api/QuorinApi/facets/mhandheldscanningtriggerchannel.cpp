/*
 * Connects the parts that the shared trigger channel brings: the position source feeds the engine,
 * the engine gets the qualification and the cycle creator gets the velocity compensation. Unlike
 * the tracking channel's constructor, this one leaves enabling to the owner.
 */
#include "api/QuorinApi/facets/mhandheldscanningtriggerchannel.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MHandheldScanningTriggerChannel);

MHandheldScanningTriggerChannel::MHandheldScanningTriggerChannel(
    IHandheldTriggerChannelEventHandler* facet, IScanningEngineSettings& settings,
    MPipeline::ISource<MPositionInfo>* positionSource, const MQualificationInfo* qualification,
    const MVelocityInfo* velocity, IThreadErrorHandler* errorHandler)
    : MScanningTriggerChannel(kFlowClass_MHandheldScanningTriggerChannel,
                              _T("~MHandheldScanningTriggerChannel"), facet, errorHandler,
                              settings) {
  FLOW_METHOD(MHandheldScanningTriggerChannel, "MHandheldScanningTriggerChannel");
  GetEngine().AttachReceiver(positionSource);
  GetEngine().SetQualification(qualification);
  GetCycleCreator().SetVelocityInfo(velocity);
}
