// Purpose: blits copy, stretch and combine pixels by their raster operation, and objects stay
// valid while a DC holds them.
#include <gtest/gtest.h>

#include "platform/ui/gdi/tests/support/canvas.h"

using namespace gdi_test;

namespace {

// The right and bottom edges of the rectangle are outside it. The brush is not selected into the
// DC here, so it can be deleted at once.
void Fill(HDC dc, RECT r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

TEST(Blit, SrcCopyCopiesASubRectangle) {
  Canvas src(10, 10), dst(10, 10);
  // Four pixels, x and y 2 to 3. The copy moves source (1, 1) to (5, 6), a shift of (4, 5), so
  // they land at x 6 to 7 and y 7 to 8, inside the 3 x 3 block.
  Fill(src.dc(), {2, 2, 4, 4}, kRed);
  ASSERT_TRUE(BitBlt(dst.dc(), 5, 6, 3, 3, src.dc(), 1, 1, SRCCOPY));
  EXPECT_EQ(dst.At(5, 6), kWhite);  // source (1, 1)
  EXPECT_EQ(dst.At(6, 7), kRed);    // source (2, 2)
  EXPECT_EQ(dst.At(7, 8), kRed);    // source (3, 3)
  EXPECT_EQ(dst.Count({0, 0, 10, 10}, kRed), 4);
}

TEST(Blit, MaskOperationTakesTheBrushWhereTheMaskIsBlack) {
  // 0x00B8074A: ((dst ^ brush) & src) ^ brush.
  Canvas picture(8, 4), mask(8, 4);
  Fill(picture.dc(), {0, 0, 8, 4}, kBlue);
  // The right half stays white. Where the mask is black the operation leaves 0 ^ brush, the brush;
  // where it is white it leaves (dst ^ brush) ^ brush, the old destination.
  Fill(mask.dc(), {0, 0, 4, 4}, kBlack);
  HBRUSH green = CreateSolidBrush(kGreen);
  // The brush comes from the destination's DC, here the picture's.
  HGDIOBJ old = SelectObject(picture.dc(), green);
  ASSERT_TRUE(BitBlt(picture.dc(), 0, 0, 8, 4, mask.dc(), 0, 0, 0x00B8074A));
  // The old brush goes back first, since an object still selected into a DC is not deleted.
  SelectObject(picture.dc(), old);
  DeleteObject(green);
  EXPECT_EQ(picture.At(0, 0), kGreen);
  EXPECT_EQ(picture.At(3, 3), kGreen);
  EXPECT_EQ(picture.At(4, 0), kBlue);
  EXPECT_EQ(picture.At(7, 3), kBlue);
}

TEST(Blit, TernaryOperationsByTheirCodes) {
  // Pattern red, source green, destination blue + red (magenta).
  struct Row {
    // Printed on a mismatch, to tell which operation failed.
    const char* name;
    DWORD rop;
    COLORREF expected;
  } rows[] = {
      {"SRCCOPY", SRCCOPY, kGreen},
      {"SRCPAINT", SRCPAINT, RGB(255, 255, 255)},
      {"SRCAND", SRCAND, kBlack},
      {"SRCINVERT", SRCINVERT, RGB(255, 255, 255)},
      {"NOTSRCCOPY", NOTSRCCOPY, RGB(255, 0, 255)},
      {"PATCOPY", PATCOPY, kRed},
      {"PATINVERT", PATINVERT, kBlue},
      {"DSTINVERT", DSTINVERT, kGreen},
      {"BLACKNESS", BLACKNESS, kBlack},
      {"WHITENESS", WHITENESS, kWhite},
      {"mask", 0x00B8074A, kRed},  // (dst ^ brush) & green source is 0: the brush
  };
  // The bits of pattern, source and destination are 1, 0, 1 in red, 0, 1, 0 in green and 0, 0, 1
  // in blue. PATINVERT, pattern ^ destination, thus gives 0, 0, 1: blue. A new pair of canvases
  // for each code keeps one result from feeding the next.
  for (const Row& row : rows) {
    Canvas src(1, 1), dst(1, 1);
    Fill(src.dc(), {0, 0, 1, 1}, kGreen);
    Fill(dst.dc(), {0, 0, 1, 1}, RGB(255, 0, 255));
    HBRUSH red = CreateSolidBrush(kRed);
    HGDIOBJ old = SelectObject(dst.dc(), red);
    BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, row.rop);
    SelectObject(dst.dc(), old);
    DeleteObject(red);
    EXPECT_EQ(dst.At(0, 0), row.expected) << row.name;
  }
}

TEST(Blit, PatBltFillsWithTheBrush) {
  Canvas c(10, 10);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ old = SelectObject(c.dc(), red);
  ASSERT_TRUE(PatBlt(c.dc(), 2, 2, 3, 4, PATCOPY));
  EXPECT_FALSE(PatBlt(c.dc(), 0, 0, 1, 1, SRCCOPY)) << "needs a source";
  SelectObject(c.dc(), old);
  DeleteObject(red);
  // 3 x 4 pixels; the refused call must add none. (4, 5) is the last pixel of the block: 2 + 3 - 1
  // and 2 + 4 - 1.
  EXPECT_EQ(c.Count({0, 0, 10, 10}, kRed), 12);
  EXPECT_EQ(c.At(4, 5), kRed);
}

TEST(Blit, StretchTakesTheNearestSourcePixel) {
  Canvas src(2, 2), dst(4, 4);
  Fill(src.dc(), {1, 0, 2, 1}, kRed);
  Fill(src.dc(), {0, 1, 1, 2}, kBlue);
  // Twice the size, so a source pixel becomes a 2 x 2 block: red (1, 0) covers x 2 to 3 and y 0 to
  // 1.
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(dst.Count({2, 0, 4, 2}, kRed), 4);
  EXPECT_EQ(dst.Count({0, 2, 2, 4}, kBlue), 4);
  EXPECT_EQ(dst.Count({0, 0, 2, 2}, kWhite), 4);
}

TEST(Blit, MonochromeSourceTakesTextAndBackgroundColours) {
  HDC monoDC = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
  HGDIOBJ oldMono = SelectObject(monoDC, mono);
  SetPixel(monoDC, 1, 0, RGB(250, 250, 250));  // white on a monochrome bitmap
  EXPECT_EQ(GetPixel(monoDC, 1, 0), kWhite);
  EXPECT_EQ(GetPixel(monoDC, 0, 0), kBlack);
  Canvas dst(2, 1);
  SetTextColor(dst.dc(), kRed);
  SetBkColor(dst.dc(), kBlue);
  // Copied to a colour surface, a black source pixel takes the destination's text colour and a
  // white one its background colour.
  BitBlt(dst.dc(), 0, 0, 2, 1, monoDC, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), kRed);
  EXPECT_EQ(dst.At(1, 0), kBlue);
  SelectObject(monoDC, oldMono);
  DeleteObject(mono);
  DeleteDC(monoDC);
}

TEST(Blit, OverlappingCopyWithinOneBitmap) {
  Canvas c(10, 1);
  for (int x = 0; x < 5; ++x) SetPixel(c.dc(), x, 0, RGB(x * 10, 0, 0));
  // Source x 0 to 4 and destination x 2 to 6 share 2 to 4. A plain left-to-right copy would
  // overwrite x = 2 before reading it, and x = 4 would get 0 in place of 20.
  BitBlt(c.dc(), 2, 0, 5, 1, c.dc(), 0, 0, SRCCOPY);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(c.At(x + 2, 0), RGB(x * 10, 0, 0)) << x;
}

// A handle looked up just before it is deleted is not found after: nothing of the lookup is
// kept past the deletion.
TEST(Objects, DeletedHandlesAreGoneRightAfterTheirLastUse) {
  HBRUSH brush = CreateSolidBrush(kRed);
  ASSERT_EQ(GetObjectType(brush), OBJ_BRUSH);
  ASSERT_TRUE(DeleteObject(brush));
  EXPECT_EQ(GetObjectType(brush), 0u);
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_EQ(GetObjectType(dc), OBJ_MEMDC);
  ASSERT_TRUE(DeleteDC(dc));
  EXPECT_EQ(GetObjectType(dc), 0u);
  // Drawing through the dead handle must fail as well, not just the type query.
  EXPECT_EQ(SetPixel(dc, 0, 0, kRed), CLR_INVALID);
}

TEST(Objects, SelectedObjectsAreNotDeleted) {
  Canvas c(4, 4);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(c.dc(), pen);
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(c.bitmap()));
  // Getting the pen back shows that the refused deletion left it selected; once it is out,
  // deleting it succeeds.
  EXPECT_EQ(SelectObject(c.dc(), old), pen);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN))) << "stock objects stay";
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), OBJ_PEN);
  // A bitmap is selected into one DC at a time.
  HDC other = CreateCompatibleDC(c.dc());
  EXPECT_EQ(SelectObject(other, c.bitmap()), nullptr);
  DeleteDC(other);
  BITMAP info{};
  // The return value is the number of bytes written, so it must equal the size of the structure.
  ASSERT_EQ(GetObject(c.bitmap(), sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmBitsPixel, 32);
}
