// The queue of image buffers between the data connection and the sensor device object: 160
// entries, each a buffer address, its size in bytes and a ready flag; an entry is free or
// queued, the queue ordered from the newest to the oldest. The ready event is signalled
// exactly while at least one entry is ready. The buffers are not owned by the queue.
#pragma once

#include <cstdint>

#include "framework/core/mmutex.h"
#include "platform/types/wintypes.h"

class cImageBufferQueue {
 public:
  static constexpr int kEntries = 160;
  // Called after each insertion with the queue and the ready flag.
  using Observer = void (*)(cImageBufferQueue* queue, bool ready, void* user);

  cImageBufferQueue();
  ~cImageBufferQueue();
  cImageBufferQueue(const cImageBufferQueue&) = delete;
  cImageBufferQueue& operator=(const cImageBufferQueue&) = delete;

  // Makes a free entry the newest; false when all are queued.
  bool Insert(std::uint8_t* buffer, std::uint32_t size, bool ready);
  // Removes the oldest (or newest) queued entry, of any kind or, with readyOnly, a ready one.
  bool TakeOldest(bool readyOnly, std::uint8_t** buffer, std::uint32_t* size);
  bool TakeNewest(bool readyOnly, std::uint8_t** buffer, std::uint32_t* size);
  // Removes the newest queued entry that is not ready; false when none is.
  bool TakeNewestNotReady(std::uint8_t** buffer, std::uint32_t* size);
  // Removes the entry holding buffer.
  bool RemoveBuffer(std::uint8_t* buffer, std::uint32_t* size);
  // Every ready entry becomes not ready.
  void ClearReady();
  HANDLE GetReadyEvent() const { return m_readyEvent; }
  void GetCounts(int* notReady, int* ready, int* capacity) const;
  void SetObserver(Observer observer, void* user);

 private:
  static constexpr int kNone = -1;
  // Removes a queued entry from the list and frees it; the lock is held.
  void Unlink(int entry, std::uint8_t** buffer, std::uint32_t* size);
  void UpdateEvent();

  struct Entry {
    std::uint8_t* buffer = nullptr;
    std::uint32_t size = 0;
    bool ready = false;
    int newer = kNone;
    int older = kNone;
  };

  mutable cCriticalSection m_lock;
  HANDLE m_readyEvent;
  Entry m_entries[kEntries];
  int m_free[kEntries];
  int m_freeCount = kEntries;
  int m_newest = kNone;
  int m_oldest = kNone;
  int m_readyCount = 0;
  int m_notReadyCount = 0;
  Observer m_observer = nullptr;
  void* m_observerUser = nullptr;
};
