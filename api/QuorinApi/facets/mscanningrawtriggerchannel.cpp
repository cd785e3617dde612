#include "api/QuorinApi/facets/mscanningrawtriggerchannel.h"

#include "api/QuorinApi/facets/retrievepatchcycle.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MScanningRawTriggerChannel);

MScanningRawTriggerChannel::MScanningRawTriggerChannel(IHandheldTriggerChannelEventHandler* facet,
                                                       IThreadErrorHandler* errorHandler)
    : MScanningTriggerChannelBase(facet),
      m_engine(&m_cycleCreator, errorHandler),
      m_notificationThread(&m_fifo, this, errorHandler) {
  FLOW_METHOD(MScanningRawTriggerChannel, "MScanningRawTriggerChannel");
  m_cycleCreator.SetSink(&m_fifo);
  m_notificationThread.SetRate(kRate);
  m_notificationThread.Start();
}

MScanningRawTriggerChannel::~MScanningRawTriggerChannel() {
  FLOW_METHOD(MScanningRawTriggerChannel, "~MScanningRawTriggerChannel");
  try {
    Disable();
    m_notificationThread.Stop();
    m_engine.Reset();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  m_notificationThread.ForceStop();
}

ULONG MScanningRawTriggerChannel::StartPatch() {
  FLOW_METHOD(MScanningRawTriggerChannel, "StartPatch");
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

void MScanningRawTriggerChannel::StopPatch() {
  FLOW_METHOD(MScanningRawTriggerChannel, "StopPatch");
  MMutexLock lock(GetLock());
  m_engine.Stop();
  FinishScanner();
}

CComPtr<ICycleScanningRaw> MScanningRawTriggerChannel::RetrieveCycle(DWORD timeoutMs,
                                                                     ULONG patch) {
  return RetrievePatchCycle(m_fifo, timeoutMs, patch, kFlowClass_MScanningRawTriggerChannel);
}
