/*
 * Runs one thread that sleeps until stop, wake or a deadline, and hands control to the derived
 * class's handlers. Start creates the thread and waits for Run to signal m_started; Run then stays
 * in the wait loop until the stop event ends it. m_section lets one Start or Stop work at a time,
 * while the wait time and deadline are atomics that other threads may change during the loop.
 */
#include "framework/driverfw/mthreadwin32.h"

#include "framework/core/tracing.h"
#include "platform/com/objbase.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"
#include "platform/types/assert.h"

FLOW_CLASS(MThreadWin32);

namespace {

constexpr DWORD kSpinCount = 1024;

class SectionLock {
 public:
  explicit SectionLock(CRITICAL_SECTION& section) : m_section(section) {
    EnterCriticalSection(&m_section);
  }
  ~SectionLock() { LeaveCriticalSection(&m_section); }
  SectionLock(const SectionLock&) = delete;
  SectionLock& operator=(const SectionLock&) = delete;

 private:
  CRITICAL_SECTION& m_section;
};

}  // namespace

MThreadWin32::MThreadWin32(IThreadClock* clock)
    : MThreadBase("MThreadWin32"),
      m_acknowledge(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_started(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_wake(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_clock(clock ? *clock : SystemThreadClock()) {
  InitializeCriticalSectionAndSpinCount(&m_section, kSpinCount);
}

MThreadWin32::~MThreadWin32() {
  QUORIN_ASSERT(!MThreadBase::IsRunning());  // the derived class stopped it
  // Joins a thread that ended by itself but still has a handle. The events may be closed only
  // after this, since Run uses them.
  Stop(INFINITE);
  CloseHandle(m_wake);
  CloseHandle(m_started);
  CloseHandle(m_acknowledge);
  DeleteCriticalSection(&m_section);
}

bool MThreadWin32::Start(DWORD timeout) {
  FLOW_METHOD(MThreadWin32, "Start");
  SectionLock lock(m_section);
  if (MThreadBase::IsRunning()) return true;
  // A thread that signalled after an earlier Start had given up leaves the event set, which would
  // make this start look complete at once.
  ResetEvent(m_started);
  if (!MThreadBase::Start()) return false;
  // The thread handle is in the list so that a thread ending before its signal ends the wait
  // early.
  const HANDLE handles[2] = {m_started, GetThreadHandle()};
  if (WaitForMultipleObjects(2, handles, FALSE, timeout) == WAIT_OBJECT_0) return true;
  FLOW_TIMING_POINT(0, static_cast<int>(timeout));  // did not start in time
  Join(INFINITE);
  return false;
}

void MThreadWin32::Stop(DWORD timeout) {
  FLOW_METHOD(MThreadWin32, "Stop");
  // Before the lock: a Stop of another thread may hold it while it waits for this one.
  if (IsCurrentThread()) {
    RequestStop();
    return;
  }
  SectionLock lock(m_section);
  if (GetThreadHandle()) Join(timeout);
}

bool MThreadWin32::IsRunning() { return MThreadBase::IsRunning(); }

void MThreadWin32::SetWaitTime(DWORD milliseconds) {
  m_waitTime.store(milliseconds);
  // A thread already asleep keeps the deadline it loaded; the new one counts from its next wait.
  m_deadline.store(milliseconds == INFINITE ? kNoDeadline : m_clock.Now() + milliseconds);
}

bool MThreadWin32::OnStart() {
  // Only a successful call is balanced in OnExit. A failure does not stop the thread from
  // starting.
  m_comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  return true;
}

void MThreadWin32::OnExit() {
  if (m_comInitialised) CoUninitialize();
  m_comInitialised = false;
}

void MThreadWin32::Run() {
  SetEvent(m_started);
  const HANDLE handles[2] = {GetStopEvent(), m_wake};
  ULONGLONG deadline = kNoDeadline;
  RunWaitLoop(
      2,
      [&] {
        deadline = m_deadline.load();
        return m_clock.WaitUntil(2, handles, deadline);
      },
      [&](DWORD result) {
        if (result == WAIT_OBJECT_0) return false;
        if (result == WAIT_OBJECT_0 + 1) {
          OnWake();
          return true;
        }
        OnTimeout();
        // A wait time that OnTimeout did not replace starts again.
        const DWORD wait = m_waitTime.load();
        // Counts from the old deadline, not from now, so slow handlers cause no drift: 1000 with a
        // wait of 200 gives 1200. If SetWaitTime stored another deadline meanwhile, the exchange
        // fails and that one stays.
        if (wait != INFINITE) m_deadline.compare_exchange_strong(deadline, deadline + wait);
        return true;
      });
}

void MThreadWin32::Join(DWORD timeout) {
  FLOW_METHOD(MThreadWin32, "Join");
  if (MThreadBase::Stop(timeout) != JoinResult::kJoined) {
    FLOW_TIMING_POINT(1, static_cast<int>(timeout));  // did not end in time: never killed
    MThreadBase::Join(INFINITE);
  }
}
