/*
 * Sets up a 32-bit bitmap selected into its own memory DC and filled white, so that tests can draw
 * on it and count pixels by exact colour.
 */
#include "platform/ui/gdi/tests/support/canvas.h"

namespace gdi_test {

Canvas::Canvas(int width, int height)
    : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateBitmap(width, height, 1, 32, nullptr)),
      previous_(SelectObject(dc_, bitmap_)) {
  RECT all{0, 0, width, height};
  FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

Canvas::~Canvas() {
  // The bitmap must leave the DC before it is deleted.
  SelectObject(dc_, previous_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

int Canvas::Count(const RECT& area, COLORREF color) const {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) n += At(x, y) == color;
  }
  return n;
}

}  // namespace gdi_test
