// Posting, sending and retrieving messages; timers; registered messages.
#include <algorithm>

#include "platform/time/clock.h"
#include "platform/time/last_error.h"
#include "platform/time/thread_id.h"
#include "platform/types/winerror.h"
#include "platform/ui/core/manager.h"
#include "platform/ui/send_watchdog.h"

namespace ui = platform::ui;

namespace platform::ui {
namespace {

constexpr UINT kMinTimerElapse = 10;  // ms, as USER_TIMER_MINIMUM

// Two zeros mean no filter; any other pair is an inclusive range.
bool InFilter(UINT message, UINT min, UINT max) {
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

// Under the lock: whether `msg` of the queue passes the window filter.
bool ForWindow(const Manager& m, HWND msgWindow, HWND filter) {
  if (!filter) return true;
  // The handle -1 asks for messages without a window, such as those PostThread queues.
  if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return msgWindow == nullptr;
  if (msgWindow == filter) return true;
  // A filter on a window also lets through the messages of its descendants, so the search climbs
  // from the message's window towards the root.
  for (auto w = m.Find(msgWindow); w && w->parent; w = m.Find(w->parent)) {
    if (w->parent == filter) return true;
  }
  return false;
}

MSG Make(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{hwnd, message, wParam, lParam, static_cast<DWORD>(GetTickCount()), {0, 0}};
}

// Serves every message other threads sent to `q`; takes and gives back the lock.
void ServeSent(std::unique_lock<std::mutex>& held, ThreadQueue& q) {
  Manager& m = Manager::Get();
  while (!q.sent.empty()) {
    // Taken off the list before the call, so that a procedure that pumps messages does not serve
    // it twice. SendWithin also reads its absence from the list as a sign that serving has begun.
    auto sent = q.sent.front();
    q.sent.pop_front();
    auto w = m.Find(sent->msg.hwnd);
    // The window may have gone since the message was sent. The sender is still woken, or it would
    // wait for an answer that cannot come.
    if (!w || w->queue.get() != &q) {
      sent->done = sent->failed = true;
      Wake(*sent->sender);
      continue;
    }
    // Copied while the lock is held, since the window can be destroyed or given another procedure
    // once it is open.
    const WNDPROC proc = w->proc;
    const bool wide = w->wide;
    // A count and not a flag, because a procedure that sends or pumps can come back into this
    // function. InSendMessage reads it.
    ++q.serving;
    // The procedure calls functions that take this same lock, so it has to run with the lock open.
    held.unlock();
    const LRESULT result =
        CallProc(proc, wide, sent->msg.hwnd, sent->msg.message, sent->msg.wParam, sent->msg.lParam, sent->wide);
    held.lock();
    --q.serving;
    // The result is written before `done`, and both under the lock, so a sender that sees `done`
    // finds its result.
    sent->result = result;
    sent->done = true;
    Wake(*sent->sender);
  }
}

// Under the lock: the first window of `q` (in creation order) with an invalid part that passes
// the filter.
HWND PaintDue(const Manager& m, const ThreadQueue& q, HWND filter);

// Looks in a fixed order: sent messages, posted ones, quit, paint, then timers. With `wait` it
// returns false only for a window that is not this thread's; without it, false can also mean that
// nothing matched.
bool Retrieve(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove, bool wait) {
  Manager& m = Manager::Get();
  std::unique_lock held(m.lock);
  ThreadQueue* q = &m.OwnQueueRef();
  if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
    Window* w = m.Peek(hwnd);
    if (!w || w->queue.get() != q) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
  }
  for (;;) {
    // Sent messages are served in each round whatever the filter says. The lock opens meanwhile,
    // so the posted list must be searched after this and not before.
    ServeSent(held, *q);
    auto it = std::find_if(q->posted.begin(), q->posted.end(), [&](const MSG& p) {
      return InFilter(p.message, min, max) && ForWindow(m, p.hwnd, hwnd);
    });
    if (it != q->posted.end()) {
      *msg = *it;
      if (remove & PM_REMOVE) q->posted.erase(it);
      TakeKeyboardInput(*q, msg, (remove & PM_REMOVE) != 0);
      q->lastTime = static_cast<LONG>(msg->time);
      return true;
    }
    // Quit is a flag on the queue and not a posted message, so posted messages that pass the
    // filter are delivered ahead of it. A peek without PM_REMOVE leaves it set.
    if (q->quit && InFilter(WM_QUIT, min, max)) {
      *msg = Make(nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0);
      if (remove & PM_REMOVE) q->quit = false;
      return true;
    }
    // A paint message is made up on the spot and PM_REMOVE does not end it: the same window comes
    // up again until its invalid part is taken or validated.
    if (InFilter(WM_PAINT, min, max)) {
      if (HWND due = PaintDue(m, *q, hwnd)) {
        *msg = Make(due, WM_PAINT, 0, 0);
        return true;
      }
    }
    const ULONGLONG now = GetTickCount64();
    // Collects the earliest due time among the timers that pass the window filter; the largest
    // value stands for no timer to wait for.
    ULONGLONG next = ~0ull;
    if (InFilter(WM_TIMER, min, max)) {
      for (Timer& t : q->timers) {
        if (!ForWindow(m, t.hwnd, hwnd)) continue;
        if (t.due <= now) {
          *msg = Make(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
          // Counted from now and not from the missed time, so a late timer fires once instead of
          // catching up: with an elapse of 100, due at 1000 and retrieved at 1350, it is next due
          // at 1450.
          if (remove & PM_REMOVE) t.due = now + t.elapse;
          return true;
        }
        next = std::min(next, t.due);
      }
    }
    if (!wait) return false;
    // Whatever ends the wait, the search starts over from the sent messages.
    WaitUntil(*q, held, next);
  }
}

HWND PaintDue(const Manager& m, const ThreadQueue& q, HWND filter) {
  // Windows are few; the lowest handle is the earliest created, so a parent comes before its
  // children.
  HWND best = nullptr;
  for (HWND top : m.TopLevel()) {
    std::vector<HWND> stack{top};
    // Walks each top-level tree with an explicit stack. A window of another queue, or a hidden
    // one, is passed over together with everything below it.
    while (!stack.empty()) {
      HWND h = stack.back();
      stack.pop_back();
      auto w = m.Find(h);
      if (!w || w->queue.get() != &q) continue;
      if (w->invalid && w->redraw && (w->style & WS_VISIBLE) && ForWindow(m, h, filter) &&
          (!best || h < best)) {
        best = h;
      }
      if (w->style & WS_VISIBLE) stack.insert(stack.end(), w->children.begin(), w->children.end());
    }
  }
  return best;
}

// A null window posts to the calling thread's own queue. A window already being destroyed takes no
// more messages, so none arrive behind the clean-up in DropQueued.
bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Manager& m = Manager::Get();
  std::lock_guard guard(m.lock);
  ThreadQueue* q = nullptr;
  if (!hwnd) {
    q = m.OwnQueue().get();
  } else if (Window* w = m.Peek(hwnd); w && !w->destroying) {
    q = w->queue.get();
  }
  if (!q || !q->alive) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  q->posted.push_back(Make(hwnd, message, wParam, lParam));
  Wake(*q);
  return true;
}

// The message carries no window, so DispatchMessageW ignores it: the thread's own loop has to look
// for it.
bool PostThread(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  Manager& m = Manager::Get();
  std::lock_guard guard(m.lock);
  auto q = threadId == GetCurrentThreadId() ? m.OwnQueue() : m.QueueOf(threadId);
  if (!q || !q->alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  q->posted.push_back(Make(nullptr, message, wParam, lParam));
  Wake(*q);
  return true;
}

}  // namespace

// A window of the calling thread has its procedure called directly, with no time limit. Otherwise
// the message is queued at the target and this thread waits. `result` is written only on success;
// each failure sets the last error.
bool SendWithin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool wide, DWORD timeout,
                LRESULT& result) {
  Manager& m = Manager::Get();
  std::unique_lock held(m.lock);
  auto w = m.Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  auto own = m.OwnQueue();
  if (w->queue == own) {
    const WNDPROC proc = w->proc;
    const bool procWide = w->wide;
    held.unlock();
    result = CallProc(proc, procWide, hwnd, message, wParam, lParam, wide);
    return true;
  }
  auto target = w->queue;
  if (!target->alive) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // Shared between the sender and the serving thread, so the target can still write its answer
  // after a sender has timed out and left.
  auto sent = std::make_shared<SentMessage>();
  sent->msg = Make(hwnd, message, wParam, lParam);
  sent->wide = wide;
  sent->sender = own;
  target->sent.push_back(sent);
  Wake(*target);
  // The time-out and the watch run on the platform clock, as timers do.
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG deadline = timeout == INFINITE ? ~0ull : start + timeout;
  const DWORD watchdog = SendWatchdogMilliseconds();
  bool reported = false;
  while (!sent->done) {
    // Serving while waiting prevents a deadlock: if A sends to B and B's procedure sends back to
    // A, A must answer before B can finish.
    ServeSent(held, *own);
    // The lock may have been open while serving, and the answer may have come then; without this
    // test a finished send could be reported as timed out.
    if (sent->done) break;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      // Withdraws a message not yet begun. If the target is already serving it, nothing is found
      // here and the late result goes unread.
      std::erase(target->sent, sent);
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    // True until the target takes the message off its list, so a procedure that is merely slow is
    // not reported.
    const bool waiting = std::find(target->sent.begin(), target->sent.end(), sent) != target->sent.end();
    if (watchdog && waiting && !reported && now - start >= watchdog) {
      // Set before the lock opens, which limits the report to one for each send.
      reported = true;
      const DWORD threadId = target->threadId;
      held.unlock();
      ReportStuckSend(hwnd, message, threadId, static_cast<DWORD>(now - start));
      held.lock();
      // Time has passed with the lock open, so the state is read afresh before waiting.
      continue;
    }
    // Until the target begins to serve it, the watch is due too.
    WaitUntil(*own, held, watchdog && waiting && !reported ? std::min(deadline, start + watchdog) : deadline);
  }
  if (sent->failed) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  result = sent->result;
  return true;
}

// A failed send gives 0, just as a procedure may; SendWithin tells the two apart.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool wide) {
  LRESULT result = 0;
  return SendWithin(hwnd, message, wParam, lParam, wide, INFINITE, result) ? result : 0;
}

}  // namespace platform::ui

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Three results: -1 for a bad argument or window, 0 for WM_QUIT and 1 for any other message. A
  // loop that tests only for nonzero keeps running on -1.
  if (!ui::Retrieve(msg, hwnd, filterMin, filterMax, PM_REMOVE, true)) return -1;
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  return GetMessageW(msg, hwnd, filterMin, filterMax);
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg) return FALSE;
  return ui::Retrieve(msg, hwnd, filterMin, filterMax, removeMsg, false) ? TRUE : FALSE;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  return PeekMessageW(msg, hwnd, filterMin, filterMax, removeMsg);
}

// A timer with a callback bypasses the window procedure: Retrieve put the callback into `lParam`.
LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  // Read under the lock and called after it, since the procedure may itself call functions that
  // take the lock.
  WNDPROC proc = nullptr;
  bool wide = true;
  {
    ui::Manager& m = ui::Manager::Get();
    std::lock_guard guard(m.lock);
    ui::Window* w = m.Peek(msg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->queue.get() != &m.OwnQueueRef()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
    proc = w->proc;
    wide = w->wide;
  }
  return ui::CallProc(proc, wide, msg->hwnd, msg->message, msg->wParam, msg->lParam, true);
}

LRESULT DispatchMessageA(const MSG* msg) { return DispatchMessageW(msg); }

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ui::Post(hwnd, message, wParam, lParam) ? TRUE : FALSE;
}
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(hwnd, message, wParam, lParam);
}
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return ui::PostThread(threadId, message, wParam, lParam) ? TRUE : FALSE;
}
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostThreadMessageW(threadId, message, wParam, lParam);
}

// Queues nothing: Retrieve turns the flag into WM_QUIT once no posted message matches. A second
// call before that replaces the exit code.
void PostQuitMessage(int exitCode) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto q = m.OwnQueue();
  q->quit = true;
  q->quitCode = exitCode;
  Wake(*q);
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ui::Send(hwnd, message, wParam, lParam, true);
}
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ui::Send(hwnd, message, wParam, lParam, false);
}

// The return value tells whether the message was answered, and `result` what the answer was, so an
// answer of 0 is not taken for a failure. On failure `result` is left as it was.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                            PDWORD_PTR result) {
  LRESULT r = 0;
  if (!ui::SendWithin(hwnd, message, wParam, lParam, true, timeout, r)) return 0;
  if (result) *result = static_cast<DWORD_PTR>(r);
  return 1;
}

// Within the thread this is a plain send. For another thread the message is posted, so the caller
// does not wait and the target gets it in turn with its posted messages.
BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ui::Target t = ui::TargetOf(hwnd);
  if (!t.window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (t.window->queue == ui::CurrentQueue()) {
    SendMessageW(hwnd, message, wParam, lParam);
    return TRUE;
  }
  return PostMessageW(hwnd, message, wParam, lParam);
}

// Counts messages from other threads only: a send within the thread calls the procedure directly
// and leaves `serving` alone.
BOOL InSendMessage() {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  return m.OwnQueue()->serving > 0;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  const std::u16string key = ui::UpperName(name);
  auto it = m.registeredMessages.find(key);
  if (it != m.registeredMessages.end()) return it->second;
  // Ids follow the number of names already held: the first is 0xC000, the third 0xC002, and 0x4000
  // names fit up to 0xFFFF. They stay unique only as long as no entry is taken out of the map.
  const UINT id = 0xC000 + static_cast<UINT>(m.registeredMessages.size());
  if (id > 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  m.registeredMessages.emplace(key, id);
  return id;
}

UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return RegisterWindowMessageW(ui::Widen(name).c_str());
}

// The time of the posted message last retrieved or peeked at; quit, paint and timer messages do
// not change it.
LONG GetMessageTime() {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  return m.OwnQueue()->lastTime;
}

DWORD GetMessagePos() { return 0; }

// Worked out from the queue as it stands, with no record of what changed since the last call, so
// both halves of the result hold the same bits.
DWORD GetQueueStatus(UINT flags) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto q = m.OwnQueue();
  DWORD status = 0;
  for (const MSG& msg : q->posted) {
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
      status |= QS_KEY;
    } else if (msg.message == WM_MOUSEMOVE) {
      status |= QS_MOUSEMOVE;
    } else if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      status |= QS_MOUSEBUTTON;
    } else {
      status |= QS_POSTMESSAGE;
    }
  }
  if (!q->sent.empty()) status |= QS_SENDMESSAGE;
  const ULONGLONG now = GetTickCount64();
  for (const ui::Timer& t : q->timers) {
    if (t.due <= now) status |= QS_TIMER;
  }
  if (ui::PaintDue(m, *q, nullptr)) status |= QS_PAINT;
  return (status & flags) << 16 | (status & flags);
}

// Waits for messages alone: any handle count but 0 is refused. With no handles, the result for a
// message is 0 and a time-out gives 0x102.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD wakeMask) {
  if (count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0xFFFFFFFFu;
  }
  const ULONGLONG start = GetTickCount64();
  ui::Manager& m = ui::Manager::Get();
  std::unique_lock held(m.lock);
  auto q = m.OwnQueue();
  for (;;) {
    // GetQueueStatus takes the same lock, so it must be open during the call.
    held.unlock();
    const DWORD status = GetQueueStatus(wakeMask) & 0xFFFF;
    held.lock();
    if (status) return 0;  // WAIT_OBJECT_0 + count
    const ULONGLONG now = GetTickCount64();
    // Tested after the status, so a wait of 0 ms still looks at the queue once.
    if (milliseconds != INFINITE && now - start >= milliseconds) return 0x102;  // WAIT_TIMEOUT
    ULONGLONG next = milliseconds == INFINITE ? ~0ull : start + milliseconds;
    // A timer coming due posts nothing, so the wait has to end at the earliest one for the next
    // round to see it.
    for (const ui::Timer& t : q->timers) next = std::min(next, t.due);
    ui::WaitUntil(*q, held, next);
  }
}

BOOL WaitMessage() {
  return MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT | QS_SENDMESSAGE) == 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto q = m.OwnQueue();
  if (hwnd) {
    auto w = m.Find(hwnd);
    if (!w || w->queue != q) {
      SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  } else {
    // Without a window the id passed in is ignored and a fresh one is given; KillTimer needs that
    // returned id.
    id = ++q->nextThreadTimer;
  }
  elapse = std::max(elapse, ui::kMinTimerElapse);
  const ULONGLONG due = GetTickCount64() + elapse;
  // The same window and id replace the running timer and start its time again, so a pair has one
  // entry at most.
  for (ui::Timer& t : q->timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t = {hwnd, id, elapse, proc, due};
      return id;
    }
  }
  q->timers.push_back({hwnd, id, elapse, proc, due});
  Wake(*q);
  return id;
}

// WM_TIMER is made at retrieval and not stored, so once the entry is gone no message from it is
// left waiting.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto q = m.OwnQueue();
  const auto before = q->timers.size();
  std::erase_if(q->timers, [&](const ui::Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return q->timers.size() != before ? TRUE : FALSE;
}
