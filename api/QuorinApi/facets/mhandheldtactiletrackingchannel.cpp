/*
 * Runs two threads around one buffer: the tracking thread pushes samples through the cycle creator
 * into it, and the notification thread watches it and calls the handler. Enable and Disable
 * control only the tracking thread, while the notification thread runs from construction to
 * destruction.
 */
#include "api/QuorinApi/facets/mhandheldtactiletrackingchannel.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MHandheldTactileTrackingChannel);

// Both threads take pointers to members, so the buffer and the cycle creator must stay declared
// before the threads that use them.
MHandheldTactileTrackingChannel::MHandheldTactileTrackingChannel(
    IHandheldTrackingChannelEventHandler* handler, ILocaliserDriverData* driverData,
    IThreadErrorHandler* errorHandler)
    : m_handler(handler),
      m_notificationThread(&m_buffer, [this] { OnFifoNotEmpty(); }, errorHandler),
      m_driverData(driverData),
      m_trackingThread(driverData, &m_cycleCreator, errorHandler) {
  FLOW_METHOD(MHandheldTactileTrackingChannel, "MHandheldTactileTrackingChannel");
  m_trackingThread.SetFrequency(kSamplingFrequency);
  // The sink must be set before Enable can start the sampling, since the creator drops cycles
  // while it has none.
  m_cycleCreator.SetSink(&m_buffer);
  m_notificationThread.SetRate(kNotificationRate);
  m_notificationThread.Start();
}

MHandheldTactileTrackingChannel::~MHandheldTactileTrackingChannel() {
  FLOW_METHOD(MHandheldTactileTrackingChannel, "~MHandheldTactileTrackingChannel");
  Disable();
  // Both threads are stopped here, while the buffer, the creator and the handler pointer they use
  // still exist.
  m_notificationThread.ForceStop();
  m_trackingThread.ForceStop();
}

void MHandheldTactileTrackingChannel::Enable() {
  FLOW_METHOD(MHandheldTactileTrackingChannel, "Enable");
  if (m_enabled) return;
  m_trackingThread.Start();
  m_enabled = true;
}

void MHandheldTactileTrackingChannel::Disable() {
  FLOW_METHOD(MHandheldTactileTrackingChannel, "Disable");
  if (!m_enabled) return;
  m_trackingThread.Stop();
  m_enabled = false;
}

CComPtr<ICycleTactile> MHandheldTactileTrackingChannel::RetrieveCycle(DWORD milliseconds) {
  CComPtr<ICycleTactile> cycle;
  // A time-out skips the Pop, and the pointer is returned null.
  if (m_buffer.WaitForData(milliseconds)) m_buffer.Pop(cycle);
  return cycle;
}

void MHandheldTactileTrackingChannel::OnFifoNotEmpty() {
  if (m_handler != nullptr) m_handler->RaiseEventTrackingCycleAvailable();
}
