/*
 * Passes arm positions from the threads that queue them to one receiver, on a worker thread.
 * QueuePosition fills the queue and wakes the thread; OnEvent then takes the positions out in
 * order, calling the receiver and after it Trace for each. The critical section guards just the
 * receiver pointer.
 */
#include "localisers/QuorinArvoServer/casyncposforwarder.h"

#include "framework/core/mdiagnosticsregistry.h"
#include "localisers/QuorinArvoServer/ctextlogger.h"

cAsyncPosForwarder::cAsyncPosForwarder() { InitializeCriticalSectionAndSpinCount(&m_lock, 1024); }

cAsyncPosForwarder::~cAsyncPosForwarder() {
  // The thread must have ended before the lock is deleted, because OnEvent takes it through
  // GetReceiver.
  StopAndWait();
  DeleteCriticalSection(&m_lock);
}

void cAsyncPosForwarder::QueuePosition(const stArvoPos& position) {
  m_queue.Push(position);
  Wake();
}

void cAsyncPosForwarder::ClearQueue() { m_queue.Clear(); }

IPosReceiver* cAsyncPosForwarder::SetReceiver(IPosReceiver* receiver) {
  cScopedLock lock(m_lock);
  IPosReceiver* previous = m_receiver;
  m_receiver = receiver;
  return previous;
}

IPosReceiver* cAsyncPosForwarder::GetReceiver() {
  cScopedLock lock(m_lock);
  return m_receiver;
}

bool cAsyncPosForwarder::OnStart() {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Position forwarder thread"));
  }
  return true;
}

void cAsyncPosForwarder::OnEvent() {
  stArvoPos position{};
  // Loops until the queue is empty, so one wake is enough for several queued positions.
  while (m_queue.Pop(position)) {
    // Fetched anew for each position, so a changed receiver gets the next one; the lock is free
    // again while OnNewPos runs.
    IPosReceiver* receiver = GetReceiver();
    if (!receiver) {
      if (m_traceLevel > 3) {
        cTextLogger::GetInstance().WriteLine(0, _T("Position ignored as pos receiver is NULL"));
      }
      return;
    }
    receiver->OnNewPos(position);
    Trace(position);
  }
}

void cAsyncPosForwarder::Trace(const stArvoPos& p) {
  // Read once, so a change of level meanwhile cannot affect this line. Level 4 writes time and
  // buttons (0100: the second is down); higher levels add the vectors and the origin.
  const ULONG level = m_traceLevel;
  if (level < 4) return;
  auto digit = [](bool b) { return static_cast<TCHAR>(_T('0') + (b ? 1 : 0)); };
  cTextLogger& log = cTextLogger::GetInstance();
  if (level == 4) {
    log.Write(0, _T("SP\t%.6f\t%c%c%c%c"), p.captureTime, digit(p.buttons[0]), digit(p.buttons[1]),
              digit(p.buttons[2]), digit(p.buttons[3]));
    return;
  }
  log.Write(0,
            _T("SP\t%.6f\t%c%c%c%c\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t")
                _T("%.6f\t%.6f"),
            p.captureTime, digit(p.buttons[0]), digit(p.buttons[1]), digit(p.buttons[2]),
            digit(p.buttons[3]), p.u1[0], p.u1[1], p.u1[2], p.u2[0], p.u2[1], p.u2[2], p.u3[0],
            p.u3[1], p.u3[2], p.origin[0], p.origin[1], p.origin[2]);
}
