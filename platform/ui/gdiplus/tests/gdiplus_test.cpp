// Purpose: GDI+ reads pictures from global-memory streams, and its Graphics clip, blend, scale
// and measure as worked out by hand (fixed-metric fonts).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/gdi/tests/support/canvas.h"
#include "platform/ui/gdi/tests/support/pictures.h"
#include "platform/ui/gdiplus/gdiplus.h"
#include "platform/ui/gdiplus/hglobal.h"

using namespace Gdiplus;
using namespace gdi_test;

namespace {

// The resource loader's path: bytes into a movable block, a stream on it, a bitmap from it.
std::unique_ptr<Bitmap> Load(const std::vector<std::uint8_t>& bytes) {
  // An empty picture gives null here, because GlobalAlloc refuses size 0.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block) return nullptr;
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  IStream* stream = nullptr;
  // FALSE leaves the block with this function, so the GlobalFree below is the one that must
  // succeed.
  EXPECT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
  std::unique_ptr<Bitmap> bitmap(Bitmap::FromStream(stream));
  // FromStream has read the whole stream by now, so the bitmap outlives both the stream and the
  // block.
  stream->Release();
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
  return bitmap;
}

// Starts GDI+ before each test and shuts it down after, with the token of that start-up.
class GdiPlus : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStartupInput input;
    ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
  }
  void TearDown() override { GdiplusShutdown(token_); }
  ULONG_PTR token_ = 0;
};

}  // namespace

TEST(GlobalMemory, StreamReadsAndGrowsTheBlock) {
  HGLOBAL block = GlobalAlloc(GHND, 4);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 4u);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, so the test must not free it while the stream lives.
  ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
  ULONG n = 0;
  // The stream starts at position 0, so six bytes written to a block of four make it six long.
  EXPECT_EQ(stream->Write("abcdef", 6, &n), S_OK);
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(GlobalSize(block), 6u);
  EXPECT_EQ(std::memcmp(GlobalLock(block), "abcdef", 6), 0);
  // The single lock taken in the line above is dropped, so the answer is FALSE.
  EXPECT_FALSE(GlobalUnlock(block));
  stream->Release();  // frees the block
  // The handle is only looked up from here on, never followed, so using its old value is well
  // defined.
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(GlobalFree(block), block) << "already freed";
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0), nullptr);
  // A null block would get a new one, but a handle that is not in the table is refused.
  EXPECT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), E_INVALIDARG);
}

TEST_F(GdiPlus, BitmapFromStreamHoldsThePicture) {
  // Red opaque, then blue at alpha 0x80.
  auto bitmap = Load(HandMadePng(2, 1, 6, {255, 0, 0, 255, 0, 0, 255, 0x80}));
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->GetLastStatus(), Ok);
  EXPECT_EQ(bitmap->GetWidth(), 2u);
  EXPECT_EQ(bitmap->GetHeight(), 1u);
  Color c;
  ASSERT_EQ(bitmap->GetPixel(1, 0, &c), Ok);
  // The value reads alpha, red, green, blue from the top byte down: 80, 00, 00, FF.
  EXPECT_EQ(c.GetValue(), 0x800000FFu);
}

TEST_F(GdiPlus, DamagedPictureGivesAFailingStatus) {
  std::vector<std::uint8_t> png = HandMadePng(2, 1, 2, {1, 2, 3, 4, 5, 6});
  // A PNG ends in a 12-byte IEND chunk, so cutting 16 bytes also damages the chunk before it.
  png.resize(png.size() - 16);
  auto cut = Load(png);
  // Failure shows in the status, not in a null pointer, so there is a bitmap to ask even for a
  // null stream.
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->GetLastStatus(), UnknownImageFormat);
  std::unique_ptr<Bitmap> none(Bitmap::FromStream(nullptr));
  EXPECT_EQ(none->GetLastStatus(), InvalidParameter);
}

TEST_F(GdiPlus, TranslucentPolygonBlendsAndClips) {
  Canvas canvas(40, 40);
  Graphics g(canvas.dc());
  ASSERT_EQ(g.SetClip(Rect(10, 10, 10, 10)), Ok);
  SolidBrush shade(Color(0x60, 0, 0, 0));
  // The polygon covers the whole canvas, so only the clip can keep pixels white.
  const PointF all[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  ASSERT_EQ(g.FillPolygon(&shade, all, 4, FillModeAlternate), Ok);
  // White under black at 0x60 / 255: 255 - 96 = 159 in each channel.
  EXPECT_EQ(canvas.At(10, 10), RGB(159, 159, 159));
  // Ten pixels from 10 are 10 to 19: 19 is the last one shaded, while 9 and 20 stay white.
  EXPECT_EQ(canvas.At(19, 19), RGB(159, 159, 159));
  EXPECT_EQ(canvas.At(20, 15), kWhite);
  EXPECT_EQ(canvas.At(9, 15), kWhite);
  // GDI drawing on the same DC is not clipped by the Graphics.
  RECT outside{30, 30, 32, 32};
  FillRect(canvas.dc(), &outside, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(canvas.At(31, 31), kBlack);
  g.ResetClip();
  g.FillPolygon(&shade, all, 4);
  // Pixel (0, 0) was outside the first clip and so is shaded once; pixels inside it have now been
  // shaded twice.
  EXPECT_EQ(canvas.At(0, 0), RGB(159, 159, 159));
}

TEST_F(GdiPlus, DrawImageAtItsSizeAndScaledWithAlpha) {
  // Red, half-transparent red / blue, transparent.
  auto picture = Load(HandMadePng(2, 2, 6, {255, 0, 0, 255, 255, 0, 0, 128,
                                             0, 0, 255, 255, 0, 0, 0, 0}));
  ASSERT_EQ(picture->GetLastStatus(), Ok);
  Canvas canvas(20, 20);
  Graphics g(canvas.dc());
  ASSERT_EQ(g.DrawImage(picture.get(), 1, 1), Ok);
  EXPECT_EQ(canvas.At(1, 1), kRed);
  EXPECT_EQ(canvas.At(2, 1), RGB(255, 127, 127));  // (255 * 127 + 127) / 255 = 127
  EXPECT_EQ(canvas.At(1, 2), kBlue);
  EXPECT_EQ(canvas.At(2, 2), kWhite);
  // Scaling 2x2 to 4x4 turns each source pixel into a 2x2 square, hence the counts of 4.
  ASSERT_EQ(g.DrawImage(picture.get(), 10, 10, 4, 4), Ok);
  EXPECT_EQ(canvas.Count({10, 10, 12, 12}, kRed), 4);
  EXPECT_EQ(canvas.Count({10, 12, 12, 14}, kBlue), 4);
  EXPECT_EQ(canvas.Count({12, 12, 14, 14}, kWhite), 4);
  EXPECT_EQ(canvas.At(14, 14), kWhite);
}

TEST_F(GdiPlus, GraphicsOnAnOffScreenBitmap) {
  Bitmap target(8, 8, PixelFormat32bppARGB);
  Graphics g(&target);
  SolidBrush green(Color(255, 0, 255, 0));
  // Three pixels from 2 are 2 to 4, so (4, 4) is green and (5, 5) is untouched.
  ASSERT_EQ(g.FillRectangle(&green, 2, 2, 3, 3), Ok);
  Color c;
  target.GetPixel(2, 2, &c);
  EXPECT_EQ(c.GetValue(), 0xFF00FF00u);
  target.GetPixel(5, 5, &c);
  EXPECT_EQ(c.GetValue(), 0u) << "a new bitmap is transparent";
  Canvas canvas(8, 8);
  // The untouched pixels have alpha 0, so drawing the bitmap leaves the canvas white there.
  Graphics(canvas.dc()).DrawImage(&target, 0, 0);
  EXPECT_EQ(canvas.At(4, 4), kGreen);
  EXPECT_EQ(canvas.At(5, 5), kWhite);
}

TEST_F(GdiPlus, MeasureAndDrawStringWithTheFixedMetricEngine) {
  // Set before the font is made, so the sizes below do not depend on the fonts of the machine.
  ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
  // 12 points at 96 dots per inch: 16 pixels; advance ceil(0.55 * 16) = 9.
  Font font(u"Arial", 12, FontStyleBold);
  ASSERT_EQ(font.GetLastStatus(), Ok);
  StringFormat format(StringFormatFlagsNoClip);
  Bitmap target(60, 40);
  Graphics g(&target);
  RectF bounds;
  ASSERT_EQ(g.MeasureString(u"ab", -1, &font, PointF(3, 4), &format, &bounds), Ok);
  EXPECT_EQ(bounds.X, 3);
  // Two characters of 9 pixels, on one line of 16.
  EXPECT_EQ(bounds.Width, 18);
  EXPECT_EQ(bounds.Height, 16);
  ASSERT_EQ(g.MeasureString(u"a\nbcd", -1, &font, PointF(0, 0), &format, &bounds), Ok);
  // The widest line counts: "bcd" is 3 * 9 = 27, and two lines of 16 make 32.
  EXPECT_EQ(bounds.Width, 27);
  EXPECT_EQ(bounds.Height, 32);
  // A glyph frame from (1, 3) to (8, 13) of its cell (descent floor(16 / 5) = 3).
  SolidBrush ink(Color(0xFF00FF00));
  ASSERT_EQ(g.DrawString(u"a", 1, &font, PointF(10, 10), &format, &ink), Ok);
  Color c;
  // The frame's corner (1, 3) moved by the origin (10, 10) is (11, 13).
  target.GetPixel(11, 13, &c);
  EXPECT_EQ(c.GetValue(), 0xFF00FF00u);
  // (14, 17) is (4, 7) in the cell, inside the frame, which is hollow and so stays transparent.
  target.GetPixel(14, 17, &c);
  EXPECT_EQ(c.GetValue(), 0u);
  // A constructor cannot return a status, so the refused size 0 is read from the object.
  EXPECT_EQ(Font(u"Arial", 0).GetLastStatus(), InvalidParameter);
}
