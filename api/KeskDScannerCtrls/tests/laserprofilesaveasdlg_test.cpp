// The laser profile save dialog driven as a person does: the proposed free name, the names it
// refuses with their messages, the overwrite question and the name it returns.
#include <gtest/gtest.h>

#include <string>

#include "api/KeskDScannerCtrls/claserprofilesaveasdlg.h"
#include "platform/chars/utf.h"
#include "platform/ui/controls.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

using platform::ui::testing::Click;
using platform::ui::testing::Find;
using platform::ui::testing::TextOf;
using platform::ui::testing::UiDriver;

namespace {

// Runs the modal save dialog with UiDriver in the user's place. DoModal blocks until the dialog
// closes, so the callback given to OnModal and any expected message box must be set up before it
// is called. One test reads the proposed name; the other takes each row of a table, types the
// name, clicks Save and compares the box shown, the dialog's result and the name left in m_name.
constexpr const char* kReserved =
    "The laser profile names 'Default Profile' and 'Custom Profile' are reserved and cannot be used.";
constexpr const char* kEmpty = "The laser profile name cannot be empty.";

MLaserProfileSettingsList ListWith(std::initializer_list<const TCHAR*> names) {
  MLaserProfileSettingsList list;
  for (const TCHAR* name : names) {
    MLaserProfileSettings profile;
    profile.SetProfileName(name);
    list.AddProfile(profile, false);
  }
  return list;
}

// Numbers 1 and 2 are both taken, so 3 is proposed; a comparison that minded case would have found
// "New Profile 2" free.
TEST(LaserProfileSaveAsDialog, ProposesTheFirstFreeNumberComparedWithoutCase) {
  const MLaserProfileSettingsList list = ListWith({_T("New Profile 1"), _T("new profile 2")});
  UiDriver driver;
  driver.OnModal([](HWND dialog) {
    EXPECT_EQ(TextOf(dialog), "Save Laser Profile Settings");
    EXPECT_EQ(TextOf(Find(dialog, 226)), "New Profile 3");
    EXPECT_EQ(GetFocus(), Find(dialog, 226));
    EXPECT_EQ(TextOf(Find(dialog, IDOK)), "Save");
    EXPECT_EQ(TextOf(Find(dialog, IDCANCEL)), "Cancel");
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, "keskd_save_profile_dialog_proposed", &reason)) << reason;
    // The callback has to close the dialog, or DoModal below would not return.
    Click(Find(dialog, IDCANCEL));
  });
  CLaserProfileSaveAsDlg dialog(&list);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

struct NameCase {
  const char16_t* typed;
  const char* message;  // the box shown first, if any
  int answer;           // to the box
  const char* returned;  // null: refused, then cancelled
};

// The list these are tried against holds "dark", so "DARK" and "Dark" both meet it whatever their
// case; Yes returns the name as typed, No keeps the dialog open. Three spaces are trimmed to
// nothing and get the message for an empty name.
const NameCase kNames[] = {
    {u"  Bright  ", nullptr, 0, "Bright"},
    {u"default profile", kReserved, IDOK, nullptr},
    {u"CUSTOM PROFILE", kReserved, IDOK, nullptr},
    {u"$laseroff", kReserved, IDOK, nullptr},
    {u"$Default", kReserved, IDOK, nullptr},
    {u"   ", kEmpty, IDOK, nullptr},
    {u"DARK", "The laser profile name 'DARK' already exists. Do you want to overwrite it?", IDYES, "DARK"},
    {u"Dark", "The laser profile name 'Dark' already exists. Do you want to overwrite it?", IDNO, nullptr},
};

class SavedNames : public testing::TestWithParam<NameCase> {};

TEST_P(SavedNames, AreTrimmedAndRefusedOrAcceptedAsTheyShould) {
  const NameCase& c = GetParam();
  const MLaserProfileSettingsList list = ListWith({_T("dark")});
  UiDriver driver;
  if (c.message) driver.ExpectMessageBox(c.message, c.answer);
  driver.OnModal([&](HWND dialog) {
    SetWindowTextW(Find(dialog, 226), c.typed);
    Click(Find(dialog, IDOK));
    // An accepted name ends the dialog, so the checks and the Cancel below are for refusals only.
    if (c.returned) return;
    EXPECT_TRUE(IsWindowVisible(dialog)) << "refused: the dialog stays";
    EXPECT_EQ(GetFocus(), Find(dialog, 226));
    Click(Find(dialog, IDCANCEL));
  });
  CLaserProfileSaveAsDlg dialog(&list);
  EXPECT_EQ(dialog.DoModal(), c.returned ? IDOK : IDCANCEL);
  // m_name is a member of the dialog object, so it can still be read after the window is gone.
  if (c.returned) EXPECT_EQ(platform::Utf16ToUtf8(static_cast<const TCHAR*>(dialog.m_name)), c.returned);
  if (c.message) {
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    // The answer tells the two kinds of box apart: IDOK belongs to the errors, which offer nothing
    // else, while IDYES and IDNO belong to the overwrite question.
    EXPECT_EQ(driver.MessageBoxes()[0].type, c.answer == IDOK ? static_cast<UINT>(MB_ICONERROR | MB_OK)
                                                             : static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
  }
}

INSTANTIATE_TEST_SUITE_P(Typed, SavedNames, testing::ValuesIn(kNames));

}  // namespace
