// Purpose: the framework's drawing classes draw what the GDI calls under them draw (worked out
// by hand), select objects and give back the previous ones, and own and release their handles.
#include <gtest/gtest.h>

#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/mfc/afxgdi.h"

namespace {

// Tests the drawing wrappers by reading back pixels, selected objects and handle types. The
// drawing tests work on a Memory, a 40 x 30 white bitmap in a memory DC, and the last test follows
// handles through the lives of their wrappers.
constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);

struct Memory {
  Memory() {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(40, 30, 1, 32, nullptr);
    // The DC's first bitmap is kept for the destructor, which must select it again before the
    // members go: bitmap is destroyed before dc, and would otherwise still be selected.
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 40, 30, kWhite);
  }
  ~Memory() { dc.SelectObject(old); }
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};

}  // namespace

TEST(AfxGdi, RectGeometry) {
  CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_EQ(r.CenterPoint().x, 60);
  r.DeflateRect(10, 10);
  EXPECT_TRUE(r == CRect(20, 30, 100, 60));
  // No width is enough to be empty, though the height is 4.
  EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
}

TEST(AfxGdi, DrawsThroughGdi) {
  Memory m;
  m.dc.Draw3dRect(CRect(2, 2, 12, 10), kRed, kBlue);
  EXPECT_EQ(m.dc.GetPixel(2, 2), kRed);
  EXPECT_EQ(m.dc.GetPixel(10, 2), kRed);
  // The rectangle's right and bottom are exclusive, so its last column is 11 and its last row 9.
  // The blue sides own the corners they share with the red ones.
  EXPECT_EQ(m.dc.GetPixel(11, 2), kBlue);
  EXPECT_EQ(m.dc.GetPixel(2, 9), kBlue);
  EXPECT_EQ(m.dc.GetPixel(5, 5), kWhite);
  CPen pen(PS_SOLID, 1, kRed);
  CPen* oldPen = m.dc.SelectObject(&pen);
  ASSERT_NE(oldPen, nullptr);
  EXPECT_EQ(oldPen->m_hObject, GetStockObject(BLACK_PEN));
  m.dc.MoveTo(0, 20);
  m.dc.LineTo(10, 20);
  EXPECT_EQ(m.dc.GetPixel(9, 20), kRed);
  // LineTo leaves out its end point, so the line covers x = 0 to 9.
  EXPECT_EQ(m.dc.GetPixel(10, 20), kWhite);
  EXPECT_EQ(m.dc.SelectObject(oldPen), &pen);
  // The blue comes from the Draw3dRect call above, whose right and bottom sides are filled last.
  EXPECT_EQ(GetBkColor(m.dc), kBlue) << "FillSolidRect keeps its colour as background";
}

TEST(AfxGdi, FontsRoundTripAndMeasure) {
  // The expected text width below holds for this engine's fixed metrics, so it is chosen before
  // any font is made.
  ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
  Memory m;
  LOGFONT lf{};
  lf.lfHeight = 20;
  lf.lfWeight = FW_BOLD;
  CFont font;
  ASSERT_TRUE(font.CreateFontIndirect(&lf));
  LOGFONT back{};
  ASSERT_EQ(font.GetLogFont(&back), static_cast<int>(sizeof(LOGFONT)));
  EXPECT_EQ(back.lfHeight, 20);
  EXPECT_EQ(back.lfWeight, FW_BOLD);
  CFont* oldFont = m.dc.SelectObject(&font);
  EXPECT_EQ(m.dc.GetTextExtent(CString(_T("abc"))).cx, 3 * 11);  // ceil(0.55 * 20) = 11
  m.dc.SelectObject(oldFont);
}

TEST(AfxGdi, WrappersDeleteTheirHandles) {
  HGDIOBJ handle = nullptr;
  {
    CBrush brush(kRed);
    handle = brush.m_hObject;
    EXPECT_EQ(GetObjectType(handle), OBJ_BRUSH);
  }
  EXPECT_EQ(GetObjectType(handle), 0u);
  CBrush kept(kBlue);
  // A handle owned by a living wrapper maps back to that very object; a raw handle, as below, gets
  // a temporary one.
  EXPECT_EQ(CBrush::FromHandle(kept), &kept) << "the wrapper that holds it";
  HBRUSH raw = CreateSolidBrush(kRed);
  CGdiObject* temporary = CGdiObject::FromHandle(raw);
  temporary->DeleteObject();  // a temporary never deletes the handle
  EXPECT_EQ(GetObjectType(raw), OBJ_BRUSH);
  ::DeleteObject(raw);
}
