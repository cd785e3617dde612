/*
 * Turns a picture resource into a GDI+ bitmap: the resource bytes are copied into a global memory
 * block, and GDI+ reads them from there through a stream. The bitmap and its block are held and
 * dropped together, so a failed load ends in the same empty state as a fresh object.
 */
#include "framework/controls/cgdiplusbitmap.h"

#include <cstring>

#include "platform/com/comptr.h"
#include "platform/ui/gdiplus/hglobal.h"

void CGdiPlusBitmap::Empty() {
  delete m_pBitmap;
  m_pBitmap = nullptr;
}

void CGdiPlusBitmapResource::Empty() {
  // The bitmap goes before the block, because GDI+ may still read picture data from the stream's
  // memory while the bitmap lives.
  CGdiPlusBitmap::Empty();
  if (m_hBuffer) {
    GlobalUnlock(m_hBuffer);
    GlobalFree(m_hBuffer);
    m_hBuffer = nullptr;
  }
}

bool CGdiPlusBitmapResource::Load(LPCTSTR name, LPCTSTR type, HMODULE module) {
  Empty();
  HRSRC resource = FindResource(module, name, type);
  if (!resource) return false;
  const DWORD size = SizeofResource(module, resource);
  if (size == 0) return false;
  const void* bytes = LockResource(LoadResource(module, resource));
  if (!bytes) return false;
  m_hBuffer = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!m_hBuffer) return false;
  void* block = GlobalLock(m_hBuffer);
  std::memcpy(block, bytes, size);
  CComPtr<IStream> stream;
  // FALSE leaves the block with m_hBuffer when the stream goes; with TRUE, Empty would free it a
  // second time.
  if (CreateStreamOnHGlobal(m_hBuffer, FALSE, &stream.p) == S_OK) {
    m_pBitmap = Gdiplus::Bitmap::FromStream(stream);
    stream.Release();
    if (m_pBitmap && m_pBitmap->GetLastStatus() == Gdiplus::Ok) return true;
  }
  // Also reached with a bitmap object whose status is not Ok, which has to be deleted as well.
  Empty();
  return false;
}
