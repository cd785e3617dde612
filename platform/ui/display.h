// A real display: when DISPLAY names an X server, every visible top-level window is also shown
// in an X window of its size at its screen position. After each paint of a top-level window's
// tree its surface is put on screen; an X window exposed (mapped, uncovered) has its tree paint
// again in full. Mouse input goes to the window under the pointer as WindowFromPoint finds it
// (transparent group boxes and statics pass it on), in its client coordinates: buttons, moves
// (to the pressed window while a button is held, which also gets the release), a second press
// soon and near the first as a double click to a window of a CS_DBLCLKS class, the wheel to the
// focus window; none to a disabled window or one inside a disabled window (a modal window's
// owner). Keys are posted to the window's thread, which gives each to its focus window as it
// takes it; their characters come from the X server's keyboard mapping (Shift, Caps Lock,
// AltGr). The pointer shows the wait cursor while one is up, the I-beam over an edit, else the
// arrow; the X window's close request becomes WM_CLOSE. Without DISPLAY everything stays
// headless. One thread of its own talks to the X server; it starts with the first paint.
#pragma once

#include "platform/ui/window.h"

namespace platform::ui {

// Whether DISPLAY names an X server this process shows its windows on (the connection opens
// on the first call or paint).
bool DisplayPresent();

// Waits until every window shown and every paint so far is on the X server (XSync), serving
// the messages other threads send to the calling one meanwhile; true at once when headless,
// false when `timeoutMs` passed first.
bool FlushDisplay(DWORD timeoutMs);

}  // namespace platform::ui
