/*
 * Feeds input to windows through their thread's message queue and answers the modal loops and
 * message boxes that the tested code starts. A UiDriver installs callbacks that share one global
 * store of scripts: a modal loop takes the next script, a message box the next answer, and a
 * missing or leftover one becomes a test failure. The input functions post messages and then call
 * Pump, which serves them through the dialog they belong to, so their handlers have run when the
 * call returns.
 */
#include "platform/ui/testing/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/chars/utf.h"
#include "platform/time/clock.h"
#include "platform/ui/core/manager.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/send_watchdog.h"

namespace platform::ui::testing {
namespace {

constexpr DWORD kSendWatchdog = 10000;  // ms

struct Expected {
  std::string text;
  int answer;
};

struct Scripts {
  std::mutex mutex;
  std::deque<std::function<void(HWND)>> modal;
  std::deque<Expected> boxes;
  std::vector<UiDriver::ShownBox> shown;
};

// Set just while a UiDriver lives. The hooks are plain functions without a context argument, so
// they reach the queues through this pointer.
Scripts* g_scripts = nullptr;

void RunModalScript(HWND dialog) {
  std::function<void(HWND)> script;
  {
    // The lock ends with this block, before the script runs: a script may itself call OnModal or
    // open a message box, and both take this non-recursive mutex.
    std::lock_guard lock(g_scripts->mutex);
    if (!g_scripts->modal.empty()) {
      script = std::move(g_scripts->modal.front());
      g_scripts->modal.pop_front();
    }
  }
  if (!script) {
    ADD_FAILURE() << "a modal dialog nobody scripted: \"" << TextOf(dialog) << "\"";
    // Ends the dialog so that its modal loop returns and the test fails instead of hanging.
    EndDialog(dialog, IDCANCEL);
    return;
  }
  script(dialog);
}

int Answer(const MessageBoxRequest& request) {
  const std::string text = Narrow(request.text), caption = Narrow(request.caption);
  Expected expected{"", 0};
  bool have = false;
  {
    std::lock_guard lock(g_scripts->mutex);
    g_scripts->shown.push_back({text, caption, request.type});
    if (!g_scripts->boxes.empty()) {
      expected = g_scripts->boxes.front();
      g_scripts->boxes.pop_front();
      have = true;
    }
  }
  if (!have) {
    ADD_FAILURE() << "a message box nobody expected: \"" << caption << "\": " << text;
    // The mask keeps the button set and drops icon and default-button bits: MB_YESNO |
    // MB_ICONQUESTION (0x24) gives 4, which is MB_YESNO. Such a box has no Cancel button, so its
    // refusal is IDNO.
    return (request.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
  }
  // A wrong text fails the test but still uses up the expectation and returns its answer.
  EXPECT_NE(text.find(expected.text), std::string::npos) << "message box \"" << caption << "\": " << text;
  return expected.answer;
}

void StuckSend(const char* text) { ADD_FAILURE() << text; }

HWND DialogOf(HWND hwnd) {
  HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  char16_t name[16] = {};
  if (root && GetClassNameW(root, name, 16) && std::u16string(name) == u"#32770") return root;
  return nullptr;
}

void Serve(MSG& msg) {
  HWND dialog = DialogOf(msg.hwnd);
  // IsDialogMessageW dispatches what it accepts, so a message goes on to DispatchMessageW just
  // when it declines; doing both would deliver it twice.
  if (!dialog || !IsDialogMessageW(dialog, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

POINT Middle(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right / 2, r.bottom / 2};
}

}  // namespace

UiDriver::UiDriver() {
  // The store exists before the hooks that dereference it; the destructor goes the other way and
  // clears the hooks before freeing it.
  g_scripts = new Scripts;
  SetModalHook(&RunModalScript);
  SetMessageBoxResponder(&Answer);
  SetSendWatchdog(kSendWatchdog, &StuckSend);
}

UiDriver::~UiDriver() {
  SetModalHook(nullptr);
  SetMessageBoxResponder(nullptr);
  SetSendWatchdog(0, nullptr);
  EXPECT_TRUE(g_scripts->modal.empty()) << g_scripts->modal.size() << " modal scripts never ran";
  for (const Expected& e : g_scripts->boxes) ADD_FAILURE() << "a message box never shown: " << e.text;
  delete g_scripts;
  g_scripts = nullptr;
}

void UiDriver::OnModal(std::function<void(HWND)> script) {
  std::lock_guard lock(g_scripts->mutex);
  g_scripts->modal.push_back(std::move(script));
}

void UiDriver::ExpectMessageBox(std::string text, int answer) {
  std::lock_guard lock(g_scripts->mutex);
  g_scripts->boxes.push_back({std::move(text), answer});
}

std::vector<UiDriver::ShownBox> UiDriver::MessageBoxes() const {
  std::lock_guard lock(g_scripts->mutex);
  return g_scripts->shown;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Posted again for the enclosing message loop, which has to see the quit too. Without the
      // return, this loop would keep taking back its own WM_QUIT.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    Serve(msg);
  }
}

bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  // The condition is tested before the clock, so one that already holds succeeds even with zero
  // milliseconds.
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      Serve(msg);
    } else {
      // Waits 10 ms at most, since `done` may turn true through another thread without any message
      // arriving here; with 3 ms left it waits 3.
      const DWORD poll = static_cast<DWORD>(std::min<ULONGLONG>(end - now, 10));
      MsgWaitForMultipleObjects(0, nullptr, FALSE, poll, QS_ALLINPUT | QS_SENDMESSAGE);
    }
  }
  return true;
}

void Click(HWND window) { ClickAt(window, Middle(window)); }

void ClickAt(HWND window, POINT p) {
  if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return;
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  Pump();
}

void DoubleClick(HWND window) { DoubleClickAt(window, Middle(window)); }

void DoubleClickAt(HWND window, POINT p) {
  if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return;
  const LPARAM at = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(window, WM_LBUTTONUP, 0, at);
  // The second press of a double click arrives as WM_LBUTTONDBLCLK in place of a second
  // WM_LBUTTONDOWN.
  PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  PostMessageW(window, WM_LBUTTONUP, 0, at);
  Pump();
}

void MoveTrackbar(HWND trackbar, int position) {
  constexpr int kMargin = 8;  // the trackbar's thumb travel ends this far from each end
  RECT r{};
  GetClientRect(trackbar, &r);
  const bool vertical = (GetWindowLongW(trackbar, GWL_STYLE) & TBS_VERT) != 0;
  const int length = vertical ? r.bottom : r.right;
  const auto min = static_cast<int>(SendMessageW(trackbar, TBM_GETRANGEMIN, 0, 0));
  const auto max = static_cast<int>(SendMessageW(trackbar, TBM_GETRANGEMAX, 0, 0));
  const int span = std::max(length - 2 * kMargin, 1);
  const long long scaled = static_cast<long long>(position - min) * span;
  // Maps the position to a pixel, rounding to the nearest. For 1..100 on 216 px, span is 200 and
  // position 73 gives (72 * 200 + 49) / 99 = 145, so the press lands at 153. An empty range would
  // divide by zero and uses the margin instead.
  const int at = kMargin + (max > min ? static_cast<int>((scaled + (max - min) / 2) / (max - min)) : 0);
  const POINT p = vertical ? POINT{r.right / 2, at} : POINT{at, r.bottom / 2};
  const LPARAM point = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
  PostMessageW(trackbar, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageW(trackbar, WM_LBUTTONUP, 0, point);
  Pump();
  // With fewer pixels than positions, several positions share a pixel and some cannot be reached.
  EXPECT_EQ(SendMessageW(trackbar, TBM_GETPOS, 0, 0), position)
      << "the trackbar (" << length << " px for " << min << ".." << max << ") cannot stop there";
}

void SelectCombo(HWND combo, const std::string& text) {
  const std::u16string wide = platform::Utf8ToUtf16(text);
  const LRESULT index = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide.c_str()));
  if (index == CB_ERR) {
    ADD_FAILURE() << "no item \"" << text << "\" in the combo box";
    return;
  }
  SetFocus(combo);
  LRESULT current = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (current == CB_ERR) {
    // With nothing selected there is no index to count from; Home selects item 0 and the arrow
    // keys step from there.
    Key(VK_HOME, false, combo);
    current = 0;
  }
  for (; current < index; ++current) Key(VK_DOWN, false, combo);
  for (; current > index; --current) Key(VK_UP, false, combo);
}

void Key(WPARAM key, bool shift, HWND window) {
  HWND target = window ? window : GetFocus();
  if (!target) {
    ADD_FAILURE() << "a key pressed with no window focused";
    return;
  }
  // Posted messages do not change the key state, so Shift is set separately and stays down through
  // Pump, while the handlers run.
  if (shift) SetKeyDown(static_cast<int>(VK_SHIFT), true);
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 1);
  Pump();
  if (shift) SetKeyDown(static_cast<int>(VK_SHIFT), false);
}

void Type(HWND window, const std::string& text) {
  SetFocus(window);
  for (char16_t c : platform::Utf8ToUtf16(text)) PostMessageW(window, WM_CHAR, c, 1);
  Pump();
}

void MoveFocus(HWND next) {
  SetFocus(next);
  Pump();
}

namespace {

HWND Search(HWND parent, int id) {
  // Depth first: a match inside an earlier child wins over a later sibling with the same id.
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(c) == id) return c;
    if (HWND deeper = Search(c, id)) return deeper;
  }
  return nullptr;
}

void Dump(HWND window, int depth, std::string& out) {
  char16_t name[64] = {};
  GetClassNameW(window, name, 64);
  RECT r{};
  GetWindowRect(window, &r);
  // GetWindowRect gives screen coordinates; the RECT is converted as its two corner points.
  if (HWND parent = GetAncestor(window, GA_PARENT)) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + Narrow(name) + " " + std::to_string(GetDlgCtrlID(window)) +
         " \"" + TextOf(window) + "\" " + ((style & WS_DISABLED) ? "disabled" : "enabled") + " " +
         ((style & WS_VISIBLE) ? "visible" : "hidden") + " (" + std::to_string(r.left) + "," + std::to_string(r.top) +
         "," + std::to_string(r.right) + "," + std::to_string(r.bottom) + ")\n";
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) Dump(c, depth + 1, out);
}

}  // namespace

HWND Find(HWND dialog, int id) {
  HWND found = Search(dialog, id);
  if (!found) ADD_FAILURE() << "no control " << id << " in \"" << TextOf(dialog) << "\"";
  return found;
}

std::string DumpTree(HWND window) {
  std::string out;
  if (IsWindow(window)) Dump(window, 0, out);
  return out;
}

std::string TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One extra unit for the terminator that GetWindowTextW writes; the resize below cuts it off
  // again.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return Narrow(text);
}

}  // namespace platform::ui::testing
