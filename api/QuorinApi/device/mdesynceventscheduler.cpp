/*
 * Moves events from the threads where they arise to one worker thread, through a queue of owning
 * raw pointers. ScheduleDesyncEvent pushes, the queue's event wakes the thread, and
 * OnSchedulerEvent pops and fires until nothing is left. Whoever pops an event deletes it.
 */
#include "api/QuorinApi/device/mdesynceventscheduler.h"

#include "api/QuorinApi/device/deviceflow.h"
#include "framework/core/mcallback.h"

FLOW_CLASS(MDesyncEventScheduler);

MDesyncEventSpontaneousError::MDesyncEventSpontaneousError(IQuorinApiEventSource* receiver,
                                                           IUnknown* error)
    : m_receiver(receiver), m_error(error) {
  if (m_error) m_error->AddRef();
}

MDesyncEventSpontaneousError::~MDesyncEventSpontaneousError() {
  if (m_error) m_error->Release();
}

MDesyncEventScheduler::MDesyncEventScheduler(IThreadErrorHandler* threadErrorHandler)
    : m_thread(threadErrorHandler), m_queue(1) {
  FLOW_METHOD(MDesyncEventScheduler, "MDesyncEventScheduler");
  using Callback = MCallbackFunctorImp<MDesyncEventScheduler>;
  m_thread.RegisterSchedulerEvent(m_queue.GetEvent(),
                                  new Callback(this, &MDesyncEventScheduler::OnSchedulerEvent));
  FLOW_CONSTRUCTED();
}

MDesyncEventScheduler::~MDesyncEventScheduler() {
  FLOW_METHOD(MDesyncEventScheduler, "~MDesyncEventScheduler");
  FLOW_DESTROYING();
  // The thread has to stop before the loop below empties the queue, or both would pop. An
  // MException must not leave a destructor, so it is dropped.
  RunDropped(flowScope_, __LINE__, [this] { Disable(); });
  MDesyncEvent* event = nullptr;
  while (m_queue.Pop(event)) delete event;
}

void MDesyncEventScheduler::Enable() {
  FLOW_METHOD(MDesyncEventScheduler, "Enable");
  m_thread.Start();
}

void MDesyncEventScheduler::Disable() {
  FLOW_METHOD(MDesyncEventScheduler, "Disable");
  if (!m_thread.IsActive()) return;
  m_thread.Flush();
  m_thread.Stop();
}

void MDesyncEventScheduler::ScheduleDesyncEvent(MDesyncEvent* event) {
  FLOW_METHOD(MDesyncEventScheduler, "ScheduleDesyncEvent");
  try {
    m_queue.Push(event);
  } catch (...) {
    // The caller gave up ownership with the call, so an event that could not be queued is freed
    // here.
    delete event;
    throw;
  }
}

void MDesyncEventScheduler::OnSchedulerEvent() {
  FLOW_METHOD(MDesyncEventScheduler, "OnSchedulerEvent");
  MDesyncEvent* event = nullptr;
  while (m_queue.Pop(event)) {
    // An MException from one event is dropped, and the events behind it are still fired.
    RunDropped(flowScope_, __LINE__, [event] { event->Fire(); });
    delete event;
  }
}
