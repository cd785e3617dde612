// The objects behind GDI handles. A handle is the object's address; every call checks it
// against the table of live objects first, so a stale or foreign handle fails instead of being
// used. An object selected into a DC is not deleted (DeleteObject fails) until it is
// deselected; stock objects are never deleted.
#pragma once

#include <atomic>
#include <memory>

#include "platform/ui/gdi/region.h"
#include "platform/ui/gdi/surface.h"
#include "platform/ui/gdi/wingdi.h"

namespace platform::gdi {

struct DeviceContext;

enum class Kind { kPen, kBrush, kBitmap, kRegion, kFont, kIcon };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
  bool stock = false;
  std::atomic<int> selections{0};  // DCs that hold it; DCs of several threads hold stock objects
};

struct PenObject : Object {
  PenObject() : Object(Kind::kPen) {}
  int style = PS_SOLID;  // PS_SOLID, PS_DOT, PS_NULL, PS_INSIDEFRAME, ...
  int width = 1;         // pixels, at least 1
  DWORD endCap = PS_ENDCAP_ROUND;
  bool geometric = false;
  bool extended = false;  // made by ExtCreatePen
  COLORREF color = 0;
};

struct BrushObject : Object {
  BrushObject() : Object(Kind::kBrush) {}
  bool hollow = false;
  COLORREF color = 0;
};

struct BitmapObject : Object {
  BitmapObject() : Object(Kind::kBitmap) {}
  Surface surface;
  bool monochrome = false;
  DeviceContext* selectedInto = nullptr;
};

struct RegionObject : Object {
  RegionObject() : Object(Kind::kRegion) {}
  Region region;
};

struct FontObject : Object {
  FontObject() : Object(Kind::kFont) {}
  LOGFONTW font{};
};

struct IconObject : Object {
  IconObject() : Object(Kind::kIcon) {}
  Surface color;
  Surface mask;  // white where the picture is transparent; empty: opaque
};

// Enters the object in the table and returns its handle.
HGDIOBJ Register(std::unique_ptr<Object> object);
// The live object of a handle and kind, or null.
Object* Find(HGDIOBJ handle);
template <class T>
T* FindAs(HGDIOBJ handle, Kind kind) {
  Object* object = Find(handle);
  return object && object->kind == kind ? static_cast<T*>(object) : nullptr;
}
inline PenObject* FindPen(HGDIOBJ h) { return FindAs<PenObject>(h, Kind::kPen); }
inline BrushObject* FindBrush(HGDIOBJ h) { return FindAs<BrushObject>(h, Kind::kBrush); }
inline BitmapObject* FindBitmap(HGDIOBJ h) { return FindAs<BitmapObject>(h, Kind::kBitmap); }
inline RegionObject* FindRegion(HGDIOBJ h) { return FindAs<RegionObject>(h, Kind::kRegion); }
inline FontObject* FindFont(HGDIOBJ h) { return FindAs<FontObject>(h, Kind::kFont); }
inline IconObject* FindIcon(HGDIOBJ h) { return FindAs<IconObject>(h, Kind::kIcon); }

// A bitmap holding a copy of the surface.
HBITMAP CreateBitmapFromSurface(Surface surface);
// The stock 1 x 1 monochrome bitmap a memory DC starts with.
BitmapObject* DefaultBitmap();

}  // namespace platform::gdi
