// A real display: when DISPLAY names an X server, every visible top-level window is also shown
// in an X window of its size at its screen position. After each paint of a top-level window's
// tree its surface is put on screen; mouse buttons and moves over it are posted as window
// messages to the window under the pointer (a press's window also gets the release), keys as
// WM_KEYDOWN and WM_KEYUP to the focus window of the window's thread (TranslateMessage makes the
// characters), and the X window's close request as WM_CLOSE. Without DISPLAY everything stays
// headless. One thread of its own talks to the X server; it starts with the first paint.
#pragma once

#include "platform/ui/window.h"

namespace platform::ui {

// Whether DISPLAY names an X server this process shows its windows on (the connection opens
// on the first call or paint).
bool DisplayPresent();

// Waits until every paint so far is on the X server (XSync), serving the messages other
// threads send to the calling one meanwhile; true at once when headless, false when
// `timeoutMs` passed first.
bool FlushDisplay(DWORD timeoutMs);

}  // namespace platform::ui
