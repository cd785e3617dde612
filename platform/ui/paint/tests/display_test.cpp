// Purpose: with DISPLAY naming an X server (Xvfb, started here), a window shown is on the X
// screen as its render gives it, pixel for pixel (an xwd screenshot), and a click sent through X
// reaches the child under it at the child's client coordinates.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/display.h"
#include "platform/ui/messages.h"
#include "platform/ui/render.h"

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xlib.h>

namespace {

// Runs a window through a real X server and back. Xvfb starts the server and learns its name, the
// test shows a window with a child and compares an xwd screenshot, read by ReadXwd, with the
// window's own render. It then sends a click over a second X connection and pumps messages until
// ClickerProc has noted it in these two variables. The server must be running and DISPLAY set
// before the first window is made.
LPARAM clickedAt = -1;
bool released = false;

// Notes where the button went down and that it came up. It paints an off-centre red rectangle, so
// a shifted or mirrored picture would differ from the render.
LRESULT CALLBACK ClickerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) clickedAt = lParam;
  if (message == WM_LBUTTONUP) released = true;
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r{4, 4, 30, 20};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, red);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// An X server of its own for the test, on the display number it picks.
class Xvfb {
 public:
  // Starts the server in a child process, which writes its display number and a newline to the
  // pipe. On failure name_ stays empty, and the test checks for that.
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // The write end stays open across execl, so the server can use it under the same descriptor
      // number.
      const std::string fd = std::to_string(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit ends the child without running the test program's exit
      // handlers a second time.
      _exit(127);
    }
    // The parent's copy of the write end must be closed, or a server that dies early would never
    // show as end of file and the loop would wait out its timeout.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 20 seconds apply to each byte, not to the whole number.
    while (poll(&p, 1, 20000) > 0) {  // ms
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~Xvfb() {
    // After a failed fork pid_ is -1, and kill with -1 would signal every process it may. waitpid
    // then reaps the child so no zombie is left.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The pixels of an xwd screenshot (ZPixmap, 32 bits a pixel) as 0x00RRGGBB.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

bool ReadXwd(const std::string& path, Screenshot* shot) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(file)), {});
  // The header is a row of 32-bit big-endian words. A word past the end reads as 0, so an empty
  // file fails the check for 32 bits a pixel.
  auto field = [&](int i) {
    const std::size_t at = 4 * i;
    return at + 4 > b.size() ? 0u : (b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
  };
  const std::uint32_t header = field(0), byteOrder = field(7), bits = field(11), line = field(12),
                      colours = field(19);
  shot->width = static_cast<int>(field(4));
  shot->height = static_cast<int>(field(5));
  // The pixels follow the header, whose stated size includes the window name, and the colour table
  // of 12 bytes an entry.
  const std::size_t start = header + colours * 12;
  if (bits != 32 || start + line * shot->height > b.size()) return false;
  for (int y = 0; y < shot->height; ++y) {
    for (int x = 0; x < shot->width; ++x) {
      // Rows are stepped by the file's own line length, which may be more than 4 * width.
      const unsigned char* p = b.data() + start + y * line + 4 * x;
      // Byte order 0 is least significant first, stored blue, green, red, unused; otherwise the
      // bytes are unused, red, green, blue. Both give 0x00RRGGBB.
      const std::uint32_t v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16) : (p[3] | p[2] << 8 | p[1] << 16);
      shot->pixels.push_back(v & 0xFFFFFF);
    }
  }
  return true;
}

}  // namespace

TEST(Display, WindowIsOnTheXScreenAndTakesClicks) {
  // A machine without these programs skips the test instead of failing it.
  if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xwd", X_OK) != 0) {
    GTEST_SKIP() << "no Xvfb or xwd";
  }
  // Declared first, so the server is stopped after everything else in the test is done with it.
  Xvfb server;
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.name().c_str(), 1);

  WNDCLASSEXW clicker{sizeof(WNDCLASSEXW), 0, ClickerProc, 0, 0, nullptr, nullptr, nullptr,
                      reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)), nullptr,
                      u"Clicker", nullptr};
  ASSERT_TRUE(RegisterClassExW(&clicker));
  WNDCLASSEXW plain{sizeof(WNDCLASSEXW), 0, DefWindowProcW, 0, 0, nullptr, nullptr, nullptr,
                    reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)), nullptr,
                    u"PlainTop", nullptr};
  ASSERT_TRUE(RegisterClassExW(&plain));
  HWND top = CreateWindowExW(0, u"PlainTop", u"On screen", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40,
                             30, 240, 160, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"Clicker", u"", WS_CHILD | WS_VISIBLE, 20, 20, 80, 40, top,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(top && child);
  const platform::gdi::Surface rendered = platform::ui::RenderWindow(top);
  ASSERT_TRUE(platform::ui::FlushDisplay(20000));
  ASSERT_TRUE(platform::ui::FlushDisplay(20000));  // the map's expose is served too

  // The screenshot holds the render at the window's place.
  const std::string path = std::string(std::getenv("QUORIN_ROOT")) + "/screen.xwd";
  // xwd finds the server through the DISPLAY set above, which the shell inherits.
  const std::string command = "xwd -root -silent -out " + path;
  ASSERT_EQ(std::system(command.c_str()), 0);
  Screenshot shot;
  ASSERT_TRUE(ReadXwd(path, &shot));
  ASSERT_EQ(shot.width, 1280);
  int differ = 0;
  for (int y = 0; y < rendered.height(); ++y) {
    for (int x = 0; x < rendered.width(); ++x) {
      // The window stands at (40, 30), so render pixel (0, 0) is screen pixel (40, 30). The
      // render's top byte is masked off because ReadXwd drops it too.
      differ += shot.At(40 + x, 30 + y) != (rendered.At(x, y) & 0xFFFFFF);
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(shot.At(39, 30), 0u) << "the root window is black";

  // A click sent to the X window at the child's client point (5, 7).
  POINT origin{0, 0};
  // Gives the child's client origin on the screen, with any frame and caption of the parent
  // already counted in.
  MapWindowPoints(child, nullptr, &origin, 1);
  Display* x = XOpenDisplay(server.name().c_str());
  ASSERT_TRUE(x);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
  // The root must have exactly one child for children[0] to be the test's window.
  ASSERT_EQ(count, 1u);
  XEvent event{};
  for (int type : {ButtonPress, ButtonRelease}) {
    event = {};
    event.xbutton.type = type;
    event.xbutton.window = children[0];
    event.xbutton.button = Button1;
    // X wants coordinates relative to its window, so the window's place is taken off the screen
    // position before the point inside the child is added.
    event.xbutton.x = origin.x - 40 + 5;
    event.xbutton.y = origin.y - 30 + 7;
    XSendEvent(x, children[0], False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
  }
  XFree(children);
  // Xlib buffers requests, and the loop below makes no Xlib call on this connection that would
  // send them.
  XFlush(x);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The messages are dispatched on this thread, so it has to keep pumping. The button's release
  // comes last and ends the wait, at most 20 seconds long.
  while (!released && std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  XCloseDisplay(x);
  EXPECT_TRUE(released);
  // x is in the low word and y in the high one: 0x00070005.
  EXPECT_EQ(clickedAt, MAKELPARAM(5, 7));
  DestroyWindow(top);
}
