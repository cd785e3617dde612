// The thread classes of the scanner client.
#include "scanserver/KeskDscanner/link/cthreadevthandler.h"

#include "platform/sync/wait.h"

int cThreadEvtHandler::IndexOf(DWORD key) const {
  for (int i = 0; i < m_count; ++i) {
    if (m_keys[i] == key) return i;
  }
  return -1;
}

bool cThreadEvtHandler::AddEvent(DWORD key, HANDLE handle) {
  int i = IndexOf(key);
  // Re-registering a key keeps its position, so it works even when all 8 places are taken.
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
  // The last pair fills the gap, so positions change: keys 5, 6, 7 without 5 become 7, 6.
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
  if (!HasEvents()) return;
  RunWaitLoop(
      kMaxEvents, [this] { return Wait(); },
      [this](DWORD result) { return Dispatch(result) && HasEvents(); });
}

bool cThreadEvtHandler::HasEvents() {
  if (m_count != 0) return true;
  SetError(280000);
  return false;
}

DWORD cThreadEvtHandler::Wait() {
  DWORD wait = INFINITE;
  if (m_idleInterval) {
    std::uint32_t elapsed = m_idleWatch.ElapsedMs();
    // With an interval of 1000, 300 ms elapsed leaves a wait of 700; at 1200 the unsigned
    // difference would wrap, so the wait becomes 0.
    wait = elapsed >= m_idleInterval ? 0 : m_idleInterval - elapsed;
  }
  return WaitForMultipleObjects(static_cast<DWORD>(m_count), m_handles, FALSE, wait);
}

bool cThreadEvtHandler::Dispatch(DWORD result) {
  if (result == WAIT_TIMEOUT) {
    OnTimeout();
    m_idleWatch.Restart();
    return true;
  }
  // The signalled key first, then every other key signalled at this moment, in order.
  DWORD keys[kMaxEvents];
  int n = 0;
  int first = static_cast<int>(result - WAIT_OBJECT_0);
  keys[n++] = m_keys[first];
  for (int i = 0; i < m_count; ++i) {
    // A zero wait only polls, but it resets an auto-reset event, so the key must be noted here or
    // the signal is lost.
    if (i != first && WaitForSingleObject(m_handles[i], 0) == WAIT_OBJECT_0) keys[n++] = m_keys[i];
  }
  for (int i = 0; i < n; ++i) {
    // An earlier OnEvent may have removed this key. Keys are collected instead of positions
    // because RemoveEvent moves pairs.
    if (!IsEventRegistered(keys[i])) continue;
    if (!OnEvent(keys[i])) return false;
  }
  return true;
}
