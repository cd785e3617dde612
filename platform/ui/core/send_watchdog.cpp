/*
 * Holds the process-wide limit on how long a message sent to another thread may wait unserved, and
 * reports one that passes it to a callback or, without one, ends the process.
 */
#include "platform/ui/send_watchdog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform::ui {
namespace {

std::atomic<DWORD> g_milliseconds{0};
std::atomic<StuckSendReport> g_report{nullptr};

}  // namespace

void SetSendWatchdog(DWORD milliseconds, StuckSendReport report) {
  // Stored before the limit, so a thread that sees the new limit also finds the callback.
  g_report.store(report);
  g_milliseconds.store(milliseconds);
}

DWORD SendWatchdogMilliseconds() { return g_milliseconds.load(); }

void ReportStuckSend(HWND hwnd, UINT message, DWORD threadId, DWORD waited) {
  char text[200];
  std::snprintf(text, sizeof text,
                "message 0x%04X sent to window 0x%lX has waited %u ms: its thread %u pumps no messages",
                message, static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(hwnd)), waited, threadId);
  if (StuckSendReport report = g_report.load()) {
    report(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text);
  std::abort();
}

}  // namespace platform::ui
