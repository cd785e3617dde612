// Rectangles with brushes or system colours, and icons.
#include <memory>

#include "platform/ui/gdi/raster.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

using namespace platform::gdi;

namespace {

// A brush handle, or a system colour index + 1.
BrushObject* BrushArgument(HBRUSH brush) {
  const auto value = reinterpret_cast<UINT_PTR>(brush);
  // Values from 1 to COLOR_INFOBK + 1 are read as indices: COLOR_BTNFACE + 1 is 16 and gives the
  // brush of index 15. A real handle must lie above that range to reach FindBrush unchanged.
  if (value >= 1 && value <= COLOR_INFOBK + 1) brush = GetSysColorBrush(static_cast<int>(value - 1));
  return FindBrush(brush);
}

void Fill(const DeviceContext& dc, const BrushObject& brush, const Region& area) {
  if (brush.hollow) return;
  Painter(dc).Fill(area.spans(), TargetPixel(dc, brush.color));
}

}  // namespace

HBRUSH GetSysColorBrush(int index) {
  // Built once, on the first call, and kept for the life of the process. The colours are read at
  // that moment, so a later change of a system colour does not reach these brushes.
  static HBRUSH* brushes = [] {
    auto* made = new HBRUSH[COLOR_INFOBK + 1];
    for (int i = 0; i <= COLOR_INFOBK; ++i) {
      made[i] = CreateSolidBrush(GetSysColor(i));
      FindBrush(made[i])->stock = true;
    }
    return made;
  }();
  return index >= 0 && index <= COLOR_INFOBK ? brushes[index] : nullptr;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = FindDC(hdc);
  BrushObject* b = BrushArgument(brush);
  if (!dc || !rect || !b) return 0;
  // A hollow brush succeeds without drawing; 0 is kept for a missing DC, rectangle or brush.
  if (b->hollow) return 1;
  Painter painter(*dc);
  const Pixel pixel = TargetPixel(*dc, b->color);
  // Right and bottom are exclusive, and a rectangle with bottom at or above top draws no row yet
  // still returns 1.
  for (int y = rect->top; y < rect->bottom; ++y) painter.Fill(y, rect->left, rect->right, pixel);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = FindDC(hdc);
  BrushObject* b = BrushArgument(brush);
  if (!dc || !rect || !b) return 0;
  const RECT& r = *rect;
  // The frame is the rectangle less itself shrunk by one pixel on each side: (0, 0) to (10, 6) has
  // 60 pixels, the inner (1, 1) to (9, 5) has 32, and the 28 left form the ring.
  const Region inner = Region::FromRect({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
  Fill(*dc, *b, Region::FromRect(r).Combine(inner, RGN_DIFF));
  return 1;
}

HICON CreateIconIndirect(ICONINFO* info) {
  if (!info) return nullptr;
  BitmapObject* color = FindBitmap(info->hbmColor);
  BitmapObject* mask = FindBitmap(info->hbmMask);
  if (!color) return nullptr;
  auto icon = std::make_unique<IconObject>();
  // The pixels are copied into the icon, so the caller keeps both bitmaps and may delete them
  // afterwards. A colour bitmap is required; the mask is optional.
  icon->color = color->surface;
  if (mask) icon->mask = mask->surface;
  return static_cast<HICON>(Register(std::move(icon)));
}

// The lookup comes first so that a handle of another kind, such as a brush, is refused and not
// deleted.
BOOL DestroyIcon(HICON icon) { return FindIcon(icon) ? DeleteObject(icon) : FALSE; }

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  DeviceContext* dc = FindDC(hdc);
  IconObject* ic = FindIcon(icon);
  if (!dc || !ic) return FALSE;
  const Surface& color = ic->color;
  // The mask is indexed with the colour picture's rows and columns, so it counts only when both
  // sizes agree; otherwise alpha alone decides.
  const bool masked = ic->mask.width() == color.width() && ic->mask.height() == color.height();
  Painter painter(*dc);
  for (int row = 0; row < color.height(); ++row) {
    painter.Apply(y + row, x, x + color.width(), [&](Pixel& target, int px, int) {
      const int col = px - x;
      // A mask pixel that is not black leaves the target alone. The top byte is cut off first, so
      // an opaque black, 0xFF000000, still counts as black.
      if (masked && (ic->mask.Row(row)[col] & 0xFFFFFF)) return;
      target = BlendOver(target, color.Row(row)[col]);
    });
  }
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  if (!rect || !FindDC(hdc)) return FALSE;
  // Inverting twice gives the colour back, 255 - (255 - 200) = 200, so a second call with the same
  // rectangle removes the frame. Pixels the DC cannot read are skipped.
  const auto invert = [hdc](int x, int y) {
    const COLORREF c = GetPixel(hdc, x, y);
    if (c != CLR_INVALID) SetPixel(hdc, x, y, RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)));
  };
  for (int x = rect->left; x < rect->right; x += 2) {
    invert(x, rect->top);
    if (rect->bottom - 1 > rect->top) invert(x + ((rect->bottom - 1 - rect->top) & 1), rect->bottom - 1);
  }
  for (int y = rect->top + 2; y < rect->bottom - 1; y += 2) {
    invert(rect->left, y);
    if (rect->right - 1 > rect->left) invert(rect->right - 1, y + ((rect->right - 1 - rect->left) & 1));
  }
  return TRUE;
}
