// Purpose: the copy utility as a person uses it on an X display, the mouse and the keyboard given
// through the X server at screen coordinates: the path field inside the group box takes the
// click (the caret goes there, after its short text), its text selected with Home and Shift+End is typed over with a path with capitals, a
// colon and backslashes; Copy Files on a missing folder
// shows "Cannot access the specified folder!" as a window answered with the mouse; Browse...
// inside the group box opens the folder selection, whose Cancel brings the main dialog back whole
// on screen; Exit ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/files/root.h"
#include "platform/files/shell_folders.h"
#include "platform/ui/display.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/xserver.h"
#include "platform/ui/winuser.h"
#include "tools/ArvoCCF/arvoccfresources.h"
#include "tools/ArvoCCF/ccopycalfilesdlg.h"

// Last: the key symbols (plain macros) must not reach the headers above.
#include <X11/keysym.h>

namespace {

namespace t = platform::ui::testing;

constexpr DWORD kFlush = 20000;  // ms
constexpr DWORD kWait = 10000;   // ms for input to take effect

TEST(ArvoCcfOnTheDisplay, TheFieldBrowseCopyAndExitTakeTheMouseAndTheKeys) {
  std::string reason;
  t::XServer* x = t::XServer::Shared(&reason);
  if (!x) GTEST_SKIP() << "no X server for real input: " << reason;
  char16_t folder[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder), S_OK);
  // A click, and the messages it makes served.
  const auto click = [&](POINT screen) {
    x->Click(screen);
    platform::ui::FlushDisplay(kFlush);
    t::Pump();
  };
  CCopyCalFilesDlg dialog;
  t::FirstModal first([&](HWND main) {
    const HWND path = GetDlgItem(main, IDC_SOURCE_FOLDER);
    RECT field{};
    GetClientRect(path, &field);
    click(t::ScreenPoint(path, {field.right / 2, field.bottom / 2}));
    EXPECT_TRUE(t::PumpUntil([&] { return GetFocus() == path; }, kWait)) << "the field inside the group box";
    DWORD start = 0, end = 0;
    SendMessageW(path, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end, t::TextOf(path).size()) << "the caret after the text, right of which the field was clicked";
    // The text there selected with Home and Shift+End, and typed over.
    x->Key(XK_Home);
    x->Key(XK_End, true);
    x->Type("C:\\No such folder");
    EXPECT_TRUE(t::PumpUntil([&] { return t::TextOf(path) == "C:\\No such folder"; }, kWait)) << t::TextOf(path);

    t::Answerer box(main, [&](HWND window) { x->Click(t::CentreOf(GetDlgItem(window, IDOK))); });
    click(t::CentreOf(GetDlgItem(main, IDOK)));
    const t::Answerer::Seen missing = box.Done();
    EXPECT_EQ(missing.caption, "Error");
    EXPECT_EQ(missing.text, "Cannot access the specified folder!");

    // The field's white face at its right end, away from the text.
    const POINT face = t::ScreenPoint(path, {field.right - 3, field.bottom - 3});
    t::Answerer select(main, [&](HWND window) { x->Click(t::CentreOf(GetDlgItem(window, IDCANCEL))); });
    click(t::CentreOf(GetDlgItem(main, IDC_BROWSE)));
    EXPECT_EQ(select.Done().caption, "Select Folder") << "Browse... inside the group box";
    std::uint32_t seen = 0;
    EXPECT_TRUE(t::PumpUntil([&] {
      platform::ui::FlushDisplay(kFlush);
      return (seen = x->Pixel(face)) == 0xFFFFFF;
    }, kWait)) << std::hex << seen << ": the main dialog after the folder selection";
    EXPECT_EQ(t::TextOf(path), "C:\\No such folder") << "Cancel leaves the path";

    click(t::CentreOf(GetDlgItem(main, IDCANCEL)));
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(first.Ran());
}

}  // namespace
