// Purpose: fonts measure and lay out text as the fixed-metric engine's sizes give by hand
// (cell h, advance ceil(0.55 h) or ceil(0.6 h) for monospace), and draw glyphs in their cells.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/gdi/tests/support/canvas.h"
#include "platform/ui/gdi/text_layout.h"

using namespace gdi_test;
using platform::gdi::FontEngineKind;

namespace {

// The structure starts zeroed, so the copied face name stays terminated as long as it is shorter
// than LF_FACESIZE.
LOGFONTW Font(const char16_t* face, LONG height, LONG weight = FW_NORMAL) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

// Chooses the fixed-metric engine before every test, because the choice is shared by the process
// and the FreeType test below changes it.
class Text : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::gdi::SetFontEngine(FontEngineKind::kFixedMetric)); }
  // Overwrites the font and the saved object, so a second call needs a TearDown in between, or the
  // first font is never deleted.
  void Use(const LOGFONTW& lf) {
    font_ = CreateFontIndirectW(&lf);
    old_ = SelectObject(canvas_.dc(), font_);
  }
  void TearDown() override {
    // A test that never called Use has nothing to undo. The canvas is a member and outlives this
    // call, so its DC is still valid here.
    if (font_) {
      SelectObject(canvas_.dc(), old_);
      DeleteObject(font_);
    }
  }
  HDC dc() { return canvas_.dc(); }
  Canvas canvas_{120, 60};
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

}  // namespace

TEST_F(Text, ExtentsFollowTheFixedMetrics) {
  struct Row {
    const char16_t* face;
    LONG height;
    const char16_t* text;
    SIZE expected;
  } rows[] = {
      {u"Tahoma", -24, u"Hello", {5 * 14, 24}},      // ceil(13.2) = 14
      {u"MS Shell Dlg", 11, u"OK", {2 * 7, 11}},     // ceil(6.05) = 7
      {u"Courier New", 72, u"ab", {2 * 44, 72}},     // ceil(43.2) = 44
      {u"Lucida Console", 10, u"abc", {3 * 6, 10}},  // ceil(6.0) = 6
      {u"Arial", 0, u"x", {9, 16}},                  // default cell 16, ceil(8.8) = 9
      {u"Microsoft Sans Serif", 20, u"", {0, 20}},
  };
  // The sign of the height makes no difference to this engine: -24 gives a cell of 24, just as a
  // positive height would.
  for (const Row& row : rows) {
    Use(Font(row.face, row.height));
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc(), row.text, static_cast<int>(std::char_traits<char16_t>::length(row.text)), &size));
    EXPECT_EQ(size.cx, row.expected.cx) << static_cast<int>(row.height);
    EXPECT_EQ(size.cy, row.expected.cy) << static_cast<int>(row.height);
    // Frees this row's font by hand, and clearing the pointer keeps the framework's own TearDown
    // from deleting the last one twice.
    TearDown();
    font_ = nullptr;
  }
}

TEST_F(Text, NarrowCallsMeasureUtf8AsCharacters) {
  Use(Font(u"Tahoma", 20));
  SIZE size{};
  // The count is in bytes: two for each accented letter and one for the t, five bytes for three
  // characters.
  ASSERT_TRUE(GetTextExtentPoint32A(dc(), "\xC3\xA9t\xC3\xA9", 5, &size));  // "été"
  EXPECT_EQ(size.cx, 3 * 11);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc(), &tm));
  EXPECT_EQ(tm.tmHeight, 20);
  // Ascent and descent add up to the cell: 16 + 4 = 20.
  EXPECT_EQ(tm.tmAscent, 16);
  EXPECT_EQ(tm.tmDescent, 4);
}

TEST_F(Text, TabbedExtentExpandsToTheStops) {
  Use(Font(u"Tahoma", 20));  // advance 11, default stops every 88
  const INT one[] = {30};
  const INT two[] = {5, 50};
  // The a ends at 11, the tab jumps to 88 and the b ends at 99. The result packs the width in the
  // low word and the height in the high one.
  EXPECT_EQ(GetTabbedTextExtentW(dc(), u"a\tb", 3, 0, nullptr), MAKELONG(99, 20));
  // A single stop repeats at its own interval: from 11 to 30, then 30 + 11 = 41.
  EXPECT_EQ(GetTabbedTextExtentW(dc(), u"a\tb", 3, 1, one), MAKELONG(41, 20));
  // The stop at 5 is already behind the pen at 11, so the tab goes to 50 and the b ends at 61.
  EXPECT_EQ(GetTabbedTextExtentW(dc(), u"a\tb", 3, 2, two), MAKELONG(61, 20));
}

TEST_F(Text, GetObjectGivesTheFontBack) {
  LOGFONTW lf = Font(u"Courier New", 72, FW_BOLD);
  lf.lfQuality = PROOF_QUALITY;
  lf.lfCharSet = ANSI_CHARSET;
  HFONT font = CreateFontIndirectW(&lf);
  LOGFONTW back{};
  ASSERT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof back));
  // Comparing the bytes also covers the fields this test never sets and the zeros after the face
  // name.
  EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
  LOGFONTA narrow{};
  ASSERT_EQ(GetObjectA(font, sizeof narrow, &narrow), static_cast<int>(sizeof narrow));
  EXPECT_STREQ(narrow.lfFaceName, "Courier New");
  EXPECT_EQ(narrow.lfWeight, FW_BOLD);
  EXPECT_EQ(GetObjectW(font, 4, &back), 0) << "too small a buffer";
  DeleteObject(font);
}

TEST_F(Text, CalcRectWrapsAtSpacesAndGrowsForAnUnbreakableWord) {
  Use(Font(u"Tahoma", 10));  // advance 6
  // With advance 6 the width of 40 holds six characters: "aa bb" takes 30, while "aa bb cc" would
  // take 48. In "a && b" the doubled prefix draws one ampersand, so five characters make 30.
  struct Row {
    const char16_t* text;
    UINT format;
    LONG right, bottom;
  } rows[] = {
      {u"aa bb cc", DT_WORDBREAK, 30, 20},         // "aa bb" | "cc"
      {u"abcdefghij", DT_WORDBREAK, 60, 10},       // wider than the 40 given
      {u"one\ntwo\r\nthree", 0, 30, 30},           // line breaks
      {u"one\ntwo", DT_SINGLELINE, 36, 10},        // no breaks on one line
      {u"&File", 0, 24, 10},                       // the prefix is not drawn
      {u"&File", DT_NOPREFIX, 30, 10},
      {u"a && b", 0, 30, 10},
      {u"abcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS, 36, 10},  // "abc..."
  };
  for (const Row& row : rows) {
    RECT r{0, 0, 40, 5};
    // A count of -1 means zero-terminated text. Measuring rewrites right and bottom, which is why
    // the starting height of 5 does not matter.
    const int height = DrawTextW(dc(), row.text, -1, &r, row.format | DT_CALCRECT);
    EXPECT_EQ(r.right, row.right) << static_cast<int>(row.format);
    EXPECT_EQ(r.bottom, row.bottom) << static_cast<int>(row.format);
    EXPECT_EQ(height, row.bottom);
  }
  EXPECT_EQ(canvas_.Count({0, 0, 120, 60}, kWhite), 120 * 60) << "CALCRECT draws nothing";
}

TEST_F(Text, EllipsisCutsTheLine) {
  const LOGFONTW lf = Font(u"Tahoma", 10);
  // Calls the layout directly, since a measured width cannot show which characters were kept. Six
  // of them take 36 of the 40 pixels; a seventh would need 42.
  const auto lines = platform::gdi::LayoutText(platform::gdi::FixedMetricEngine(), lf,
                                               U"abcdefghij", 40, DT_SINGLELINE | DT_END_ELLIPSIS);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, U"abc...");
}

TEST_F(Text, TextOutDrawsGlyphFramesInTheCell) {
  Use(Font(u"Tahoma", 20));  // advance 11, descent 4: a glyph is the frame (1, 4)-(10, 16)
  SetBkMode(dc(), TRANSPARENT);
  // From cell corner (10, 5) the frame covers columns 11 to 19 and rows 9 to 20.
  ASSERT_TRUE(TextOutW(dc(), 10, 5, u"A", 1));
  EXPECT_EQ(canvas_.At(11, 9), kBlack);
  EXPECT_EQ(canvas_.At(19, 9), kBlack);
  EXPECT_EQ(canvas_.At(11, 20), kBlack);
  EXPECT_EQ(canvas_.At(19, 20), kBlack);
  EXPECT_EQ(canvas_.At(15, 15), kWhite);
  EXPECT_EQ(canvas_.At(20, 9), kWhite);
  EXPECT_EQ(canvas_.At(11, 21), kWhite);
  // The frame is 9 wide and 12 high: two rows of 9, and two columns of the 10 rows between them.
  EXPECT_EQ(canvas_.Count({0, 0, 120, 60}, kBlack), 2 * 9 + 2 * 10);
  // Opaque: the cell takes the background colour under the glyph.
  SetBkMode(dc(), OPAQUE);
  SetBkColor(dc(), kBlue);
  SetTextColor(dc(), kRed);
  TextOutW(dc(), 50, 5, u"A", 1);
  EXPECT_EQ(canvas_.At(50, 5), kBlue);
  // The cell is 11 x 20 pixels, so its last one is (50 + 10, 5 + 19).
  EXPECT_EQ(canvas_.At(60, 24), kBlue);
  EXPECT_EQ(canvas_.At(61, 24), kWhite);
  EXPECT_EQ(canvas_.At(51, 9), kRed);
}

TEST_F(Text, DrawTextAlignsAndClips) {
  Use(Font(u"Tahoma", 20));
  SetBkMode(dc(), TRANSPARENT);
  struct Row {
    UINT format;
    POINT ink, blank;  // the first glyph's top-left frame pixel, and the pixel left of it
  } rows[] = {
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, {40, 19}, {39, 19}},  // x (100 - 22) / 2, y 15
      {DT_RIGHT | DT_SINGLELINE, {79, 4}, {78, 4}},                  // x 100 - 22
      {DT_LEFT | DT_BOTTOM | DT_SINGLELINE, {1, 34}, {0, 34}},       // y 50 - 20
  };
  for (const Row& row : rows) {
    // A fresh surface for each row keeps the ink of one alignment out of the blank check of the
    // next.
    Canvas c(120, 60);
    HGDIOBJ old = SelectObject(c.dc(), font_);
    SetBkMode(c.dc(), TRANSPARENT);
    RECT r{0, 0, 100, 50};
    // "AB" is 22 wide and 20 high. Centred, its cell starts at (39, 15), and the frame's offset of
    // (1, 4) puts the first ink at (40, 19).
    EXPECT_EQ(DrawTextW(c.dc(), u"AB", 2, &r, row.format), 20);
    EXPECT_EQ(c.At(row.ink.x, row.ink.y), kBlack) << row.format;
    EXPECT_EQ(c.At(row.blank.x, row.blank.y), kWhite) << row.format;
    SelectObject(c.dc(), old);
  }
  // Without DT_NOCLIP nothing passes the rectangle's right edge; the fourth glyph starts at 34.
  RECT narrow{0, 0, 30, 20};
  // The fourth cell starts at 33, past the right edge of 30, so its first column at 34 is cut; the
  // third glyph's, at 22 + 1 = 23, stays.
  DrawTextW(dc(), u"ABCD", 4, &narrow, DT_SINGLELINE);
  EXPECT_EQ(canvas_.At(34, 4), kWhite);
  EXPECT_EQ(canvas_.At(23, 4), kBlack);
  DrawTextW(dc(), u"ABCD", 4, &narrow, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_EQ(canvas_.At(34, 4), kBlack);
}

TEST(FreeTypeText, CellHeightIsTheFontHeightAndGlyphsInk) {
  // Without usable font files the test is skipped, not failed.
  if (!platform::gdi::SetFontEngine(FontEngineKind::kFreeType)) GTEST_SKIP() << "no DejaVu faces";
  Canvas c(200, 40);
  LOGFONTW lf = Font(u"Tahoma", 20);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(c.dc(), font);
  SIZE size{};
  GetTextExtentPoint32W(c.dc(), u"Hello", 5, &size);
  EXPECT_EQ(size.cy, 20);
  EXPECT_GT(size.cx, 0);
  SetBkMode(c.dc(), TRANSPARENT);
  TextOutW(c.dc(), 0, 0, u"Hello", 5);
  // Real outlines have no hand-countable pixels, so the checks are loose: some solid ink within
  // the measured extent, and none more than two pixels to the right of it.
  EXPECT_GT(c.Count({0, 0, size.cx, size.cy}, kBlack), 20);
  EXPECT_EQ(c.Count({size.cx + 2, 0, 200, 40}, kBlack), 0);
  SelectObject(c.dc(), old);
  DeleteObject(font);
}
