// The scanner client's command pipe.
#include "scanserver/KeskDscanner/link/ccommandpipe.h"

#include "platform/sync/event.h"
#include "scanserver/KeskDscanner/link/ckeskdsync.h"

// Passes 16-bit items from producers to consumers in order through a ring of fixed capacity. Two
// manual-reset events mirror whether it holds anything, so a thread can wait for work or for the
// ring to run dry. Changes to the contents are made under the lock, and the events are updated
// before it is released.
cCommandPipe::cCommandPipe(int capacity)
    : m_ring(capacity > 0 ? capacity : 1),
      m_notEmpty(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_empty(CreateEventA(nullptr, TRUE, TRUE, nullptr)) {}

cCommandPipe::~cCommandPipe() {
  CloseHandle(m_notEmpty);
  CloseHandle(m_empty);
}

// Expects the caller to hold the lock; otherwise the events could disagree with the count.
void cCommandPipe::UpdateEvents() {
  if (m_count > 0) {
    SetEvent(m_notEmpty);
    ResetEvent(m_empty);
  } else {
    ResetEvent(m_notEmpty);
    SetEvent(m_empty);
  }
}

bool cCommandPipe::Push(std::uint16_t item) {
  cCountedCriticalSectionLock lock(m_lock);
  if (!m_enabled || m_count == static_cast<int>(m_ring.size())) return false;
  m_ring[m_write] = item;
  // With capacity 4, position 3 is followed by 0. Equal positions mean either full or empty, which
  // only the count tells apart.
  m_write = (m_write + 1) % static_cast<int>(m_ring.size());
  ++m_count;
  UpdateEvents();
  return true;
}

bool cCommandPipe::Peek(std::uint16_t* item, bool remove) {
  cCountedCriticalSectionLock lock(m_lock);
  if (!m_enabled || m_count == 0) return false;
  *item = m_ring[m_read];
  if (remove) {
    m_read = (m_read + 1) % static_cast<int>(m_ring.size());
    --m_count;
    UpdateEvents();
  }
  return true;
}

bool cCommandPipe::Pop() {
  std::uint16_t item;
  return Peek(&item, true);
}

int cCommandPipe::Count() const {
  cCountedCriticalSectionLock lock(m_lock);
  return m_count;
}

void cCommandPipe::Clear() {
  cCountedCriticalSectionLock lock(m_lock);
  m_read = m_write = m_count = 0;
  UpdateEvents();
}

void cCommandPipe::Resize(int n) {
  if (n <= 0) return;
  cCountedCriticalSectionLock lock(m_lock);
  if (n != static_cast<int>(m_ring.size())) m_ring.assign(n, 0);
  m_read = m_write = m_count = 0;
  UpdateEvents();
}

void cCommandPipe::SetEnabled(bool enabled) {
  cCountedCriticalSectionLock lock(m_lock);
  // Pending items are dropped when switching on as well as off, so waiters on the empty event are
  // released.
  m_read = m_write = m_count = 0;
  UpdateEvents();
  m_enabled = enabled;
}
