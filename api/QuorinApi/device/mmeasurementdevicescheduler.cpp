/*
 * Carries device events from the reporting threads to one scheduler thread. Each Schedule method
 * pushes into its own queue, whose event wakes the matching callback, and the callback drains that
 * queue into the target. An MException from a blocking change or a button event comes back to the
 * device as a spontaneous error. Enable sets the target before the thread starts, and Disable
 * stops the thread before clearing it, so a running callback keeps a valid target.
 */
#include "api/QuorinApi/device/mmeasurementdevicescheduler.h"

#include "api/QuorinApi/device/deviceflow.h"
#include "api/QuorinApi/device/mhandheldmeasurementdevice.h"

FLOW_CLASS(MMeasurementDeviceScheduler);

MMeasurementDeviceScheduler::MMeasurementDeviceScheduler(IThreadErrorHandler* threadErrorHandler)
    : m_thread(threadErrorHandler) {
  FLOW_METHOD(MMeasurementDeviceScheduler, "MMeasurementDeviceScheduler");
  using Callback = MCallbackFunctorImp<MMeasurementDeviceScheduler>;
  // Registered in the order of precedence the class promises: blocking, errors, buttons.
  m_thread.RegisterSchedulerEvent(m_blockFlags.GetEvent(),
                                  new Callback(this, &MMeasurementDeviceScheduler::OnSchedulerEvent));
  m_thread.RegisterSchedulerEvent(
      m_exceptions.GetEvent(), new Callback(this, &MMeasurementDeviceScheduler::OnRemoteExceptionEvent));
  m_thread.RegisterSchedulerEvent(m_buttonEvents.GetEvent(),
                                  new Callback(this, &MMeasurementDeviceScheduler::OnButtonEvent));
  FLOW_CONSTRUCTED();
}

MMeasurementDeviceScheduler::~MMeasurementDeviceScheduler() {
  FLOW_METHOD(MMeasurementDeviceScheduler, "~MMeasurementDeviceScheduler");
  FLOW_DESTROYING();
  // The queues are declared after m_thread and so destroyed before it; the thread has to stop
  // while they still exist.
  RunDropped(flowScope_, __LINE__, [this] { Disable(); });
}

void MMeasurementDeviceScheduler::Enable(MHandheldMeasurementDevice* target) {
  FLOW_METHOD(MMeasurementDeviceScheduler, "Enable");
  if (!target) RaiseError(flowScope_, __LINE__, _T("TargetNull"));
  m_target = target;
  m_thread.Start();
}

void MMeasurementDeviceScheduler::Disable() {
  FLOW_METHOD(MMeasurementDeviceScheduler, "Disable");
  m_thread.Stop();
  m_target = nullptr;
}

void MMeasurementDeviceScheduler::ScheduleSpontaneousError(const MException& error) {
  FLOW_METHOD(MMeasurementDeviceScheduler, "ScheduleSpontaneousError");
  m_exceptions.Push(error);
}

void MMeasurementDeviceScheduler::ScheduleBlockLocaliser(bool blocked) {
  FLOW_METHOD(MMeasurementDeviceScheduler, "ScheduleBlockLocaliser");
  // Stored before the push, so whoever pops the entry reads a value at least as new. If two
  // callers overlap, the last store decides, whatever order their entries take in the queue.
  m_latestBlockFlag = blocked;
  m_blockFlags.Push(blocked);
}

void MMeasurementDeviceScheduler::ScheduleLocaliserButtonEvent(BYTE button, ButtonEvent event) {
  FLOW_METHOD(MMeasurementDeviceScheduler, "ScheduleLocaliserButtonEvent");
  m_buttonEvents.Push(ButtonEntry(button, event));
}

void MMeasurementDeviceScheduler::OnSchedulerEvent() {
  FLOW_METHOD(MMeasurementDeviceScheduler, "OnSchedulerEvent");
  MHandheldMeasurementDevice* target = m_target;
  if (!target) return;
  bool flag = false;
  if (!m_blockFlags.Pop(flag)) return;
  while (m_blockFlags.Pop(flag)) {
  }
  try {
    // With true, false, true queued, the loop above empties the queue and one call passes true. A
    // change stored after the drain may already be read here; its own entry then delivers that
    // value again.
    target->BlockLocaliser(m_latestBlockFlag.load());
  } catch (const MException& error) {
    Deliver(target, error);
  }
}

void MMeasurementDeviceScheduler::OnRemoteExceptionEvent() {
  FLOW_METHOD(MMeasurementDeviceScheduler, "OnRemoteExceptionEvent");
  MHandheldMeasurementDevice* target = m_target;
  if (!target) return;
  MException error;
  while (m_exceptions.Pop(error)) Deliver(target, error);
}

void MMeasurementDeviceScheduler::OnButtonEvent() {
  FLOW_METHOD(MMeasurementDeviceScheduler, "OnButtonEvent");
  MHandheldMeasurementDevice* target = m_target;
  if (!target) return;
  ButtonEntry entry;
  while (m_buttonEvents.Pop(entry)) {
    // Caught per event, so one failing button event does not hold back those queued behind it.
    try {
      target->HandleLocaliserButtonEvent(entry.first, entry.second);
    } catch (const MException& error) {
      Deliver(target, error);
    }
  }
}

void MMeasurementDeviceScheduler::Deliver(MHandheldMeasurementDevice* target,
                                          const MException& error) {
  FLOW_METHOD(MMeasurementDeviceScheduler, "Deliver");
  // A failure here must not end the thread: every later event would be lost.
  RunDropped(flowScope_, __LINE__, [&] { target->HandleSpontaneousError(error); });
}
