// The wait for the FARO helper window's reply: only the reply with the request's counter ends
// it, other messages are served and input dropped meanwhile; a quit message stays queued; a
// helper that is gone or silent ends it.
#include <gtest/gtest.h>

#include <vector>

#include "localisers/QuorinFaroServerCtrls/farohelperwait.h"

namespace {

// An ordinary message for the page, with a number other than WM_USER, which carries the helper's
// reply.
constexpr UINT kServed = WM_USER + 5;

// Global because a window procedure is a plain function with no access to the fixture; SetUp
// empties it for each test.
std::vector<UINT> g_dispatched;

// Replies and input are recorded along with the served message, so a wait that dispatched one of
// them instead of taking it out would show up in the list.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kServed || message == WM_USER || message == WM_KEYDOWN ||
      message == WM_LBUTTONDOWN) {
    g_dispatched.push_back(message);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class FaroHelperWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &RecordingProc;
    wc.lpszClassName = u"FaroHelperWaitTest";
    // The result goes unchecked: the class outlives a test, so registering it again in the same
    // process fails and the windows use the earlier registration.
    RegisterClassExW(&wc);
    page = CreateWindowExW(0, u"FaroHelperWaitTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
    helper = CreateWindowExW(0, u"FaroHelperWaitTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(page && helper);
    g_dispatched.clear();
  }
  void TearDown() override {
    DestroyWindow(page);
    // A test may have destroyed the helper itself.
    if (IsWindow(helper)) DestroyWindow(helper);
  }

  HWND page = nullptr, helper = nullptr;
};

TEST_F(FaroHelperWaitTest, OnlyTheReplyWithTheRequestsCounterEndsTheWait) {
  PostMessageW(page, WM_KEYDOWN, 'A', 0);
  PostMessageW(page, kServed, 0, 0);
  PostMessageW(page, WM_USER, 6, 0);  // a stray answer
  PostMessageW(page, WM_LBUTTONDOWN, 0, 0);
  // The counter travels in wParam: 6 above does not match the awaited 7, this one does and ends
  // the wait before the second kServed is reached.
  PostMessageW(page, WM_USER, 7, 1);
  PostMessageW(page, kServed, 1, 0);
  EXPECT_EQ(WaitForFaroHelperReply(page, helper, 7, 5000), FaroHelperWait::Replied);
  EXPECT_EQ(g_dispatched, std::vector<UINT>{kServed}) << "input dropped, nothing answered twice";
  MSG after;
  ASSERT_TRUE(PeekMessageW(&after, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(after.message, kServed) << "what follows the reply stays queued";
}

TEST_F(FaroHelperWaitTest, AQuitMessageEndsTheWaitAndStaysQueued) {
  PostMessageW(page, kServed, 0, 0);
  // WM_QUIT is handed out only once the posted messages are gone, so kServed is still dispatched
  // first.
  PostQuitMessage(3);
  EXPECT_EQ(WaitForFaroHelperReply(page, helper, 1, 5000), FaroHelperWait::Quit);
  EXPECT_EQ(g_dispatched, std::vector<UINT>{kServed});
  MSG quit;
  // Removing the quit message also keeps it from ending a wait in a later test on this thread.
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(quit.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(quit.wParam, 3u);
}

TEST_F(FaroHelperWaitTest, AGoneOrSilentHelperEndsTheWait) {
  EXPECT_EQ(WaitForFaroHelperReply(page, helper, 1, 20), FaroHelperWait::TimedOut);
  DestroyWindow(helper);
  // The long limit separates the two endings: a helper that is gone must be noticed by its window,
  // not by time running out.
  EXPECT_EQ(WaitForFaroHelperReply(page, helper, 1, 60000), FaroHelperWait::HelperGone);
}

}  // namespace
