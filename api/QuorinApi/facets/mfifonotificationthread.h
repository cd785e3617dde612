// MFifoNotificationThread: the worker ("FIFO notification thread") that tells a channel, at a
// fixed rate, that its cycle FIFO holds cycles. While the FIFO is not empty the channel is
// called once per period, again and again, until the client has taken every cycle; the period
// runs from the start of one check to the start of the next, so a receiver slower than the
// period is called again at once. The client's cycle-available handlers run on this thread.
#pragma once

#include <functional>
#include <utility>

#include "framework/core/finalerrorhandler.h"
#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/menginethread.h"
#include "framework/core/mthreadsafefifo.h"
#include "framework/core/tracing.h"
#include "platform/time/clock.h"

FLOW_CLASS(MFifoNotificationThread);

template <class T>
class MFifoNotificationThread : public MEngineThread {
 public:
  // The FIFO is not owned and must outlive the running thread, as must what notify calls.
  // notify is a plain call, not a virtual one of the channel: the channel's destructors may
  // run while the thread still notifies, until the thread stops.
  MFifoNotificationThread(MThreadSafeFifoOutput<T>* fifo, std::function<void()> notify,
                          IThreadErrorHandler* errorHandler)
      : MEngineThread(errorHandler), m_notify(std::move(notify)), m_fifo(fifo) {
    FLOW_METHOD(MFifoNotificationThread, "MFifoNotificationThread");
    FLOW_CONSTRUCTED();
  }
  ~MFifoNotificationThread() override {
    FLOW_METHOD(MFifoNotificationThread, "~MFifoNotificationThread");
    FLOW_DESTROYING();
    ForceStop();
  }

  // Checks per second, read when the thread starts; the owner sets it while the thread is not
  // active.
  void SetRate(double rate) { m_rate = rate; }
  double GetRate() const { return m_rate; }
  // The whole milliseconds between two checks.
  static DWORD PeriodOf(double rate) { return static_cast<DWORD>(1000.0 / rate); }

 protected:
  void ThreadFunction() override {
    if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
      registry->RegisterThreadName(_T("FIFO notification thread"));
    }
    FLOW_METHOD(MFifoNotificationThread, "ThreadFunction");
    const DWORD period = PeriodOf(m_rate);
    SignalThreadStarted();
    DWORD last = GetTickCount() - period;
    do {
      const DWORD elapsed = GetTickCount() - last;
      WaitForEvents(elapsed > period ? 0 : period - elapsed);
      last = GetTickCount();
      if (!IsStopRequested() && !m_fifo->IsEmpty()) m_notify();
    } while (!IsStopRequested());
  }

 private:
  std::function<void()> m_notify;
  MThreadSafeFifoOutput<T>* m_fifo;
  double m_rate = 10.0;
};
