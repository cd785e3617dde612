// How the measurement and region pages' children follow the control's size: each child's move
// and stretch between two sizes, as the share of the added width and height it takes.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "framework/controls/testing/controlhost.h"
#include "platform/ui/testing/driver.h"

using controls_test::ControlHost;
using platform::ui::testing::Find;

namespace {

// A child's rectangle in its page's coordinates.
RECT ChildPlace(HWND page, int id) {
  RECT place{};
  GetWindowRect(Find(page, id), &place);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

struct Follow {
  int id;
  double left, top, right, bottom;  // shares of the added width (left, right) and height
};

// The children's places at 600 x 400 and then 600 + dw x 400 + dh.
void ExpectFollows(const char16_t* progId, int dw, int dh, std::initializer_list<Follow> follows) {
  ControlHost host(QUORIN_KESKD_CTRLS_LIBRARY, 1020, 820);
  ASSERT_EQ(host.Create(progId, {0, 0, 600, 400}), S_OK);
  const HWND page = GetWindow(host.control(), GW_CHILD);
  std::vector<RECT> before;
  for (const Follow& f : follows) before.push_back(ChildPlace(page, f.id));
  SetWindowPos(host.control(), nullptr, 0, 0, 600 + dw, 400 + dh, SWP_NOMOVE | SWP_NOZORDER);
  platform::ui::testing::Pump();
  std::size_t i = 0;
  for (const Follow& f : follows) {
    const RECT after = ChildPlace(page, f.id);
    const RECT& was = before[i++];
    EXPECT_EQ(after.left - was.left, std::lround(f.left * dw)) << f.id;
    EXPECT_EQ(after.top - was.top, std::lround(f.top * dh)) << f.id;
    EXPECT_EQ(after.right - was.right, std::lround(f.right * dw)) << f.id;
    EXPECT_EQ(after.bottom - was.bottom, std::lround(f.bottom * dh)) << f.id;
  }
}

TEST(PageLayout, TheMeasurementPagesScalesStretchDownAndItsProfileRowToTheRight) {
  ExpectFollows(u"KeskDScannerCtrls.MeasSettingsCtrl.1", 200, 200,
                {
                    {213, 0, 0, 0, 1},    {203, 0, 0, 0, 1},    {212, 0, 0, 0, 1},    {206, 0, 0, 0, 1},
                    {252, 0, 0, 0, 0},    {225, 0, 0, 0, 0},    // "100" stays at the top
                    {223, 0, .25, 0, .25}, {220, 0, .25, 0, .25},  // "75"
                    {221, 0, .5, 0, .5},  {218, 0, .5, 0, .5},    // "50"
                    {222, 0, .75, 0, .75}, {219, 0, .75, 0, .75},  // "25"
                    {217, 0, 1, 0, 1},    {216, 0, 1, 0, 1},      // "1"
                    {205, 0, 1, 0, 1},    {208, 0, 1, 0, 1},    {207, 0, 1, 0, 1},    {253, 0, 1, 0, 1},
                    {214, 0, 0, 1, 0},    {209, 0, 0, 1, 0},
                    {210, 1, 0, 1, 0},    {211, 1, 0, 1, 0},
                    {215, 0, 0, 1, 1},
                });
}

TEST(PageLayout, TheFirstGenerationRegionPagesScalesFollowTheirTrackbars) {
  ExpectFollows(u"KeskDScannerCtrls.RoiSettingsCtrl.1", 300, 300,
                {
                    {230, 0, 0, 1, 1},
                    {244, 0, 1, 1, 1},  {232, 0, 1, 1, 1},  // Y group and trackbar
                    {233, 0, 1, 0, 1},  {234, 1, 1, 1, 1},  // "100%", "50%"
                    {245, 1, 0, 1, 1},  {231, 1, 0, 1, 1},  // Z group and trackbar
                    {235, 1, 0, 1, 0},                      // "100%"
                    {236, 1, 1.0 / 3, 1, 1.0 / 3},          // "78%"
                    {237, 1, 2.0 / 3, 1, 2.0 / 3},          // "50%"
                    {238, 1, 1, 1, 1},                      // "25%"
                });
}

}  // namespace
