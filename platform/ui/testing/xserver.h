// Real X input for tests: an X server of the test process's own (Xvfb, on a display number it
// picks, stopped when the process ends) that the windows show on, and a person's mouse and
// keyboard given through the server (the XTest extension) at screen coordinates, so that
// events take the whole way a person's do: X server, display thread, hit test, queue.
//
// The display connects once per process, with the first paint: take the server before any
// window paints. Input goes where the X server sends it; without a window manager the keys
// go to the window under the pointer, so move the pointer there (a click does) before typing.
// Each input call returns once the server has it; pump the windows' thread until they show
// its effect.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/ui/window.h"

namespace platform::ui::testing {

class XServer {
 public:
  // The process's server, started on the first call with DISPLAY set to it; null with
  // `reason` when it cannot start (no Xvfb installed, the server did not come up).
  static XServer* Shared(std::string* reason);

  // The pointer moved to the screen point; a press and release of `button` (1 left, 3 right)
  // there; two of them, as a double click.
  void MoveTo(POINT screen);
  void Click(POINT screen, int button = 1);
  void DoubleClick(POINT screen);
  // The left button pressed at `from`, the pointer moved to `to` in steps, released there.
  void Drag(POINT from, POINT to);
  // Wheel notches at the point, away from the person (positive) or towards.
  void Wheel(POINT screen, int notches);
  // A key by its X key symbol pressed and released, with Shift held when `shift`.
  void Key(unsigned long keysym, bool shift = false);
  // The key symbol held while `keysym` is pressed and released (Shift_L, Caps_Lock, ...).
  void Chord(unsigned long held, unsigned long keysym);
  // Types the ASCII text key by key, holding Shift for the characters on the shifted level of
  // the server's keyboard mapping.
  void Type(const std::string& text);

  // The screen's pixel (0x00RRGGBB) as the X server holds it.
  std::uint32_t Pixel(POINT screen);

  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer();

 private:
  XServer() = default;
  void Sync();
  void Press(unsigned long keysym, bool down);

  int pid_ = -1;
  void* display_ = nullptr;  // the test's own connection
};

// Runs `script` in the first modal loop that starts while it lives (a dialog's), on the loop's
// thread; the loops inside it (message boxes, sub-dialogs) are left to the person.
class FirstModal {
 public:
  explicit FirstModal(std::function<void(HWND dialog)> script);
  ~FirstModal();
  FirstModal(const FirstModal&) = delete;
  FirstModal& operator=(const FirstModal&) = delete;
  bool Ran() const { return ran_; }

 private:
  static void Run(HWND dialog);
  std::function<void(HWND)> script_;
  bool ran_ = false;
};

// A person at the screen, on a thread of their own, answering the next window that `owner`'s
// thread shows owned by `owner` (a message box, a sub-dialog): waits for it (20 s at most),
// then for it to be on screen, then gives `answer`.
class Answerer {
 public:
  Answerer(HWND owner, std::function<void(HWND window)> answer);
  ~Answerer();
  // Waits for the person; the caption and the text of the first child of the window answered
  // (a message box's text), empty when none came before Done.
  struct Seen {
    std::string caption, text;
  };
  Seen Done();

 private:
  std::atomic<bool> over_{false};
  Seen seen_;
  std::thread thread_;
};

// The middle of a window, in screen coordinates.
POINT CentreOf(HWND window);
// A point of a window's client area, in screen coordinates.
POINT ScreenPoint(HWND window, POINT client);

}  // namespace platform::ui::testing
