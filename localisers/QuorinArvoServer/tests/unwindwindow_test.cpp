// Purpose: the joint-unwinding window shows, for each endless joint, the marker of its winding
// direction and severity with the winding count, shows the closing prompt once every joint is
// back in range, closes on a button release only then, skips positions that carry an arm error,
// and keeps its rules without the arm resource library.
#include <gtest/gtest.h>

#include "localisers/QuorinArvoServer/cunwindjointdlg.h"
#include "platform/time/clock.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace {

namespace ui = platform::ui::testing;

// The test library: joint 3's first-direction marker at (30, 10), direction flags 1|0|0|1.
constexpr DWORD Winding(int count, int limit) {
  return static_cast<DWORD>(static_cast<WORD>(static_cast<short>(count))) << 16 | static_cast<WORD>(limit);
}

ArvoButtonEvent Button(ButtonEvent type) {
  ArvoButtonEvent event{};
  event.type = type;
  return event;
}

class UnwindWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetManualClock(true);
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
  }
  void TearDown() override { platform::SetManualClock(false); }

  // Hands the position over as the driver does and lets one poll run.
  static void Tick(CUnwindJointDlg& dialog, const stArvoPos& position) {
    dialog.OnPosition(position);
    platform::AdvanceManualClock(100);
    ui::Pump();
  }

  ui::UiDriver driver;
};

TEST_F(UnwindWindow, MarkersCountsAndThePromptFollowTheWinding) {
  CUnwindJointDlg dialog(7, 0.5, _T(QUORIN_ARVO_TEST_BUNDLE));
  driver.OnModal([&](HWND window) {
    EXPECT_EQ(ui::TextOf(window), "Joints overwound");
    cSkyControl& picture = dialog.Picture();
    EXPECT_EQ(picture.GetBackgroundSize().cx, 120);
    RECT client{}, control{};
    GetClientRect(window, &client);
    GetClientRect(ui::Find(window, 201), &control);
    EXPECT_EQ(client.right, 120) << "the window's client area is the 120 x 90 background";
    EXPECT_EQ(client.bottom, 90);
    EXPECT_EQ(control.right, 120);
    EXPECT_EQ(control.bottom, 90);
    stArvoPos position{};
    position.pulseWords[2] = Winding(-2, 10);  // joint 3: 2 of 10 turns, against flag 0: code 301
    position.pulseWords[0] = Winding(5, 0);    // joint 1: at its limit, with flag 1: code 103
    Tick(dialog, position);
    EXPECT_TRUE(picture.IsItemVisible(301));
    EXPECT_TRUE(picture.IsItemVisible(103));
    EXPECT_TRUE(picture.IsItemVisible(1030));
    POINT at{};
    ASSERT_TRUE(picture.GetItemPosition(1030, &at));
    EXPECT_EQ(at.x, 30);
    EXPECT_EQ(at.y, 10);
    EXPECT_FALSE(picture.IsItemVisible(CUnwindJointDlg::kPromptItem)) << "joint 1 is beyond its zone";
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(window, "arvo_unwind_overwound", &reason)) << reason;
    dialog.OnButtonEvent(Button(ButtonEvent_LongUp));
    // A position with an arm error changes nothing.
    stArvoPos failed = position;
    failed.errorCode = -5;
    failed.pulseWords[0] = 0;
    Tick(dialog, failed);
    EXPECT_TRUE(picture.IsItemVisible(103));
    // Joint 1 back in range, joint 3 wound the other way (positive with flag 0: code 311).
    position.pulseWords[0] = 0;
    position.pulseWords[2] = Winding(1, 10);
    Tick(dialog, position);
    EXPECT_FALSE(picture.IsItemVisible(103));
    EXPECT_FALSE(picture.IsItemVisible(1010));
    EXPECT_FALSE(picture.IsItemVisible(301));
    EXPECT_TRUE(picture.IsItemVisible(311));
    EXPECT_TRUE(picture.IsItemVisible(1031));
    EXPECT_TRUE(picture.IsItemVisible(CUnwindJointDlg::kPromptItem));
    EXPECT_TRUE(dialog.AllInRange());
    EXPECT_TRUE(platform::ui::SnapshotWindow(window, "arvo_unwind_in_range", &reason)) << reason;
    dialog.OnButtonEvent(Button(ButtonEvent_Down));
    Tick(dialog, position);
    EXPECT_TRUE(IsWindowVisible(window)) << "a press does not close";
    dialog.OnButtonEvent(Button(ButtonEvent_LongUp));
    platform::AdvanceManualClock(100);
    ui::Pump();
  });
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
}

TEST_F(UnwindWindow, WithoutTheResourceLibraryTheRulesStay) {
  CUnwindJointDlg dialog(6, 0.5, _T("/nonexistent/QuorinArvoRes.dll"));
  driver.OnModal([&](HWND) {
    EXPECT_EQ(dialog.Picture().GetBackgroundSize().cx, 0);
    stArvoPos position{};
    position.pulseWords[4] = Winding(9, 10);
    Tick(dialog, position);
    EXPECT_FALSE(dialog.AllInRange());
    dialog.OnButtonEvent(Button(ButtonEvent_ShortUp));
    position.pulseWords[4] = 0;
    Tick(dialog, position);
    EXPECT_TRUE(dialog.AllInRange());
    dialog.OnButtonEvent(Button(ButtonEvent_DoubleUp));
    platform::AdvanceManualClock(100);
    ui::Pump();
  });
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
}

TEST_F(UnwindWindow, CloseFromTheDriverEndsItWithCancel) {
  CUnwindJointDlg dialog(7, 0.5, _T(QUORIN_ARVO_TEST_BUNDLE));
  driver.OnModal([&](HWND) {
    dialog.EndDialog();
    ui::Pump();
  });
  EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
}

}  // namespace
