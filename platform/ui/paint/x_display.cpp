// The X display: a thread of its own owns the Xlib connection; paints only mark windows dirty.
#include <poll.h>
#include <unistd.h>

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
#include "platform/ui/display.h"
#include "platform/ui/messages.h"
#include "platform/ui/render.h"

// Last: Xlib's macros (Status, Bool, None, ...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

  bool Flush(DWORD timeoutMs) {
    std::unique_lock guard(lock_);
    if (!display_) return true;
    const unsigned long long target = ++requested_;
    Wake();
    return done_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                          [&] { return flushed_ >= target; });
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

  static WPARAM VirtualKey(KeySym key) {
    if (key >= XK_a && key <= XK_z) return 'A' + (key - XK_a);
    if (key >= XK_A && key <= XK_Z) return 'A' + (key - XK_A);
    if (key >= XK_0 && key <= XK_9) return '0' + (key - XK_0);
    switch (key) {
      case XK_Return: return VK_RETURN;
      case XK_Escape: return VK_ESCAPE;
      case XK_Tab: return VK_TAB;
      case XK_BackSpace: return VK_BACK;
      case XK_Delete: return VK_DELETE;
      case XK_Left: return VK_LEFT;
      case XK_Right: return VK_RIGHT;
      case XK_Up: return VK_UP;
      case XK_Down: return VK_DOWN;
      case XK_Home: return VK_HOME;
      case XK_End: return VK_END;
      case XK_space: return VK_SPACE;
      case XK_Shift_L:
      case XK_Shift_R: return VK_SHIFT;
      case XK_F1: return VK_F1;
      default: return 0;
    }
  }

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

  void Mouse(HWND top, int x, int y, UINT message, WPARAM keys) {
    RECT r{};
    GetWindowRect(top, &r);
    POINT screen{r.left + x, r.top + y};
    HWND target = message == WM_LBUTTONUP || message == WM_RBUTTONUP ? pressed_ : nullptr;
    if (!target) target = WindowFromPoint(screen);
    if (!target) return;
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) pressed_ = target;
    if (message == WM_LBUTTONUP || message == WM_RBUTTONUP) pressed_ = nullptr;
    POINT client = screen;
    ScreenToClient(target, &client);
    PostMessageW(target, message, keys, MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
  }

  void Handle(XEvent& event) {
    HWND top = TopOf(event.xany.window);
    if (!top) return;
    switch (event.type) {
      case Expose: Put(top); break;
      case ButtonPress:
      case ButtonRelease: {
        const bool down = event.type == ButtonPress;
        if (event.xbutton.button == Button1) {
          Mouse(top, event.xbutton.x, event.xbutton.y, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0);
        } else if (event.xbutton.button == Button3) {
          Mouse(top, event.xbutton.x, event.xbutton.y, down ? WM_RBUTTONDOWN : WM_RBUTTONUP, 0);
        }
        break;
      }
      case MotionNotify:
        Mouse(top, event.xmotion.x, event.xmotion.y, WM_MOUSEMOVE,
              (event.xmotion.state & Button1Mask) ? MK_LBUTTON : 0);
        break;
      case KeyPress:
      case KeyRelease: {
        const WPARAM key = VirtualKey(XLookupKeysym(&event.xkey, 0));
        if (key) PostMessageW(FocusOf(top), event.type == KeyPress ? WM_KEYDOWN : WM_KEYUP, key, 1);
        break;
      }
      case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_) PostMessageW(top, WM_CLOSE, 0, 0);
        break;
      default: break;
    }
  }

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
  HWND pressed_ = nullptr;
  std::atomic<bool> lost_{false};
};

[[maybe_unused]] const bool displayObserverInstalled =
    (SetPaintObserver([](HWND top) { XDisplay::Get().Painted(top); }), true);

}  // namespace

bool FlushDisplay(DWORD timeoutMs) { return XDisplay::Get().Flush(timeoutMs); }

}  // namespace platform::ui
