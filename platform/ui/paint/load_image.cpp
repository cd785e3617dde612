// Bitmaps and icons from module resources, and the system's icons.
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/resources/find_resource.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"
#include "platform/ui/gdi/bmp.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/ico.h"
#include "platform/ui/paint.h"

using namespace platform::gdi;

namespace {

// The bytes of a resource, or false with the resource functions' last error.
template <class C>
bool ResourceBytes(HINSTANCE instance, const C* name, const C* type, const std::uint8_t** data,
                   std::size_t* size) {
  HRSRC found = FindResource(instance, name, type);
  // The outputs are untouched here, so callers start them at null and zero.
  if (!found) return false;
  HGLOBAL loaded = LoadResource(instance, found);
  *data = static_cast<const std::uint8_t*>(LockResource(loaded));
  *size = SizeofResource(instance, found);
  return *data != nullptr;
}

// Nearest-neighbour resize. If either wanted side is zero or negative the source comes back at its
// own size, even when the other side is positive.
Surface Scaled(const Surface& source, int width, int height) {
  if (width <= 0 || height <= 0 || (width == source.width() && height == source.height())) {
    return source;
  }
  Surface out(width, height);
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>((2LL * y + 1) * source.height() / (2LL * height));
    for (int x = 0; x < width; ++x) {
      // Samples at pixel centres: from 48 wide to 32, x = 0, 1, 2 read 0, 2, 3 and x = 31 reads
      // 47, so the index stays below the source width. 2LL keeps the product out of int overflow.
      const int sx = static_cast<int>((2LL * x + 1) * source.width() / (2LL * width));
      out.Row(y)[x] = source.Row(sy)[sx];
    }
  }
  return out;
}

// Only the colour picture is set; the mask stays as IconObject constructs it. Register takes
// ownership, and the icon is known by its handle from then on.
HICON IconFrom(Surface color) {
  auto icon = std::make_unique<IconObject>();
  icon->color = std::move(color);
  return static_cast<HICON>(Register(std::move(icon)));
}

// Makes a new bitmap on each call. A failed lookup keeps the resource functions' last error, while
// bytes that don't decode give ERROR_INVALID_DATA. Scaled needs both sides positive, so a width
// alone does not resize.
template <class C>
HBITMAP BitmapResource(HINSTANCE instance, const C* name, int width, int height) {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  const C* type = reinterpret_cast<const C*>(static_cast<ULONG_PTR>(2));  // RT_BITMAP
  if (!ResourceBytes(instance, name, type, &data, &size)) return nullptr;
  Surface surface;
  if (!DecodeBmp(data, size, &surface).ok) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return CreateBitmapFromSurface(Scaled(surface, width, height));
}

template <class C>
HICON IconResource(HINSTANCE instance, const C* name, int width, int height) {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  const C* type = reinterpret_cast<const C*>(static_cast<ULONG_PTR>(14));  // RT_GROUP_ICON
  if (!ResourceBytes(instance, name, type, &data, &size)) return nullptr;
  // Unlike bitmaps, icons get default sizes: 0 x 0 becomes 32 x 32, 48 x 0 becomes 48 x 48, and 0
  // x 16 becomes 32 x 16. Width must be settled first because height copies it.
  if (width <= 0) width = 32;
  if (height <= 0) height = width;
  Surface color;
  if (!DecodeIco(data, size, width, &color).ok) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // DecodeIco is given only a width, so Scaled brings whatever it decoded to the exact size asked
  // for.
  return IconFrom(Scaled(color, width, height));
}

// A 32 x 32 disc in the icon's colour with a white bar across it.
HICON SystemIcon(WORD id) {
  static std::mutex lock;
  static std::map<WORD, HICON> made;
  // Held through the drawing too, so two threads asking for the same id can't both make the icon.
  std::lock_guard guard(lock);
  auto it = made.find(id);
  if (it != made.end()) return it->second;
  COLORREF disc;
  switch (id) {
    case IDI_ERROR: disc = RGB(200, 30, 30); break;
    case IDI_WARNING: disc = RGB(230, 180, 0); break;
    case IDI_QUESTION:
    case IDI_INFORMATION: disc = RGB(30, 90, 200); break;
    case IDI_APPLICATION: disc = RGB(128, 128, 128); break;
    // An unknown id leaves before any GDI object is made, and nothing is cached for it.
    default: return nullptr;
  }
  HBITMAP bitmap = CreateBitmap(32, 32, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 32, 32};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBRUSH brush = CreateSolidBrush(disc);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // Without a pen, Ellipse draws no outline and the disc is the brush colour up to its edge.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, 1, 1, 31, 31);
  // Right and bottom are exclusive: columns 9 to 22 and rows 14 to 17, centred on the disc's
  // middle at (16, 16).
  RECT bar{9, 14, 23, 18};
  FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The old objects go back first, since a brush or bitmap should not be deleted while a DC has it
  // selected.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
  // White outside the disc is transparent.
  Surface color = FindBitmap(bitmap)->surface;
  DeleteObject(bitmap);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Measured from the pixel's centre to (16, 16) against radius 15: pixel (1, 16) gives 210.5,
      // below 225, and stays; pixel (0, 16) gives 240.5 and is cleared. The white bar lies inside
      // the circle and is kept.
      const double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
      if (dx * dx + dy * dy >= 15 * 15) color.Row(y)[x] = 0;
    }
  }
  HICON icon = IconFrom(std::move(color));
  // Later calls return this same handle from the map, so the icon has to outlive each of its
  // users.
  FindIcon(icon)->stock = true;
  made[id] = icon;
  return icon;
}

// Shared pictures: loaded once per module, name, type and size.
template <class C>
HANDLE Shared(HINSTANCE instance, const C* name, UINT type, int width, int height) {
  // Statics of a template belong to one instantiation, so the A and W functions each have their
  // own lock and map.
  static std::mutex lock;
  static std::map<std::tuple<HINSTANCE, ULONG_PTR, UINT, int, int>, HANDLE> loaded;
  // The key holds the name's numeric value. For a string that would be an address, which doesn't
  // identify the text, so string names give null.
  if (!IS_INTRESOURCE(name)) return nullptr;
  // The size is the one asked for, not the one made: an icon asked for as 0 x 0 and as 32 x 32
  // gets two entries. The type is needed because a bitmap and an icon may have the same number.
  const auto key = std::make_tuple(instance, reinterpret_cast<ULONG_PTR>(name), type, width, height);
  std::lock_guard guard(lock);
  auto it = loaded.find(key);
  if (it != loaded.end()) return it->second;
  HANDLE made = type == IMAGE_BITMAP
                    ? reinterpret_cast<HANDLE>(BitmapResource(instance, name, width, height))
                    : reinterpret_cast<HANDLE>(IconResource(instance, name, width, height));
  // Failures are not remembered, so the next call tries the resource again.
  if (made) {
    Find(made)->stock = true;
    loaded[key] = made;
  }
  return made;
}

template <class C>
HANDLE LoadImageCommon(HINSTANCE instance, const C* name, UINT type, int width, int height,
                       UINT flags) {
  if (type != IMAGE_BITMAP && type != IMAGE_ICON) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Shared handles belong to the cache; without LR_SHARED each call makes a new object for the
  // caller. The other flags have no effect here.
  if (flags & LR_SHARED) return Shared(instance, name, type, width, height);
  if (type == IMAGE_BITMAP) return reinterpret_cast<HANDLE>(BitmapResource(instance, name, width, height));
  return reinterpret_cast<HANDLE>(IconResource(instance, name, width, height));
}

// With no instance, the number picks a system icon. Otherwise the icon is a shared 32 x 32 one, so
// repeated calls return the same handle, and Shared's refusal of string names applies.
template <class C>
HICON LoadIconCommon(HINSTANCE instance, const C* name) {
  if (!instance) {
    return IS_INTRESOURCE(name) ? SystemIcon(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)))
                                : nullptr;
  }
  return reinterpret_cast<HICON>(LoadImageCommon(instance, name, IMAGE_ICON, 32, 32, LR_SHARED));
}

}  // namespace

// Zero for both sides keeps the resource's own size.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) { return BitmapResource(instance, name, 0, 0); }
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) { return BitmapResource(instance, name, 0, 0); }
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags) {
  return LoadImageCommon(instance, name, type, width, height, flags);
}
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags) {
  return LoadImageCommon(instance, name, type, width, height, flags);
}
HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return LoadIconCommon(instance, name); }
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) { return LoadIconCommon(instance, name); }
