// Drawing the pictures of image lists.
#include "platform/ui/commctrl.h"
#include "platform/ui/gdi/raster.h"
#include "platform/ui/paint.h"

using namespace platform::gdi;

// Draws one entry of an image list at x, y, or returns FALSE if the DC, the entry, its picture or
// the list's size is not found. An icon entry is stretched to the list's cx by cy, taking the
// source pixel at each cell's centre, and blended over the target. A bitmap entry is copied
// unscaled, cut to the smaller of the two sizes. Masked pixels leave the target as it was.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT) {
  platform::ui::ImageListEntry entry;
  int cx = 0, cy = 0;
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !platform::ui::GetImageListEntry(list, index, entry) || !ImageList_GetIconSize(list, &cx, &cy)) {
    return FALSE;
  }
  Painter painter(*dc);
  if (IconObject* icon = FindIcon(entry.icon)) {
    const Surface& source = icon->color;
    if (source.empty()) return FALSE;
    // The mask is read at the colour picture's sx, sy, so a mask of another size is ignored.
    const bool masked = icon->mask.width() == source.width() && icon->mask.height() == source.height();
    for (int row = 0; row < cy; ++row) {
      const int sy = static_cast<int>((2LL * row + 1) * source.height() / (2LL * cy));
      painter.Apply(y + row, x, x + cx, [&](Pixel& target, int px, int) {
        const int sx = static_cast<int>((2LL * (px - x) + 1) * source.width() / (2LL * cx));
        if (masked && (icon->mask.Row(sy)[sx] & 0xFFFFFF)) return;
        target = BlendOver(target, source.Row(sy)[sx]);
      });
    }
    return TRUE;
  }
  BitmapObject* image = FindBitmap(entry.image);
  if (!image) return FALSE;
  BitmapObject* mask = FindBitmap(entry.mask);
  const Surface& source = image->surface;
  for (int row = 0; row < cy && row < source.height(); ++row) {
    painter.Apply(y + row, x, x + std::min(cx, source.width()), [&](Pixel& target, int px, int) {
      const Pixel p = source.Row(row)[px - x];
      // A mask smaller than the image hides nothing beyond its own edges.
      if (mask && mask->surface.Contains(px - x, row) && (mask->surface.Row(row)[px - x] & 0xFFFFFF)) return;
      if (entry.maskedByColor && ColorOf(p) == entry.maskColor) return;
      target = p | 0xFF000000u;
    });
  }
  return TRUE;
}
