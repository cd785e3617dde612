// cGlobalLock: a named lock shared by every process of the user, which keeps one device to one
// driver instance: a driver takes it when it connects to its device and gives it back when it
// disconnects. Its name is "__cGlobalLock_state_" followed by the lock's name (cut to 259
// characters). The kernel gives the lock back when its holder's process ends, and when the
// holding object goes.
#pragma once

#include <memory>
#include <mutex>

#include "framework/core/mstring.h"

namespace platform {
class NamedProcessLock;
}

class cGlobalLock {
 public:
  explicit cGlobalLock(const TCHAR* name);
  ~cGlobalLock();
  cGlobalLock(const cGlobalLock&) = delete;
  cGlobalLock& operator=(const cGlobalLock&) = delete;

  // True when this object holds the lock (taken now or before); false when another object or
  // process holds it.
  bool Lock();
  // Gives the lock back when this object holds it; otherwise nothing.
  void Unlock();
  bool IsHeld();

  // The name of the lock's state for a lock name.
  static MString StateName(const TCHAR* name);

 private:
  std::mutex m_guard;  // the test-and-set of one object is atomic between its threads
  std::unique_ptr<platform::NamedProcessLock> m_lock;
};
