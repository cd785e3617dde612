/*
 * Checks the API's hardware configuration dialog from inside its own modal loop: the driver is
 * given a handler before the dialog opens, and the page check's answer is read after it has
 * closed.
 */
#include "framework/controls/testing/dialogpages.h"

#include <gtest/gtest.h>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace controls_test {

HWND FindPageHolding(HWND dialog, int id, const std::string& text) {
  struct Search {
    int id;
    const std::string& text;
    HWND page = nullptr;
  } search{id, text};
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) -> BOOL {
        auto* search = reinterpret_cast<Search*>(param);
        if (GetDlgCtrlID(child) != search->id) return TRUE;
        if (platform::ui::testing::TextOf(child) != search->text) return TRUE;
        // The match is a label, so its parent is the page; EnumChildWindows also walks the
        // children's children, which is how labels inside a page are reached.
        search->page = GetParent(child);
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.page;
}

void ExpectOutlineSnapshot(HWND window, const std::string& name) {
  std::string reason;
  EXPECT_TRUE(platform::ui::SnapshotWindow(window, name, &reason)) << reason;
}

void ExpectHardwareDialog(IQuorinApi* api, IProfile* profile,
                          platform::ui::testing::UiDriver& driver,
                          const std::function<bool(HWND dialog)>& checkPage) {
  namespace ui = platform::ui::testing;
  CComPtr<IGuiFactory> factory;
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(api->GetGuiFactory(&factory, &error), S_OK) << apiclient::Message(error);
  bool shown = false;
  // Set before the call below, which blocks until the dialog closes; the click on IDCANCEL ends it
  // whatever checkPage answered.
  driver.OnModal([&](HWND dialog) {
    EXPECT_EQ(ui::TextOf(dialog), "Hardware Configuration");
    shown = checkPage(dialog);
    ui::Click(ui::Find(dialog, IDCANCEL));
  });
  EXPECT_EQ(factory->ShowProfileConfigurationDialog(profile, 0, LocaliserFolder), S_OK);
  // False too when the handler never ran.
  EXPECT_TRUE(shown);
}

}  // namespace controls_test
