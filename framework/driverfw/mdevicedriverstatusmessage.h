// MDeviceDriverStatusMessage: the driver's "Status message thread". It sends the client the
// messages posted to its queue and, once a second when nothing else came, an empty one: the
// driver's sign of life. At the first message that reaches no client after one that reached
// some, it schedules the shutdown of the driver's server (the client has gone).
#pragma once

#include "framework/core/menginethread.h"
#include "framework/core/mstring.h"
#include "framework/core/mthreadsafefifo.h"

class IDeviceDriverEventSender;
class MDeviceDriver;

class MDeviceDriverStatusMessage : public MEngineThread {
 public:
  static constexpr DWORD kInterval = 1000;  // ms between empty messages

  // Starts the thread; intervalMs is the time between empty messages.
  MDeviceDriverStatusMessage(IThreadErrorHandler* threadErrorHandler,
                             IDeviceDriverEventSender* eventSender, MDeviceDriver* driver,
                             DWORD intervalMs = kInterval);
  // Stops the thread (an error is logged and dropped).
  ~MDeviceDriverStatusMessage() override;

  // The queue's input side.
  MThreadSafeFifoInput<MString>& GetInput() { return m_queue; }

 protected:
  void ThreadFunction() override;

 private:
  void SendQueuedMessage();
  void SendMessageHelper(const MString& message);

  IDeviceDriverEventSender* m_eventSender;
  MDeviceDriver* m_driver;
  DWORD m_interval;
  MThreadSafeFifo<MString> m_queue;
  // Whether the last message reached a client; read and written by this thread only. One per
  // driver, since several drivers may share a process here.
  bool m_delivered = false;
};
