/*
 * Converts dialog units to pixels from one process-wide DPI, held in an atomic so it can be read
 * and set from different threads. Results follow the DPI at the time of each call.
 */
#include <atomic>

#include "platform/ui/dialogs/dialog_state.h"

namespace platform::ui {
namespace {

std::atomic<UINT> g_dpi{96};

int BaseX() { return g_dpi.load() == 120 ? 7 : 6; }
int BaseY() { return g_dpi.load() == 120 ? 16 : 13; }

// x * numerator / denominator, rounded half away from zero.
int Scale(int x, int numerator, int denominator) {
  // Widened so the product cannot overflow. At 96 DPI, x = 7 gives (42 + 2) / 4 = 11, and -7 gives
  // -11.
  const long long p = static_cast<long long>(x) * numerator;
  return static_cast<int>(p >= 0 ? (p + denominator / 2) / denominator : -((-p + denominator / 2) / denominator));
}

}  // namespace

bool SetDpi(UINT dpi) {
  if (dpi != 96 && dpi != 120) return false;
  g_dpi.store(dpi);
  return true;
}

UINT Dpi() { return g_dpi.load(); }

int DluToPixelsX(int x) { return Scale(x, BaseX(), 4); }
int DluToPixelsY(int y) { return Scale(y, BaseY(), 8); }

}  // namespace platform::ui

BOOL MapDialogRect(HWND, LPRECT rect) {
  if (!rect) return FALSE;
  rect->left = platform::ui::DluToPixelsX(rect->left);
  rect->right = platform::ui::DluToPixelsX(rect->right);
  rect->top = platform::ui::DluToPixelsY(rect->top);
  rect->bottom = platform::ui::DluToPixelsY(rect->bottom);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  // 4 and 8 cancel the divisors, leaving the base units: 6 and 13 at 96 DPI.
  return MAKELONG(static_cast<WORD>(platform::ui::DluToPixelsX(4)), static_cast<WORD>(platform::ui::DluToPixelsY(8)));
}
