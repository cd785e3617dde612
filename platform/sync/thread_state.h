// What the wait machinery knows of each thread: the mutexes it owns and its thread object.
#pragma once

#include <memory>
#include <vector>

#include "platform/types/wintypes.h"

namespace platform {

class MutexObject;
class ThreadObject;

class ThreadState {
 public:
  ThreadState() = default;
  ThreadState(const ThreadState&) = delete;
  ThreadState& operator=(const ThreadState&) = delete;
  ~ThreadState();

  // The thread's object; made on first use for a thread that CreateThread did not start.
  std::shared_ptr<ThreadObject> Object();
  // Called first thing by a thread that CreateThread started.
  void Adopt(std::shared_ptr<ThreadObject> object);

  void SetExitCode(DWORD code);
  // The thread is ending: every mutex it still owns is abandoned and its object signalled.
  void Finish();

  // Under WaitLock().
  void AddOwned(std::shared_ptr<MutexObject> mutex);
  void RemoveOwned(const MutexObject* mutex);

 private:
  std::shared_ptr<ThreadObject> object_;
  std::vector<std::shared_ptr<MutexObject>> owned_;
  DWORD exit_code_ = 0;
};

ThreadState& CurrentThreadState();

}  // namespace platform
