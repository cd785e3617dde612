#include "framework/driverfw/mthreadwin32.h"

#include "framework/core/tracing.h"
#include "platform/com/objbase.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"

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
    : m_acknowledge(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_startedOrFinished(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_stop(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_wake(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_clock(clock ? *clock : SystemThreadClock()) {
  InitializeCriticalSectionAndSpinCount(&m_section, kSpinCount);
}

MThreadWin32::~MThreadWin32() {
  Stop(INFINITE);
  CloseHandle(m_wake);
  CloseHandle(m_stop);
  CloseHandle(m_startedOrFinished);
  CloseHandle(m_acknowledge);
  DeleteCriticalSection(&m_section);
}

bool MThreadWin32::Start(DWORD timeout) {
  FLOW_METHOD(MThreadWin32, "Start");
  SectionLock lock(m_section);
  if (m_thread) return true;
  ResetEvent(m_startedOrFinished);
  ResetEvent(m_stop);
  m_thread = CreateThread(nullptr, 0, &MThreadWin32::Routine, this, 0, nullptr);
  if (!m_thread) return false;
  const HANDLE handles[2] = {m_startedOrFinished, m_thread};
  if (WaitForMultipleObjects(2, handles, FALSE, timeout) == WAIT_OBJECT_0) return true;
  FLOW_TIMING_POINT(0, static_cast<int>(timeout));  // did not start in time
  Join(INFINITE);
  return false;
}

void MThreadWin32::Stop(DWORD timeout) {
  FLOW_METHOD(MThreadWin32, "Stop");
  SectionLock lock(m_section);
  if (m_thread) Join(timeout);
}

bool MThreadWin32::IsRunning() {
  SectionLock lock(m_section);
  return m_thread != nullptr && WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT;
}

void MThreadWin32::SetWaitTime(DWORD milliseconds) {
  m_waitTime.store(milliseconds);
  m_deadline.store(milliseconds == INFINITE ? kNoDeadline : m_clock.Now() + milliseconds);
}

void MThreadWin32::Run() {
  SetEvent(m_startedOrFinished);
  const HANDLE handles[2] = {m_stop, m_wake};
  for (;;) {
    ULONGLONG deadline = m_deadline.load();
    const DWORD result = m_clock.WaitUntil(2, handles, deadline);
    if (result == WAIT_OBJECT_0) break;
    if (result == WAIT_OBJECT_0 + 1) {
      OnWake();
    } else if (result == WAIT_TIMEOUT) {
      OnTimeout();
      // A wait time that OnTimeout did not replace starts again.
      const DWORD wait = m_waitTime.load();
      if (wait != INFINITE) m_deadline.compare_exchange_strong(deadline, deadline + wait);
    }
  }
  SetEvent(m_startedOrFinished);
}

DWORD MThreadWin32::Routine(void* object) {
  auto* self = static_cast<MThreadWin32*>(object);
  if (!self) return 1;
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  self->Run();
  if (SUCCEEDED(hr)) CoUninitialize();
  return 0;
}

void MThreadWin32::Join(DWORD timeout) {
  FLOW_METHOD(MThreadWin32, "Join");
  SetEvent(m_stop);
  if (WaitForSingleObject(m_thread, timeout) != WAIT_OBJECT_0) {
    FLOW_TIMING_POINT(1, static_cast<int>(timeout));  // did not end in time: never killed
    WaitForSingleObject(m_thread, INFINITE);
  }
  CloseHandle(m_thread);
  m_thread = nullptr;
}
