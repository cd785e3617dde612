/*
 * Runs one worker thread at a time for an owner object, which can start it, ask it to stop and
 * wait for its end. Three manual-reset events link the two sides: m_stop goes from the owner to
 * the thread, m_begun and m_started come back from it. The handle m_thread outlives the thread's
 * own code until a successful Join or the destructor closes it, and after such a Join Start can be
 * used again.
 */
#include "framework/core/mthreadbase.h"

#include "framework/core/tracing.h"
#include "platform/sync/event.h"
#include "platform/sync/handle.h"
#include "platform/sync/thread.h"
#include "platform/sync/wait.h"
#include "platform/time/thread_id.h"
#include "platform/types/assert.h"

FLOW_CLASS(MThreadBase);

MThreadBase::MThreadBase(const char* owner)
    : m_owner(owner),
      m_stop(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_begun(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_started(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

MThreadBase::~MThreadBase() {
  QUORIN_ASSERT(!IsRunning());  // the owner joins its thread before it goes
  if (m_thread) CloseHandle(m_thread);
  CloseHandle(m_started);
  CloseHandle(m_begun);
  CloseHandle(m_stop);
}

bool MThreadBase::Start(SIZE_T stackSize) {
  if (IsRunning()) return false;
  // m_running falls shortly before the thread really ends, so an old handle may still need a wait.
  if (m_thread && Join() != JoinResult::kJoined) return false;
  // A stop requested before Start is therefore forgotten.
  ResetEvent(m_stop);
  ResetEvent(m_begun);
  ResetEvent(m_started);
  m_thread = CreateThread(nullptr, stackSize, &MThreadBase::ThreadProc, this, 0, nullptr);
  if (!m_thread) return false;
  // Without this wait Start could return while IsRunning still answers false.
  WaitForSingleObject(m_begun, INFINITE);  // the thread sets it before anything else
  return true;
}

DWORD WINAPI MThreadBase::ThreadProc(LPVOID self) {
  auto* thread = static_cast<MThreadBase*>(self);
  thread->m_threadId.store(GetCurrentThreadId());
  thread->m_running.store(true);
  SetEvent(thread->m_begun);
  const bool started = thread->OnStart();
  SetEvent(thread->m_started);
  if (started) thread->Run();
  thread->OnExit();
  // Cleared only after OnExit, so a Join called from OnExit is still refused as kOwnThread.
  thread->m_threadId.store(0);
  thread->m_running.store(false);
  return 0;
}

void MThreadBase::RequestStop() { SetEvent(m_stop); }

void MThreadBase::WaitUntilStarted() {
  // No time limit: OnStart is the thread's own set-up, and the thread sets the event after it
  // whatever OnStart answers.
  if (m_thread && !IsCurrentThread()) WaitForSingleObject(m_started, INFINITE);
}

MThreadBase::JoinResult MThreadBase::Join(DWORD timeoutMs) {
  if (IsCurrentThread()) return JoinResult::kOwnThread;
  if (!m_thread) return JoinResult::kJoined;
  const DWORD result = WaitForSingleObject(m_thread, timeoutMs);
  if (result == WAIT_TIMEOUT) return JoinResult::kTimedOut;
  if (result != WAIT_OBJECT_0) return JoinResult::kWaitFailed;
  CloseHandle(m_thread);
  m_thread = nullptr;
  return JoinResult::kJoined;
}

MThreadBase::JoinResult MThreadBase::Stop(DWORD timeoutMs) {
  RequestStop();
  return Join(timeoutMs);
}

bool MThreadBase::IsCurrentThread() const {
  const DWORD id = m_threadId.load();
  return id != 0 && id == GetCurrentThreadId();
}

// A zero time-out only polls, and the manual-reset event stays set for other waits.
bool MThreadBase::IsStopRequested() const { return WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0; }

MThreadBase::JoinResult MThreadBase::Shutdown(DWORD timeoutMs) {
  FLOW_METHOD(MThreadBase, "Shutdown");
  const JoinResult result = Stop(timeoutMs);
  if (result == JoinResult::kTimedOut || result == JoinResult::kWaitFailed) {
    FLOW_TIMING_POINT(static_cast<int>(result), static_cast<int>(timeoutMs));  // never killed
    Join(INFINITE);
  }
  // The first answer is kept: kTimedOut reports the overrun even when the second Join succeeded.
  return result;
}

void MThreadBase::RunWaitLoop(DWORD count, const std::function<DWORD()>& wait,
                              const std::function<bool(DWORD)>& onResult,
                              const std::function<void()>& onFailedWait) {
  for (;;) {
    const DWORD result = wait();
    // The subtraction is unsigned: with count 2 only results 0 and 1 pass, while WAIT_FAILED
    // (0xFFFFFFFF) and abandoned mutexes (from 0x80) fall through as failed waits.
    if (result == WAIT_TIMEOUT || result - WAIT_OBJECT_0 < count) {
      if (!onResult(result)) return;
      continue;
    }
    if (onFailedWait) onFailedWait();
    if (WaitForSingleObject(m_stop, kFailedWaitPauseMs) == WAIT_OBJECT_0) return;
  }
}
