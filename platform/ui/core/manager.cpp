/*
 * Keeps the tables that lead from handles to windows and from thread ids to message queues, and
 * lets threads sleep on a queue until something changes. A thread's queue is made on first use and
 * held both by the thread and by the shared table; when the thread ends, its root windows are
 * destroyed and Forget drops the rest. Find, Add, Remove and OwnQueue rely on the caller holding
 * the lock, while Forget, RootsOf, WakeAll, CurrentQueue and TargetOf take it themselves and would
 * deadlock if called with it held.
 */
#include "platform/ui/core/manager.h"

#include <algorithm>
#include <chrono>

#include "platform/chars/utf.h"
#include "platform/time/clock.h"
#include "platform/time/thread_id.h"

namespace platform::ui {
namespace {

// WaitUntil sets no time limit on the manual clock, so sleeping threads depend on this call to
// notice that time has moved.
void WakeEveryQueue() { Manager::Get().WakeAll(); }

// Ends the thread's part in the window manager when the thread ends: its windows are
// destroyed (their procedures run while the thread still can), then messages sent to it fail
// and what is left of it (children of its windows under another thread's) is dropped.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    // RootsOf returns a copy and releases the lock, so window procedures can run during the
    // destruction.
    for (HWND root : Manager::Get().RootsOf(queue)) DestroyWindow(root);
    Manager::Get().Forget(queue);
  }
};

thread_local QueueHolder t_queue;

}  // namespace

Manager& Manager::Get() {
  static Manager* const manager = new Manager;  // outlives every static destructor
  return *manager;
}

Manager::Manager() { AddManualClockListener(&WakeEveryQueue); }

std::shared_ptr<Window> Manager::Find(HWND hwnd) const {
  auto it = windows_.find(reinterpret_cast<ULONG_PTR>(hwnd));
  return it == windows_.end() ? nullptr : it->second;
}

Window* Manager::Peek(HWND hwnd) const {
  auto it = windows_.find(reinterpret_cast<ULONG_PTR>(hwnd));
  return it == windows_.end() ? nullptr : it->second.get();
}

HWND Manager::Add(std::shared_ptr<Window> window) {
  // Numbers start at 0x10000 and are not reused, so a stale handle finds nothing instead of a
  // newer window, and a higher handle means a later window.
  const ULONG_PTR value = next_++;
  window->handle = reinterpret_cast<HWND>(value);
  windows_[value] = std::move(window);
  return reinterpret_cast<HWND>(value);
}

// Drops only the table entry; the parent's child list and the top-level list are not touched.
void Manager::Remove(HWND hwnd) { windows_.erase(reinterpret_cast<ULONG_PTR>(hwnd)); }

std::shared_ptr<ThreadQueue> Manager::QueueOf(DWORD threadId) const {
  auto it = queues_.find(threadId);
  return it == queues_.end() ? nullptr : it->second;
}

std::shared_ptr<ThreadQueue> Manager::OwnQueue() {
  if (!t_queue.queue) {
    t_queue.queue = std::make_shared<ThreadQueue>();
    t_queue.queue->threadId = GetCurrentThreadId();
    queues_[t_queue.queue->threadId] = t_queue.queue;
  }
  return t_queue.queue;
}

ThreadQueue& Manager::OwnQueueRef() {
  if (!t_queue.queue) OwnQueue();
  return *t_queue.queue;
}

void Manager::Forget(const std::shared_ptr<ThreadQueue>& queue) {
  std::lock_guard guard(lock);
  queue->alive = false;
  // Senders may be waiting for an answer this thread can no longer give, so each message is marked
  // failed and its sender woken.
  for (auto& sent : queue->sent) {
    sent->done = sent->failed = true;
    Wake(*sent->sender);
  }
  queue->sent.clear();
  queue->posted.clear();
  queue->timers.clear();
  // Collected first, because erasing from the table inside the loop over it would invalidate the
  // iterator.
  std::vector<ULONG_PTR> gone;
  for (auto& [value, window] : windows_) {
    if (window->queue == queue) gone.push_back(value);
  }
  for (ULONG_PTR value : gone) {
    auto window = windows_[value];
    if (auto parent = Find(window->parent)) std::erase(parent->children, window->handle);
    std::erase(topLevel_, window->handle);
    if (foreground == window->handle) foreground = nullptr;
    windows_.erase(value);
  }
  // The system may reuse a thread id, so the entry is removed only if it still belongs to this
  // queue.
  if (auto it = queues_.find(queue->threadId); it != queues_.end() && it->second == queue) {
    queues_.erase(it);
  }
}

std::vector<HWND> Manager::RootsOf(const std::shared_ptr<ThreadQueue>& queue) {
  std::lock_guard guard(lock);
  std::vector<HWND> roots;
  for (auto& [value, window] : windows_) {
    auto parent = Find(window->parent);
    if (window->queue == queue && (!parent || parent->queue != queue)) roots.push_back(window->handle);
  }
  // The table has no order of its own; sorting by handle gives creation order.
  std::sort(roots.begin(), roots.end());
  return roots;
}

void Manager::WakeAll() {
  std::lock_guard guard(lock);
  for (auto& [id, queue] : queues_) Wake(*queue);
}

void Wake(ThreadQueue& queue) {
  if (queue.waiting > 0) queue.changed.notify_all();
}

// The wait releases `held` while asleep and takes it back before returning, so the count changes
// only under the lock. A wake can be spurious, so the caller must check its condition again.
void WaitChanged(ThreadQueue& queue, std::unique_lock<std::mutex>& held, long long milliseconds) {
  ++queue.waiting;
  if (milliseconds < 0) {
    queue.changed.wait(held);
  } else {
    queue.changed.wait_for(held, std::chrono::milliseconds(milliseconds));
  }
  --queue.waiting;
}

void WaitUntil(ThreadQueue& queue, std::unique_lock<std::mutex>& held, ULONGLONG due) {
  if (due == ~0ull || IsManualClock()) return WaitChanged(queue, held, -1);
  const ULONGLONG now = GetTickCount64();
  // A due time already past gives 0, since the unsigned subtraction would wrap. Due 5000 at 4200
  // waits 800 ms.
  WaitChanged(queue, held, due > now ? static_cast<long long>(due - now) : 0);
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  Manager& m = Manager::Get();
  std::lock_guard guard(m.lock);
  return m.OwnQueue();
}

DWORD CurrentThreadId() { return GetCurrentThreadId(); }

Target TargetOf(HWND hwnd) {
  Manager& m = Manager::Get();
  std::lock_guard guard(m.lock);
  Target t;
  t.window = m.Find(hwnd);
  if (t.window) {
    t.proc = t.window->proc;
    t.wide = t.window->wide;
  }
  return t;
}

std::u16string UpperName(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return out;
}

std::u16string Widen(const char* text) { return text ? platform::Utf8ToUtf16(text) : std::u16string(); }

std::string Narrow(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

}  // namespace platform::ui
