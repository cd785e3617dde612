// Purpose: the probe manager window hosts the probe-settings control found by its ProgID,
// attaches it to the probe manager, has it carry out the pending actions in their order (a
// failing call stops the rest), sizes it to its area, detaches it on close, and shows its
// fallback text when the control is missing or cannot attach.
#include <gtest/gtest.h>

#include "localisers/QuorinArvoServer/cprobesettingsctrl.h"
#include "localisers/QuorinArvoServer/tests/support/fakeprobecontrol.h"
#include "platform/com/objbase.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace {

namespace ui = platform::ui::testing;
using arvotest::FakeProbeControl;
using Call = FakeProbeControl::Call;

constexpr int kFallbackText = 200;
constexpr int kControlArea = 202;
constexpr int kCloseButton = 205;
// A hard probe (type 64) with serial 77, as one long: 64 * 65536 + 77.
constexpr LONG kProbe = 4194381;

class ProbeManagerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window hosts a COM control, so the thread enters a single-threaded apartment. TearDown
    // leaves it again.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    dialog.m_probeType = 64;
    dialog.m_probeId = 77;
    dialog.m_localeName = CComBSTR(u"en-US");
    dialog.m_probeManager = &manager;
  }
  void TearDown() override { CoUninitialize(); }

  // Runs the window: its posted actions served, then `script`, then Close.
  void Run(const std::function<void(HWND)>& script = {}) {
    // The handler must be registered before DoModal, which does not return until the window
    // closes. A failed ASSERT in the script leaves only the script, so Close is still clicked and
    // the test cannot hang.
    driver.OnModal([&](HWND window) {
      ui::Pump();
      if (script) script(window);
      ui::Click(ui::Find(window, kCloseButton));
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
  }

  // The rectangle is in screen coordinates, so only the differences are of use as a size.
  static SIZE AreaSize(HWND window) {
    RECT area{};
    GetWindowRect(ui::Find(window, kControlArea), &area);
    return {area.right - area.left, area.bottom - area.top};
  }

  FakeProbeControl manager;  // stands for the driver's probe manager: only its identity matters
  FakeProbeControl control;
  CProbeSettingsCtrl dialog;
  ui::UiDriver driver;
};

TEST_F(ProbeManagerWindow, WithoutTheControlTheFallbackTextShowsAndCloseEndsIt) {
  dialog.m_actions = 7;
  Run([&](HWND window) {
    EXPECT_EQ(ui::TextOf(window), "Probe manager");
    EXPECT_EQ(ui::TextOf(ui::Find(window, kFallbackText)), "Probe settings GUI not installed properly");
    EXPECT_TRUE(IsWindowVisible(ui::Find(window, kFallbackText)));
    EXPECT_FALSE(IsWindowVisible(ui::Find(window, kControlArea)));
    EXPECT_TRUE(IsWindowEnabled(ui::Find(window, kCloseButton)));
    EXPECT_EQ(ui::TextOf(ui::Find(window, kCloseButton)), "Close");
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(window, "arvo_probe_manager_fallback", &reason)) << reason;
  });
  EXPECT_FALSE(dialog.HasControl());
  // Without a control nothing can be carried out, so the pending actions stay as they were and are
  // not cleared.
  EXPECT_EQ(dialog.m_actions, 7u);
}

TEST_F(ProbeManagerWindow, PendingActionsAreCarriedOutInTheirOrder) {
  struct Case {
    DWORD actions;
    std::vector<Call> calls;
  };
  // The actions are bits. Bit 2 leads to call 6, and bits 1 and 4 lead to calls 8 and 7, so 5
  // gives only 8 and 7. Bit 8 makes no call on the control, which is why 15 expects the same calls
  // as 7, but it is still cleared.
  const std::vector<Case> cases = {
      {7, {{6, {kProbe, VARIANT_FALSE}}, {8, {kProbe}}, {7, {kProbe}}}},
      {15, {{6, {kProbe, VARIANT_FALSE}}, {8, {kProbe}}, {7, {kProbe}}}},
      {5, {{8, {kProbe}}, {7, {kProbe}}}},
      {8, {}},
      {0, {}},
  };
  for (const Case& c : cases) {
    FakeProbeControl fresh;
    // The registration lasts for one round of the loop and ends before the control it serves is
    // destroyed, so each case sees only its own calls.
    arvotest::FakeProbeControlRegistration serving(fresh);
    CProbeSettingsCtrl window;
    window.m_probeType = 64;
    window.m_probeId = 77;
    window.m_actions = c.actions;
    window.m_probeManager = &manager;
    SIZE area{};
    driver.OnModal([&](HWND hwnd) {
      ui::Pump();
      // The size has to be taken while the window is open; it is needed after DoModal to check
      // call 5.
      area = AreaSize(hwnd);
      EXPECT_FALSE(IsWindowVisible(ui::Find(hwnd, kFallbackText)));
      EXPECT_EQ(fresh.attached.p, static_cast<IUnknown*>(&manager));
      if (c.actions == 7) {
        std::string reason;
        EXPECT_TRUE(platform::ui::SnapshotWindow(hwnd, "arvo_probe_manager_control", &reason)) << reason;
      }
      ui::Click(ui::Find(hwnd, kCloseButton));
    });
    EXPECT_EQ(window.DoModal(nullptr), IDOK);
    // The fixed frame around the actions: 1, 2, attach (3) and size (5) come before them and
    // detach (4) after them. The argument of call 2 is copied from the recording, so only its
    // place is checked, not its value.
    std::vector<Call> expected = {{1, {}}, {2, {fresh.Calls().at(1).values.at(0)}}, {3, {}}, {5, {area.cx, area.cy}}};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    expected.push_back({4, {}});
    EXPECT_EQ(fresh.Calls(), expected) << "actions " << c.actions;
    EXPECT_EQ(window.m_actions, 0u) << "actions " << c.actions;
    EXPECT_FALSE(window.HasControl());
    EXPECT_EQ(fresh.attached.p, nullptr);
  }
}

TEST_F(ProbeManagerWindow, AFailingActionStopsTheRest) {
  arvotest::FakeProbeControlRegistration registration(control);
  control.failing = 8;
  dialog.m_actions = 15;
  Run();
  // Call 6 succeeds, 8 fails, and 7 is never made. Detaching with 4 still happens on close.
  EXPECT_EQ(control.Dispids(), (std::vector<DISPID>{1, 2, 3, 5, 6, 8, 4}));
  // An action's bit is cleared only once it has succeeded: 15 - 2 = 13. The bit that failed stays
  // set along with those not reached.
  EXPECT_EQ(dialog.m_actions, 13u) << "edit done; activate, calibrate and no-active left";
}

TEST_F(ProbeManagerWindow, AControlThatCannotAttachIsReleasedForTheFallback) {
  arvotest::FakeProbeControlRegistration registration(control);
  control.failing = 3;
  dialog.m_actions = 7;
  Run([&](HWND window) { EXPECT_TRUE(IsWindowVisible(ui::Find(window, kFallbackText))); });
  // Nothing follows the failed attach: no size, no action, and no detach, since the control was
  // never attached.
  EXPECT_EQ(control.Dispids(), (std::vector<DISPID>{1, 2, 3}));
  EXPECT_FALSE(dialog.HasControl());
  // Zero references show that the window let go of the control completely and not only hid it.
  EXPECT_EQ(control.References(), 0u);
}

TEST_F(ProbeManagerWindow, ResizingGivesTheControlItsAreaNotTheClientArea) {
  arvotest::FakeProbeControlRegistration registration(control);
  Run([&](HWND window) {
    SetWindowPos(window, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
    ui::Pump();
    const SIZE area = AreaSize(window);
    RECT client{};
    GetClientRect(window, &client);
    const std::vector<Call> calls = control.Calls();
    // Opening makes the calls 1, 2, 3 and 5, and the resize adds at least one more 5.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls.back(), (Call{5, {area.cx, area.cy}}));
    // The control area is narrower than the client area. If the two were equal, the check above
    // could not tell which of them was passed on.
    EXPECT_NE(area.cx, client.right);
  });
}

}  // namespace
