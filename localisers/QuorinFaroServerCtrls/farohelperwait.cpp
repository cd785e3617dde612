/*
 * Pumps the calling thread's queue one message per pass until the helper's reply, and looks at the
 * helper window and the clock only once the queue is empty, so that a reply already queued wins
 * over a helper that has since gone.
 */
#include "localisers/QuorinFaroServerCtrls/farohelperwait.h"

#include <algorithm>

#include "platform/time/clock.h"

namespace {

// How often a quiet queue looks whether the helper window still exists.
constexpr ULONGLONG kHelperCheck_ms = 100;

bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

}  // namespace

FaroHelperWait WaitForFaroHelperReply(HWND page, HWND helper, WPARAM request, DWORD timeout) {
  const ULONGLONG deadline = GetTickCount64() + timeout;
  for (;;) {
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      if (message.message == WM_QUIT) return FaroHelperWait::Quit;
      PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
      if (message.message == WM_USER && message.hwnd == page) {
        if (message.wParam == request) return FaroHelperWait::Replied;
        continue;
      }
      if (IsInput(message.message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
      continue;
    }
    if (!IsWindow(helper)) return FaroHelperWait::HelperGone;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return FaroHelperWait::TimedOut;
    // The wait lasts at most 100 ms, and less near the deadline; the check above keeps the
    // unsigned subtraction from wrapping.
    MsgWaitForMultipleObjects(0, nullptr, FALSE,
                              static_cast<DWORD>(std::min(deadline - now, kHelperCheck_ms)),
                              QS_ALLINPUT);
  }
}
