// cThreadBase, a worker thread with start-up and stop hooks, and cThreadEvtHandler, a thread
// that waits for up to 8 events, each registered with a key, and calls OnEvent for every
// signalled one, or OnTimeout when its idle interval passes without a wait ending. The idle
// stopwatch restarts only at a time-out, so OnTimeout comes at a steady rate.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/types/wintypes.h"
#include "scanserver/KeskDscanner/link/ckeskdsync.h"
#include "scanserver/KeskDscanner/link/kstopwatch.h"

class cThreadBase {
 public:
  cThreadBase() = default;
  virtual ~cThreadBase();
  cThreadBase(const cThreadBase&) = delete;
  cThreadBase& operator=(const cThreadBase&) = delete;

  virtual bool Stop() = 0;
  // On the new thread, before Run; false ends the thread without Run.
  virtual bool OnStart() { return true; }
  // On the thread, after Run; its result is the thread's exit code.
  virtual DWORD OnStop() { return 0; }
  virtual void Run() {}

  // Creates the thread and waits until it has begun; false when it runs already or cannot
  // be created.
  bool Start(unsigned stackSize);
  // Until OnStart has run (no time limit).
  void WaitUntilStarted();
  // Until the thread has ended (no time limit).
  bool WaitForEnd();
  bool IsRunning() const { return m_running.load(); }
  DWORD GetThreadId() const { return m_threadId.load(); }

 private:
  static DWORD Body(LPVOID self);

  HANDLE m_thread = nullptr;
  std::atomic<DWORD> m_threadId{0};
  std::atomic<bool> m_running{false};
  cEvent m_begun;
  cEvent m_started;
};

class cThreadEvtHandler : public cThreadBase {
 public:
  static constexpr int kMaxEvents = 8;

  // The pair (key, handle); a registered key gets the new handle. False when 8 are registered.
  bool AddEvent(DWORD key, HANDLE handle);
  void RemoveEvent(DWORD key);
  void RemoveAllEvents() { m_count = 0; }
  bool IsEventRegistered(DWORD key) const;
  // 0: no time-out. Restarts the idle stopwatch.
  void SetIdleInterval(DWORD ms);
  void SetError(int code) { m_error.store(code); }
  int GetError() const { return m_error.load(); }

  void Run() override;
  virtual bool OnEvent(DWORD key) = 0;
  virtual void OnTimeout() {}

 protected:
  // One wait and its dispatch; false ends Run.
  bool WaitAndDispatch();

 private:
  int IndexOf(DWORD key) const;

  HANDLE m_handles[kMaxEvents] = {};
  DWORD m_keys[kMaxEvents] = {};
  int m_count = 0;
  DWORD m_idleInterval = 0;
  KStopwatch m_idleWatch;
  std::atomic<int> m_error{0};
};
