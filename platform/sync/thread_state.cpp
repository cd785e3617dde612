/*
 * Keeps one record per thread, made on first use and finished by its destructor when the thread
 * exits. Finishing abandons the owned mutexes and ends the thread object under one hold of
 * WaitLock(), so a waiter sees both together. A thread that never had an object just abandons its
 * mutexes.
 */
#include "platform/sync/thread_state.h"

#include <algorithm>

#include "platform/sync/mutex_object.h"
#include "platform/sync/thread_object.h"
#include "platform/time/thread_id.h"

namespace platform {

ThreadState::~ThreadState() { Finish(); }

std::shared_ptr<ThreadObject> ThreadState::Object() {
  if (!object_) {
    // The lock is not recursive, so the caller must not hold it here.
    std::lock_guard lock(WaitLock());
    object_ = ThreadObject::ForRunningThread(GetCurrentThreadId());
  }
  return object_;
}

void ThreadState::Adopt(std::shared_ptr<ThreadObject> object) { object_ = std::move(object); }

void ThreadState::SetExitCode(DWORD code) { exit_code_ = code; }

void ThreadState::Finish() {
  std::lock_guard lock(WaitLock());
  for (const std::shared_ptr<MutexObject>& mutex : owned_) mutex->Abandon();
  owned_.clear();
  if (object_ && !object_->ended()) object_->End(exit_code_);
}

void ThreadState::AddOwned(std::shared_ptr<MutexObject> mutex) { owned_.push_back(std::move(mutex)); }

void ThreadState::RemoveOwned(const MutexObject* mutex) {
  // The mutex must be in the list, since erasing end() is undefined.
  owned_.erase(std::find_if(owned_.begin(), owned_.end(),
                            [mutex](const auto& owned) { return owned.get() == mutex; }));
}

ThreadState& CurrentThreadState() {
  thread_local ThreadState state;
  return state;
}

}  // namespace platform
