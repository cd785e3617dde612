// Cursors, headless: the wait cursor is a count that tests read; LoadCursor of a system cursor
// gives a handle that stands for it.
#pragma once

#include "platform/ui/windef.h"

#define IDC_ARROW (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32512)))
#define IDC_WAIT (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32514)))
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

namespace platform::ui {

void BeginWaitCursor();
void EndWaitCursor();
// How many wait cursors are up (process-wide).
int WaitCursorDepth();

}  // namespace platform::ui
