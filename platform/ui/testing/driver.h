// The test driver of the user interface: injects clicks, keys, typed text and control moves
// the way a person makes them (through the queue of the window's thread, so dialog keys pass
// IsDialogMessage and subclass filters see every character), scripts modal loops and message
// boxes, and dumps a window tree as text.
//
// One UiDriver lives for a test. While it lives, a modal loop that starts runs the next script
// given to OnModal (an unscripted one fails the test with the dialog's caption and is ended
// with IDCANCEL), a message box takes the next answer given to ExpectMessageBox (an unexpected
// one fails the test with its text), and a send that waits more than 10 s on a thread that
// pumps nothing fails the test. Its destructor fails the test for scripts and answers left.
//
// The input functions act on windows of the calling thread: they post the input and then serve
// the thread's messages until none is left (Pump). Scripts run inside the modal loop, on the
// dialog's thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace platform::ui::testing {

class UiDriver {
 public:
  UiDriver();
  ~UiDriver();
  UiDriver(const UiDriver&) = delete;
  UiDriver& operator=(const UiDriver&) = delete;

  // Runs `script` inside the next modal loop that starts (dialog or wizard); the script ends
  // the dialog or lets the user's input end it.
  void OnModal(std::function<void(HWND dialog)> script);
  // The next message box must contain `text` (UTF-8); it is answered with `answer`.
  void ExpectMessageBox(std::string text, int answer);

  struct ShownBox {
    std::string text;
    std::string caption;
    UINT type;
  };
  // Every message box shown so far, in order.
  std::vector<ShownBox> MessageBoxes() const;
};

// Serves every message waiting for the calling thread, through the IsDialogMessage of the
// dialog each belongs to, until the queue is empty.
void Pump();
// Serves the calling thread's messages until `done` holds, for at most `milliseconds` of the
// platform clock (on the manual clock only its advances count); false when it did not.
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds = 10000);

// A left click at the middle of the window (nothing for a hidden or disabled one, as for a
// person).
void Click(HWND window);
void DoubleClick(HWND window);
// The same at a point of the window's client area.
void ClickAt(HWND window, POINT point);
void DoubleClickAt(HWND window, POINT point);
// Drags a trackbar's thumb to `position` as a person does (the parent hears TB_THUMBTRACK,
// TB_THUMBPOSITION and TB_ENDTRACK); fails the test when the trackbar is too short for the
// thumb to stop there.
void MoveTrackbar(HWND trackbar, int position);
// Chooses the drop list's item `text` with the keys, as a person does.
void SelectCombo(HWND combo, const std::string& text);
// A key pressed and released on the window with the focus (or `window`); with `shift`, the
// shift key is held.
void Key(WPARAM key, bool shift = false, HWND window = nullptr);
// Gives `window` the focus and types `text` (UTF-8) into it, one WM_CHAR per character.
void Type(HWND window, const std::string& text);
// Takes the focus from whatever has it, to `next` (null: nothing), as a click elsewhere does.
void MoveFocus(HWND next);

// The control `id` of the dialog, searched through every descendant; fails the test when there
// is none.
HWND Find(HWND dialog, int id);

// The tree under `window`, one line per window, indented two blanks per level:
//   <class> <id> "<text>" [enabled|disabled] [visible|hidden] (left,top,right,bottom)
// with the rectangle in the parent's client coordinates.
std::string DumpTree(HWND window);

// The window's text as UTF-8.
std::string TextOf(HWND window);

}  // namespace platform::ui::testing
