/*
 * Hands texts and error codes from the posting threads to the owner on a thread of their own. Post
 * stores the value under m_lock, resets the acknowledge event and sets the wake event; OnWake
 * takes what is stored, calls the owner with the lock released and then acknowledges. The status
 * text is a single slot that a later post overwrites, while the error codes queue up.
 */
#include "localisers/QuorinFaroDriver/faroforwarders.h"

#include "localisers/QuorinFaroDriver/faroerrors.h"

MAsyncStatusMessageForwarder::MAsyncStatusMessageForwarder(IFaroForwarderOwner* owner,
                                                           DWORD clearDelay, IThreadClock* clock)
    : MThreadWin32(clock), m_owner(owner), m_clearDelay(clearDelay) {
  InitializeCriticalSectionAndSpinCount(&m_lock, 1024);
}

MAsyncStatusMessageForwarder::~MAsyncStatusMessageForwarder() {
  // The thread must end here, before m_lock is deleted and while the OnWake and OnTimeout
  // overrides still exist.
  Stop(INFINITE);
  DeleteCriticalSection(&m_lock);
}

bool MAsyncStatusMessageForwarder::Post(const MString& text) {
  EnterCriticalSection(&m_lock);
  m_pending = text;
  LeaveCriticalSection(&m_lock);
  if (!IsRunning()) return false;
  ResetEvent(GetAcknowledgeEvent());
  return SetEvent(GetWakeEvent());
}

void MAsyncStatusMessageForwarder::OnWake() {
  EnterCriticalSection(&m_lock);
  const MString text = m_pending;
  m_pending = MString();
  LeaveCriticalSection(&m_lock);
  m_owner->OnStatusMessageInt(text);
  // Arms OnTimeout, which clears the message; a newer text before that sets the full delay again.
  SetWaitTime(m_clearDelay);
  SetEvent(GetAcknowledgeEvent());
}

void MAsyncStatusMessageForwarder::OnTimeout() {
  m_owner->OnStatusMessageInt(MString());
  SetWaitTime(INFINITE);
}

MAsyncErrorForwarder::MAsyncErrorForwarder(IFaroForwarderOwner* owner) : m_owner(owner) {
  InitializeCriticalSectionAndSpinCount(&m_lock, 1024);
}

MAsyncErrorForwarder::~MAsyncErrorForwarder() {
  Stop(INFINITE);
  DeleteCriticalSection(&m_lock);
}

bool MAsyncErrorForwarder::Post(LONG code) {
  EnterCriticalSection(&m_lock);
  m_queue.push_back(code);
  LeaveCriticalSection(&m_lock);
  if (!IsRunning()) return false;
  ResetEvent(GetAcknowledgeEvent());
  return SetEvent(GetWakeEvent());
}

const TCHAR* MAsyncErrorForwarder::ErrorName(LONG code) {
  switch (code) {
    case 1:
      return _T("ConnectionLost");
    case 2:
      return _T("PositionTimeout");
    case 3:
      return _T("OccupyArm");
    case 4:
      return _T("ReleaseArm");
    case 5:
      return _T("SyncError");
    default:
      return _T("Unknown");
  }
}

// SpontaneousError: each code of the queue, in order, outside the lock.
void MAsyncErrorForwarder::OnWake() {
  EnterCriticalSection(&m_lock);
  while (!m_queue.empty()) {
    const LONG code = m_queue.front();
    m_queue.pop_front();
    LeaveCriticalSection(&m_lock);
    m_owner->Fail(MException(MError(kFaroDriverClass, _T("SpontaneousError"), ErrorName(code))));
    // The lock is taken again before the queue is tested, so a code posted during Fail goes out in
    // the same wake.
    EnterCriticalSection(&m_lock);
  }
  LeaveCriticalSection(&m_lock);
  SetEvent(GetAcknowledgeEvent());
}
