// The laser profile save dialog made larger: the name's edit box takes the added width, the
// buttons move down by the added height and right by half the added width.
#include <gtest/gtest.h>

#include "api/KeskDScannerCtrls/claserprofilesaveasdlg.h"
#include "platform/ui/testing/driver.h"

namespace {

// Records where the edit box and both buttons are, enlarges the open dialog by 120 by 60 pixels
// and compares the new places with the old. Places are converted from screen to dialog client
// coordinates, so they tell only how a control moved within the dialog. The first measurement must
// come before the resize, and messages are pumped before the second.
RECT PlaceInDialog(HWND dialog, int id) {
  RECT place{};
  GetWindowRect(platform::ui::testing::Find(dialog, id), &place);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

TEST(LaserProfileSaveAsLayout, TheNameStretchesAndTheButtonsMoveByHalfTheWidth) {
  const MLaserProfileSettingsList list;
  platform::ui::testing::UiDriver driver;
  driver.OnModal([](HWND dialog) {
    const int ids[] = {226, IDOK, IDCANCEL};
    RECT before[3];
    for (int i = 0; i < 3; ++i) before[i] = PlaceInDialog(dialog, ids[i]);
    RECT window{};
    GetWindowRect(dialog, &window);
    // The size given is that of the whole window, but the frame keeps its thickness, so the client
    // area grows by the same 120 and 60.
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + 120, window.bottom - window.top + 60,
                 SWP_NOMOVE | SWP_NOZORDER);
    platform::ui::testing::Pump();
    const RECT edit = PlaceInDialog(dialog, 226);
    EXPECT_EQ(edit.left, before[0].left);
    EXPECT_EQ(edit.right, before[0].right + 120);
    EXPECT_EQ(edit.top, before[0].top);
    for (int i = 1; i < 3; ++i) {
      const RECT button = PlaceInDialog(dialog, ids[i]);
      // Left and right edges both move by 120 / 2 = 60, and top and bottom both by 60, so the
      // button keeps its size.
      EXPECT_EQ(button.left, before[i].left + 60) << ids[i];
      EXPECT_EQ(button.right, before[i].right + 60) << ids[i];
      EXPECT_EQ(button.top, before[i].top + 60) << ids[i];
      EXPECT_EQ(button.bottom, before[i].bottom + 60) << ids[i];
    }
    platform::ui::testing::Click(platform::ui::testing::Find(dialog, IDCANCEL));
  });
  CLaserProfileSaveAsDlg dialog(&list);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

}  // namespace
