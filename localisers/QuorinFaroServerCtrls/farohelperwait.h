// The diagnostics page's wait for the FARO driver's helper window to answer a request.
#pragma once

#include "platform/ui/window.h"

enum class FaroHelperWait { Replied, Quit, HelperGone, TimedOut };

// Serves the thread's queue until the helper's reply to `request`: a WM_USER to `page` whose
// first parameter is `request` (other WM_USER messages to the page are dropped). Posted, sent,
// paint and timer messages are dispatched, input is dropped, WM_QUIT stays queued. The wait
// blocks on the queue and ends also when `helper` is no window any more or `timeout` ms pass.
FaroHelperWait WaitForFaroHelperReply(HWND page, HWND helper, WPARAM request, DWORD timeout);
