/*
 * Keeps the installed windows in one atomic pointer, so threads can exchange it without a lock.
 */
#include "localisers/QuorinArvoServer/arvowindows.h"

#include <atomic>

namespace {

std::atomic<IArvoWindows*> g_windows{nullptr};

}  // namespace

void SetArvoWindows(IArvoWindows* windows) { g_windows.store(windows); }

IArvoWindows* GetArvoWindows() { return g_windows.load(); }
