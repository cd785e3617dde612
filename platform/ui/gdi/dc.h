// Device contexts: what a DC draws on and with. A memory DC draws on its selected bitmap; a
// surface DC (CreateSurfaceDC) draws on a surface that its creator owns, such as a window's,
// with its logical origin and visible rectangle placed in that surface.
#pragma once

#include <optional>

#include "platform/ui/gdi/objects.h"

namespace platform::gdi {

struct DeviceContext {
  Surface* surface = nullptr;  // the selected bitmap's or the creator's
  BitmapObject* bitmap = nullptr;  // memory DCs only
  POINT origin{0, 0};          // where logical (0, 0) lies in the surface
  RECT visible{0, 0, 0, 0};    // the pixels the DC may touch, in the surface
  std::optional<Region> clip;  // SelectClipRgn's copy, in the DC's coordinates
  PenObject* pen = nullptr;
  BrushObject* brush = nullptr;
  FontObject* font = nullptr;
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int polyFillMode = ALTERNATE;
  int mapMode = MM_TEXT;
  POINT position{0, 0};
  // What a memory DC draws on while the stock bitmap is selected: a pixel of its own, so that
  // DCs of several threads never share one.
  Surface defaultSurface{1, 1};
};

// The DC of a handle, or null.
DeviceContext* FindDC(HDC hdc);

// A DC on a surface that the caller keeps alive until DeleteDC: logical (0, 0) at `origin` in
// the surface, drawing limited to `visible` (and the surface).
HDC CreateSurfaceDC(Surface* surface, POINT origin, RECT visible);

// The target's pixel for a colour: black or white on a monochrome bitmap.
Pixel TargetPixel(const DeviceContext& dc, COLORREF color);

}  // namespace platform::gdi
