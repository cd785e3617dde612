// The pages of a driver library shown inside the API's dialogs (the hardware configuration
// dialog), found and rendered as the dialog tests need them.
#pragma once

#include <string>

#include "platform/ui/window.h"

namespace controls_test {

// The window in `dialog` whose child `id` shows `text` (a page by one of its labels), or null.
HWND FindPageHolding(HWND dialog, int id, const std::string& text);

// Renders `window` with the outline font, for people to read, and goes back to the fixed-metric
// font.
void ExpectOutlineSnapshot(HWND window, const std::string& name);

}  // namespace controls_test
