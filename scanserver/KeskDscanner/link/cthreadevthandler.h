// cThreadBase, a worker thread with start-up and stop hooks on the plain thread base, and
// cThreadEvtHandler, a thread that waits for up to 8 events, each registered with a key, and
// calls OnEvent for every signalled one, or OnTimeout when its idle interval passes without a
// wait ending. The idle stopwatch restarts only at a time-out, so OnTimeout comes at a steady
// rate. It waits in the thread base's wait loop: a failed wait pauses, and WaitForEnd's stop
// ends the pause.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/core/mthreadbase.h"
#include "framework/k/kstopwatch.h"
#include "platform/types/wintypes.h"
#include "scanserver/KeskDscanner/link/ckeskdsync.h"

class cThreadBase : public MThreadBase {
 public:
  cThreadBase() : MThreadBase("cThreadBase") {}

  virtual bool Stop() = 0;
  // On the new thread, before Run; false ends the thread without Run.
  bool OnStart() override { return true; }
  // On the thread, after Run.
  virtual DWORD OnStop() { return 0; }
  void Run() override {}

  // Creates the thread and waits until it has begun; false when it runs already or cannot
  // be created.
  bool Start(unsigned stackSize) { return MThreadBase::Start(stackSize); }
  // Requests the stop, then waits until the thread has ended, at most
  // MThreadBase::kJoinTimeoutMs and never on the thread itself: whether it ended.
  bool WaitForEnd() {
    RequestStop();
    return Join() == JoinResult::kJoined;
  }

 private:
  void OnExit() final { OnStop(); }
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

 private:
  // False, with error 280000, when no event is registered.
  bool HasEvents();
  // The wait for the events and the rest of the idle interval.
  DWORD Wait();
  // The time-out or the signalled event's key and every other signalled at this moment; false
  // ends Run.
  bool Dispatch(DWORD result);
  int IndexOf(DWORD key) const;

  HANDLE m_handles[kMaxEvents] = {};
  DWORD m_keys[kMaxEvents] = {};
  int m_count = 0;
  DWORD m_idleInterval = 0;
  KStopwatch m_idleWatch;
  std::atomic<int> m_error{0};
};
