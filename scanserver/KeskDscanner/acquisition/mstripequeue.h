// MStripeQueue: a first-in first-out queue of owned pixel stripes between threads, with its
// own lock and a manual-reset event signalled while it holds stripes. Its slots are reused, so
// a steady stream allocates nothing.
#pragma once

#include <memory>

#include "framework/core/mmutex.h"
#include "framework/core/mringqueue.h"
#include "framework/scandata/mscanstripepixel.h"
#include "platform/types/wintypes.h"

class MStripeQueue {
 public:
  MStripeQueue();
  ~MStripeQueue();
  MStripeQueue(const MStripeQueue&) = delete;
  MStripeQueue& operator=(const MStripeQueue&) = delete;

  // Raises MErrorOutOfMemory (queue unchanged) when the queue cannot grow.
  void Push(std::unique_ptr<MScanStripePixel> stripe);
  // The oldest stripe; false when empty.
  bool Pop(std::unique_ptr<MScanStripePixel>& stripe);
  // Destroys every stripe and frees the storage.
  void Clear();
  int GetCount();
  HANDLE GetEvent() const { return m_event; }
  // The queue's recursive lock, for callers that hold it across several operations.
  MMutex& GetLock() { return m_lock; }

 private:
  MRingQueue<std::unique_ptr<MScanStripePixel>> m_stripes;
  MMutex m_lock;
  HANDLE m_event;
};
