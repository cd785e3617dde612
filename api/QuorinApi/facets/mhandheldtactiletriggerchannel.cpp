/*
 * Moves cycles from the run's consumer through the trigger thread and the cycle creator into a
 * queue, which the client empties with RetrieveCycle. The channel must be enabled before
 * StartMeasurement, and stopping flushes the waiting cycles into the queue first. The lock
 * serialises starting, stopping and disabling; retrieval does not take it, so a waiting client
 * does not hold them up.
 */
#include "api/QuorinApi/facets/mhandheldtactiletriggerchannel.h"

#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MHandheldTactileTriggerChannel);

namespace {

// The constant exists only so that its initialiser registers the message during static
// initialisation, before the error can be raised.
const bool g_tactileTriggerMessages = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("MHandheldTactileTriggerChannel"), _T("StartMeasurement"), _T("AlreadyStarted"), 1157},
});

}  // namespace

MHandheldTactileTriggerChannel::MHandheldTactileTriggerChannel(
    IHandheldTriggerChannelEventHandler* handler, ILocaliserCycleConsumer* triggerDataConnection,
    IPositionSourceTactile* source, IThreadErrorHandler* errorHandler)
    : m_triggerDataConnection(triggerDataConnection),
      m_triggerThread(source, &m_cycleCreator, errorHandler),
      m_handler(handler),
      m_notificationThread(&m_fifo, [this] { OnFifoNotEmpty(); }, errorHandler) {
  FLOW_METHOD(MHandheldTactileTriggerChannel, "MHandheldTactileTriggerChannel");
  m_cycleCreator.SetSink(&m_fifo);
  m_notificationThread.SetRate(kNotificationRate);
  m_notificationThread.Start();
}

MHandheldTactileTriggerChannel::~MHandheldTactileTriggerChannel() {
  FLOW_METHOD(MHandheldTactileTriggerChannel, "~MHandheldTactileTriggerChannel");
  try {
    Disable();
  } catch (const MException&) {
    // An exception must not leave a destructor, as that would end the process. The forced stops
    // below still run after a failed flush.
    FLOW_DISMISSED();  // the flush's error has reached the error handler already
  }
  m_notificationThread.ForceStop();
  m_triggerThread.ForceStop();
}

bool MHandheldTactileTriggerChannel::Enable() {
  m_enabled = true;
  return true;
}

void MHandheldTactileTriggerChannel::StartMeasurement() {
  FLOW_METHOD(MHandheldTactileTriggerChannel, "StartMeasurement");
  MMutexLock lock(m_lock);
  if (!m_enabled) FLOW_THROW_ERROR("TriggerChannelDisabled");
  // Checked under the lock, so of two simultaneous calls one starts the thread and the other gets
  // the error.
  if (m_triggerThread.IsActive()) FLOW_THROW_ERROR("AlreadyStarted");
  m_triggerThread.Start();
}

void MHandheldTactileTriggerChannel::StopMeasurement() {
  FLOW_METHOD(MHandheldTactileTriggerChannel, "StopMeasurement");
  MMutexLock lock(m_lock);
  StopTriggerThread();
}

bool MHandheldTactileTriggerChannel::Disable() {
  FLOW_METHOD(MHandheldTactileTriggerChannel, "Disable");
  MMutexLock lock(m_lock);
  if (!m_enabled) return true;
  // Cleared before the flush, so the channel counts as disabled even when the flush raises, and a
  // second Disable returns at once.
  m_enabled = false;
  StopTriggerThread();
  return true;
}

// The callers hold m_lock, so the thread cannot be started or stopped by another call between the
// check and the Stop.
void MHandheldTactileTriggerChannel::StopTriggerThread() {
  if (!m_triggerThread.IsActive()) return;
  // Flush has to precede Stop, or cycles still waiting in the consumer would not reach the queue.
  // If it raises, Stop is not reached.
  m_triggerThread.Flush();
  m_triggerThread.Stop();
}

CComPtr<ICycleTactile> MHandheldTactileTriggerChannel::RetrieveCycle(DWORD milliseconds) {
  CComPtr<ICycleTactile> cycle;
  if (m_fifo.WaitForData(milliseconds)) m_fifo.Pop(cycle);
  return cycle;
}

void MHandheldTactileTriggerChannel::OnFifoNotEmpty() {
  if (m_handler != nullptr) m_handler->RaiseEventTriggerCycleAvailable();
}
