// MThreadBase: the plain base of a thread an object keeps for itself (MEngineThread is the
// framework's other one, with its callbacks and flushes). Its owner is named at construction.
// Start creates the thread and returns once it runs; the thread calls OnStart, then Run when
// OnStart agreed, then OnExit. RequestStop signals the stop event, which Run watches; Join waits
// for the thread's end, never from the thread itself and never without a time-out.
//
// Failed waits: a Join whose wait times out or fails answers so and keeps the thread's handle,
// so a later Join can wait again. A Run whose own wait fails does not wait again at once (the
// failure would repeat and spin a core): it calls PauseAfterFailedWait, which waits on the stop
// event for kFailedWaitPauseMs and says whether to go on.
#pragma once

#include <atomic>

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
  // After a failed wait in Run: waits kFailedWaitPauseMs on the stop event; false once a stop
  // is requested.
  bool PauseAfterFailedWait();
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
