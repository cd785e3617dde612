// Purpose: the hardware configuration dialog on the line scanner's road as a person uses it on
// an X display, with the mouse and the keyboard given through the X server at screen
// coordinates: every item of the outlook bar's folder opens its page, the measurement page's
// Automatic check box takes a click, Cancel after that change asks the question as a window on
// screen (No keeps the dialog, Enter takes the default Yes and ends it), and Cancel without a
// change ends the dialog at once.
#include "api/KeskDScannerCtrls/tests/keskdhostingroad.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/display.h"
#include "platform/ui/testing/xserver.h"

// Last: the key symbols (plain macros) must not reach the headers above.
#include <X11/keysym.h>

namespace {

using namespace keskd_road;
namespace t = platform::ui::testing;

constexpr DWORD kFlush = 20000;  // ms
constexpr int kAutomatic = 224;  // the measurement page's check box
constexpr LPARAM kScannerFolderData = 2;  // the scanner folder's data value in the bar
// The bar's geometry as a person sees it: 24-pixel folder headers, the selected folder's
// items below its header, 48-pixel icons 8 pixels down and 78 pixels apart.
constexpr int kHeader = 24, kItemsTop = 8, kIcon = 48, kCell = 78;

class HardwareDialogOnTheDisplay : public HostedOnTheRoad {
 protected:
  void SetUp() override {
    std::string reason;
    x = t::XServer::Shared(&reason);  // before the first window paints
    if (!x) GTEST_SKIP() << "no X server for real input: " << reason;
    HostedOnTheRoad::SetUp();
  }

  // Opens the dialog on the profile through the API's GUI factory; `script` runs while it shows.
  HRESULT Open(IProfile* profile, const std::function<void(HWND)>& script) {
    CComPtr<IGuiFactory> factory;
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(scan.api()->GetGuiFactory(&factory, &error), S_OK) << scene::ErrorText(error);
    if (!factory) return E_FAIL;
    t::FirstModal first(script);
    const HRESULT hr = factory->ShowProfileConfigurationDialog(profile, 0, ScannerFolder);
    shown = first.Ran();
    return hr;
  }

  // A click at the screen point, and the messages it makes served.
  void ClickAt(POINT screen) {
    x->Click(screen);
    platform::ui::FlushDisplay(kFlush);
    Pump();
  }

  // The middle of the header of folder `i` and of item `j` of the selected folder.
  static POINT Header(HWND bar, int i) {
    RECT client{};
    GetClientRect(bar, &client);
    const int n = static_cast<int>(SendMessageW(bar, OBM_GETFOLDERCOUNT, 0, 0));
    const int selected = static_cast<int>(SendMessageW(bar, OBM_GETSELFOLDER, 0, 0));
    const int top = i <= selected ? i * kHeader : client.bottom - (n - i) * kHeader;
    return t::ScreenPoint(bar, {client.right / 2, top + kHeader / 2});
  }
  static POINT Item(HWND bar, int j) {
    RECT client{};
    GetClientRect(bar, &client);
    const int selected = static_cast<int>(SendMessageW(bar, OBM_GETSELFOLDER, 0, 0));
    return t::ScreenPoint(bar, {client.right / 2, (selected + 1) * kHeader + kItemsTop + j * kCell + kIcon / 2});
  }

  t::XServer* x = nullptr;
  bool shown = false;
};

TEST_F(HardwareDialogOnTheDisplay, EveryFolderAndItemOpensItsPageAndCancelAsksAfterAChange) {
  const HRESULT hr = Open(keskd, [&](HWND dialog) {
    const HWND bar = t::Find(dialog, kOutlookBar);
    const HWND caption = t::Find(dialog, kPageCaption);
    // The localiser has no pages on this road: the scanner's folder alone.
    const int folders = static_cast<int>(SendMessageW(bar, OBM_GETFOLDERCOUNT, 0, 0));
    ASSERT_EQ(folders, 1);
    ASSERT_EQ(SendMessageW(bar, OBM_GETFOLDERDATA, 0, 0), kScannerFolderData);
    EXPECT_EQ(Items(bar), (std::vector<std::string>{"Laser", "Field of View", "Diagnostics"}));
    for (int f = 0; f < folders; ++f) {
      ClickAt(Header(bar, f));
      ASSERT_EQ(SendMessageW(bar, OBM_GETSELFOLDER, 0, 0), f) << "folder " << f;
      const std::vector<std::string> items = Items(bar);
      for (int j = 0; j < static_cast<int>(items.size()); ++j) {
        ClickAt(Item(bar, j));
        EXPECT_EQ(SendMessageW(bar, OBM_GETSELITEM, 0, 0), j) << items[j];
        EXPECT_TRUE(t::PumpUntil([&] { return TextOf(caption) == items[j]; })) << items[j] << ": " << TextOf(caption);
      }
    }
    // The scanner's measurement page, its check box clicked.
    ClickAt(Item(bar, 0));
    ASSERT_EQ(TextOf(caption), "Laser");
    const HWND automatic = FindVisible(dialog, kAutomatic);
    ASSERT_NE(automatic, nullptr);
    const LRESULT before = SendMessageW(automatic, BM_GETCHECK, 0, 0);
    ClickAt(t::ScreenPoint(automatic, {6, 6}));
    EXPECT_TRUE(t::PumpUntil([&] { return SendMessageW(automatic, BM_GETCHECK, 0, 0) != before; }));

    // Cancel: the question on screen, No keeps the dialog.
    t::Answerer no(dialog, [&](HWND box) { x->Click(t::CentreOf(GetDlgItem(box, IDNO))); });
    ClickAt(t::CentreOf(t::Find(dialog, IDCANCEL)));
    EXPECT_NE(no.Done().text.find("You have made changes to some profile settings."), std::string::npos);
    EXPECT_TRUE(IsWindowVisible(dialog) && IsWindowEnabled(dialog));
    // Cancel again, Enter takes the default Yes.
    t::Answerer yes(dialog, [&](HWND box) {
      x->MoveTo(t::CentreOf(box));
      x->Key(XK_Return);
    });
    ClickAt(t::CentreOf(t::Find(dialog, IDCANCEL)));
    EXPECT_NE(yes.Done().text.find("Do you want to proceed?"), std::string::npos);
  });
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(shown);
}

TEST_F(HardwareDialogOnTheDisplay, CancelWithoutAChangeEndsTheDialogAtOnce) {
  std::string asked;
  const HRESULT hr = Open(keskd, [&](HWND dialog) {
    t::Answerer person(dialog, [&](HWND box) { x->Click(t::CentreOf(GetDlgItem(box, IDYES))); });
    ClickAt(t::CentreOf(t::Find(dialog, IDCANCEL)));
    asked = person.Done().text;
  });
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(shown);
  EXPECT_EQ(asked, "") << "no question without a change";
}

}  // namespace
