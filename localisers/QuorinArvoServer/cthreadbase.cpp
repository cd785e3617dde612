#include "localisers/QuorinArvoServer/cthreadbase.h"

#include "platform/sync/handle.h"
#include "platform/time/thread_id.h"

struct cThreadBase::StartRecord {
  HANDLE handshake;
  cThreadBase* owner;
};

cThreadBase::cThreadBase() : m_startEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

cThreadBase::~cThreadBase() {
  if (m_thread) CloseHandle(m_thread);
  CloseHandle(m_startEvent);
}

bool cThreadBase::Start(SIZE_T stackSize) {
  if (m_running.load()) return false;
  if (m_thread) {
    WaitForSingleObject(m_thread, INFINITE);  // an earlier thread in its last moments
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
  StartRecord record{CreateEvent(nullptr, TRUE, FALSE, nullptr), this};
  DWORD id = 0;
  m_thread = CreateThread(nullptr, stackSize, &cThreadBase::ThreadProc, &record, 0, &id);
  if (m_thread) WaitForSingleObject(record.handshake, INFINITE);
  CloseHandle(record.handshake);
  return m_thread != nullptr;
}

DWORD cThreadBase::ThreadProc(LPVOID parameter) {
  auto* record = static_cast<StartRecord*>(parameter);
  cThreadBase* owner = record->owner;
  owner->m_threadId.store(GetCurrentThreadId());
  owner->m_running.store(true);
  SetEvent(record->handshake);  // the record is gone from here on
  owner->Body();
  return 0;
}

void cThreadBase::Body() {
  const bool ok = OnStart();
  SetEvent(m_startEvent);
  if (ok) {
    Run();
    OnExit();
    m_threadId.store(0);
  } else {
    OnExit();
  }
  m_running.store(false);
}

void cThreadBase::WaitUntilStarted() { WaitForSingleObject(m_startEvent, INFINITE); }

bool cThreadBase::WaitForExit() {
  if (m_running.load() && m_threadId.load() == 0) return true;
  if (!m_thread) return false;
  return WaitForSingleObject(m_thread, INFINITE) == WAIT_OBJECT_0;
}

bool cThreadBase::IsCurrentThread() const { return m_threadId.load() == GetCurrentThreadId(); }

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
  m_keepRunning.store(true);
  if (!Start(0)) return false;
  WaitUntilStarted();
  return true;
}

void cWorkerThread::Stop() {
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
