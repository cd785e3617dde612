// The image buffer queue.
#include "scanserver/KeskDscanner/link/cimagebufferqueue.h"

#include "platform/sync/event.h"

// Entries live in a fixed array and are linked by index: free indices form a stack in m_free,
// queued ones a doubly linked list from m_newest to m_oldest. Insert pops an index and links it as
// the newest; the take and remove methods search from one end and pass the hit to Unlink, which
// pushes the index back. The list, counts and event change together under m_lock.
cImageBufferQueue::cImageBufferQueue() : m_readyEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  // Filled in descending order, so the top of the stack, m_free[159], holds 0 and the first
  // insertion uses entry 0.
  for (int i = 0; i < kEntries; ++i) m_free[i] = kEntries - 1 - i;
}

cImageBufferQueue::~cImageBufferQueue() { CloseHandle(m_readyEvent); }

void cImageBufferQueue::UpdateEvent() {
  if (m_readyCount > 0) {
    SetEvent(m_readyEvent);
  } else {
    ResetEvent(m_readyEvent);
  }
}

bool cImageBufferQueue::Insert(std::uint8_t* buffer, std::uint32_t size, bool ready) {
  Observer observer = nullptr;
  void* user = nullptr;
  {
    cCriticalSectionLock lock(m_lock);
    if (m_freeCount == 0) return false;
    int e = m_free[--m_freeCount];
    m_entries[e] = Entry{buffer, size, ready, kNone, m_newest};
    if (m_newest != kNone) m_entries[m_newest].newer = e;
    m_newest = e;
    if (m_oldest == kNone) m_oldest = e;
    ++(ready ? m_readyCount : m_notReadyCount);
    UpdateEvent();
    observer = m_observer;
    user = m_observerUser;
  }
  // Called on copies after the lock is released, so the observer does not run inside the queue's
  // lock. By then another thread may already have taken the entry or replaced the observer.
  if (observer) observer(this, ready, user);
  return true;
}

void cImageBufferQueue::Unlink(int e, std::uint8_t** buffer, std::uint32_t* size) {
  Entry& entry = m_entries[e];
  // The neighbours are joined before the entry is reset, since the reset wipes its links. With A
  // oldest, then B, then C, unlinking B makes C.older A and A.newer C, and both ends stay.
  if (entry.newer != kNone) m_entries[entry.newer].older = entry.older;
  if (entry.older != kNone) m_entries[entry.older].newer = entry.newer;
  if (m_newest == e) m_newest = entry.older;
  if (m_oldest == e) m_oldest = entry.newer;
  --(entry.ready ? m_readyCount : m_notReadyCount);
  if (buffer) *buffer = entry.buffer;
  if (size) *size = entry.size;
  entry = Entry();
  m_free[m_freeCount++] = e;
  UpdateEvent();
}

bool cImageBufferQueue::TakeOldest(bool readyOnly, std::uint8_t** buffer, std::uint32_t* size) {
  cCriticalSectionLock lock(m_lock);
  // With readyOnly, older entries that are not ready are passed over and keep their place.
  for (int e = m_oldest; e != kNone; e = m_entries[e].newer) {
    if (!readyOnly || m_entries[e].ready) {
      Unlink(e, buffer, size);
      return true;
    }
  }
  return false;
}

bool cImageBufferQueue::TakeNewest(bool readyOnly, std::uint8_t** buffer, std::uint32_t* size) {
  cCriticalSectionLock lock(m_lock);
  for (int e = m_newest; e != kNone; e = m_entries[e].older) {
    if (!readyOnly || m_entries[e].ready) {
      Unlink(e, buffer, size);
      return true;
    }
  }
  return false;
}

bool cImageBufferQueue::TakeNewestNotReady(std::uint8_t** buffer, std::uint32_t* size) {
  cCriticalSectionLock lock(m_lock);
  for (int e = m_newest; e != kNone; e = m_entries[e].older) {
    if (!m_entries[e].ready) {
      Unlink(e, buffer, size);
      return true;
    }
  }
  return false;
}

bool cImageBufferQueue::RemoveBuffer(std::uint8_t* buffer, std::uint32_t* size) {
  cCriticalSectionLock lock(m_lock);
  // The search starts at the newest, so of two entries with the same address the later one goes.
  for (int e = m_newest; e != kNone; e = m_entries[e].older) {
    if (m_entries[e].buffer == buffer) {
      Unlink(e, nullptr, size);
      return true;
    }
  }
  return false;
}

void cImageBufferQueue::ClearReady() {
  cCriticalSectionLock lock(m_lock);
  for (int e = m_newest; e != kNone; e = m_entries[e].older) m_entries[e].ready = false;
  // Entries stay queued in their order; with 3 ready and 2 not ready the counts become 0 and 5,
  // and the event is reset.
  m_notReadyCount += m_readyCount;
  m_readyCount = 0;
  UpdateEvent();
}

void cImageBufferQueue::GetCounts(int* notReady, int* ready, int* capacity) const {
  cCriticalSectionLock lock(m_lock);
  *notReady = m_notReadyCount;
  *ready = m_readyCount;
  *capacity = kEntries;
}

void cImageBufferQueue::SetObserver(Observer observer, void* user) {
  // Under the lock the pair changes as one, so Insert cannot copy a new function with the old user
  // pointer.
  cCriticalSectionLock lock(m_lock);
  m_observer = observer;
  m_observerUser = user;
}
