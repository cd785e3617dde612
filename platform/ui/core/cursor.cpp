/*
 * Keeps the current cursor and the wait depth in process-wide atomics; a cursor handle is simply
 * the name pointer given to LoadCursorW, so nothing is loaded.
 */
#include "platform/ui/cursor.h"

#include <atomic>

namespace {

std::atomic<int> g_waits{0};
std::atomic<HCURSOR> g_cursor{nullptr};

}  // namespace

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) { return reinterpret_cast<HCURSOR>(const_cast<LPWSTR>(name)); }
HCURSOR SetCursor(HCURSOR cursor) { return g_cursor.exchange(cursor); }
HCURSOR GetCursor() { return g_cursor.load(); }

namespace platform::ui {

void BeginWaitCursor() { ++g_waits; }
void EndWaitCursor() {
  if (g_waits.load() > 0) --g_waits;
}
int WaitCursorDepth() { return g_waits.load(); }

}  // namespace platform::ui
