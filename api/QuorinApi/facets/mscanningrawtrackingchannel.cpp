#include "api/QuorinApi/facets/mscanningrawtrackingchannel.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MScanningRawTrackingChannel);

MScanningRawTrackingChannel::MScanningRawTrackingChannel(
    IHandheldTrackingChannelEventHandler* facet, IThreadErrorHandler* errorHandler)
    : MScanningTrackingChannelBase(facet),
      m_notificationThread(&m_buffer, this, errorHandler),
      m_trackingThread(nullptr, &m_cycleCreator, errorHandler) {
  FLOW_METHOD(MScanningRawTrackingChannel, "MScanningRawTrackingChannel");
  if (!m_trackingThread.SetCaptureRun(GetCaptureRun()) || !m_trackingThread.SetFrequency(kRate)) {
    FLOW_THROW_ERROR("TrackingThreadRunning");
  }
  if (m_notificationThread.IsActive()) FLOW_THROW_ERROR("NotificationThreadRunning");
  m_notificationThread.SetRate(kRate);
  m_cycleCreator.SetSink(&m_buffer);
  m_notificationThread.Start();
  Enable();
}

MScanningRawTrackingChannel::~MScanningRawTrackingChannel() {
  FLOW_METHOD(MScanningRawTrackingChannel, "~MScanningRawTrackingChannel");
  try {
    Disable();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  m_trackingThread.ForceStop();
  m_notificationThread.ForceStop();
}

void MScanningRawTrackingChannel::Enable() {
  FLOW_METHOD(MScanningRawTrackingChannel, "Enable");
  if (IsEnabled()) return;
  MScanningTrackingChannelBase::Enable();
  m_trackingThread.Start();
  SetEnabled(true);
}

void MScanningRawTrackingChannel::Disable() {
  FLOW_METHOD(MScanningRawTrackingChannel, "Disable");
  if (!IsEnabled()) return;
  // On the notification thread itself (inside the client's handler) the stop is only asked for.
  m_notificationThread.ForceStop();
  MScanningTrackingChannelBase::Disable();
  try {
    m_trackingThread.Stop();
    FinishScanner();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  ForgetFacet();
}

CComPtr<ICycleScanningRaw> MScanningRawTrackingChannel::RetrieveCycle() {
  CComPtr<ICycleScanningRaw> cycle;
  m_buffer.Pop(cycle);
  return cycle;
}
