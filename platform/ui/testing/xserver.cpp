/*
 * Runs a private Xvfb for the test process and drives it with synthetic mouse and keyboard events,
 * so that input reaches the windows through a real X server. XServer::Shared starts the server
 * once and points DISPLAY at it; the input methods then queue XTest events on a separate
 * connection and end with Sync. FirstModal and Answerer supply the person: one runs a script
 * inside the first modal loop, the other watches from its own thread for an owned window and
 * answers it.
 */
#include "platform/ui/testing/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <utility>

#include "platform/ui/dialog.h"
#include "platform/ui/display.h"
#include "platform/ui/testing/driver.h"

// Last: Xlib's macros must not reach the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace platform::ui::testing {
namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr int kStartTimeout = 20000;  // ms for Xvfb to say its display number
constexpr DWORD kFlush = 20000;       // ms for the display to put what was painted
constexpr int kAnswerWait = 20000;    // ms a person waits for a window to answer
constexpr int kLookPeriod = 10;       // ms between two looks for it

// The class holds its connection as void*, which keeps Xlib's header and macros out of xserver.h.
Display* X(void* display) { return static_cast<Display*>(display); }

// Starts Xvfb on a free display number it picks and reports; the number, or empty.
std::string StartXvfb(int* pid) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  *pid = fork();
  if (*pid == 0) {
    close(fds[0]);
    // Ends with the test process however that ends, and holds none of its outputs (a test
    // runner waits for them to close). Quiet: it reports each display number it finds taken
    // on its way to a free one.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    // The pipe's write end stays open across exec, so its number is still valid in Xvfb, which
    // writes the chosen display number there.
    const std::string fd = std::to_string(fds[1]);
    execl(kXvfb, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    // Reached when exec fails. _exit skips the exit handlers and stdio buffers copied from the
    // test process; the closed pipe then tells the parent that no number is coming.
    _exit(127);
  }
  // The parent drops its copy of the write end; otherwise read would not see end of file when Xvfb
  // dies early.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The timeout applies to each wait for a byte, not to the whole number. "12\n" yields "12".
  while (poll(&p, 1, kStartTimeout) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  return number;
}

}  // namespace

XServer* XServer::Shared(std::string* reason) {
  static XServer* server = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    // Set before the attempt, so a failure is remembered as well and later calls return the same
    // reason without another start.
    tried = true;
    if (access(kXvfb, X_OK) != 0) {
      failure = "Xvfb is not installed (the xvfb package)";
    } else {
      auto* made = new XServer;
      const std::string number = StartXvfb(&made->pid_);
      const std::string name = ":" + number;
      made->display_ = number.empty() ? nullptr : XOpenDisplay(name.c_str());
      int event = 0, error = 0, major = 0, minor = 0;
      if (!made->display_ || !XTestQueryExtension(X(made->display_), &event, &error, &major, &minor)) {
        failure = number.empty() ? "Xvfb did not start" : "Xvfb has no XTest extension";
        // The destructor copes with a half-made server: it closes a connection if there is one and
        // stops the child if it was started.
        delete made;
      } else {
        // Overwrites an inherited DISPLAY, so the windows under test open on this server and not
        // on the user's desktop.
        setenv("DISPLAY", name.c_str(), 1);
        server = made;
        // Stopped when the process ends, after the tests.
        std::atexit([] { delete server; });
      }
    }
  }
  if (!server && reason) *reason = failure;
  return server;
}

XServer::~XServer() {
  if (display_) XCloseDisplay(X(display_));
  // The check matters: kill with a pid of -1 would signal every process this one is allowed to
  // signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

void XServer::Sync() { XSync(X(display_), False); }

void XServer::MoveTo(POINT screen) {
  // Screen -1 means the one the pointer is on. The last argument is a delay in milliseconds;
  // CurrentTime is 0, so there is none.
  XTestFakeMotionEvent(X(display_), -1, screen.x, screen.y, CurrentTime);
  Sync();
}

void XServer::Click(POINT screen, int button) {
  MoveTo(screen);
  XTestFakeButtonEvent(X(display_), static_cast<unsigned>(button), True, CurrentTime);
  XTestFakeButtonEvent(X(display_), static_cast<unsigned>(button), False, CurrentTime);
  Sync();
}

void XServer::DoubleClick(POINT screen) {
  Click(screen);
  Click(screen);
}

void XServer::Drag(POINT from, POINT to) {
  MoveTo(from);
  XTestFakeButtonEvent(X(display_), 1, True, CurrentTime);
  constexpr int kSteps = 8;
  for (int k = 1; k <= kSteps; ++k) {
    // Multiplying before dividing keeps rounding from adding up, and the last step lands exactly
    // on `to`: from 10 to 50 it visits 15, 20, ... 50.
    XTestFakeMotionEvent(X(display_), -1, from.x + (to.x - from.x) * k / kSteps,
                         from.y + (to.y - from.y) * k / kSteps, CurrentTime);
  }
  XTestFakeButtonEvent(X(display_), 1, False, CurrentTime);
  Sync();
}

void XServer::Wheel(POINT screen, int notches) {
  MoveTo(screen);
  // X reports wheel notches as clicks of button 4 (up) and 5 (down), so -3 becomes three clicks of
  // button 5.
  const unsigned button = notches > 0 ? 4 : 5;
  for (int k = 0; k < std::abs(notches); ++k) {
    XTestFakeButtonEvent(X(display_), button, True, CurrentTime);
    XTestFakeButtonEvent(X(display_), button, False, CurrentTime);
  }
  Sync();
}

void XServer::Press(unsigned long keysym, bool down) {
  const KeyCode code = XKeysymToKeycode(X(display_), keysym);
  if (code) XTestFakeKeyEvent(X(display_), code, down ? True : False, CurrentTime);
}

void XServer::Key(unsigned long keysym, bool shift) {
  if (shift) {
    Chord(XK_Shift_L, keysym);
    return;
  }
  Press(keysym, true);
  Press(keysym, false);
  Sync();
}

void XServer::Chord(unsigned long held, unsigned long keysym) {
  Press(held, true);
  Press(keysym, true);
  Press(keysym, false);
  Press(held, false);
  Sync();
}

void XServer::Type(const std::string& text) {
  for (const char c : text) {
    const auto keysym = static_cast<KeySym>(static_cast<unsigned char>(c));  // Latin-1 symbols are their codes
    const KeyCode code = XKeysymToKeycode(X(display_), keysym);
    if (!code) continue;
    // Compares with the key's unshifted symbol: 'A' sits on the key whose plain symbol is 'a', so
    // Shift is held; '1' is its own plain symbol.
    const bool shifted = XkbKeycodeToKeysym(X(display_), code, 0, 0) != keysym;
    if (shifted) Press(XK_Shift_L, true);
    XTestFakeKeyEvent(X(display_), code, True, CurrentTime);
    XTestFakeKeyEvent(X(display_), code, False, CurrentTime);
    if (shifted) Press(XK_Shift_L, false);
  }
  Sync();
}

std::uint32_t XServer::Pixel(POINT screen) {
  XImage* image = XGetImage(X(display_), DefaultRootWindow(X(display_)), screen.x, screen.y, 1, 1, AllPlanes, ZPixmap);
  // Real pixels are masked to 24 bits, so this value cannot be mistaken for a colour.
  if (!image) return 0xFFFFFFFFu;
  const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return pixel;
}

namespace {
FirstModal* g_first = nullptr;
}  // namespace

FirstModal::FirstModal(std::function<void(HWND)> script) : script_(std::move(script)) {
  g_first = this;
  SetModalHook(&FirstModal::Run);
}

FirstModal::~FirstModal() {
  SetModalHook(nullptr);
  g_first = nullptr;
}

void FirstModal::Run(HWND dialog) {
  // Cleared before the script runs, so the loops that the script opens find nothing here and
  // return at once.
  FirstModal* first = std::exchange(g_first, nullptr);
  if (!first) return;
  first->ran_ = true;
  // On screen (mapped and exposed) before the person looks.
  FlushDisplay(kFlush);
  FlushDisplay(kFlush);
  first->script_(dialog);
}

Answerer::Answerer(HWND owner, std::function<void(HWND)> answer)
    : thread_([this, owner, answer = std::move(answer)] {
        struct Search {
          HWND owner, window = nullptr;
        } search{owner};
        const DWORD thread = GetWindowThreadProcessId(owner, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWait);
        // Timed by the steady clock, so a platform clock held still by a test does not stop the
        // wait from ending.
        while (!search.window && !over_ && std::chrono::steady_clock::now() < deadline) {
          EnumThreadWindows(
              thread,
              [](HWND w, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<Search*>(p);
                // Being owned by `owner` and visible singles out the new window; returning FALSE
                // then stops the enumeration.
                if (GetWindow(w, GW_OWNER) == s->owner && IsWindowVisible(w)) s->window = w;
                return !s->window;
              },
              reinterpret_cast<LPARAM>(&search));
          if (!search.window) std::this_thread::sleep_for(std::chrono::milliseconds(kLookPeriod));
        }
        if (!search.window) return;
        // Read before answering, because the answer usually closes the window.
        seen_ = {TextOf(search.window), TextOf(GetWindow(search.window, GW_CHILD))};
        FlushDisplay(kFlush);
        FlushDisplay(kFlush);
        answer(search.window);
      }) {}

Answerer::~Answerer() {
  // Destroying a std::thread that is still joinable would terminate the process.
  if (thread_.joinable()) Done();
}

Answerer::Seen Answerer::Done() {
  over_ = true;
  // The join makes seen_ readable without a lock. A thread can be joined once, so call Done once.
  thread_.join();
  return seen_;
}

POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

POINT ScreenPoint(HWND window, POINT client) {
  ClientToScreen(window, &client);
  return client;
}

}  // namespace platform::ui::testing
