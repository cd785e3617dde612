// The delivery threads of the scanner service: a producer pushes into a thread-safe FIFO and
// returns; one worker thread per FIFO takes the items out in arrival order and hands each to its
// owner. The FIFO's storage grows geometrically, so a backlog costs O(1) per item.
#pragma once

#include <functional>
#include <initializer_list>

#include "framework/core/mthreadbase.h"
#include "platform/chars/tchar.h"

// A worker thread that waits on its stop event first, then on the given handles, and calls
// onSignal with the index of the handle that woke it (0 is the first given handle). The stop
// event wins over every other handle; items still queued then stay undelivered. A failed wait
// is logged, and the thread pauses on its stop event before it waits again.
class PostThread : public MThreadBase {
 public:
  // unit and location name the thread's class and function in the service log's records.
  PostThread(const TCHAR* unit, const TCHAR* location, std::function<void(DWORD)> onSignal);
  ~PostThread() override;

  // Starts waiting on handles (at most 63); false when the thread already runs.
  bool Start(std::initializer_list<HANDLE> handles);
  // Signals the stop event and joins the thread (at most kJoinTimeoutMs, never from the thread
  // itself); false when none ran or the join did not succeed.
  bool Stop();

 private:
  void Run() override;

  const TCHAR* m_unit;
  const TCHAR* m_location;
  std::function<void(DWORD)> m_onSignal;
  HANDLE m_handles[64] = {};
  DWORD m_count = 0;
};
