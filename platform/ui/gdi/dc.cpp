/*
 * Keeps the process's table of live device contexts and the state each one holds: selected
 * objects, colours, modes and clip. Both ways of creating a DC go through Enter, which selects the
 * stock pen, brush and font and files the DC under its own address; DeleteDC takes it out again,
 * and the calls in between reach it through FindDC. Selecting an object raises its selection
 * count, and replacing it or deleting the DC lowers it, so the two must stay paired. The table's
 * lock covers the map, not the fields of a DeviceContext.
 */
#include "platform/ui/gdi/dc.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>

#include "platform/ui/gdi/handle_cache.h"

namespace platform::gdi {

namespace {

// The key is the DC's own address, so a later DC may receive the handle of a deleted one. The
// removal count goes to the per-thread cache with each lookup, so that entries stored before a
// deletion can be told from newer ones.
struct DCTable {
  std::mutex lock;
  std::unordered_map<const void*, std::unique_ptr<DeviceContext>> dcs;
  std::atomic<std::uint64_t> removals{0};  // raised under the lock
};

thread_local HandleCache<DeviceContext, 4> t_dcs;

DCTable& DCs() {
  // Allocated once and never freed, so handles still resolve while static objects are destroyed at
  // exit.
  static DCTable* table = new DCTable;
  return *table;
}

void Hold(Object* object) {
  if (object) ++object->selections;
}
void Drop(Object* object) {
  if (object) --object->selections;
}

HDC Enter(std::unique_ptr<DeviceContext> dc) {
  dc->pen = static_cast<PenObject*>(GetStockObject(BLACK_PEN));
  dc->brush = static_cast<BrushObject*>(GetStockObject(WHITE_BRUSH));
  dc->font = static_cast<FontObject*>(GetStockObject(SYSTEM_FONT));
  Hold(dc->pen);
  Hold(dc->brush);
  Hold(dc->font);
  // The address must be read before the move below, which leaves dc null.
  HDC handle = reinterpret_cast<HDC>(dc.get());
  DCTable& table = DCs();
  std::lock_guard guard(table.lock);
  table.dcs.emplace(handle, std::move(dc));
  return handle;
}

// The stock 1 x 1 bitmap is held by every new memory DC; it is never marked as selected, and each DC
// draws on a pixel of its own while it holds it.
void SelectBitmap(DeviceContext* dc, BitmapObject* bitmap) {
  // A new memory DC arrives here with no bitmap yet, so there is nothing to release.
  if (dc->bitmap) {
    if (dc->bitmap != DefaultBitmap()) dc->bitmap->selectedInto = nullptr;
    Drop(dc->bitmap);
  }
  dc->bitmap = bitmap;
  if (bitmap != DefaultBitmap()) bitmap->selectedInto = dc;
  Hold(bitmap);
  dc->surface = bitmap == DefaultBitmap() ? &dc->defaultSurface : &bitmap->surface;
  // The drawable area becomes the whole of the new bitmap, {0, 0, 200, 100} for one of 200 x 100.
  // A clip set earlier stays as it was.
  dc->visible = {0, 0, dc->surface->width(), dc->surface->height()};
}

}  // namespace

// Asks the thread's own cache first, without the lock, and falls back to the table. The lock is
// gone on return, so the pointer holds only until DeleteDC.
DeviceContext* FindDC(HDC hdc) {
  if (!hdc) return nullptr;
  DCTable& table = DCs();
  if (DeviceContext* cached = t_dcs.Get(hdc, table.removals)) return cached;
  std::lock_guard guard(table.lock);
  auto it = table.dcs.find(hdc);
  if (it == table.dcs.end()) return nullptr;
  // Relaxed order is enough: the count is raised only under the lock held here.
  t_dcs.Put(hdc, it->second.get(), table.removals.load(std::memory_order_relaxed));
  return it->second.get();
}

// Leaves the bitmap null, which is what marks a surface DC: SelectObject refuses bitmaps for it,
// and DeleteDC does not touch the surface.
HDC CreateSurfaceDC(Surface* surface, POINT origin, RECT visible) {
  auto dc = std::make_unique<DeviceContext>();
  dc->surface = surface;
  dc->origin = origin;
  dc->visible = visible;
  return Enter(std::move(dc));
}

Pixel TargetPixel(const DeviceContext& dc, COLORREF color) {
  if (dc.bitmap && dc.bitmap->monochrome) {
    // The sum runs from 0 to 765 and white starts just above half: grey 128 gives 384 and turns
    // white, grey 127 gives 381 and turns black, and so does pure red with 255.
    const int sum = GetRValue(color) + GetGValue(color) + GetBValue(color);
    return sum >= 383 ? 0xFFFFFFFFu : 0xFF000000u;
  }
  return PixelOf(color);
}

}  // namespace platform::gdi

using namespace platform::gdi;

HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_unique<DeviceContext>();
  // Taken before the move; the object itself stays where it is, so the pointer remains good once
  // the table owns it.
  DeviceContext* raw = dc.get();
  HDC handle = Enter(std::move(dc));
  SelectBitmap(raw, DefaultBitmap());
  return handle;
}

// Unlinks the DC and raises the count in one locked step, then releases its objects outside the
// lock. Clearing selectedInto lets the bitmap be selected into another DC. A second call with the
// handle finds nothing and returns FALSE.
BOOL DeleteDC(HDC hdc) {
  DCTable& table = DCs();
  std::unique_ptr<DeviceContext> dc;
  {
    std::lock_guard guard(table.lock);
    auto it = table.dcs.find(hdc);
    if (it == table.dcs.end()) return FALSE;
    dc = std::move(it->second);
    table.dcs.erase(it);
    table.removals.fetch_add(1, std::memory_order_release);
  }
  if (dc->bitmap) {
    if (dc->bitmap != DefaultBitmap()) dc->bitmap->selectedInto = nullptr;
    Drop(dc->bitmap);
  }
  Drop(dc->pen);
  Drop(dc->brush);
  Drop(dc->font);
  return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return nullptr;
  // Compatible with a memory DC means with its selected bitmap, as on Windows.
  const bool mono = dc->bitmap && dc->bitmap->monochrome;
  return CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  DeviceContext* dc = FindDC(hdc);
  Object* object = Find(h);
  if (!dc || !object) return nullptr;
  // The switch on the object's kind picks the slot, which is what makes the downcast valid.
  // Reselecting the current object lowers and raises the same count, so it ends unchanged.
  auto swap = [&](auto*& slot) -> HGDIOBJ {
    auto* previous = slot;
    Drop(previous);
    slot = static_cast<std::remove_reference_t<decltype(slot)>>(object);
    Hold(object);
    return previous;
  };
  switch (object->kind) {
    case Kind::kPen: return swap(dc->pen);
    case Kind::kBrush: return swap(dc->brush);
    case Kind::kFont: return swap(dc->font);
    case Kind::kBitmap: {
      auto* bitmap = static_cast<BitmapObject*>(object);
      // A surface DC takes no bitmap, and a bitmap can be in one DC at a time.
      if (!dc->bitmap || (bitmap->selectedInto && bitmap->selectedInto != dc)) return nullptr;
      BitmapObject* previous = dc->bitmap;
      if (previous != bitmap) SelectBitmap(dc, bitmap);
      return previous;
    }
    // The clip is a copy, so the region is not counted as selected, and the result is its
    // complexity instead of a previous handle.
    case Kind::kRegion:
      SelectClipRgn(hdc, static_cast<HRGN>(h));
      return reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(
          static_cast<RegionObject*>(object)->region.Complexity()));
    default: return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->pen;
    case OBJ_BRUSH: return dc->brush;
    case OBJ_FONT: return dc->font;
    case OBJ_BITMAP: return dc->bitmap;
    default: return nullptr;
  }
}

namespace {

template <class T>
T Exchange(HDC hdc, T DeviceContext::*field, T value, T failure) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return failure;
  T previous = dc->*field;
  dc->*field = value;
  return previous;
}

template <class T>
T Read(HDC hdc, T DeviceContext::*field, T failure) {
  DeviceContext* dc = FindDC(hdc);
  return dc ? dc->*field : failure;
}

}  // namespace

int SetBkMode(HDC hdc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return Exchange(hdc, &DeviceContext::bkMode, mode, 0);
}
int GetBkMode(HDC hdc) { return Read(hdc, &DeviceContext::bkMode, 0); }
COLORREF SetBkColor(HDC hdc, COLORREF c) {
  return Exchange(hdc, &DeviceContext::bkColor, c, CLR_INVALID);
}
COLORREF GetBkColor(HDC hdc) { return Read(hdc, &DeviceContext::bkColor, CLR_INVALID); }
COLORREF SetTextColor(HDC hdc, COLORREF c) {
  return Exchange(hdc, &DeviceContext::textColor, c, CLR_INVALID);
}
COLORREF GetTextColor(HDC hdc) { return Read(hdc, &DeviceContext::textColor, CLR_INVALID); }
int SetMapMode(HDC hdc, int mode) {
  // With MM_TEXT as the only mode a logical unit is one pixel, which is why DPtoLP and LPtoDP
  // leave the points unchanged.
  if (mode != MM_TEXT) return 0;
  return Exchange(hdc, &DeviceContext::mapMode, mode, 0);
}
int GetMapMode(HDC hdc) { return Read(hdc, &DeviceContext::mapMode, 0); }
int SetPolyFillMode(HDC hdc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return Exchange(hdc, &DeviceContext::polyFillMode, mode, 0);
}
int GetPolyFillMode(HDC hdc) { return Read(hdc, &DeviceContext::polyFillMode, 0); }

BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  return FindDC(hdc) && (points || count == 0) ? TRUE : FALSE;
}
BOOL LPtoDP(HDC hdc, LPPOINT points, int count) { return DPtoLP(hdc, points, count); }

int GetDeviceCaps(HDC hdc, int index) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return 0;
  switch (index) {
    case HORZRES: return dc->visible.right - dc->visible.left;
    case VERTRES: return dc->visible.bottom - dc->visible.top;
    case BITSPIXEL: return dc->bitmap && dc->bitmap->monochrome ? 1 : 32;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

int SelectClipRgn(HDC hdc, HRGN rgn) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return ERROR;
  if (!rgn) {
    dc->clip.reset();
    return SIMPLEREGION;
  }
  RegionObject* region = FindRegion(rgn);
  if (!region) return ERROR;
  dc->clip = region->region;
  return region->region.Complexity();
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return ERROR;
  const Region rect = Region::FromRect({left, top, right, bottom});
  if (!dc->clip) {
    // With no clip yet, the start is the visible area moved into the DC's coordinates: visible
    // {10, 10, 110, 60} with origin (10, 10) becomes {0, 0, 100, 50}.
    const RECT& v = dc->visible;
    dc->clip = Region::FromRect({v.left - dc->origin.x, v.top - dc->origin.y,
                                 v.right - dc->origin.x, v.bottom - dc->origin.y});
  }
  dc->clip = dc->clip->Combine(rect, RGN_AND);
  return dc->clip->Complexity();
}

int GetClipBox(HDC hdc, LPRECT box) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !box) return ERROR;
  const RECT& v = dc->visible;
  Region area = Region::FromRect({v.left - dc->origin.x, v.top - dc->origin.y,
                                  v.right - dc->origin.x, v.bottom - dc->origin.y});
  if (dc->clip) area = area.Combine(*dc->clip, RGN_AND);
  *box = area.Box();
  return area.Complexity();
}
