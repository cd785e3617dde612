// MEngineThread: the base of the framework's worker threads. It owns one thread (made by the
// plain thread base, MThreadBase), a list
// of waitable events each paired with a callback, and a four-state life cycle. A subclass
// supplies ThreadFunction, which calls SignalThreadStarted once it is ready and then loops on
// WaitForEvents until IsStopRequested. Subclasses call ForceStop in their own destructors, so
// that the thread has ended before their members go.
//
// Start, Stop, Flush and ForceStop hold the engine's lock while they wait, without time-out,
// for the worker. On the worker itself they take no lock and wait for nothing: Start, Stop and
// Flush raise, ForceStop only asks for the stop. A worker callback must therefore not wait for
// another thread that may be blocked in one of them. An engine thread object is never
// destroyed on its own worker: its loop still reads it after the callback returns.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "framework/core/finalerrorhandler.h"
#include "framework/core/mcallback.h"
#include "framework/core/mmutex.h"
#include "framework/core/mtaskthread.h"
#include "platform/chars/tchar.h"
#include "platform/types/wintypes.h"

class MEngineThread {
 public:
  enum State : LONG { Inactive = 0, Starting = 1, Running = 2, Stopping = 3 };

  // Waitable handles per thread, the flush and stop events included.
  static constexpr int kMaxWaitableEvents = 64;

  // errorHandler receives the MException that escapes ThreadFunction, and any other exception
  // through its crash handling (which then goes on to end the process); may be null.
  explicit MEngineThread(IThreadErrorHandler* errorHandler);
  virtual ~MEngineThread();
  MEngineThread(const MEngineThread&) = delete;
  MEngineThread& operator=(const MEngineThread&) = delete;

  // Starts the thread and returns once it has called SignalThreadStarted; "AlreadyRunning"
  // while active (on the worker too).
  void Start();
  // Requests the stop and waits, without time-out, until the thread has ended;
  // "CannotStopSelf" on the worker.
  void Stop();
  // Back to Inactive without raising; a thread that still runs is told to stop and joined. On
  // the worker it only requests the stop.
  void ForceStop();
  // Has the worker thread run OnFlush and waits until it has; "CannotFlushSelf" on the worker.
  void Flush();
  // Waits for the first signalled handle (INFINITE: no time-out) and runs its callback;
  // false on time-out.
  bool WaitForEvents(DWORD milliseconds);
  // Appends (event, callback); the callback is owned from then on, and deleted when refused
  // ("TooManyWaitableEvents"). Called before Start.
  void AddEvent(HANDLE event, MCallbackFunctor* callback);

  bool IsActive() const { return GetState() != Inactive; }
  State GetState() const { return m_state.load(std::memory_order_acquire); }
  bool IsStopRequested() const;
  HANDLE GetStopEvent() const { return m_stopEvent; }
  DWORD GetThreadId() const { return m_threadId.load(std::memory_order_acquire); }

  // Called by ThreadFunction when it is ready.
  void SignalThreadStarted();

  // Sets the calling thread's priority from a percentage (0 to 100).
  static void SetPriorityPercentage(unsigned percentage);
  // Whether the calling thread is the worker of some engine thread.
  static bool IsEngineThread();

 protected:
  // The body of the worker thread.
  virtual void ThreadFunction() = 0;
  // Run on the worker thread, inside WaitForEvents, for a flush request and for a stop request.
  virtual void OnFlush() {}
  virtual void OnStop() {}

 private:

  // The worker's thread, whose handle the engine waits on.
  class Worker : public MTaskThread {
   public:
    using MTaskThread::MTaskThread;
    using MThreadBase::GetThreadHandle;
  };

  void ThreadEntry();
  void ChangeState(State state);
  bool IsWorkerThread() const;
  // Waits for the thread's end and releases its handle; false (thread kept) when the wait
  // fails. Never called on the worker.
  bool JoinThread();
  void ReleaseThread();
  void FlushWrapper();
  void StopWrapper();

  std::atomic<State> m_state{Inactive};
  MMutex m_mutex;
  std::atomic<DWORD> m_threadId{0};
  HANDLE m_threadHandle = nullptr;
  HANDLE m_flushEvent;
  HANDLE m_stopEvent;
  HANDLE m_startedEvent;
  HANDLE m_flushDoneEvent;
  std::vector<HANDLE> m_waitableHandles;
  std::vector<std::unique_ptr<MCallbackFunctor>> m_callbacks;
  IThreadErrorHandler* m_errorHandler;
  Worker m_worker{"MEngineThread", [this] { ThreadEntry(); }};
};
