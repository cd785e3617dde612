/*
 * Provides Windows-style threads on top of detached pthreads, with a shared ThreadObject that
 * handles refer to and waits observe. The creating call passes a StartBlock to the new thread,
 * waits until that thread has published its id and then registers a handle. The new thread adopts
 * the object, sits out any suspension, runs the caller's function and signals its end through
 * Finisher, whether it returns or calls ExitThread. The start handshake and the functions that
 * take a handle use the one lock from WaitLock to reach the object's state.
 */
#include "platform/sync/thread.h"

#include <cerrno>
#include <climits>
#include <memory>
#include <pthread.h>
#include <unistd.h>

#include "platform/sync/thread_object.h"
#include "platform/sync/thread_state.h"
#include "platform/time/last_error.h"
#include "platform/time/thread_id.h"
#include "platform/types/winerror.h"

namespace platform {

// A suspended start is a suspend count of 1, so a single resume lets it run. The exit code reads
// STILL_ACTIVE until End replaces it.
ThreadObject::ThreadObject(bool suspended) : suspend_count_(suspended ? 1 : 0), exit_code_(STILL_ACTIVE) {}

std::shared_ptr<ThreadObject> ThreadObject::ForRunningThread(DWORD id) {
  auto object = std::make_shared<ThreadObject>(false);
  object->id_ = id;
  return object;
}

bool ThreadObject::IsSignalledFor(const ThreadState&) const { return ended_; }

// Changes nothing, so one wait does not use up the signal and later waits on an ended thread
// succeed too.
bool ThreadObject::Acquire(ThreadState&) { return false; }

// Publishes the id before waiting for the resume. In the other order, the creator of a suspended
// thread would block in AwaitId and could not return the handle needed to resume it.
void ThreadObject::Run(std::unique_lock<std::mutex>& lock, DWORD id) {
  id_ = id;
  changed_.notify_all();
  // The wait gives up the lock while it blocks, so Resume can get in. The condition also covers a
  // resume that came earlier and wake-ups without cause.
  changed_.wait(lock, [this] { return suspend_count_ == 0; });
}

void ThreadObject::AwaitId(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return id_ != 0; });
}

// Returns the count before the call. From 1 it goes to 0, wakes the thread and returns 1; at 0 it
// stays there and returns 0, so the unsigned count cannot wrap.
DWORD ThreadObject::Resume() {
  DWORD previous = suspend_count_;
  if (suspend_count_ > 0 && --suspend_count_ == 0) changed_.notify_all();
  return previous;
}

// The exit code and the flag are stored before the wake-up, so a waiter finds both in place.
void ThreadObject::End(DWORD exit_code) {
  exit_code_ = exit_code;
  ended_ = true;
  WakeWaiters();
}

}  // namespace platform

namespace {

struct StartBlock {
  std::shared_ptr<platform::ThreadObject> object;
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

// Signals the thread's end also when ExitThread unwinds the stack.
struct Finisher {
  platform::ThreadState& state;
  ~Finisher() { state.Finish(); }
};

void* ThreadEntry(void* argument) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(argument));
  platform::ThreadState& state = platform::CurrentThreadState();
  state.Adopt(block->object);
  {
    // The lock is held only in this inner block. Keeping it while the caller's function runs would
    // block other threads in the handle functions.
    std::unique_lock lock(platform::WaitLock());
    block->object->Run(lock, GetCurrentThreadId());
  }
  // Built before the caller's function starts, so its destructor signals the end after the exit
  // code has been set on either way out.
  Finisher finisher{state};
  state.SetExitCode(block->start(block->parameter));
  return nullptr;
}

// 0 or the pthread error number.
int StartThread(SIZE_T stack_size, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                HANDLE* handle, DWORD* thread_id) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Nothing joins the pthread itself. Waiting goes through the ThreadObject, so the system may
  // free the thread as soon as it ends.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stack_size != 0) {
    const auto page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    const auto minimum = static_cast<SIZE_T>(PTHREAD_STACK_MIN);
    // Rounds up to whole pages, then to the minimum if still below it. With 4096-byte pages, 5000
    // gives (5000 + 4095) / 4096 = 2 pages, or 8192 bytes.
    SIZE_T size = (stack_size + page - 1) / page * page;
    pthread_attr_setstacksize(&attributes, size < minimum ? minimum : size);
  }
  auto object = std::make_shared<platform::ThreadObject>((flags & CREATE_SUSPENDED) != 0);
  auto block = std::make_unique<StartBlock>(StartBlock{object, start, parameter});
  pthread_t thread;
  // The block is passed without giving up ownership, so it is still freed here if the thread
  // cannot be created.
  int error = pthread_create(&thread, &attributes, ThreadEntry, block.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return error;
  block.release();  // the thread owns it now
  std::unique_lock lock(platform::WaitLock());
  // The kernel thread id is known only to the new thread, so the creator waits for it to be
  // published. This is why the id is valid as soon as creation returns.
  object->AwaitId(lock);
  if (thread_id) *thread_id = object->id();
  lock.unlock();
  *handle = platform::RegisterHandle(object);
  return 0;
}

// The shared pointer keeps the object alive for the rest of the call, even if another thread
// closes the handle meanwhile.
std::shared_ptr<platform::ThreadObject> LookupThread(HANDLE handle) {
  auto thread = platform::LookupHandleAs<platform::ThreadObject>(handle);
  if (!thread) SetLastError(ERROR_INVALID_HANDLE);
  return thread;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creation_flags, LPDWORD thread_id) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE handle = nullptr;
  if (StartThread(stack_size, start, parameter, creation_flags, &handle, thread_id) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return handle;
}

std::uintptr_t _beginthreadex(void*, unsigned stack_size, unsigned (*start)(void*), void* arglist,
                              unsigned init_flag, unsigned* thread_id) {
  if (start == nullptr) {
    errno = EINVAL;
    return 0;
  }
  HANDLE handle = nullptr;
  if (int error = StartThread(stack_size, start, arglist, init_flag, &handle, thread_id); error != 0) {
    // EINVAL is passed on, and other failures are reported as EAGAIN.
    errno = error == EINVAL ? EINVAL : EAGAIN;
    return 0;
  }
  return reinterpret_cast<std::uintptr_t>(handle);
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exit_code) {
  auto thread = LookupThread(handle);
  if (!thread) return FALSE;
  std::lock_guard lock(platform::WaitLock());
  *exit_code = thread->exit_code();
  return TRUE;
}

// The code must be stored first, because pthread_exit does not return and the unwinding it starts
// runs Finisher in ThreadEntry.
void ExitThread(DWORD exit_code) {
  platform::CurrentThreadState().SetExitCode(exit_code);
  pthread_exit(nullptr);
}

DWORD GetThreadId(HANDLE handle) {
  auto thread = LookupThread(handle);
  if (!thread) return 0;
  std::lock_guard lock(platform::WaitLock());
  return thread->id();
}

DWORD ResumeThread(HANDLE handle) {
  auto thread = LookupThread(handle);
  // Failure cannot be reported as 0, which is the valid answer for a thread that was not
  // suspended.
  if (!thread) return 0xFFFFFFFF;
  std::lock_guard lock(platform::WaitLock());
  return thread->Resume();
}
