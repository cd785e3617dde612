// A watch on sends between threads, for tests: a send that the target thread has not begun to
// serve within the set time (of the platform clock, as timers) means the target pumps no messages (it waits on a lock, or in a loop
// that does not serve sends). The report names the window, the message and the thread; the
// default report prints it and aborts the process, which fails the test with that text.
#pragma once

#include "platform/ui/windef.h"

namespace platform::ui {

using StuckSendReport = void (*)(const char* text);

// 0 switches the watch off (the default); `report` null restores the default report.
void SetSendWatchdog(DWORD milliseconds, StuckSendReport report);
DWORD SendWatchdogMilliseconds();
void ReportStuckSend(HWND hwnd, UINT message, DWORD threadId, DWORD waited);

}  // namespace platform::ui
