// Threading models of COM objects: how the reference count is kept and what the object lock is.
// CComMultiThreadModel (free-threaded objects): atomic count, recursive critical section.
// CComSingleThreadModel: plain count, no lock.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/types/wintypes.h"

// A recursive lock, as a Win32 critical section: its holder may enter it again.
class CComAutoCriticalSection {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

class CComFakeCriticalSection {
 public:
  void Lock() {}
  void Unlock() {}
};

// Holds a lock (anything with Lock/Unlock) for a scope.
template <class Lockable>
class CComCritSecLock {
 public:
  explicit CComCritSecLock(Lockable& lock) : lock_(lock) { lock_.Lock(); }
  ~CComCritSecLock() { lock_.Unlock(); }
  CComCritSecLock(const CComCritSecLock&) = delete;
  CComCritSecLock& operator=(const CComCritSecLock&) = delete;

 private:
  Lockable& lock_;
};

struct CComMultiThreadModel {
  using RefCount = std::atomic<LONG>;
  using AutoCriticalSection = CComAutoCriticalSection;
  static LONG Increment(RefCount& count) { return count.fetch_add(1) + 1; }
  static LONG Decrement(RefCount& count) { return count.fetch_sub(1) - 1; }
};

struct CComSingleThreadModel {
  using RefCount = LONG;
  using AutoCriticalSection = CComFakeCriticalSection;
  static LONG Increment(RefCount& count) { return ++count; }
  static LONG Decrement(RefCount& count) { return --count; }
};

using CComObjectThreadModel = CComMultiThreadModel;
