// Purpose: a modal loop ended from another thread ends, and a thread inside a modal loop serves
// what other threads send to it, however deep the loops nest.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/time/last_error.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing/driver.h"

namespace t = platform::ui::testing;

namespace {

constexpr UINT kAsk = WM_APP + 1;

INT_PTR AnsweringProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == kAsk) return static_cast<INT_PTR>(wParam) * 2 == 84;
  return FALSE;
}

}  // namespace

TEST(ModalThreads, AModalLoopEndedFromAnotherThreadEnds) {
  t::UiDriver driver;
  std::promise<HWND> shown;
  auto dialog = shown.get_future();
  std::thread ender([&dialog] { EXPECT_TRUE(EndDialog(dialog.get(), 12325)); });
  driver.OnModal([&shown](HWND d) { shown.set_value(d); });
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(100), nullptr, &AnsweringProc, 0), 12325);
  ender.join();
}

TEST(ModalThreads, ATargetInANestedModalLoopServesSends) {
  t::UiDriver driver;
  std::promise<HWND> inner;
  auto innerDialog = inner.get_future();
  std::promise<void> done;
  auto finished = done.get_future().share();
  std::thread gui([&] {
    driver.OnModal([](HWND outer) { EndDialog(outer, DialogBoxParamA(nullptr, MAKEINTRESOURCEA(100), outer, &AnsweringProc, 0)); });
    driver.OnModal([&inner, finished](HWND d) {
      inner.set_value(d);
      // The loop keeps running (and serving sends) until the other thread is done with it.
      t::PumpUntil([&] { return finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
      EndDialog(d, 1);
    });
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(100), nullptr, &AnsweringProc, 0), 1);
  });
  HWND d = innerDialog.get();
  // The dialog procedure's result comes back through DWLP_MSGRESULT, which it did not set.
  SetLastError(0);
  SendMessageW(d, kAsk, 42, 0);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(IsWindow(d));
  EXPECT_EQ(SendMessageW(d, WM_GETTEXTLENGTH, 0, 0), 4);  // "Host"
  done.set_value();
  gui.join();
  EXPECT_FALSE(IsWindow(d));
}
