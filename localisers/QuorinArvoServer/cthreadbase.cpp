/*
 * Runs a restartable event loop: starting sets the keep-running flag, stopping clears it and
 * signals the wake event.
 */
#include "localisers/QuorinArvoServer/cthreadbase.h"

#include "platform/sync/handle.h"

cWorkerThread::cWorkerThread() : m_wake(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {}

cWorkerThread::~cWorkerThread() {
  StopAndWait();
  CloseHandle(m_wake);
}

bool cWorkerThread::IsAlive() const {
  HANDLE thread = GetThreadHandle();
  return thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
}

bool cWorkerThread::StartAndWait() {
  if (IsAlive()) return true;
  // Set again before each start, because an earlier Stop left it false.
  m_keepRunning.store(true);
  if (!Start(0)) return false;
  WaitUntilStarted();
  return true;
}

void cWorkerThread::Stop() {
  // Cleared before the event is set, so that the loop it wakes finds false and leaves without
  // calling OnEvent.
  m_keepRunning.store(false);
  SetEvent(m_wake);
  WaitForExit();
}

bool cWorkerThread::StopAndWait() {
  if (!IsAlive()) return true;
  Stop();
  return true;
}

void cWorkerThread::Run() {
  while (m_keepRunning.load()) {
    const DWORD result = WaitForSingleObject(m_wake, m_waitTime.load());
    if ((result != WAIT_OBJECT_0 && result != WAIT_TIMEOUT) || !m_keepRunning.load()) break;
    OnEvent();
  }
}
