// Painting windows: window DCs, BeginPaint and EndPaint, and rendering a window with its
// visible descendants to a surface or a PNG file, so that a person can look at any page or
// dialog.
//
// Every top-level window has a surface of its window rectangle's size; a window's DC draws in
// its top-level window's surface, limited to its client area (GetWindowDC: its whole
// rectangle) within every ancestor's client area. A top-level window with a caption or border
// has a flat frame drawn by the system: a one-pixel grey border and, with WS_CAPTION, a caption
// bar in the active-caption colour with the window text.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/gdi/surface.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;  // TRUE when the background still needs erasing
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Takes the window's invalid part (ps->rcPaint) and validates it; the DC draws within that part
// only. Sends WM_ERASEBKGND first when the invalidation asked for erasing. Null for a window
// that does not exist.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

namespace platform::ui {

// DefWindowProc's WM_ERASEBKGND: fills the client area with the class background brush; 1 when
// there is one, else 0.
LRESULT EraseWithClassBrush(HWND hwnd, HDC hdc);

// Renders the window and its visible descendants on the calling thread's behalf: each window
// in turn (the window, then its children in creation order, later ones over earlier ones, each
// followed by its own descendants) gets WM_ERASEBKGND and WM_PAINT, sent so that windows of
// other threads paint on their own thread. The result is the window's rectangle (its frame
// included for a top-level window); empty for a window that does not exist.
gdi::Surface RenderWindow(HWND hwnd);
// RenderWindow written as a PNG file; false with the reason when it cannot be written.
bool RenderWindowToPng(HWND hwnd, const std::string& path, std::string* reason = nullptr);

// For people looking at a test's windows: when QUORIN_SNAPSHOTS names a folder, writes the
// render there as "<name>.png" (false with the reason when it cannot), drawn with the FreeType
// engine a person sees on the display whichever engine is current (it is current again after);
// without the folder it does nothing.
bool SnapshotWindow(HWND hwnd, const std::string& name, std::string* reason = nullptr);

// A copy of a top-level window's surface as last painted (empty when it has none).
gdi::Surface TopLevelSurface(HWND hwnd);
// Called after each paint of a top-level window's tree (EndPaint, RenderWindow), with the
// top-level window; one observer (the display) at a time, null to remove it.
void SetPaintObserver(std::function<void(HWND)> observer);

}  // namespace platform::ui
