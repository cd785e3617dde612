// The probe manager window as the driver's windows run it for a probe check: while the window
// is open on its own thread, the calling thread goes on dispatching its own windows' messages.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "localisers/QuorinArvoServer/carvowindows.h"
#include "localisers/QuorinArvoServer/tests/support/fakeprobecontrol.h"
#include "platform/com/objbase.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

namespace {

namespace ui = platform::ui::testing;

constexpr UINT kCallerPing = WM_APP + 7;
constexpr int kManagerCloseButton = 205;

// A window procedure gets no pointer of the test's own, so the promise is reached through this
// global. It is set before the window exists and cleared after the window is destroyed.
std::promise<void>* g_callerPinged = nullptr;

LRESULT CALLBACK CallerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kCallerPing) {
    // A promise can be fulfilled only once and a second set_value would throw, so the test posts a
    // single ping.
    g_callerPinged->set_value();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CallerWindow() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &CallerProc;
  wc.lpszClassName = u"ProbeSettingsCaller";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, u"ProbeSettingsCaller", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                         nullptr, nullptr);
}

TEST(ProbeSettingsRun, TheCallingThreadServesItsWindowsWhileTheWindowIsOpen) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
  std::promise<void> pinged;
  g_callerPinged = &pinged;
  // Messages posted to a window are dispatched only by the thread that created it, so the window
  // is created here, on the thread that later calls RunProbeSettings.
  HWND caller = CallerWindow();
  ASSERT_NE(caller, nullptr);

  ui::UiDriver user;
  bool served = false;
  user.OnModal([&](HWND window) {
    ui::Pump();
    EXPECT_EQ(ui::TextOf(window), "Probe manager");
    PostMessageW(caller, kCallerPing, 0, 0);
    // The wait blocks the thread of the open window, so the ping can arrive only if the calling
    // thread dispatches it. If it does not, the wait ends after 5 s, served stays false, and the
    // window is still closed.
    served = pinged.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    ui::Click(ui::Find(window, kManagerCloseButton));
  });
  arvotest::FakeProbeControl manager;
  cArvoWindows windows;
  // This returns only after the window has closed, so served has its final value when it is
  // checked.
  windows.RunProbeSettings(&manager, 0, 0, MString(_T("en-US")));
  EXPECT_TRUE(served) << "the caller's message was dispatched while the window was open";

  DestroyWindow(caller);
  g_callerPinged = nullptr;
  CoUninitialize();
}

}  // namespace
