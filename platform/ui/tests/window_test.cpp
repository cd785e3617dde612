// Purpose: windows are made from classes, kept in a tree, enumerated over all descendants,
// and keep their texts, styles, rectangles and states; destroying one takes its children,
// timers and queued messages with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/time/last_error.h"
#include "platform/types/winerror.h"
#include "platform/ui/menu.h"
#include "platform/ui/text_messages.h"
#include "platform/ui/window.h"

namespace {

// Windows are made from small window procedures that note what they receive in shared variables,
// and the tests compare those notes and the windows' state with what is expected. Before each test
// the fixture registers the logging class and empties the log. Creating, destroying and sending
// reach the procedures directly, so the notes can be read as soon as the call returns; only the
// paint test takes messages from the queue.
std::vector<std::string> g_log;

// Also called while a window handles WM_DESTROY and WM_NCDESTROY, so the text has to be readable
// until the last message. Up to 63 bytes are returned.
std::string Name(HWND hwnd) {
  char text[64] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

// The note is made before the default procedure runs, so the log has the order of arrival.
// WM_SETTEXT is noted without a name, which would show up in the creation test if creating a
// window sent it.
LRESULT LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: g_log.push_back("create " + Name(hwnd)); break;
    case WM_DESTROY: g_log.push_back("destroy " + Name(hwnd)); break;
    case WM_NCDESTROY: g_log.push_back("ncdestroy " + Name(hwnd)); break;
    case WM_SETTEXT: g_log.push_back("settext"); break;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Answering -1 to WM_CREATE makes the creating call destroy the window and return null.
LRESULT RefusingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return -1;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Reading `lParam` as bytes holds only for a class registered through the narrow call. The default
// procedure must be the narrow one too, or it would take the same bytes for UTF-16.
LRESULT NarrowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) g_log.push_back(std::string("narrow ") + reinterpret_cast<const char*>(lParam));
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Returns void because ASSERT_NE can only be used in such a function.
void Register(const char16_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  // Room for two pointer-sized values, at offsets 0 and 8; offset 16 is the first one past the
  // end.
  wc.cbWndExtra = 16;
  ASSERT_NE(RegisterClassExW(&wc), 0) << GetLastError();
}

// A parent makes it a child window, and the menu argument then carries the control ID. `style` is
// added to the kind chosen, so passing 0 gives a hidden window. The class was registered as
// `Logging` and is found here in lower case, as class names ignore case. Position and size are
// fixed, and the geometry test counts on the offset 10, 20.
HWND Make(const char* text, HWND parent, int id = 0, DWORD style = WS_VISIBLE) {
  return CreateWindowExA(0, "logging", text, (parent ? WS_CHILD : WS_OVERLAPPEDWINDOW) | style, 10, 20, 200,
                         100, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// The name is stored before the answer is worked out, so the window called `stop` is itself the
// last entry in the list.
BOOL Collect(HWND hwnd, LPARAM lParam) {
  reinterpret_cast<std::vector<std::string>*>(lParam)->push_back(Name(hwnd));
  return Name(hwnd) != "stop";
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Register(u"Logging", &LoggingProc);
    g_log.clear();
  }
};

}  // namespace

TEST_F(WindowTest, HandlesFitInThirtyOneBitsAndSurviveALongRoundTrip) {
  HWND top = Make("top", nullptr);
  ASSERT_NE(top, nullptr);
  const auto value = reinterpret_cast<ULONG_PTR>(top);
  // With the top bit clear, the value stays positive as a LONG and widens back unchanged. A handle
  // of 0x80000000 would come back as 0xFFFFFFFF80000000 and name no window.
  EXPECT_LT(value, 0x80000000u);
  const LONG carried = static_cast<LONG>(value);
  EXPECT_EQ(reinterpret_cast<HWND>(static_cast<LONG_PTR>(carried)), top);
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(top));
  HWND next = Make("next", nullptr);
  EXPECT_NE(next, top);  // handles are not reused
}

TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
  HWND top = Make("top", nullptr);
  HWND a = Make("a", top, 1);
  HWND b = Make("b", a, 2);
  ASSERT_TRUE(top && a && b);
  EXPECT_EQ(GetParent(b), a);
  EXPECT_TRUE(IsChild(top, b));
  EXPECT_EQ(GetAncestor(b, GA_ROOT), top);
  ASSERT_TRUE(DestroyWindow(top));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(b));
  // WM_DESTROY goes from the parent down while the children still exist; WM_NCDESTROY comes back
  // from the innermost child up, so a parent is the last to go.
  const std::vector<std::string> expected = {"create top", "create a",   "create b",    "destroy top", "destroy a",
                                             "destroy b",  "ncdestroy b", "ncdestroy a", "ncdestroy top"};
  EXPECT_EQ(g_log, expected);
}

TEST_F(WindowTest, CreationFailsWithAReason) {
  Register(u"refusing", &RefusingProc);
  struct Case {
    const char* what;
    const char* className;
    DWORD style;
    HWND parent;
    DWORD error;
  };
  // Each row breaks one condition; the last two use a registered class, so the lookup of the class
  // cannot be what fails.
  const Case cases[] = {
      {"unknown class", "NoSuchClass", 0, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
      {"child without parent", "logging", WS_CHILD, nullptr, ERROR_TLW_WITH_WSCHILD},
      {"bad parent", "logging", WS_CHILD, reinterpret_cast<HWND>(0x7000), ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    // Cleared so that the code read afterwards comes from this call and not from the row before.
    SetLastError(0);
    EXPECT_EQ(CreateWindowExA(0, c.className, "", c.style, 0, 0, 1, 1, c.parent, nullptr, nullptr, nullptr), nullptr)
        << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // This class is known and the arguments are valid, so the null comes from the procedure's answer
  // to WM_CREATE.
  EXPECT_EQ(CreateWindowExA(0, "refusing", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowTest, EnumChildWindowsWalksEveryDescendantDepthFirstAndStops) {
  HWND top = Make("top", nullptr);
  HWND a = Make("a", top);
  Make("a1", a);
  Make("a2", a);
  HWND b = Make("b", top);
  Make("b1", b);
  std::vector<std::string> seen;
  EXPECT_TRUE(EnumChildWindows(top, &Collect, reinterpret_cast<LPARAM>(&seen)));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a1", "a2", "b", "b1"}));
  // Both are added under `a`, so they come after `a2` and before `b`. The list then ends at
  // `stop`: the answer FALSE ends the whole walk, not just the level it was given on.
  Make("stop", a);
  Make("a4", a);
  seen.clear();
  EXPECT_FALSE(EnumChildWindows(top, &Collect, reinterpret_cast<LPARAM>(&seen)));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a1", "a2", "stop"}));
  // Message-only windows are never enumerated nor visible.
  HWND hidden = CreateWindowExA(0, "logging", "msg", WS_VISIBLE, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(IsWindowVisible(hidden));
  seen.clear();
  // A null parent asks for the top-level windows, so the children of `top` are not listed.
  EnumChildWindows(nullptr, &Collect, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<std::string>{"top"}));
}

TEST_F(WindowTest, SettingTheSameTextAgainChangesNothing) {
  HWND top = Make("top", nullptr);
  HWND child = Make("child", top, 5);
  // A new window is invalid all over; without this the check after setting the same text would
  // find that old region.
  ValidateRect(child, nullptr);
  g_log.clear();
  EXPECT_TRUE(SetWindowTextA(child, "child"));
  EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));
  // The literal is split because `e` is a hex digit and would be read as part of the escape before
  // it.
  EXPECT_TRUE(SetWindowTextA(child, "Gr\xC3\xBC\xC3\x9F" "e"));
  EXPECT_TRUE(GetUpdateRect(child, nullptr, FALSE));
  char16_t wide[16] = {};
  EXPECT_EQ(GetWindowTextW(child, wide, 16), 5);
  EXPECT_EQ(std::u16string(wide), u"Gr\u00fc\u00dfe");
  // One byte each for G, r and e and two each for the other two letters: 3 + 4 = 7, against 5
  // UTF-16 units.
  EXPECT_EQ(GetWindowTextLengthA(child), 7);  // UTF-8 bytes
  EXPECT_EQ(GetWindowTextLengthW(child), 5);
  char cut[4] = {};
  // Three bytes and the null would fit, but the third is the first half of a two-byte letter, so
  // the text is cut after 2.
  EXPECT_EQ(GetWindowTextA(child, cut, sizeof cut), 2);  // never within a character
  EXPECT_STREQ(cut, "Gr");
}

TEST_F(WindowTest, ANarrowProcedureGetsNarrowText) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &NarrowProc;
  wc.lpszClassName = "narrow";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  // Made through the wide call although the class is narrow: the registration decides which form
  // of text the procedure gets, not the caller.
  HWND w = CreateWindowExW(0, u"narrow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(SetWindowTextW(w, u"\u00e9t\u00e9"));
  // A single entry shows that the empty text given at creation sent no WM_SETTEXT.
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0], "narrow \xC3\xA9t\xC3\xA9");
  char16_t text[8] = {};
  // The five bytes kept by the narrow procedure are turned back into three UTF-16 units.
  EXPECT_EQ(GetWindowTextW(w, text, 8), 3);
  EXPECT_EQ(std::u16string(text), u"\u00e9t\u00e9");
  EXPECT_EQ(GetWindowTextLengthW(w), 3);
}

TEST_F(WindowTest, GeometryFollowsTheFrameAndTheParents) {
  HWND top = CreateWindowExA(0, "logging", "top", WS_CAPTION | WS_VISIBLE, 100, 50, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
  RECT client{};
  ASSERT_TRUE(GetClientRect(top, &client));
  // A dialog frame of 3 px on each side and a caption of 22 px.
  EXPECT_EQ(client.right, 300 - 6);
  EXPECT_EQ(client.bottom, 200 - 6 - 22);
  // The reverse of the check above: the client size 294 by 172 goes in and the outer size 300 by
  // 200 comes out.
  RECT adjusted = {0, 0, 294, 172};
  AdjustWindowRectEx(&adjusted, WS_CAPTION, FALSE, 0);
  EXPECT_EQ(adjusted.right - adjusted.left, 300);
  EXPECT_EQ(adjusted.bottom - adjusted.top, 200);
  HWND child = Make("child", top, 7);
  RECT r{};
  GetWindowRect(child, &r);
  // A child's place counts from the parent's client area, so the frame is added to the parent's
  // left edge: 113. The caption comes on top of that vertically: 95.
  EXPECT_EQ(r.left, 100 + 3 + 10);
  EXPECT_EQ(r.top, 50 + 3 + 22 + 20);
  POINT p{r.left, r.top};
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  EXPECT_TRUE(MoveWindow(child, 5, 6, 30, 40, TRUE));
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);
  EXPECT_EQ(GetDlgItem(top, 7), child);
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  // After the move the child covers 5 to 34 across and 6 to 45 down in the client area, so 10, 10
  // hits it and 100, 100 falls to the parent.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{10, 10}), child);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{100, 100}), top);
}

namespace {

LRESULT TransparentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCHITTEST) return HTTRANSPARENT;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

TEST_F(WindowTest, WindowFromPointPassesOverTransparentWindows) {
  Register(u"transparent", TransparentProc);
  // A popup without a border has no frame, so client and screen positions differ by exactly 100
  // each way.
  HWND top = CreateWindowExW(0, u"logging", u"top", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
  HWND cover = CreateWindowExW(0, u"transparent", u"cover", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, top,
                               nullptr, nullptr, nullptr);
  HWND inner = CreateWindowExW(0, u"transparent", u"inner", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, cover,
                               nullptr, nullptr, nullptr);
  HWND button = CreateWindowExW(0, u"logging", u"button", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, inner,
                                nullptr, nullptr, nullptr);
  // That is 115, 115 within `top`: past the edge of `inner`, but still on `cover`.
  EXPECT_EQ(WindowFromPoint(POINT{215, 215}), top) << "both covers pass the point on";
  // That is 15, 15, within the button's 10 to 29, though both windows around it answer
  // HTTRANSPARENT.
  EXPECT_EQ(WindowFromPoint(POINT{115, 115}), button) << "a window inside them still takes it";
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{50, 50}), inner) << "no hit test there";
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), nullptr);
}

TEST_F(WindowTest, VisibilityEnablingAndFocus) {
  HWND top = Make("top", nullptr);
  HWND child = Make("child", top, 1, 0);
  EXPECT_FALSE(IsWindowVisible(child));
  // The result tells whether the window was visible before the call, not whether the call worked.
  EXPECT_FALSE(ShowWindow(child, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(child));
  ShowWindow(top, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(child));  // an ancestor is hidden
  ShowWindow(top, SW_SHOW);
  EXPECT_EQ(SetFocus(child), nullptr);
  EXPECT_EQ(GetFocus(), child);
  // The result tells whether the window was disabled before: FALSE here, TRUE when it is enabled
  // again below.
  EXPECT_FALSE(EnableWindow(child, FALSE));
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_EQ(GetFocus(), nullptr);  // a disabled window loses the focus
  // Null may mean either no earlier focus or a refusal, so GetFocus has to settle which it was.
  EXPECT_EQ(SetFocus(child), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(EnableWindow(child, TRUE));
}

TEST_F(WindowTest, HidingAndPlainShowingKeepTheMinimisedOrMaximisedState) {
  HWND top = Make("top", nullptr);
  const auto state = [top] { return GetWindowLongW(top, GWL_STYLE) & (WS_MINIMIZE | WS_MAXIMIZE); };
  // The steps run in order on one window, so each expected state builds on the step before. Hiding
  // and plain showing leave the bits alone, the normal and restore commands clear them, and
  // maximising a minimised window swaps one bit for the other.
  const struct {
    int command;
    LONG state;  // after the command
  } steps[] = {
      {SW_SHOWMAXIMIZED, WS_MAXIMIZE}, {SW_HIDE, WS_MAXIMIZE}, {SW_SHOW, WS_MAXIMIZE},
      {SW_SHOWNA, WS_MAXIMIZE},        {SW_SHOWNORMAL, 0},     {SW_MINIMIZE, WS_MINIMIZE},
      {SW_SHOW, WS_MINIMIZE},          {SW_HIDE, WS_MINIMIZE}, {SW_RESTORE, 0},
      {SW_SHOWMINIMIZED, WS_MINIMIZE}, {SW_SHOWMAXIMIZED, WS_MAXIMIZE}, {SW_SHOWNOACTIVATE, 0},
  };
  for (const auto& step : steps) {
    ShowWindow(top, step.command);
    EXPECT_EQ(state(), step.state) << "after " << step.command;
  }
}

TEST_F(WindowTest, ExtraBytesAndLongs) {
  HWND top = Make("top", nullptr);
  // The old value is returned, and extra bytes start as zero. A value at offset 8 fills bytes 8 to
  // 15, the last that fit.
  EXPECT_EQ(SetWindowLongPtrW(top, 8, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(top, 8), 1234);
  // Zero is also a valid stored value, so only the error code tells a failed read from one that
  // found 0.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(top, 16), 0);  // past cbWndExtra
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetWindowLongPtrW(top, GWLP_USERDATA, 99);
  EXPECT_EQ(GetWindowLongPtrW(top, GWLP_USERDATA), 99);
  EXPECT_TRUE(GetWindowLongW(top, GWL_STYLE) & WS_VISIBLE);
}

namespace {

int g_paints = 0;

LRESULT PaintingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    ++g_paints;
    RECT r{};
    bool erase = false;
    // WM_PAINT stays due as long as the window has an invalid part. Without taking the region
    // here, each later peek would find another paint.
    platform::ui::TakeUpdateRegion(hwnd, &r, &erase);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

TEST_F(WindowTest, PaintIsDueOnlyWhileAWindowHasAnInvalidPart) {
  Register(u"painting", &PaintingProc);
  // Made visible, so the whole window starts out invalid and the first paint is due without a call
  // to InvalidateRect.
  HWND w = CreateWindowExW(0, u"painting", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
  MSG msg;
  PostMessageW(w, WM_USER, 0, 0);
  // Posted messages come first; the paint only when nothing else waits.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  // Peeking with PM_REMOVE does not end the paint; it is the procedure, run from here, that takes
  // the region.
  DispatchMessageW(&msg);
  EXPECT_EQ(g_paints, 1);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  const RECT part{10, 10, 20, 20};
  InvalidateRect(w, &part, FALSE);
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(w, &update, FALSE));
  EXPECT_TRUE(EqualRect(&update, &part));
  EXPECT_TRUE(UpdateWindow(w));  // paints at once
  EXPECT_EQ(g_paints, 2);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ShowWindow(w, SW_HIDE);
  InvalidateRect(w, nullptr, TRUE);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // a hidden window is not painted
}

namespace {

std::vector<WPARAM> g_commands;

LRESULT SystemCommandProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The system uses the low four bits of a WM_SYSCOMMAND value itself, so they are masked off
  // before comparing. Other commands, SC_CLOSE among them, go on to the default procedure.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == 0x0010) {
    g_commands.push_back(wParam);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

TEST_F(WindowTest, TheSystemMenuTakesAppendedItems) {
  Register(u"sysmenu", &SystemCommandProc);
  HWND w = CreateWindowExW(0, u"sysmenu", u"Copy tool", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
  HMENU menu = GetSystemMenu(w, FALSE);
  ASSERT_NE(menu, nullptr);
  // Counted before anything is added, so the checks hold whatever number of standard items the
  // menu has.
  const int standard = GetMenuItemCount(menu);
  EXPECT_EQ(GetMenuItemID(menu, standard - 1), SC_CLOSE);
  EXPECT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
  EXPECT_TRUE(AppendMenuA(menu, MF_STRING, 0x0010, "&About..."));
  EXPECT_EQ(GetMenuItemCount(menu), standard + 2);
  char text[32] = {};
  // The ampersand that marks the shortcut key is part of the stored text: 1 + 5 + 3 = 9.
  EXPECT_EQ(GetMenuStringA(menu, 0x0010, text, sizeof text, MF_BYCOMMAND), 9);
  EXPECT_STREQ(text, "&About...");
  // Asking again with FALSE gives the same menu with the added items; TRUE would reset it to the
  // standard one.
  EXPECT_EQ(GetSystemMenu(w, FALSE), menu);
  SendMessageW(w, WM_SYSCOMMAND, 0x0010, 0);
  EXPECT_EQ(g_commands, std::vector<WPARAM>{0x0010});
  SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);  // the default closes the window
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, AScrollBarTakesItsWidthFromTheClientArea) {
  HWND w = Make("top", nullptr, 0, WS_VISIBLE);
  RECT before{}, after{};
  GetClientRect(w, &before);
  EXPECT_TRUE(ShowScrollBar(w, SB_VERT, TRUE));
  GetClientRect(w, &after);
  EXPECT_EQ(after.right, before.right - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(after.bottom, before.bottom);
  // Only the vertical bar was shown, but both can be hidden in one call, and the client area gets
  // back the width it lost.
  EXPECT_TRUE(ShowScrollBar(w, SB_BOTH, FALSE));
  GetClientRect(w, &after);
  EXPECT_TRUE(EqualRect(&after, &before));
}
