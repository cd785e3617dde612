/*
 * Runs a thread that sends status messages through the event sender: those taken from the queue
 * and, when a wait ends without an event, an empty one. Both go through SendMessageHelper, which
 * remembers whether the last one was delivered and has the driver schedule its shutdown when
 * delivery is lost.
 */
#include "framework/driverfw/mdevicedriverstatusmessage.h"

#include "framework/core/tracing.h"
#include "framework/driverfw/mdevicedriver.h"
#include "platform/com/objbase.h"

FLOW_CLASS(MDeviceDriverStatusMessage);

namespace {

class StatusApartmentScope {
 public:
  ~StatusApartmentScope() { CoUninitialize(); }
};

}  // namespace

MDeviceDriverStatusMessage::MDeviceDriverStatusMessage(IThreadErrorHandler* threadErrorHandler,
                                                       IDeviceDriverEventSender* eventSender,
                                                       MDeviceDriver* driver, DWORD intervalMs)
    : MEngineThread(threadErrorHandler),
      m_eventSender(eventSender),
      m_driver(driver),
      m_interval(intervalMs) {
  FLOW_METHOD(MDeviceDriverStatusMessage, "MDeviceDriverStatusMessage");
  // The queue's event is tied to its handler before Start, so the thread finds it in its first
  // wait.
  AddEvent(m_queue.GetEvent(), new MCallbackFunctorImp<MDeviceDriverStatusMessage>(
                                   this, &MDeviceDriverStatusMessage::SendQueuedMessage));
  Start();
  FLOW_CONSTRUCTED();
}

MDeviceDriverStatusMessage::~MDeviceDriverStatusMessage() {
  FLOW_METHOD(MDeviceDriverStatusMessage, "~MDeviceDriverStatusMessage");
  FLOW_DESTROYING();
  // The thread uses the queue, so it is stopped here, before the members are destroyed. No
  // exception may leave a destructor, and ForceStop runs whether or not Stop raised.
  try {
    Stop();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  ForceStop();
}

void MDeviceDriverStatusMessage::ThreadFunction() {
  FLOW_METHOD(MDeviceDriverStatusMessage, "ThreadFunction");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Status message thread"));
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) FLOW_THROW_ERROR("CoInitialize");
  // Declared after the check, so that CoUninitialize runs only for a successful CoInitializeEx,
  // also when an exception ends the loop.
  StatusApartmentScope apartment;
  SignalThreadStarted();
  while (!IsStopRequested()) {
    if (!WaitForEvents(m_interval)) SendMessageHelper(MString());
  }
}

void MDeviceDriverStatusMessage::SendQueuedMessage() {
  MString message;
  if (m_queue.Pop(message)) SendMessageHelper(message);
}

void MDeviceDriverStatusMessage::SendMessageHelper(const MString& message) {
  FLOW_METHOD(MDeviceDriverStatusMessage, "SendMessageHelper");
  // Results of true, false, false schedule the shutdown once, at the first false; a false before
  // any true schedules nothing.
  if (m_eventSender->SendStatusMessage(message)) {
    m_delivered = true;
  } else if (m_delivered) {
    m_delivered = false;
    m_driver->ScheduleShutdown();
  }
}
