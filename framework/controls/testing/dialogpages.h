// The pages of a driver library shown inside the API's dialogs (the hardware configuration
// dialog), found and rendered as the dialog tests need them.
#pragma once

#include <functional>
#include <string>

#include "api/interfaces/quorinapi.h"

#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

namespace controls_test {

// The window in `dialog` whose child `id` shows `text` (a page by one of its labels), or null.
HWND FindPageHolding(HWND dialog, int id, const std::string& text);

// Renders `window` for people to read (SnapshotWindow: with the outline font); a render that
// cannot be written fails the test.
void ExpectOutlineSnapshot(HWND window, const std::string& name);

// Opens the hardware configuration dialog of `profile` on its localiser folder through the API's
// GUI factory, has `checkPage` look at the dialog (true once it found the page) and cancels it;
// the dialog must have been shown and the page found.
void ExpectHardwareDialog(IQuorinApi* api, IProfile* profile,
                          platform::ui::testing::UiDriver& driver,
                          const std::function<bool(HWND dialog)>& checkPage);

}  // namespace controls_test
