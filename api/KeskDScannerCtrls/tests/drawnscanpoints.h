// What the measurement page's 2D preview draws of the cycle it was last given, read from its
// rendering: the dots of scan points shown with a valid field of view (blue 255, green 240 and
// above, red below 255: every intensity short of saturation), and how many of them lie below
// the field of view's horizontal crosshair (the row with the most pixels of the frame's line
// colour 0xC0C0C0), that is nearer to the scanner than the middle of its field of view.
#pragma once

#include "platform/ui/gdi/surface.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

struct DrawnScanPoints {
  int dots = 0;
  int nearerThanTheMiddle = 0;
};

inline DrawnScanPoints DrawnScanPointsOf(HWND preview) {
  const platform::gdi::Surface drawn = platform::ui::RenderWindow(preview);
  int crosshairRow = -1, most = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    int line = 0;
    for (int x = 0; x < drawn.width(); ++x) line += platform::gdi::ColorOf(drawn.At(x, y)) == 0xC0C0C0;
    if (line > most) {
      most = line;
      crosshairRow = y;
    }
  }
  DrawnScanPoints points;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      const COLORREF c = platform::gdi::ColorOf(drawn.At(x, y));
      if (GetBValue(c) != 255 || GetGValue(c) < 240 || GetRValue(c) == 255) continue;
      ++points.dots;
      points.nearerThanTheMiddle += y > crosshairRow;
    }
  }
  return points;
}
