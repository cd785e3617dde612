// The window manager's state, one per process: windows by handle, classes, and the threads'
// queues. One lock guards all of it; it is never held while a window procedure runs.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/window.h"

namespace platform::ui {

struct ThreadQueue;

struct WindowClass {
  std::u16string name;  // as registered
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  bool wide = true;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  bool global = false;  // system and CS_GLOBALCLASS classes
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<ThreadQueue> queue;  // of the owning thread
  std::shared_ptr<const WindowClass> windowClass;
  WNDPROC proc = nullptr;
  bool wide = true;  // the form of `proc`
  HWND parent = nullptr;  // a child's parent
  HWND owner = nullptr;   // a top-level window's owner
  bool messageOnly = false;
  std::vector<HWND> children;  // z-order, top first
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::u16string text;
  RECT rect{};  // window rectangle in the parent's client coordinates (screen for top level)
  LONG_PTR userData = 0;
  std::vector<LONG_PTR> extra;
  bool invalid = false;
  bool erase = false;
  RECT invalidRect{};  // client coordinates
  bool redraw = true;
  HFONT font = nullptr;
  HICON icons[2] = {nullptr, nullptr};
  bool destroying = false;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  ULONGLONG due;  // GetTickCount64
};

// A message sent from another thread, waiting to be served.
struct SentMessage {
  MSG msg{};
  bool wide = true;
  LRESULT result = 0;
  bool done = false;
  bool failed = false;
  std::shared_ptr<ThreadQueue> sender;
};

struct ThreadQueue;
// Wakes the threads waiting on the queue, if any; under the lock.
void Wake(ThreadQueue& queue);
// Waits until the queue is woken or `milliseconds` pass (negative: no limit); `held` holds the
// manager's lock.
void WaitChanged(ThreadQueue& queue, std::unique_lock<std::mutex>& held, long long milliseconds);
// Waits until the queue is woken or the platform clock reaches `due` (GetTickCount64; ~0ull: no
// limit). On the manual clock only a wake ends the wait: every advance wakes every queue.
void WaitUntil(ThreadQueue& queue, std::unique_lock<std::mutex>& held, ULONGLONG due);

struct ThreadQueue {
  DWORD threadId = 0;
  bool alive = true;
  std::condition_variable changed;  // waits on the manager's lock
  int waiting = 0;                  // threads waiting on `changed`
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  HWND focus = nullptr;
  HWND active = nullptr;
  int serving = 0;  // sends from other threads being served
  LONG lastTime = 0;
  UINT_PTR nextThreadTimer = 0x7FF0;
};

class Manager {
 public:
  static Manager& Get();

  std::mutex lock;

  // Under the lock.
  std::shared_ptr<Window> Find(HWND hwnd) const;
  // As Find, without taking a reference: valid while the lock is held.
  Window* Peek(HWND hwnd) const;
  HWND Add(std::shared_ptr<Window> window);
  void Remove(HWND hwnd);
  std::shared_ptr<ThreadQueue> QueueOf(DWORD threadId) const;
  // The calling thread's queue, made on first use.
  std::shared_ptr<ThreadQueue> OwnQueue();
  ThreadQueue& OwnQueueRef();
  void Forget(const std::shared_ptr<ThreadQueue>& queue);
  // Takes the lock: the windows of `queue` whose parent (if any) is another thread's, oldest
  // first.
  std::vector<HWND> RootsOf(const std::shared_ptr<ThreadQueue>& queue);
  const std::vector<HWND>& TopLevel() const { return topLevel_; }
  std::vector<HWND>& TopLevel() { return topLevel_; }
  void WakeAll();

  std::vector<std::shared_ptr<const WindowClass>> classes;
  std::map<std::u16string, UINT> registeredMessages;  // upper-case names
  HWND foreground = nullptr;

 private:
  Manager();
  std::unordered_map<ULONG_PTR, std::shared_ptr<Window>> windows_;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues_;
  std::vector<HWND> topLevel_;
  ULONG_PTR next_ = 0x00010000;
};

// The calling thread's queue (made on first use) without the lock held by the caller.
std::shared_ptr<ThreadQueue> CurrentQueue();
DWORD CurrentThreadId();

// A window's procedure with its form, looked up under the lock; null when it does not exist.
struct Target {
  std::shared_ptr<Window> window;
  WNDPROC proc = nullptr;
  bool wide = true;
};
Target TargetOf(HWND hwnd);

// Calls `proc` of the form `procWide` for a message whose text parameters are of the form
// `senderWide`, converting what text_messages.h lists.
LRESULT CallProc(WNDPROC proc, bool procWide, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                 bool senderWide);

// Remembers the form a window procedure was registered or set in, for CallWindowProc.
void RecordProcForm(WNDPROC proc, bool wide);
bool ProcIsWide(WNDPROC proc, bool otherwise);

// SendMessage of either form.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool wide);
// Sends without waiting past `timeout` ms (INFINITE: no limit); false when the send failed.
bool SendWithin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool wide, DWORD timeout,
                LRESULT& result);

// An atom given in place of a class name (MAKEINTATOM), or 0.
inline ATOM AtomOf(const void* name) {
  const auto v = reinterpret_cast<ULONG_PTR>(name);
  return v != 0 && v <= 0xFFFF ? static_cast<ATOM>(v) : 0;
}

// Upper case for names: ASCII letters only.
std::u16string UpperName(std::u16string_view name);
std::u16string Widen(const char* text);
std::string Narrow(std::u16string_view text);

// The client rectangle's offset and size within the window rectangle.
RECT ClientArea(DWORD style, DWORD exStyle, const RECT& windowRect);
// The screen position of a window's client origin; under the lock.
POINT ClientOrigin(const Manager& m, const Window& window);

// The key state GetKeyState reports for the calling thread (the test driver holds keys down).
void SetKeyDown(int key, bool down);
// A message the calling thread retrieves from `queue` (under the lock): a keyboard message
// posted to the thread (the display's input) goes to the thread's focus window, as on the
// platform, and one `removed` moves the thread's key state on.
void TakeKeyboardInput(const ThreadQueue& queue, MSG* msg, bool removed);
// The character a key of the display's keyboard types (its scan code: bits 16-23 of the key
// message) with the modifiers held, or 0; keys without a scan code type as on a US keyboard.
using KeyboardLayout = char16_t (*)(UINT scanCode, bool shift, bool capsLock, bool altGr);
void SetKeyboardLayout(KeyboardLayout layout);

// Adds to the invalid part of a window (under the lock) and wakes its thread.
void Invalidate(Window& window, const RECT* rect, bool erase);

}  // namespace platform::ui
