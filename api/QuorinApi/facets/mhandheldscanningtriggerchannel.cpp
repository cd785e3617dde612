#include "api/QuorinApi/facets/mhandheldscanningtriggerchannel.h"

#include "api/QuorinApi/facets/retrievepatchcycle.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MHandheldScanningTriggerChannel);

MHandheldScanningTriggerChannel::MHandheldScanningTriggerChannel(
    IHandheldTriggerChannelEventHandler* facet, IScanningEngineSettings& settings,
    MPipeline::ISource<MPositionInfo>* positionSource, const MQualificationInfo* qualification,
    const MVelocityInfo* velocity, IThreadErrorHandler* errorHandler)
    : MScanningTriggerChannelBase(facet),
      m_engine(settings, &m_cycleCreator, errorHandler),
      m_notificationThread(&m_fifo, this, errorHandler) {
  FLOW_METHOD(MHandheldScanningTriggerChannel, "MHandheldScanningTriggerChannel");
  m_engine.AttachReceiver(positionSource);
  m_engine.SetQualification(qualification);
  m_cycleCreator.SetVelocityInfo(velocity);
  m_cycleCreator.SetSink(&m_fifo);
  m_notificationThread.SetRate(kRate);
  m_notificationThread.Start();
}

MHandheldScanningTriggerChannel::~MHandheldScanningTriggerChannel() {
  FLOW_METHOD(MHandheldScanningTriggerChannel, "~MHandheldScanningTriggerChannel");
  try {
    Disable();
    m_notificationThread.Stop();
    m_engine.Reset();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  m_notificationThread.ForceStop();
}

ULONG MHandheldScanningTriggerChannel::StartPatch() {
  FLOW_METHOD(MHandheldScanningTriggerChannel, "StartPatch");
  MMutexLock lock(GetLock());
  if (!IsEnabled()) FLOW_THROW_ERROR("TriggerChannelDisabled");
  // The open patch's capture run would be lost, readied for good.
  if (GetCaptureRun()) FLOW_THROW_ERROR("PatchOpen");
  const ULONG patch = NextPatchNumber();
  m_cycleCreator.SetPatchNumber(patch);
  ReadyScanner();
  m_engine.SetCaptureRun(GetCaptureRun());
  m_engine.Start();
  return patch;
}

void MHandheldScanningTriggerChannel::StopPatch() {
  FLOW_METHOD(MHandheldScanningTriggerChannel, "StopPatch");
  MMutexLock lock(GetLock());
  m_engine.Stop();
  FinishScanner();
}

CComPtr<ICycleScanning> MHandheldScanningTriggerChannel::RetrieveCycle(DWORD timeoutMs,
                                                                       ULONG patch) {
  return RetrievePatchCycle(m_fifo, timeoutMs, patch, kFlowClass_MHandheldScanningTriggerChannel);
}
