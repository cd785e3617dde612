// The thread classes of the scanner client.
#include "scanserver/KeskDscanner/link/cthreadevthandler.h"

#include "platform/sync/thread.h"
#include "platform/time/thread_id.h"

cThreadBase::~cThreadBase() {
  if (m_thread) CloseHandle(m_thread);
}

bool cThreadBase::Start(unsigned stackSize) {
  if (m_running.load()) return false;
  if (m_thread) {
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
  m_begun.Reset();
  m_started.Reset();
  m_thread = CreateThread(nullptr, stackSize, Body, this, 0, nullptr);
  if (!m_thread) return false;
  m_begun.Wait();
  return true;
}

DWORD cThreadBase::Body(LPVOID parameter) {
  auto* self = static_cast<cThreadBase*>(parameter);
  self->m_threadId.store(GetCurrentThreadId());
  self->m_running.store(true);
  self->m_begun.Set();
  bool started = self->OnStart();
  self->m_started.Set();
  if (started) self->Run();
  DWORD exitCode = self->OnStop();
  self->m_running.store(false);
  if (started) self->m_threadId.store(0);
  return exitCode;
}

void cThreadBase::WaitUntilStarted() { m_started.Wait(); }

bool cThreadBase::WaitForEnd() {
  return m_thread && WaitForSingleObject(m_thread, INFINITE) == WAIT_OBJECT_0;
}

int cThreadEvtHandler::IndexOf(DWORD key) const {
  for (int i = 0; i < m_count; ++i) {
    if (m_keys[i] == key) return i;
  }
  return -1;
}

bool cThreadEvtHandler::AddEvent(DWORD key, HANDLE handle) {
  int i = IndexOf(key);
  if (i >= 0) {
    m_handles[i] = handle;
    return true;
  }
  if (m_count == kMaxEvents) return false;
  m_keys[m_count] = key;
  m_handles[m_count++] = handle;
  return true;
}

void cThreadEvtHandler::RemoveEvent(DWORD key) {
  int i = IndexOf(key);
  if (i < 0) return;
  --m_count;
  m_keys[i] = m_keys[m_count];
  m_handles[i] = m_handles[m_count];
}

bool cThreadEvtHandler::IsEventRegistered(DWORD key) const { return IndexOf(key) >= 0; }

void cThreadEvtHandler::SetIdleInterval(DWORD ms) {
  m_idleInterval = ms;
  m_idleWatch.Restart();
}

void cThreadEvtHandler::Run() {
  while (IsRunning() && WaitAndDispatch()) {
  }
}

bool cThreadEvtHandler::WaitAndDispatch() {
  if (m_count == 0) {
    SetError(280000);
    return false;
  }
  DWORD wait = INFINITE;
  if (m_idleInterval) {
    std::uint32_t elapsed = m_idleWatch.ElapsedMs();
    wait = elapsed >= m_idleInterval ? 0 : m_idleInterval - elapsed;
  }
  DWORD result = WaitForMultipleObjects(static_cast<DWORD>(m_count), m_handles, FALSE, wait);
  if (result == WAIT_TIMEOUT) {
    OnTimeout();
    m_idleWatch.Restart();
    return true;
  }
  if (result >= WAIT_OBJECT_0 + static_cast<DWORD>(m_count)) return false;
  // The signalled key first, then every other key signalled at this moment, in order.
  DWORD keys[kMaxEvents];
  int n = 0;
  int first = static_cast<int>(result - WAIT_OBJECT_0);
  keys[n++] = m_keys[first];
  for (int i = 0; i < m_count; ++i) {
    if (i != first && WaitForSingleObject(m_handles[i], 0) == WAIT_OBJECT_0) keys[n++] = m_keys[i];
  }
  for (int i = 0; i < n; ++i) {
    if (!IsEventRegistered(keys[i])) continue;
    if (!OnEvent(keys[i])) return false;
  }
  return true;
}
