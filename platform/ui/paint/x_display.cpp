// The X display: a thread of its own owns the Xlib connection; paints only mark windows dirty.
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/ui/controls.h"
#include "platform/ui/core/manager.h"
#include "platform/ui/cursor.h"
#include "platform/ui/display.h"
#include "platform/ui/messages.h"
#include "platform/ui/render.h"

// Last: Xlib's macros (Status, Bool, None, ...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace platform::ui {

namespace {

class XDisplay {
 public:
  static XDisplay& Get() {
    static XDisplay* display = new XDisplay;  // runs for the life of the process
    return *display;
  }

  // A top-level window painted (any thread).
  void Painted(HWND top) {
    std::lock_guard guard(lock_);
    if (!started_) Start();
    if (!display_) return;
    dirty_.insert(top);
    ++requested_;
    Wake();
  }

  bool Present() {
    std::lock_guard guard(lock_);
    if (!started_) Start();
    return display_ && !lost_;
  }

  bool Flush(DWORD timeoutMs) {
    std::unique_lock guard(lock_);
    if (!started_) Start();  // windows shown before any paint are on screen too
    if (!display_) return true;
    const unsigned long long target = ++requested_;
    Wake();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done_.wait_for(guard, std::chrono::milliseconds(kServePeriod), [&] { return flushed_ >= target; })) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // The display's thread may be asking this one (a hit test): served meanwhile.
      guard.unlock();
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      guard.lock();
    }
    return true;
  }

 private:
  XDisplay() = default;

  // Under lock_.
  void Start() {
    started_ = true;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return;
    display_ = XOpenDisplay(name);
    if (!display_ || pipe(wake_) != 0) {
      if (display_) XCloseDisplay(display_);
      display_ = nullptr;
      return;
    }
    deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    arrow_ = XCreateFontCursor(display_, XC_left_ptr);
    beam_ = XCreateFontCursor(display_, XC_xterm);
    watch_ = XCreateFontCursor(display_, XC_watch);
    ReadKeyboard();
    // A server that goes away ends the display, not the process: the handlers return instead
    // of exiting.
    XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(display_, [](Display*, void* self) { static_cast<XDisplay*>(self)->Lost(); },
                           this);
    std::thread([this] { Run(); }).detach();
  }

  void Wake() {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(wake_[1], &byte, 1);
  }

  // The connection broke: the display thread stops using it and the windows stay headless.
  void Lost() {
    lost_ = true;
    std::lock_guard guard(lock_);
    flushed_ = ~0ull;
    done_.notify_all();
  }

  void Run() {
    while (!lost_) {
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      poll(fds, 2, 100);  // ms: windows shown, moved or hidden are followed at this pace too
      if (fds[1].revents & POLLIN) {
        char buffer[64];
        [[maybe_unused]] ssize_t n = read(wake_[0], buffer, sizeof buffer);
      }
      std::set<HWND> dirty;
      unsigned long long requested;
      {
        std::lock_guard guard(lock_);
        dirty.swap(dirty_);
        requested = requested_;
      }
      Follow(dirty);
      for (HWND top : dirty) Put(top);
      while (!lost_ && XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        Handle(event);
      }
      if (!lost_) XSync(display_, False);
      {
        std::lock_guard guard(lock_);
        if (!lost_) flushed_ = requested;
      }
      done_.notify_all();
    }
  }

  // X windows for the visible top-level windows, none for the others.
  void Follow(std::set<HWND>& dirty) {
    std::vector<HWND> tops;
    {
      Manager& m = Manager::Get();
      std::lock_guard guard(m.lock);
      tops = m.TopLevel();
    }
    std::set<HWND> shown;
    for (HWND top : tops) {
      RECT r{};
      if (!IsWindowVisible(top) || !GetWindowRect(top, &r) || r.right <= r.left || r.bottom <= r.top) {
        continue;
      }
      shown.insert(top);
      auto it = windows_.find(top);
      const int w = r.right - r.left, h = r.bottom - r.top;
      if (it == windows_.end()) {
        ::Window x = XCreateSimpleWindow(display_, DefaultRootWindow(display_), r.left, r.top, w, h, 0, 0, 0);
        XSetWMProtocols(display_, x, &deleteWindow_, 1);
        XSelectInput(display_, x, ExposureMask | ButtonPressMask | ButtonReleaseMask |
                                      PointerMotionMask | KeyPressMask | KeyReleaseMask);
        XDefineCursor(display_, x, arrow_);
        XStoreName(display_, x, Narrow(TextOf(top)).c_str());
        XMapWindow(display_, x);
        windows_[top] = {x, r};
        dirty.insert(top);
      } else if (it->second.rect.left != r.left || it->second.rect.top != r.top ||
                 it->second.rect.right != r.right || it->second.rect.bottom != r.bottom) {
        XMoveResizeWindow(display_, it->second.window, r.left, r.top, w, h);
        it->second.rect = r;
        dirty.insert(top);
      }
    }
    for (auto it = windows_.begin(); it != windows_.end();) {
      if (shown.count(it->first)) {
        ++it;
        continue;
      }
      XDestroyWindow(display_, it->second.window);
      it = windows_.erase(it);
    }
  }

  void Put(HWND top) {
    auto it = windows_.find(top);
    if (it == windows_.end()) return;
    gdi::Surface surface = TopLevelSurface(top);
    if (surface.empty()) return;
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    XImage* image = XCreateImage(display_, visual, DefaultDepth(display_, DefaultScreen(display_)),
                                 ZPixmap, 0, reinterpret_cast<char*>(surface.data()),
                                 surface.width(), surface.height(), 32, surface.width() * 4);
    if (!image) return;
    XPutImage(display_, it->second.window, DefaultGC(display_, DefaultScreen(display_)), image, 0, 0, 0,
              0, surface.width(), surface.height());
    image->data = nullptr;  // the surface owns the pixels
    XDestroyImage(image);
  }

  HWND TopOf(::Window x) const {
    for (const auto& [top, shown] : windows_) {
      if (shown.window == x) return top;
    }
    return nullptr;
  }

  // The virtual key of a key by its unshifted symbol (0: none); `extended` for the right Alt.
  static WPARAM VirtualKey(KeySym key, bool* extended) {
    *extended = false;
    if (key >= XK_a && key <= XK_z) return 'A' + (key - XK_a);
    if (key >= XK_A && key <= XK_Z) return 'A' + (key - XK_A);
    if (key >= XK_0 && key <= XK_9) return '0' + (key - XK_0);
    if (key >= XK_F1 && key <= XK_F12) return VK_F1 + (key - XK_F1);
    switch (key) {
      case XK_Return:
      case XK_KP_Enter: return VK_RETURN;
      case XK_Escape: return VK_ESCAPE;
      case XK_Tab:
      case XK_ISO_Left_Tab: return VK_TAB;
      case XK_BackSpace: return VK_BACK;
      case XK_Delete:
      case XK_KP_Delete: return VK_DELETE;
      case XK_Insert: return VK_INSERT;
      case XK_Left: return VK_LEFT;
      case XK_Right: return VK_RIGHT;
      case XK_Up: return VK_UP;
      case XK_Down: return VK_DOWN;
      case XK_Home: return VK_HOME;
      case XK_End: return VK_END;
      case XK_Prior: return VK_PRIOR;
      case XK_Next: return VK_NEXT;
      case XK_space: return VK_SPACE;
      case XK_Shift_L:
      case XK_Shift_R: return VK_SHIFT;
      case XK_Control_L:
      case XK_Control_R: return VK_CONTROL;
      case XK_Alt_L:
      case XK_Meta_L: return VK_MENU;
      case XK_Alt_R:
      case XK_ISO_Level3_Shift:
      case XK_Mode_switch: *extended = true; return VK_MENU;
      case XK_Caps_Lock: return VK_CAPITAL;
      case XK_semicolon: return VK_OEM_1;
      case XK_equal: return VK_OEM_PLUS;
      case XK_comma: return VK_OEM_COMMA;
      case XK_minus: return VK_OEM_MINUS;
      case XK_period: return VK_OEM_PERIOD;
      case XK_slash: return VK_OEM_2;
      case XK_grave: return VK_OEM_3;
      case XK_bracketleft: return VK_OEM_4;
      case XK_backslash: return VK_OEM_5;
      case XK_bracketright: return VK_OEM_6;
      case XK_apostrophe: return VK_OEM_7;
      case XK_less: return VK_OEM_102;
      default: return key > XK_space && key <= 0xFF ? VK_OEM_8 : 0;  // a Latin-1 mark of another layout
    }
  }

  // The characters of every key (X key code) with Shift, Caps Lock and AltGr (the modifier
  // that holds the third level's key), as the server's keyboard mapping gives them.
  void ReadKeyboard() {
    unsigned altGr = 0;
    if (XModifierKeymap* map = XGetModifierMapping(display_)) {
      const KeyCode level3 = XKeysymToKeycode(display_, XK_ISO_Level3_Shift);
      const KeyCode mode = XKeysymToKeycode(display_, XK_Mode_switch);
      for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
          const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
          if (code && (code == level3 || code == mode)) altGr = 1u << modifier;
        }
      }
      XFreeModifiermap(map);
    }
    Layout layout{};
    for (int code = 8; code < 256; ++code) {
      for (unsigned held = 0; held < 8; ++held) {
        XKeyEvent key{};
        key.type = KeyPress;
        key.display = display_;
        key.keycode = static_cast<unsigned>(code);
        key.state = ((held & kShift) ? ShiftMask : 0) | ((held & kCapsLock) ? LockMask : 0) |
                    ((held & kAltGr) ? altGr : 0);
        char text[8] = {};
        KeySym symbol = NoSymbol;
        XLookupString(&key, text, sizeof text, &symbol, nullptr);
        layout[code][held] = Character(symbol);
      }
    }
    std::lock_guard guard(LayoutLock());
    Keyboard() = layout;
  }

  // The character a key symbol types (Latin-1 and Unicode symbols), or 0.
  static char16_t Character(KeySym symbol) {
    if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF)) return static_cast<char16_t>(symbol);
    if (symbol >= 0x1000100 && symbol <= 0x100FFFF) return static_cast<char16_t>(symbol - 0x1000000);
    if (symbol == XK_EuroSign) return u'\u20AC';
    return 0;
  }

  static constexpr unsigned kShift = 1, kCapsLock = 2, kAltGr = 4;
  using Layout = std::array<std::array<char16_t, 8>, 256>;
  static std::mutex& LayoutLock() {
    static std::mutex lock;
    return lock;
  }
  static Layout& Keyboard() {
    static Layout layout{};
    return layout;
  }

 public:
  static char16_t TypedCharacter(UINT scanCode, bool shift, bool capsLock, bool altGr) {
    std::lock_guard guard(LayoutLock());
    return scanCode < 256 ? Keyboard()[scanCode][(shift ? kShift : 0) | (capsLock ? kCapsLock : 0) | (altGr ? kAltGr : 0)] : 0;
  }

 private:
  // Read here, not through WM_GETTEXT: the window's thread may be waiting for this one.
  static std::u16string TextOf(HWND top) {
    Manager& m = Manager::Get();
    std::lock_guard guard(m.lock);
    auto w = m.Find(top);
    return w ? w->text : std::u16string();
  }

  static HWND FocusOf(HWND top) {
    Manager& m = Manager::Get();
    std::lock_guard guard(m.lock);
    auto w = m.Find(top);
    return w && w->queue && w->queue->focus ? w->queue->focus : top;
  }

  // Keys go to the thread of the window: it gives each to its focus window when it takes it,
  // so a key that moves the focus (Tab) sends the next keys to the new one.
  static void PostKey(HWND top, UINT message, WPARAM key, LPARAM flags) {
    PostThreadMessageW(GetWindowThreadProcessId(top, nullptr), message, key, flags);
  }

  // Whether the window and every ancestor take input (a modal window's owner does not).
  static bool TakesInput(HWND hwnd) {
    for (HWND w = hwnd; w; w = GetParent(w)) {
      if (!IsWindowEnabled(w)) return false;
      if (!(GetWindowLongW(w, GWL_STYLE) & WS_CHILD)) break;
    }
    return true;
  }

  static bool WantsDoubleClicks(HWND hwnd) {
    Manager& m = Manager::Get();
    std::lock_guard guard(m.lock);
    auto w = m.Find(hwnd);
    return w && w->windowClass && (w->windowClass->style & CS_DBLCLKS);
  }

  static bool IsEdit(HWND hwnd) {
    char16_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    return std::u16string(UpperName(name)) == u"EDIT";
  }

  static WPARAM KeysOf(unsigned state) {
    return ((state & Button1Mask) ? MK_LBUTTON : 0) | ((state & Button3Mask) ? MK_RBUTTON : 0) |
           ((state & ShiftMask) ? MK_SHIFT : 0) | ((state & ControlMask) ? MK_CONTROL : 0);
  }

  // A mouse event at the X window's point: to the window that holds the pressed button, else
  // to the window under the pointer, in its client coordinates.
  void Mouse(HWND top, const XEvent& event) {
    const bool motion = event.type == MotionNotify;
    const int x = motion ? event.xmotion.x : event.xbutton.x, y = motion ? event.xmotion.y : event.xbutton.y;
    const unsigned state = motion ? event.xmotion.state : event.xbutton.state;
    RECT r{};
    GetWindowRect(top, &r);
    POINT screen{r.left + x, r.top + y};
    if (motion && !(state & (Button1Mask | Button3Mask))) pressed_ = nullptr;
    HWND target = pressed_ && IsWindow(pressed_) ? pressed_ : WindowFromPoint(screen);
    if (motion) ShowCursorOf(event.xmotion.window, target);
    if (!target || !TakesInput(target)) return;
    POINT client = screen;
    ScreenToClient(target, &client);
    const LPARAM at = MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
    if (motion) {
      PostMessageW(target, WM_MOUSEMOVE, KeysOf(state), at);
      return;
    }
    const unsigned button = event.xbutton.button;
    const bool down = event.type == ButtonPress;
    if (button == Button4 || button == Button5) {
      if (!down) return;
      const auto delta = static_cast<SHORT>(button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA);
      const HWND focus = FocusOf(top);
      PostMessageW(focus, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(KeysOf(state)), static_cast<WORD>(delta)),
                   MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
      return;
    }
    if (button != Button1 && button != Button3) return;
    const bool left = button == Button1;
    WPARAM keys = KeysOf(state);
    const WPARAM mask = left ? MK_LBUTTON : MK_RBUTTON;
    keys = down ? keys | mask : keys & ~mask;
    UINT message = left ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    if (down && left) {
      // A second press on the same window, soon and near the first, is a double click.
      const bool twice = target == lastPress_.window && event.xbutton.time - lastPress_.time <= kDoubleClickTime &&
                         std::abs(x - lastPress_.x) <= kDoubleClickDistance &&
                         std::abs(y - lastPress_.y) <= kDoubleClickDistance;
      if (twice && WantsDoubleClicks(target)) message = WM_LBUTTONDBLCLK;
      lastPress_ = twice ? Press{} : Press{target, event.xbutton.time, x, y};
    }
    pressed_ = down ? target : nullptr;
    PostMessageW(target, message, keys, at);
  }

  // The pointer's shape over the window: the wait cursor while one is up, the I-beam over an
  // edit, else the arrow.
  void ShowCursorOf(::Window x, HWND target) {
    const Cursor shape = WaitCursorDepth() > 0 ? watch_ : target && IsEdit(target) ? beam_ : arrow_;
    if (shape == shown_) return;
    XDefineCursor(display_, x, shape);
    shown_ = shape;
  }

  void Key(HWND top, XKeyEvent& key) {
    bool extended = false;
    const WPARAM vk = VirtualKey(XLookupKeysym(&key, 0), &extended);
    if (!vk) return;
    const bool down = key.type == KeyPress;
    if (down && vk != VK_CAPITAL && ((key.state & LockMask) != 0) != capsLock_) {
      // Caps Lock was switched where this display did not see it: the thread's toggle follows.
      PostKey(top, WM_KEYDOWN, VK_CAPITAL, 1);
      PostKey(top, WM_KEYUP, VK_CAPITAL, kReleased);
      capsLock_ = !capsLock_;
    }
    if (down && vk == VK_CAPITAL) capsLock_ = !capsLock_;
    const LPARAM flags = 1 | static_cast<LPARAM>(key.keycode & 0xFF) << 16 | (extended ? LPARAM{1} << 24 : 0);
    PostKey(top, down ? WM_KEYDOWN : WM_KEYUP, vk, down ? flags : flags | kReleased);
  }

  void Handle(XEvent& event) {
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      if (event.xmapping.request != MappingPointer) ReadKeyboard();
      return;
    }
    HWND top = TopOf(event.xany.window);
    if (!top) return;
    switch (event.type) {
      case Expose:
        // Uncovered or mapped: the whole tree paints again, and its paint comes on screen.
        if (event.xexpose.count == 0) RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        break;
      case ButtonPress:
      case ButtonRelease:
      case MotionNotify: Mouse(top, event); break;
      case KeyPress:
      case KeyRelease: Key(top, event.xkey); break;
      case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_) PostMessageW(top, WM_CLOSE, 0, 0);
        break;
      default: break;
    }
  }

  static constexpr int kServePeriod = 10;  // ms between the sends a flush serves
  static constexpr Time kDoubleClickTime = 500;  // ms, as the platform's default
  static constexpr int kDoubleClickDistance = 4;  // pixels either way
  static constexpr LPARAM kReleased = LPARAM{3} << 30;  // a key-up's previous state and transition

  struct Press {
    HWND window = nullptr;
    Time time = 0;
    int x = 0, y = 0;
  };

  struct Shown {
    ::Window window;
    RECT rect;
  };

  std::mutex lock_;
  std::condition_variable done_;
  bool started_ = false;
  Display* display_ = nullptr;
  int wake_[2] = {-1, -1};
  std::set<HWND> dirty_;
  unsigned long long requested_ = 0, flushed_ = 0;
  // The display thread's own.
  Atom deleteWindow_ = 0;
  std::map<HWND, Shown> windows_;
  HWND pressed_ = nullptr;  // gets the moves and the release of the press
  Press lastPress_;
  bool capsLock_ = false;  // as the windows' threads were told
  Cursor arrow_ = 0, beam_ = 0, watch_ = 0, shown_ = 0;
  std::atomic<bool> lost_{false};
};

[[maybe_unused]] const bool displayObserverInstalled =
    (SetPaintObserver([](HWND top) { XDisplay::Get().Painted(top); }), SetKeyboardLayout(&XDisplay::TypedCharacter),
     true);

}  // namespace

bool DisplayPresent() { return XDisplay::Get().Present(); }
bool FlushDisplay(DWORD timeoutMs) { return XDisplay::Get().Flush(timeoutMs); }

}  // namespace platform::ui
