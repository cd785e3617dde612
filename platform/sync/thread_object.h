// The waitable object behind a thread handle: signalled once the thread has ended.
#pragma once

#include <condition_variable>

#include "platform/sync/waitable.h"

namespace platform {

// Every member is called with WaitLock() held.
class ThreadObject : public Waitable {
 public:
  // `suspended`: the thread waits in Run until resumed.
  explicit ThreadObject(bool suspended);
  // The object of a running thread that CreateThread did not start.
  static std::shared_ptr<ThreadObject> ForRunningThread(DWORD id);

  bool IsSignalledFor(const ThreadState& thread) const override;
  bool Acquire(ThreadState& thread) override;

  // Started thread: publishes its id, then returns once it is not suspended any more.
  void Run(std::unique_lock<std::mutex>& lock, DWORD id);
  // Creator: returns once the started thread has published its id.
  void AwaitId(std::unique_lock<std::mutex>& lock);
  // The previous suspend count.
  DWORD Resume();
  void End(DWORD exit_code);

  DWORD id() const { return id_; }
  DWORD exit_code() const { return exit_code_; }
  bool ended() const { return ended_; }
  int priority() const { return priority_; }
  void set_priority(int level) { priority_ = level; }

 private:
  std::condition_variable changed_;
  DWORD id_ = 0;
  DWORD suspend_count_;
  DWORD exit_code_;
  bool ended_ = false;
  int priority_ = 0;
};

}  // namespace platform
