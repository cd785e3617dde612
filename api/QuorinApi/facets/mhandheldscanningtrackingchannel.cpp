#include "api/QuorinApi/facets/mhandheldscanningtrackingchannel.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MHandheldScanningTrackingChannel);

MHandheldScanningTrackingChannel::MHandheldScanningTrackingChannel(
    IHandheldTrackingChannelEventHandler* facet, ILocaliserDriverData* driverData,
    const MQualificationInfo* qualification, const MVelocityInfo* velocity,
    IThreadErrorHandler* errorHandler)
    : MScanningTrackingChannelBase(facet),
      m_driverData(driverData),
      m_notificationThread(&m_buffer, this, errorHandler),
      m_trackingThread(driverData, &m_cycleCreator, errorHandler) {
  FLOW_METHOD(MHandheldScanningTrackingChannel, "MHandheldScanningTrackingChannel");
  if (!m_driverData) FLOW_THROW_ERROR("LocaliserDriverDataNull");
  if (!m_trackingThread.SetCaptureRun(GetCaptureRun()) || !m_trackingThread.SetFrequency(kRate)) {
    FLOW_THROW_ERROR("TrackingThreadRunning");
  }
  if (m_notificationThread.IsActive()) FLOW_THROW_ERROR("NotificationThreadRunning");
  m_notificationThread.SetRate(kRate);
  if (!m_trackingThread.SetQualification(qualification)) FLOW_THROW_ERROR("TrackingThreadRunning");
  m_cycleCreator.SetVelocityInfo(velocity);
  m_cycleCreator.SetSink(&m_buffer);
  m_notificationThread.Start();
  Enable();
}

MHandheldScanningTrackingChannel::~MHandheldScanningTrackingChannel() {
  FLOW_METHOD(MHandheldScanningTrackingChannel, "~MHandheldScanningTrackingChannel");
  try {
    Disable();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  m_trackingThread.ForceStop();
  m_notificationThread.ForceStop();
}

void MHandheldScanningTrackingChannel::Enable() {
  FLOW_METHOD(MHandheldScanningTrackingChannel, "Enable");
  if (IsEnabled()) return;
  MScanningTrackingChannelBase::Enable();
  m_trackingThread.Start();
  SetEnabled(true);
}

void MHandheldScanningTrackingChannel::Disable() {
  FLOW_METHOD(MHandheldScanningTrackingChannel, "Disable");
  if (!IsEnabled()) return;
  m_trackingThread.Stop();
  MScanningTrackingChannelBase::Disable();
  // On the notification thread itself (inside the client's handler) the stop is only asked for.
  m_notificationThread.ForceStop();
  try {
    FinishScanner();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  ForgetFacet();
}

CComPtr<ICycleScanning> MHandheldScanningTrackingChannel::RetrieveCycle(DWORD milliseconds) {
  CComPtr<ICycleScanning> cycle;
  if (m_buffer.WaitForData(milliseconds)) m_buffer.Pop(cycle);
  return cycle;
}
