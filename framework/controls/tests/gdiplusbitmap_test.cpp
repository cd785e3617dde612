// Purpose: a picture resource of the module becomes a GDI+ bitmap with its pixels; a missing,
// empty or unreadable resource leaves nothing held, and a new load replaces the old picture.
#include <gtest/gtest.h>

#include "framework/controls/cgdiplusbitmap.h"

namespace {

// GDI+ must be running before a bitmap is made and until the last one is gone. The pictures are
// locals of the test bodies, so they are destroyed before TearDown shuts it down.
class PictureResource : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input_, nullptr), Gdiplus::Ok); }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

  Gdiplus::GdiplusStartupInput input_;
  ULONG_PTR token_ = 0;
};

}  // namespace

TEST_F(PictureResource, LoadsTheModulesPicture) {
  CGdiPlusBitmapResource picture;
  ASSERT_TRUE(picture.Load(228, _T("PNG"), nullptr));
  Gdiplus::Bitmap* bitmap = picture;
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetWidth(), 2u);
  EXPECT_EQ(bitmap->GetHeight(), 1u);
  Gdiplus::Color left, right;
  ASSERT_EQ(bitmap->GetPixel(0, 0, &left), Gdiplus::Ok);
  ASSERT_EQ(bitmap->GetPixel(1, 0, &right), Gdiplus::Ok);
  // The values are ARGB: opaque red on the left, blue with alpha 0x80 on the right, so the load
  // has to keep partial transparency.
  EXPECT_EQ(left.GetValue(), 0xFFFF0000u);
  EXPECT_EQ(right.GetValue(), 0x800000FFu);
  EXPECT_TRUE(picture.Load(228, _T("png"), nullptr)) << "the type's case does not matter";
  ASSERT_NE(picture.m_pBitmap, nullptr);
  EXPECT_EQ(picture.m_pBitmap->GetWidth(), 2u);
}

TEST_F(PictureResource, AResourceThatIsNoPictureLeavesNothingHeld) {
  // Resource 228 does load as a PNG, so the last case fails by its type alone.
  const struct {
    const char* what;
    UINT id;
    const TCHAR* type;
  } cases[] = {
      {"bytes that are no picture", 229, _T("PNG")},
      {"an empty resource", 230, _T("PNG")},
      {"a missing resource", 231, _T("PNG")},
      {"another type", 228, _T("WAVE")},
  };
  for (const auto& c : cases) {
    CGdiPlusBitmapResource picture;
    // Loaded first so that the failing load has a picture to drop; on a fresh object the null
    // check below would prove nothing.
    ASSERT_TRUE(picture.Load(228, _T("PNG"), nullptr));
    EXPECT_FALSE(picture.Load(c.id, c.type, nullptr)) << c.what;
    EXPECT_EQ(picture.m_pBitmap, nullptr) << c.what << ": the previous picture went too";
  }
}
