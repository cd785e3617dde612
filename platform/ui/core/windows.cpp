// Creation, destruction, the tree and attributes.
#include <unistd.h>

#include <algorithm>

#include "platform/resources/copy_text.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"
#include "platform/ui/core/manager.h"
#include "platform/ui/core/system_classes.h"

namespace ui = platform::ui;

namespace platform::ui {
namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Lets the wide and narrow entry points share one path. The strings are owned copies, since the
// structure sent with the creation messages points into them.
struct Creation {
  DWORD exStyle;
  std::u16string className;
  ATOM atom;
  std::u16string text;
  DWORD style;
  int x, y, width, height;
  HWND parent;
  HMENU menu;
  HINSTANCE instance;
  LPVOID param;
};

// Sends the client size, then the position, each value cut to 16 bits. The position is read after
// WM_SIZE has been handled, so a move made by that handler is included.
void SendSizeAndMove(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  RECT r{};
  {
    Manager& m = Manager::Get();
    std::lock_guard guard(m.lock);
    if (auto w = m.Find(hwnd)) r = w->rect;
  }
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(r.left), static_cast<WORD>(r.top)));
}

// Works in two stages: under the lock the window is built, registered and linked into the tree;
// with the lock open its procedure hears of it. A failure in the first stage leaves nothing
// behind, one in the second is undone by DestroyWindow.
HWND Create(const Creation& c) {
  auto window = std::make_shared<Window>();
  const bool child = (c.style & WS_CHILD) != 0;
  HWND hwnd = nullptr;
  {
    Manager& m = Manager::Get();
    std::lock_guard guard(m.lock);
    auto cls = FindClass(m, c.className, c.atom, c.instance);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    std::shared_ptr<Window> parent;
    // Such a window has no parent and is not put among the top-level windows, so walks over that
    // list, such as FindWindowW, do not meet it.
    if (c.parent == HWND_MESSAGE) {
      window->messageOnly = true;
    } else if (c.parent) {
      parent = m.Find(c.parent);
      if (!parent) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    } else if (child) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    window->queue = m.OwnQueue();
    window->windowClass = cls;
    window->proc = cls->proc;
    window->wide = cls->wide;
    // Visibility is held back until ShowWindow at the end. Were it set now, ShowWindow would see
    // no change and send no WM_SHOWWINDOW, and a paint could come due before WM_CREATE.
    window->style = c.style & ~WS_VISIBLE;
    window->exStyle = c.exStyle;
    window->instance = c.instance;
    window->text = c.text;
    // The extra bytes are kept in 8-byte slots, rounded up: 12 bytes give (12 + 7) / 8 = 2 slots.
    window->extra.assign(static_cast<std::size_t>(cls->wndExtra + 7) / 8, 0);
    int x = c.x, y = c.y, width = c.width, height = c.height;
    // The default marker in `x` decides for `y` too, and the one in `width` for `height`: a height
    // given beside a default width is dropped.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = kDefaultWidth;
      height = kDefaultHeight;
    }
    window->rect = {x, y, x + width, y + height};
    if (child && parent) {
      window->parent = parent->handle;
      // For a child the menu argument carries its control id, which GetDlgItem searches for.
      window->id = reinterpret_cast<LONG_PTR>(c.menu);
    } else if (parent) {
      // The owner of a top-level window is the top-level window of the one given.
      HWND owner = parent->handle;
      // Climbs to the root, so a message box given a button as its owner belongs to the dialog
      // around that button.
      for (auto p = parent; p && p->parent; p = m.Find(p->parent)) owner = p->parent;
      window->owner = owner;
    }
    // The handle comes from here, so the links in the parent or top-level list can be made only
    // afterwards.
    hwnd = m.Add(window);
    if (child && parent) {
      parent->children.push_back(hwnd);
    } else if (!window->messageOnly) {
      m.TopLevel().push_back(hwnd);
    }
  }
  // Holds what the caller asked for and not what was settled on: `x` may still be CW_USEDEFAULT,
  // and the style still has WS_VISIBLE.
  CREATESTRUCTW cs{c.param, c.instance, c.menu, c.parent == HWND_MESSAGE ? nullptr : c.parent,
                   c.height, c.width, c.y, c.x, static_cast<LONG>(c.style), c.text.c_str(),
                   c.className.c_str(), c.exStyle};
  // A 0 from WM_NCCREATE or -1 from WM_CREATE refuses the window. WM_CREATE is not sent after a
  // refusal by the first, but WM_DESTROY and WM_NCDESTROY follow either.
  if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // A creation handler may have destroyed its own window and still reported success.
  if (!IsWindow(hwnd)) return nullptr;
  SendSizeAndMove(hwnd);
  if (c.style & WS_VISIBLE) ShowWindow(hwnd, (c.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  // Clears what calls inside the handlers may have left, so a caller who checks the last error
  // after a success finds none.
  SetLastError(ERROR_SUCCESS);
  return hwnd;
}

// The window, or null with ERROR_INVALID_WINDOW_HANDLE; under the lock.
std::shared_ptr<Window> Existing(Manager& m, HWND hwnd) {
  auto w = m.Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Under the lock: removes what would still name the handle after the window is gone. Messages sent
// from other threads stay in the queue; ServeSent finds no window for them and fails them, which
// frees their senders.
void DropQueued(Manager& m, Window& w) {
  auto& q = *w.queue;
  std::erase_if(q.posted, [&](const MSG& msg) { return msg.hwnd == w.handle; });
  std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == w.handle; });
  if (q.focus == w.handle) q.focus = nullptr;
  if (q.active == w.handle) q.active = nullptr;
  if (m.foreground == w.handle) m.foreground = nullptr;
}

}  // namespace
}  // namespace platform::ui

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // A class can be given as an atom in place of a pointer, so `className` must not be read as text
  // when an atom was found.
  const ATOM atom = ui::AtomOf(className);
  return ui::Create({exStyle, atom || !className ? u"" : className, atom, windowName ? windowName : u"",
                     style, x, y, width, height, parent, menu, instance, param});
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  const ATOM atom = ui::AtomOf(className);
  return ui::Create({exStyle, atom ? u"" : ui::Widen(className), atom, ui::Widen(windowName), style, x,
                     y, width, height, parent, menu, instance, param});
}

// Only the owning thread may destroy a window. The order is owned windows, hiding, WM_DESTROY,
// children, WM_NCDESTROY, removal, so a parent hears WM_DESTROY while its children still exist and
// WM_NCDESTROY once they are gone. The lock is taken in pieces because procedures run in between.
BOOL DestroyWindow(HWND hwnd) {
  ui::Manager& m = ui::Manager::Get();
  std::vector<HWND> owned, children;
  {
    std::lock_guard guard(m.lock);
    auto w = ui::Existing(m, hwnd);
    if (!w) return FALSE;
    if (w->queue != m.OwnQueue()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A handler that destroys the window again during this call gets TRUE at once, which stops the
    // recursion.
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Gathered first and destroyed later: each destruction takes the lock and changes this very
    // list.
    for (HWND top : m.TopLevel()) {
      if (auto o = m.Find(top); o && o->owner == hwnd) owned.push_back(top);
    }
  }
  for (HWND o : owned) DestroyWindow(o);
  if (IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_HIDE);
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  {
    std::lock_guard guard(m.lock);
    // Read after WM_DESTROY, as its handler may have added or destroyed children.
    if (auto w = m.Find(hwnd)) children = w->children;
  }
  // Last added goes first.
  for (auto it = children.rbegin(); it != children.rend(); ++it) DestroyWindow(*it);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  std::lock_guard guard(m.lock);
  // Looked up again, since the lock was open while the procedures ran.
  auto w = m.Find(hwnd);
  if (!w) return TRUE;
  ui::DropQueued(m, *w);
  if (auto parent = m.Find(w->parent)) std::erase(parent->children, hwnd);
  // Leaves the lists under the same lock as the removal itself: FindWindowW uses the entries of
  // the top-level list without testing whether they still exist.
  std::erase(m.TopLevel(), hwnd);
  m.Remove(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  return m.Find(hwnd) != nullptr;
}

BOOL IsWindowUnicode(HWND hwnd) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  return w && w->wide;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  // Climbs from `hwnd`, so any depth counts, but a window is not its own child.
  for (auto w = m.Find(hwnd); w && w->parent; w = m.Find(w->parent)) {
    if (w->parent == parent) return TRUE;
  }
  return FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = ui::Existing(m, hwnd);
  if (!w) return 0;
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->queue->threadId;
}

HWND GetParent(HWND hwnd) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = ui::Existing(m, hwnd);
  if (!w) return nullptr;
  // The style decides which link is given: a window without WS_CHILD answers with its owner, or
  // null if it has none.
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND hwnd, HWND parent) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = ui::Existing(m, hwnd);
  auto p = parent ? ui::Existing(m, parent) : nullptr;
  // Both windows are looked up before anything is changed, so a bad handle leaves the tree as it
  // was.
  if (!w || (parent && !p)) return nullptr;
  const HWND old = w->parent;
  // The handle leaves its former list before joining the new one, so it stands in one list at a
  // time. With a null `parent` that is the top-level list.
  if (auto o = m.Find(old)) std::erase(o->children, hwnd);
  std::erase(m.TopLevel(), hwnd);
  w->parent = parent;
  if (p) {
    p->children.push_back(hwnd);
  } else {
    m.TopLevel().push_back(hwnd);
  }
  // Null also for a window that was top-level before, so null alone does not show a failure.
  return old;
}

HWND GetWindow(HWND hwnd, UINT command) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = ui::Existing(m, hwnd);
  if (!w) return nullptr;
  if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (command == GW_OWNER) return w->owner;
  // Siblings are the parent's children or, without a parent, the top-level windows, in the order
  // in which they were linked in.
  auto parent = m.Find(w->parent);
  const std::vector<HWND>& siblings = parent ? parent->children : m.TopLevel();
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  // A message-only window is in neither list and has no siblings.
  if (it == siblings.end()) return nullptr;
  switch (command) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return it + 1 == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == siblings.begin() ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = ui::Existing(m, hwnd);
  if (!w) return nullptr;
  // The direct parent, null for a top-level window. Other flags climb to the root, and
  // GA_ROOTOWNER goes on from there along the owners.
  if (flags == GA_PARENT) return w->parent;
  while (w->parent) w = m.Find(w->parent);
  if (flags == GA_ROOTOWNER) {
    while (w->owner) w = m.Find(w->owner);
  }
  return w->handle;
}

// Null stands for the desktop, which fits its use elsewhere: EnumChildWindows takes a null parent
// as the list of top-level windows.
HWND GetDesktopWindow() { return nullptr; }

namespace {

// Under no lock: the children are read afresh at each level, so a callback may destroy windows.
bool Walk(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  // A copy of the list, because the callback runs with the lock open and may change the original.
  std::vector<HWND> children;
  {
    ui::Manager& m = ui::Manager::Get();
    std::lock_guard guard(m.lock);
    if (!parent) {
      children = m.TopLevel();
    } else if (auto w = m.Find(parent)) {
      children = w->children;
    }
  }
  for (HWND child : children) {
    // An earlier callback may have destroyed this one.
    if (!IsWindow(child)) continue;
    if (!proc(child, lParam)) return false;
    // Descends only below a given parent; from null the walk stays with the top-level windows. A
    // callback that returns false ends the walk at every level.
    if (parent && !Walk(child, proc, lParam)) return false;
  }
  return true;
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  return Walk(parent, proc, lParam) ? TRUE : FALSE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  // Collected first, so that the callback runs without the lock and is free to create or destroy
  // windows.
  std::vector<HWND> windows;
  {
    ui::Manager& m = ui::Manager::Get();
    std::lock_guard guard(m.lock);
    for (HWND top : m.TopLevel()) {
      if (auto w = m.Find(top); w && w->queue->threadId == threadId) windows.push_back(top);
    }
  }
  for (HWND w : windows) {
    if (IsWindow(w) && !proc(w, lParam)) return FALSE;
  }
  return TRUE;
}

// A null class or title matches anything, and the first match in list order wins. Classes compare
// through UpperName, titles exactly. The title is the stored text; no WM_GETTEXT is sent.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  for (HWND top : m.TopLevel()) {
    auto w = m.Find(top);
    if (className && ui::UpperName(w->windowClass->name) != ui::UpperName(className)) continue;
    if (windowName && w->text != windowName) continue;
    return top;
  }
  return nullptr;
}

namespace {

LONG_PTR GetLong(HWND hwnd, int index) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = ui::Existing(m, hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // Going through LONG extends the sign, so a style with its top bit set comes back negative, as
    // the 32-bit form gives it.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default: break;
  }
  // Other indices are byte offsets into the extra slots and must be multiples of 8: with 2 slots,
  // 0 and 8 are accepted, while 4 and 16 fail.
  if (index < 0 || index % 8 != 0 || static_cast<std::size_t>(index / 8) >= w->extra.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return w->extra[static_cast<std::size_t>(index / 8)];
}

// Returns the value replaced, or 0 on failure. Nothing is sent or repainted here, so a caller who
// changes the style has to see to that.
LONG_PTR SetLong(HWND hwnd, int index, LONG_PTR value, bool wide) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = ui::Existing(m, hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      // The form goes with the procedure: text messages are converted by it, so the two must
      // change together.
      w->wide = wide;
      // Recorded so that CallWindowProcW and CallWindowProcA know the form of this procedure when
      // a later subclass calls on to it.
      ui::RecordProcForm(w->proc, wide);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      old = reinterpret_cast<LONG_PTR>(w->owner);
      w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID: old = w->id; w->id = value; return old;
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA: old = w->userData; w->userData = value; return old;
    default: break;
  }
  if (index < 0 || index % 8 != 0 || static_cast<std::size_t>(index / 8) >= w->extra.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  old = w->extra[static_cast<std::size_t>(index / 8)];
  w->extra[static_cast<std::size_t>(index / 8)] = value;
  return old;
}

}  // namespace

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) { return GetLong(hwnd, index); }
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) { return GetLong(hwnd, index); }
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) { return SetLong(hwnd, index, value, true); }
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) { return SetLong(hwnd, index, value, false); }
// Cuts the value to 32 bits, so pointers and handles need the LongPtr functions.
LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetLong(hwnd, index)); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) { return static_cast<LONG>(SetLong(hwnd, index, value, true)); }

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Goes through the window's procedure, which decides what to do with the text. Null becomes an
  // empty text, since a null pointer would reach the procedure as it is.
  return static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int size) {
  if (!text || size <= 0) return 0;
  // If the send fails, the caller still finds an empty, terminated text.
  text[0] = 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextA(HWND hwnd, LPSTR text, int size) {
  if (!text || size <= 0) return 0;
  text[0] = 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

// The length is counted in the caller's form: when the procedure has the other one, the text is
// converted and measured.
int GetWindowTextLengthW(HWND hwnd) { return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)); }
int GetWindowTextLengthA(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// Returns whether the window was visible before, not whether the call succeeded. The style changes
// under the lock; sizing, messages, repainting and activation follow with it open.
BOOL ShowWindow(HWND hwnd, int command) {
  bool was = false, show = command != SW_HIDE, changed = false;
  {
    ui::Manager& m = ui::Manager::Get();
    std::lock_guard guard(m.lock);
    auto w = ui::Existing(m, hwnd);
    if (!w) return FALSE;
    was = (w->style & WS_VISIBLE) != 0;
    // A message-only window stays hidden whatever the command.
    if (w->messageOnly) show = false;
    changed = was != show;
    if (show) {
      w->style |= WS_VISIBLE;
    } else {
      w->style &= ~WS_VISIBLE;
    }
    // Hiding and plain showing keep the minimised or maximised state, as on Win32; the
    // other commands set the state they name.
    if (command != SW_HIDE && command != SW_SHOW && command != SW_SHOWNA) {
      // Both bits go before one is set, so the two states exclude each other and a command that
      // names neither restores the window.
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
      if (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE) w->style |= WS_MINIMIZE;
      if (command == SW_SHOWMAXIMIZED) w->style |= WS_MAXIMIZE;
    }
    if (!show && w->queue->focus && (w->queue->focus == hwnd)) w->queue->focus = nullptr;
  }
  // The size is set before WM_SHOWWINDOW goes out, so the handler already sees the maximised
  // window.
  if (command == SW_SHOWMAXIMIZED) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(hwnd, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Showing a visible window or hiding a hidden one sends no WM_SHOWWINDOW and repaints nothing.
  if (changed) {
    SendMessageW(hwnd, WM_SHOWWINDOW, show, 0);
    if (show) InvalidateRect(hwnd, nullptr, TRUE);
    HWND parent = GetAncestor(hwnd, GA_PARENT);
    // The parent paints the area the window has uncovered or taken.
    if (parent) InvalidateRect(parent, nullptr, TRUE);
  }
  // The style is read again because the handlers may have changed it or destroyed the window.
  // Children are not activated, nor are windows shown by the two commands that exclude it.
  if (show && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
    SetActiveWindow(hwnd);
  }
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  if (!w) return FALSE;
  // Every ancestor must be visible as well: a button with WS_VISIBLE inside a hidden dialog gives
  // FALSE.
  for (; w; w = m.Find(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!w->parent) break;
  }
  return TRUE;
}

// For an unknown window the style reads as 0, so the answer is FALSE.
BOOL IsIconic(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE; }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled = false, losesFocus = false;
  {
    ui::Manager& m = ui::Manager::Get();
    std::lock_guard guard(m.lock);
    auto w = ui::Existing(m, hwnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // Already in the state asked for: no message and no repaint. As in Win32, the result tells
    // whether the window was disabled before.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
      // Only noted here, as SetFocus takes the lock itself.
      losesFocus = w->queue->focus == hwnd;
    }
  }
  if (losesFocus) SetFocus(nullptr);
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  // Its erase paints over its children's part of the surface: they paint again too (a dialog
  // disabled and enabled again around a modal one shows whole).
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  return w && !(w->style & WS_DISABLED);
}

// The focus belongs to the calling thread's queue, so a window of another thread is refused. Null
// takes the focus away. The new focus is stored before any message goes out, so GetFocus inside
// WM_KILLFOCUS already gives the new window.
HWND SetFocus(HWND hwnd) {
  HWND old = nullptr;
  {
    ui::Manager& m = ui::Manager::Get();
    std::lock_guard guard(m.lock);
    auto q = m.OwnQueue();
    if (hwnd) {
      auto w = ui::Existing(m, hwnd);
      if (!w) return nullptr;
      if (w->queue != q) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return nullptr;
      }
      // A disabled window is refused without setting the last error, and the focus stays where it
      // was.
      if (w->style & WS_DISABLED) return nullptr;
    }
    old = q->focus;
    // Setting the same focus again sends nothing, which also stops handlers that set it in a
    // circle.
    if (old == hwnd) return old;
    q->focus = hwnd;
  }
  // A control draws its focus: both paint again.
  const auto repaint = [](HWND w) {
    if (w && (GetWindowLongW(w, GWL_STYLE) & WS_CHILD)) InvalidateRect(w, nullptr, FALSE);
  };
  // The old window is told before the new one, and each is given the other's handle.
  if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  repaint(old);
  if (hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  repaint(hwnd);
  return old;
}

HWND GetFocus() {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  return m.OwnQueue()->focus;
}

HWND GetActiveWindow() {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  return m.OwnQueue()->active;
}

// Each thread has its own active window while the foreground is shared by all, and this sets both.
// They are stored before the messages, so a handler that asks finds the new window.
HWND SetActiveWindow(HWND hwnd) {
  HWND old = nullptr;
  {
    ui::Manager& m = ui::Manager::Get();
    std::lock_guard guard(m.lock);
    auto q = m.OwnQueue();
    if (hwnd && !ui::Existing(m, hwnd)) return nullptr;
    old = q->active;
    if (old == hwnd) return old;
    q->active = hwnd;
    m.foreground = hwnd;
  }
  // The window losing activation hears of it first.
  if (old && IsWindow(old)) SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  if (hwnd) SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  return old;
}

BOOL SetForegroundWindow(HWND hwnd) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  if (!ui::Existing(m, hwnd)) return FALSE;
  // Only recorded: the active window stays as it is and no WM_ACTIVATE is sent.
  m.foreground = hwnd;
  return TRUE;
}

HWND GetForegroundWindow() {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  return m.foreground;
}

HWND GetDlgItem(HWND dialog, int id) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = ui::Existing(m, dialog);
  if (!w) return nullptr;
  // Looks at direct children only, and the first with the id wins.
  for (HWND child : w->children) {
    if (auto c = m.Find(child); c && static_cast<int>(c->id) == id) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  // A missing item gives 0, as a procedure may too; the last error set by GetDlgItem tells them
  // apart.
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) { return SetWindowTextW(GetDlgItem(dialog, id), text); }
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) { return SetWindowTextA(GetDlgItem(dialog, id), text); }
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int size) {
  return static_cast<UINT>(GetWindowTextW(GetDlgItem(dialog, id), text, size));
}
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
  return static_cast<UINT>(GetWindowTextA(GetDlgItem(dialog, id), text, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits read differently: 0xFFFFFFFF is written as -1 when signed and as 4294967295 when
  // not.
  const std::string text = isSigned ? std::to_string(static_cast<INT>(value)) : std::to_string(value);
  return SetDlgItemTextA(dialog, id, text.c_str());
}

// Accepts spaces, a minus if signed, digits and closing spaces, and nothing else. A field that
// fails gives 0, which `translated` tells from a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  char text[64] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  if (isSigned && *p == '-') {
    negative = true;
    ++p;
  }
  unsigned long long value = 0;
  bool digits = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    digits = true;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    // Stops before more digits could overflow the sum. The digit at hand is not stepped over, so
    // the end test below fails as well.
    if (value > 0xFFFFFFFFull) break;
  }
  while (*p == ' ') ++p;
  // A signed value may reach 0x7FFFFFFF, or 0x80000000 behind a minus: -2147483648 is accepted and
  // 2147483648 is not. Without digits, as in an empty field, it fails.
  const bool ok = digits && !*p && (isSigned ? value <= (negative ? 0x80000000ull : 0x7FFFFFFFull) : value <= 0xFFFFFFFFull);
  if (translated) *translated = ok ? TRUE : FALSE;
  if (!ok) return 0;
  // Negated in 64 bits, where 0x80000000 has a negative too, then cut to 32: -5 becomes
  // 0xFFFFFFFB.
  return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}
