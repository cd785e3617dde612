// Purpose: bitmaps and icons load from the program's resources with the pixels of their files
// (made for this test: a 4 x 2 bitmap; an icon of a 16-pixel picture with alpha and a
// 32-pixel one with a mask), scaled as asked, and the system's icons are shared.
#include <gtest/gtest.h>

#include "platform/resources/find_resource.h"
#include "platform/resources/module.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"
#include "platform/ui/gdi/tests/support/canvas.h"
#include "platform/ui/gdiplus/gdiplus.h"
#include "platform/ui/gdiplus/hglobal.h"

#include <cstring>

using namespace gdi_test;

namespace {

// GDI reads pixels through a DC, so the bitmap is selected into a temporary memory DC for one
// read. The old bitmap goes back before DeleteDC, which leaves the caller free to delete its own.
COLORREF PixelOfBitmap(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

}  // namespace

TEST(Pictures, LoadBitmapGivesTheFilesPixels) {
  HBITMAP bitmap = LoadBitmap(nullptr, MAKEINTRESOURCEA(130));
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmHeight, 2);
  EXPECT_EQ(PixelOfBitmap(bitmap, 0, 0), kRed);
  EXPECT_EQ(PixelOfBitmap(bitmap, 2, 0), kBlue);
  EXPECT_EQ(PixelOfBitmap(bitmap, 3, 1), kBlack);
  DeleteObject(bitmap);
}

TEST(Pictures, LoadImageScalesABitmap) {
  // Twice the file's 4 x 2 size, so each source pixel covers a 2 x 2 block: target (3, 0) comes
  // from source (3 / 2, 0 / 2) = (1, 0). The checks want exact colours, so a scaler that blends
  // neighbours would fail here.
  HBITMAP bitmap = static_cast<HBITMAP>(
      static_cast<void*>(LoadImage(nullptr, MAKEINTRESOURCEA(130), IMAGE_BITMAP, 8, 4, 0)));
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 8);
  EXPECT_EQ(info.bmHeight, 4);
  EXPECT_EQ(PixelOfBitmap(bitmap, 1, 1), kRed);    // source (0, 0)
  EXPECT_EQ(PixelOfBitmap(bitmap, 3, 0), kGreen);  // source (1, 0)
  EXPECT_EQ(PixelOfBitmap(bitmap, 7, 3), kBlack);  // source (3, 1)
  DeleteObject(bitmap);
}

TEST(Pictures, MissingResourcesFailWithTheResourceError) {
  EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCEA(999)), nullptr);
  // Read straight after the failed load, before another call can replace the thread's last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // The bitmap exists, but 7 is none of the image types (bitmap, icon, cursor), so the type alone
  // makes the load fail.
  EXPECT_EQ(LoadImage(nullptr, MAKEINTRESOURCEA(130), 7, 0, 0, 0), nullptr);
  EXPECT_EQ(LoadImage(nullptr, MAKEINTRESOURCEA(130), IMAGE_ICON, 0, 0, 0), nullptr)
      << "130 is a bitmap";
}

TEST(Pictures, IconsTakeTheNearestPictureAndItsTransparency) {
  // 16 pixels: blue, opaque in its left half only (alpha).
  HICON small = static_cast<HICON>(
      static_cast<void*>(LoadImage(nullptr, MAKEINTRESOURCEA(223), IMAGE_ICON, 16, 16, 0)));
  ASSERT_NE(small, nullptr);
  Canvas c(40, 40);
  ASSERT_TRUE(DrawIcon(c.dc(), 0, 0, small));
  EXPECT_EQ(c.At(0, 0), kBlue);
  // Column 7 is the last opaque one and row 15 the last row; column 8 in the next check is the
  // first transparent one, where the canvas keeps its white.
  EXPECT_EQ(c.At(7, 15), kBlue);
  EXPECT_EQ(c.At(8, 0), kWhite);
  DestroyIcon(small);
  // 32 pixels (LoadIcon's size): red, its top half masked out.
  HICON big = LoadIcon(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(223));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(LoadIcon(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(223)), big) << "shared";
  // Drawn at (5, 5) on the same canvas, so it covers 5 to 36 both ways. Row 16 is the first
  // unmasked one, and the masked check at (25, 20) lies beyond the small icon's 16 pixels, so
  // white there means untouched.
  ASSERT_TRUE(DrawIcon(c.dc(), 5, 5, big));
  EXPECT_EQ(c.At(5 + 31, 5 + 16), kRed);
  EXPECT_EQ(c.At(5 + 20, 5 + 15), kWhite);
  EXPECT_TRUE(DeleteObject(big)) << "a shared icon stays";
  // Drawing with the handle after DeleteObject reported success is what shows that the shared icon
  // was kept.
  EXPECT_TRUE(DrawIcon(c.dc(), 0, 0, big));
}

TEST(Pictures, SystemIconsAreShared) {
  HICON error = LoadIcon(nullptr, MAKEINTRESOURCEA(IDI_ERROR));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCEA(IDI_ERROR)), error);
  EXPECT_NE(LoadIcon(nullptr, MAKEINTRESOURCEA(IDI_WARNING)), error);
  EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  Canvas c(32, 32);
  DrawIcon(c.dc(), 0, 0, error);
  // Row 6 lies above the bar and row 15 within it, so the two checks at column 16 tell the icon's
  // body from its bar.
  EXPECT_EQ(c.At(16, 6), RGB(200, 30, 30));
  EXPECT_EQ(c.At(16, 15), kWhite) << "the bar";
  EXPECT_EQ(c.At(0, 0), kWhite) << "transparent corner";
}

TEST(Pictures, PngResourceThroughGlobalMemoryIntoGdiPlus) {
  // The resource loader's path: FindResource, a movable block, a stream, Bitmap::FromStream.
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(228), "PNG");
  ASSERT_NE(found, nullptr);
  const DWORD size = SizeofResource(nullptr, found);
  const void* bytes = LockResource(LoadResource(nullptr, found));
  ASSERT_TRUE(bytes && size > 0);
  // CreateStreamOnHGlobal needs a movable block, so the bytes are copied in through the pointer
  // that GlobalLock gives.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(block), bytes, size);
  IStream* stream = nullptr;
  // FALSE leaves the block with this test: releasing the stream does not free it, and GlobalFree
  // at the end must.
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
  Gdiplus::Bitmap* bitmap = Gdiplus::Bitmap::FromStream(stream);
  stream->Release();
  ASSERT_EQ(bitmap->GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(bitmap->GetWidth(), 3u);
  Gdiplus::Color c;
  bitmap->GetPixel(1, 0, &c);
  // The value is ARGB: alpha 0x80, about half, over full green, so the PNG's transparency has to
  // survive the decoding.
  EXPECT_EQ(c.GetValue(), 0x8000FF00u);
  // The bitmap goes before the block, because GDI+ may read from the stream's memory for as long
  // as the bitmap lives.
  delete bitmap;
  GlobalUnlock(block);
  GlobalFree(block);
}
