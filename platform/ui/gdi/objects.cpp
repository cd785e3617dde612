/*
 * Creates, looks up, describes and deletes the objects behind GDI handles. Creation functions fill
 * an object and pass it to Register, which gives ownership to one locked table; Find turns a
 * handle back into a pointer, trying a per-thread cache before the table. DeleteObject removes the
 * entry and raises the removal count, which invalidates those caches. Stock objects are made
 * together on first use and live in the same table, marked so that deletion passes them by.
 */
#include "platform/ui/gdi/objects.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/chars/utf.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/handle_cache.h"
#include "platform/ui/gdi/png.h"

namespace platform::gdi {

namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<const void*, std::unique_ptr<Object>> objects;
  // Changing this under the lock ties each count to one state of the table, while Find can compare
  // it without locking.
  std::atomic<std::uint64_t> removals{0};  // raised under the lock
};

thread_local HandleCache<Object, 16> t_objects;

Table& Objects() {
  static Table* table = new Table;  // lives as long as the process: handles outlive statics
  return *table;
}

template <class T>
T* Stock() {
  auto object = std::make_unique<T>();
  // Marked before Register, so the object is never in the table in a deletable state. The returned
  // pointer stays valid because stock entries are not erased.
  object->stock = true;
  T* raw = object.get();
  Register(std::move(object));
  return raw;
}

BrushObject* StockBrush(COLORREF color, bool hollow = false) {
  BrushObject* brush = Stock<BrushObject>();
  brush->color = color;
  brush->hollow = hollow;
  return brush;
}

PenObject* StockPen(COLORREF color, int style = PS_SOLID) {
  PenObject* pen = Stock<PenObject>();
  pen->color = color;
  pen->style = style;
  return pen;
}

FontObject* StockFont(const char16_t* face, LONG height, bool fixed) {
  FontObject* font = Stock<FontObject>();
  font->font.lfHeight = height;
  font->font.lfWeight = FW_NORMAL;
  font->font.lfPitchAndFamily = fixed ? FIXED_PITCH : VARIABLE_PITCH;
  // Stops one short of the array; the zero-initialised LOGFONTW supplies the terminator.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) font->font.lfFaceName[i] = face[i];
  return font;
}

struct StockObjects {
  // Indexes that the constructor does not fill stay null, and GetStockObject returns them as such.
  // The size must match the bound tested there.
  Object* items[18] = {};
  BitmapObject* bitmap = nullptr;
  StockObjects() {
    items[WHITE_BRUSH] = StockBrush(0xFFFFFF);
    items[LTGRAY_BRUSH] = StockBrush(0xC0C0C0);
    items[GRAY_BRUSH] = StockBrush(0x808080);
    items[DKGRAY_BRUSH] = StockBrush(0x404040);
    items[BLACK_BRUSH] = StockBrush(0x000000);
    items[NULL_BRUSH] = StockBrush(0, true);
    items[WHITE_PEN] = StockPen(0xFFFFFF);
    items[BLACK_PEN] = StockPen(0x000000);
    items[NULL_PEN] = StockPen(0, PS_NULL);
    items[OEM_FIXED_FONT] = StockFont(u"Courier New", 12, true);
    // Several indexes share one object, so their handles compare equal.
    items[ANSI_FIXED_FONT] = items[OEM_FIXED_FONT];
    items[SYSTEM_FIXED_FONT] = items[OEM_FIXED_FONT];
    items[ANSI_VAR_FONT] = StockFont(u"MS Sans Serif", 13, false);
    items[SYSTEM_FONT] = StockFont(u"MS Sans Serif", 16, false);
    items[DEVICE_DEFAULT_FONT] = items[SYSTEM_FONT];
    // A negative height is the em, not the cell: 11 pixels of em here, against a 16-pixel cell for
    // SYSTEM_FONT.
    items[DEFAULT_GUI_FONT] = StockFont(u"MS Shell Dlg", -11, false);
    bitmap = Stock<BitmapObject>();
    bitmap->surface = Surface(1, 1);
    bitmap->monochrome = true;
  }
};

StockObjects& Stocks() {
  // The first call builds the whole set, and the static's initialisation makes other threads wait
  // until the colours and fonts are filled in. Never freed, so the raw pointers last as long as
  // the process.
  static StockObjects* stocks = new StockObjects;
  return *stocks;
}

}  // namespace

HGDIOBJ Register(std::unique_ptr<Object> object) {
  Table& table = Objects();
  // The address must be read before the move empties the pointer.
  void* handle = object.get();
  std::lock_guard guard(table.lock);
  table.objects.emplace(handle, std::move(object));
  return handle;
}

Object* Find(HGDIOBJ handle) {
  if (!handle) return nullptr;
  Table& table = Objects();
  // A hit needs both the same handle and an unchanged removal count. Misses go to the table, and
  // handles not found there are not cached.
  if (Object* cached = t_objects.Get(handle, table.removals)) return cached;
  std::lock_guard guard(table.lock);
  auto it = table.objects.find(handle);
  if (it == table.objects.end()) return nullptr;
  // The relaxed load is enough because the count only changes under the lock held here.
  t_objects.Put(handle, it->second.get(), table.removals.load(std::memory_order_relaxed));
  return it->second.get();
}

HBITMAP CreateBitmapFromSurface(Surface surface) {
  auto bitmap = std::make_unique<BitmapObject>();
  bitmap->surface = std::move(surface);
  return static_cast<HBITMAP>(Register(std::move(bitmap)));
}

BitmapObject* DefaultBitmap() { return Stocks().bitmap; }

}  // namespace platform::gdi

using namespace platform::gdi;

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= 18) return nullptr;
  return Stocks().items[index];
}

DWORD GetObjectType(HGDIOBJ h) {
  // DCs are looked up apart from the object table, so they are tried first. One with a bitmap is
  // reported as a memory DC.
  if (FindDC(static_cast<HDC>(h))) {
    return FindDC(static_cast<HDC>(h))->bitmap ? OBJ_MEMDC : OBJ_DC;
  }
  Object* object = Find(h);
  if (!object) return 0;
  switch (object->kind) {
    case Kind::kPen: return static_cast<PenObject*>(object)->extended ? OBJ_EXTPEN : OBJ_PEN;
    case Kind::kBrush: return OBJ_BRUSH;
    case Kind::kBitmap: return OBJ_BITMAP;
    case Kind::kRegion: return OBJ_REGION;
    case Kind::kFont: return OBJ_FONT;
    case Kind::kIcon: return 0;
  }
  return 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto pen = std::make_unique<PenObject>();
  pen->style = style & PS_STYLE_MASK;
  // Zero and negative widths become one pixel, so CreatePen(PS_DOT, 0, c) stays dotted while
  // CreatePen(PS_DOT, 3, c) turns solid below.
  pen->width = width < 1 ? 1 : width;
  pen->geometric = width > 1;
  // Wide pens are solid (the styles apply to one-pixel pens only).
  if (pen->width > 1 && pen->style != PS_NULL && pen->style != PS_INSIDEFRAME) {
    pen->style = PS_SOLID;
  }
  pen->color = color;
  return static_cast<HPEN>(Register(std::move(pen)));
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                  const DWORD* styles) {
  // Only solid brushes without a custom dash array are supported; other requests get null rather
  // than an approximation.
  if (!brush || brush->lbStyle != BS_SOLID || styleCount != 0 || styles) return nullptr;
  auto pen = std::make_unique<PenObject>();
  pen->geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  pen->style = static_cast<int>(style & PS_STYLE_MASK);
  // A cosmetic pen is one pixel wide whatever was asked. Unlike CreatePen, a wide geometric pen
  // keeps its style.
  pen->width = pen->geometric && width > 1 ? static_cast<int>(width) : 1;
  pen->endCap = style & PS_ENDCAP_MASK;
  pen->extended = true;
  pen->color = brush->lbColor;
  return static_cast<HPEN>(Register(std::move(pen)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto brush = std::make_unique<BrushObject>();
  brush->color = color;
  return static_cast<HBRUSH>(Register(std::move(brush)));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  // The sign tests come first, so that the size_t product has no negative factor. At 65536 x 65536
  // an int product would overflow; this one is 2^32 and is refused.
  if (width <= 0 || height <= 0 || planes != 1 ||
      static_cast<std::size_t>(width) * height > kMaxImagePixels) {
    return nullptr;
  }
  auto bitmap = std::make_unique<BitmapObject>();
  bitmap->surface = Surface(width, height);
  bitmap->monochrome = bitsPerPixel == 1;
  if (bits && bitsPerPixel == 32) {
    std::memcpy(bitmap->surface.data(), bits, static_cast<std::size_t>(width) * height * 4);
  } else if (bits && bitsPerPixel == 1) {
    // Rows of 1-bit pixels, each padded to 16 bits; 1 is white.
    const auto* bytes = static_cast<const BYTE*>(bits);
    // Width 17 needs two 16-bit words, so 4 bytes a row. The leftmost pixel is the high bit: x =
    // 10 is bit 5 of byte 1.
    const int stride = (width + 15) / 16 * 2;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool white = (bytes[y * stride + x / 8] >> (7 - x % 8)) & 1;
        bitmap->surface.Row(y)[x] = white ? 0xFFFFFFFFu : 0xFF000000u;
      }
    }
  }
  return static_cast<HBITMAP>(Register(std::move(bitmap)));
}

BOOL DeleteObject(HGDIOBJ h) {
  Table& table = Objects();
  // Declared outside the locked block so that the destructor runs after the lock is released.
  std::unique_ptr<Object> doomed;
  {
    std::lock_guard guard(table.lock);
    auto it = table.objects.find(h);
    if (it == table.objects.end()) return FALSE;
    // Tested before the selection count, so deleting a stock object reports success, and leaves it
    // alone, even while a DC holds it.
    if (it->second->stock) return TRUE;
    if (it->second->selections > 0) return FALSE;
    doomed = std::move(it->second);
    table.objects.erase(it);
    // A later object may get the same address, so cached entries must lapse before the memory is
    // freed. The release pairs with the acquire load in HandleCache::Get.
    table.removals.fetch_add(1, std::memory_order_release);
  }
  return TRUE;
}

namespace {

// A null buffer asks for the size needed. A buffer that is too small gets 0 and no partial copy; a
// larger one is filled only up to valueSize.
int CopyOut(const void* value, int valueSize, int size, LPVOID out) {
  if (!out) return valueSize;
  if (size < valueSize) return 0;
  std::memcpy(out, value, valueSize);
  return valueSize;
}

// Serves both entry points, since only fonts differ between them. Regions and icons have no
// description here and give 0.
int GetObjectCommon(HGDIOBJ h, int size, LPVOID out, bool wide) {
  Object* object = Find(h);
  if (!object) return 0;
  switch (object->kind) {
    case Kind::kBitmap: {
      const Surface& s = static_cast<BitmapObject*>(object)->surface;
      const bool mono = static_cast<BitmapObject*>(object)->monochrome;
      // The row size matches the layout CreateBitmap reads: a width of 17 gives 4 bytes in
      // monochrome and 68 at 32 bits. The bits pointer is reported as null.
      BITMAP bm{0, s.width(), s.height(), mono ? (s.width() + 15) / 16 * 2 : s.width() * 4, 1,
                static_cast<WORD>(mono ? 1 : 32), nullptr};
      return CopyOut(&bm, sizeof bm, size, out);
    }
    case Kind::kPen: {
      const PenObject* pen = static_cast<PenObject*>(object);
      LOGPEN lp{static_cast<UINT>(pen->style), {pen->width, 0}, pen->color};
      return CopyOut(&lp, sizeof lp, size, out);
    }
    case Kind::kBrush: {
      const BrushObject* brush = static_cast<BrushObject*>(object);
      LOGBRUSH lb{brush->hollow ? BS_NULL : BS_SOLID, brush->color, 0};
      return CopyOut(&lb, sizeof lb, size, out);
    }
    case Kind::kFont: {
      const LOGFONTW& lf = static_cast<FontObject*>(object)->font;
      if (wide) return CopyOut(&lf, sizeof lf, size, out);
      LOGFONTA narrow;
      // The two LOGFONT forms have the same layout up to the face name, so that part is copied
      // whole and only the name is converted.
      std::memcpy(&narrow, &lf, offsetof(LOGFONTA, lfFaceName));
      const std::string face = platform::Utf16ToUtf8(lf.lfFaceName);
      std::memset(narrow.lfFaceName, 0, LF_FACESIZE);
      // At most LF_FACESIZE - 1 bytes are copied, so the zeroed last byte ends the name.
      std::memcpy(narrow.lfFaceName, face.data(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
      return CopyOut(&narrow, sizeof narrow, size, out);
    }
    default: return 0;
  }
}

}  // namespace

int GetObjectA(HGDIOBJ h, int size, LPVOID out) { return GetObjectCommon(h, size, out, false); }
int GetObjectW(HGDIOBJ h, int size, LPVOID out) { return GetObjectCommon(h, size, out, true); }
