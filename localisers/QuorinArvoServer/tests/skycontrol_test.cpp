// Purpose: the picture control paints its background centred in its client area with its
// visible items at their positions on it, takes its pictures from an arm resource library
// loaded as a data file (a damaged picture is refused), and finds, shows, hides and removes
// items by id.
#include <gtest/gtest.h>

#include "localisers/QuorinArvoServer/cskycontrol.h"
#include "platform/resources/module.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace {

// The test library's pictures: background 120 x 90 of grey (200, 200, 200), marker 8 x 8 red.
constexpr int kClientWidth = 200, kClientHeight = 150;
// The margins that centre the picture: (200 - 120) / 2 = 40 and (150 - 90) / 2 = 30. The
// background therefore covers x 40 to 159 and y 30 to 119 of the client area.
constexpr int kOffsetX = (kClientWidth - 120) / 2, kOffsetY = (kClientHeight - 90) / 2;
// Pixels are alpha, red, green, blue from the high byte down; 0xC8 is 200.
constexpr platform::gdi::Pixel kGrey = 0xFFC8C8C8u, kRed = 0xFFFF0000u;

// Gives each test a fresh host window with the picture control attached to it and the test library
// open; no background is set yet.
class SkyControl : public ::testing::Test {
 protected:
  // The fixed-metric font engine is chosen before any window exists, so that text pixels do not
  // depend on the machine's fonts. The host is a popup without a border, which makes its client
  // area exactly 200 x 150, as the margins assume.
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    bundle = LoadLibraryExA(QUORIN_ARVO_TEST_BUNDLE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(bundle, nullptr);
    host = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE | SS_OWNERDRAW, 0, 0, kClientWidth,
                           kClientHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(sky.SubclassWindow(host));
  }
  // The control owns the subclassed host, so destroying it removes the host too; the library is
  // freed only after the window is gone.
  void TearDown() override {
    sky.DestroyWindow();
    FreeLibrary(bundle);
  }

  // Takes client coordinates, so positions on the background need kOffsetX and kOffsetY added.
  // UpdateWindow first carries out any pending repaint, so a change made just before is in the
  // rendered picture.
  platform::gdi::Pixel At(int x, int y) {
    UpdateWindow(host);
    return platform::ui::RenderWindow(host).At(x, y);
  }

  HMODULE bundle = nullptr;
  HWND host = nullptr;
  cSkyControl sky;
};

TEST_F(SkyControl, PaintsTheBackgroundCentredWithTheVisibleItems) {
  ASSERT_TRUE(sky.SetBackground(217, u"PNG", bundle));
  EXPECT_EQ(sky.GetBackgroundSize().cx, 120);
  EXPECT_EQ(sky.GetBackgroundSize().cy, 90);
  ASSERT_TRUE(sky.SetImageItem(1, 215, u"PNG", bundle, 10, 20, true));
  ASSERT_TRUE(sky.SetTextItem(1001, u"3", 0xFFFFFFFFu, true, 0xFF000000u, u"", 0, 60, 40, true));
  EXPECT_EQ(At(kOffsetX + 10, kOffsetY + 20), kRed);
  // The marker at (10, 20) is 8 pixels wide and high, so (17, 27) is its last pixel and (18, 28)
  // the first grey one beyond its corner.
  EXPECT_EQ(At(kOffsetX + 17, kOffsetY + 27), kRed);
  EXPECT_EQ(At(kOffsetX + 18, kOffsetY + 28), kGrey);
  EXPECT_EQ(At(kOffsetX, kOffsetY), kGrey);
  EXPECT_EQ(At(kOffsetX + 119, kOffsetY + 89), kGrey);
  EXPECT_NE(At(kOffsetX - 1, kOffsetY - 1), kGrey) << "outside the background";
  std::string reason;
  EXPECT_TRUE(platform::ui::SnapshotWindow(host, "arvo_sky_control", &reason)) << reason;
  ASSERT_TRUE(sky.ShowItem(1, false));
  EXPECT_FALSE(sky.IsItemVisible(1));
  EXPECT_EQ(At(kOffsetX + 10, kOffsetY + 20), kGrey);
  POINT position{};
  // Hiding an item does not forget it: its position can still be read.
  ASSERT_TRUE(sky.GetItemPosition(1, &position));
  EXPECT_EQ(position.x, 10);
  EXPECT_EQ(position.y, 20);
}

// Text in its colour at its position; an outlined text also in its outline colour around it.
TEST_F(SkyControl, AnOutlinedTextHasItsOutlineColourAroundIt) {
  ASSERT_TRUE(sky.SetBackground(217, u"PNG", bundle));
  constexpr platform::gdi::Pixel kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
  struct Case {
    bool outlined;
    bool outlineSeen;
  };
  // The outline colour is passed in both passes, so only the flag decides whether black appears.
  // The second pass replaces the text of the first because the id is the same.
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    ASSERT_TRUE(sky.SetTextItem(1001, u"88", kWhite, c.outlined, kBlack, u"", 0, 30, 20, true));
    // Rendered once for the whole scan; calling At for each point would render the window 10800
    // times.
    const platform::gdi::Surface shown = [&] {
      UpdateWindow(host);
      return platform::ui::RenderWindow(host);
    }();
    int white = 0, black = 0, before = 0;
    for (int y = 0; y < 90; ++y) {
      for (int x = 0; x < 120; ++x) {
        const platform::gdi::Pixel p = shown.At(kOffsetX + x, kOffsetY + y);
        if (p == kWhite) ++white;
        if (p == kBlack) ++black;
        // The text starts at (30, 20), so a one-pixel outline may reach x = 29 and y = 19 but
        // nothing before them. Only pure white and pure black count; blended edge pixels are
        // ignored.
        if ((p == kWhite || p == kBlack) && (x < 29 || y < 19)) ++before;
      }
    }
    EXPECT_GT(white, 0) << c.outlined;
    EXPECT_EQ(black > 0, c.outlineSeen) << c.outlined;
    EXPECT_EQ(before, 0) << "nothing above or left of the outline's one pixel";
  }
}

// Setting id 7 a second time must move the marker, not add another: the old place turns grey
// again. Once it is removed, every call that names the id answers false.
TEST_F(SkyControl, ItemsAreReplacedAndRemovedById) {
  ASSERT_TRUE(sky.SetBackground(217, u"PNG", bundle));
  ASSERT_TRUE(sky.SetImageItem(7, 215, u"PNG", bundle, 0, 0, true));
  ASSERT_TRUE(sky.SetImageItem(7, 215, u"PNG", bundle, 50, 50, true));
  EXPECT_EQ(At(kOffsetX, kOffsetY), kGrey);
  EXPECT_EQ(At(kOffsetX + 50, kOffsetY + 50), kRed);
  EXPECT_TRUE(sky.RemoveItem(7));
  EXPECT_EQ(At(kOffsetX + 50, kOffsetY + 50), kGrey);
  EXPECT_FALSE(sky.RemoveItem(7));
  EXPECT_FALSE(sky.ShowItem(7, true));
  EXPECT_FALSE(sky.IsItemVisible(7));
  POINT position{};
  EXPECT_FALSE(sky.GetItemPosition(7, &position));
  EXPECT_FALSE(sky.SetTextItem(8, u"", 0xFFFFFFFFu, false, 0, u"", 0, 0, 0, true)) << "an empty text is refused";
}

// Refused pictures must leave the control as it was, so the background size is still zero and the
// point inside the area it would have covered is not grey.
TEST_F(SkyControl, MissingOrDamagedPicturesAreRefusedAndNothingIsPainted) {
  EXPECT_FALSE(sky.SetBackground(214, u"PNG", bundle)) << "damaged";
  EXPECT_FALSE(sky.SetBackground(999, u"PNG", bundle)) << "missing";
  EXPECT_FALSE(sky.SetBackground(217, u"PNG", nullptr)) << "no library: the program has no such picture";
  EXPECT_FALSE(sky.SetImageItem(1, 214, u"PNG", bundle, 0, 0, true));
  EXPECT_EQ(sky.GetBackgroundSize().cx, 0);
  const platform::gdi::Pixel before = At(kOffsetX + 5, kOffsetY + 5);
  EXPECT_NE(before, kGrey) << "without a background nothing is drawn";
}

}  // namespace
