// CGdiPlusBitmap: an owned GDI+ bitmap. CGdiPlusBitmapResource: one made from a picture
// resource of a module (a "PNG" resource, say), whose bytes it keeps in a movable global
// memory block for the bitmap's life.
#pragma once

#include "platform/chars/tchar.h"
#include "platform/resources/find_resource.h"
#include "platform/ui/gdiplus/gdiplus.h"

class CGdiPlusBitmap {
 public:
  CGdiPlusBitmap() = default;
  virtual ~CGdiPlusBitmap() { Empty(); }
  CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
  CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;

  // Deletes the bitmap.
  void Empty();
  operator Gdiplus::Bitmap*() const { return m_pBitmap; }  // NOLINT

  Gdiplus::Bitmap* m_pBitmap = nullptr;
};

class CGdiPlusBitmapResource : public CGdiPlusBitmap {
 public:
  CGdiPlusBitmapResource() = default;
  ~CGdiPlusBitmapResource() override { Empty(); }

  // Deletes the bitmap, then unlocks and frees the memory block.
  void Empty();
  // Replaces what it held by the picture of resource `name` of `type` in `module` (null: the
  // program). False, holding nothing, when the resource is missing, empty or cannot be locked,
  // when the block cannot be allocated or when GDI+ cannot read the picture.
  bool Load(LPCTSTR name, LPCTSTR type, HMODULE module);
  bool Load(UINT id, LPCTSTR type, HMODULE module) { return Load(MAKEINTRESOURCE(id), type, module); }

 protected:
  HGLOBAL m_hBuffer = nullptr;
};
