// MThreadBase: the plain base of a thread an object keeps for itself, and the maker of every
// thread of the framework (MEngineThread, with its callbacks and flushes, has its worker made
// by it; MTaskThread runs one task on it). Its owner is named at construction.
// Start creates the thread and returns once it runs; the thread calls OnStart, then Run when
// OnStart agreed, then OnExit. RequestStop signals the stop event, which Run watches; Join waits
// for the thread's end, never from the thread itself and never without a time-out. Shutdown is
// the stop an owner makes before it goes: the stop, a Join within the time-out, and, should the
// thread still run, a trace of it and the wait to its end (the thread works on its owner).
//
// Failed waits: a Join whose wait times out or fails answers so and keeps the thread's handle,
// so a later Join can wait again. A Run waits in RunWaitLoop, whose one rule for a failed wait
// is not to wait again at once (the failure would repeat and spin a core): the failure is
// reported to the loop's owner, then the thread waits on the stop event for kFailedWaitPauseMs
// and ends the loop when a stop came.
#pragma once

#include <atomic>
#include <functional>

#include "platform/types/wintypes.h"

class MThreadBase {
 public:
  static constexpr DWORD kJoinTimeoutMs = 10000;   // ms a Join waits for the thread's end
  static constexpr DWORD kFailedWaitPauseMs = 100;  // ms Run pauses after a failed wait

  enum class JoinResult {
    kJoined,      // the thread has ended (or none was started)
    kOwnThread,   // refused: the caller is the thread itself
    kTimedOut,    // the thread still runs after the time-out
    kWaitFailed,  // the wait for the thread failed
  };

  // owner names the object the thread works for.
  explicit MThreadBase(const char* owner);
  // The owner has joined the thread.
  virtual ~MThreadBase();
  MThreadBase(const MThreadBase&) = delete;
  MThreadBase& operator=(const MThreadBase&) = delete;

  // Resets the stop event, creates the thread (stackSize 0: the default) and returns once it
  // has begun; false when one runs already or it cannot be created. A thread that has ended but
  // was not joined is joined first.
  bool Start(SIZE_T stackSize = 0);
  void RequestStop();
  // Waits until OnStart has run (at once on the thread itself or when none was started).
  void WaitUntilStarted();
  // Waits at most timeoutMs for the thread's end.
  JoinResult Join(DWORD timeoutMs = kJoinTimeoutMs);
  // RequestStop, then Join.
  JoinResult Stop(DWORD timeoutMs = kJoinTimeoutMs);
  // Stop; a thread still running after timeoutMs is traced and waited for to its end. The
  // answer of Stop (kOwnThread: nothing waited for).
  JoinResult Shutdown(DWORD timeoutMs = kJoinTimeoutMs);

  bool IsRunning() const { return m_running.load(); }
  bool IsCurrentThread() const;
  // 0 while no thread runs.
  DWORD GetThreadId() const { return m_threadId.load(); }
  const char* GetOwner() const { return m_owner; }

 protected:
  // First in the thread: false skips Run.
  virtual bool OnStart() { return true; }
  virtual void Run() = 0;
  // Last in the thread.
  virtual void OnExit() {}

  // Manual reset, set by RequestStop; Run waits on it beside its own handles.
  HANDLE GetStopEvent() const { return m_stop; }
  bool IsStopRequested() const;
  // The wait loop of a Run. Each round, wait() waits on count handles of the thread's own and
  // answers as WaitForMultipleObjects does; onResult takes a signalled handle's result
  // (WAIT_OBJECT_0 .. WAIT_OBJECT_0 + count - 1) and WAIT_TIMEOUT, and its false ends the loop.
  // Any other answer is a failed wait: onFailedWait (when given) hears of it, then the thread
  // waits kFailedWaitPauseMs on the stop event, and a stop ends the loop.
  void RunWaitLoop(DWORD count, const std::function<DWORD()>& wait,
                   const std::function<bool(DWORD)>& onResult,
                   const std::function<void()>& onFailedWait = {});
  HANDLE GetThreadHandle() const { return m_thread; }

 private:
  static DWORD WINAPI ThreadProc(LPVOID self);

  const char* m_owner;
  HANDLE m_thread = nullptr;
  HANDLE m_stop;
  HANDLE m_begun;    // manual reset: the new thread has recorded its id
  HANDLE m_started;  // manual reset: OnStart has run
  std::atomic<DWORD> m_threadId{0};
  std::atomic<bool> m_running{false};
};
