// Purpose: Copy Files copies the five patterns of the source folder (case ignored) into the
// driver's folder, asks before replacing, names the files it could not copy, and reports with
// the utility's own texts; the exit button follows the /b: switch.
#include <sys/stat.h>

#include "platform/ui/dialog.h"
#include "tools/ArvoCCF/arvoccfresources.h"
#include "tools/ArvoCCF/ccopycalfilesdlg.h"
#include "tools/ArvoCCF/tests/arvoccftest.h"

namespace arvoccf_test {
namespace {

class CopyFilesTest : public ArvoCcfTest {
 protected:
  // Runs the main dialog: the source typed into the edit, then one press of Copy Files per
  // entry of `answers` already scripted by the test.
  void RunCopies(const std::string& source, int presses, const std::string& snapshot = {}) {
    // Scripted before DoModal, which does not return until the dialog is closed.
    driver.OnModal([&](HWND dialog) {
      HWND edit = ui::Find(dialog, IDC_SOURCE_FOLDER);
      // The edit starts out with "C:\", so it is emptied before the source is typed.
      SetWindowTextW(edit, u"");
      ui::Type(edit, source);
      // Copy Files leaves the dialog open, so it can be pressed repeatedly in one run.
      for (int i = 0; i < presses; ++i) ui::Click(ui::Find(dialog, IDOK));
      if (!snapshot.empty()) Snapshot(dialog, snapshot);
      ui::Click(ui::Find(dialog, IDCANCEL));
    });
    CCopyCalFilesDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  }

  // Without a shown box this gives an empty one, so a test's expectations fail with a message
  // instead of reading the end of an empty list.
  ui::UiDriver::ShownBox LastBox() {
    const auto boxes = driver.MessageBoxes();
    return boxes.empty() ? ui::UiDriver::ShownBox{} : boxes.back();
  }
};

// An empty source is turned down before the target folder is created, unlike a missing source,
// which is noticed after that.
TEST_F(CopyFilesTest, EmptySourceAsksForThePathAndCopiesNothing) {
  driver.ExpectMessageBox("Please, enter directory path to Quorin Arvo files.", IDOK);
  RunCopies("", 1);
  EXPECT_EQ(LastBox().caption, "Error");
  // The type holds buttons and icon together; the mask leaves the icon alone for the comparison.
  EXPECT_EQ(LastBox().type & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_FALSE(fs::exists(Target()));
}

TEST_F(CopyFilesTest, OneFileIsCopiedThenLeftWhenTheUserKeepsIt) {
  Write(Drive('c') / "cal" / "a.ini", "[arm]\nserial=4711\n");
  driver.ExpectMessageBox("1 file was copied.", IDOK);
  // The expected text need only occur in the box, so the path inside the question can be left out.
  driver.ExpectMessageBox("File '", IDNO);
  driver.ExpectMessageBox("No files were copied!", IDOK);
  RunCopies("C:\\cal", 2, "arvoccf_main");
  const auto boxes = driver.MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Result");
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONINFORMATION);
  EXPECT_EQ(boxes[1].caption, "Confirm File Replace");
  EXPECT_EQ(boxes[1].type & (MB_ICONMASK | MB_TYPEMASK), MB_ICONWARNING | MB_YESNO);
  EXPECT_NE(boxes[1].text.find("a.ini' already exists.\nWould you like to replace it?"), std::string::npos)
      << boxes[1].text;
  EXPECT_EQ(Read(Target() / "a.ini"), "[arm]\nserial=4711\n");
}

TEST_F(CopyFilesTest, TheFivePatternsMatchInAnyCaseAndNothingElse) {
  const char* copied[] = {"ARM.INI", "arm.oor", "Joints.Par", "tips.PROBES", "PH6.prb"};
  // Each file holds its own name as its contents, so a file copied under a wrong name or in
  // another letter case shows up below.
  for (const char* name : copied) Write(Drive('c') / "cal" / name, name);
  // Near misses: an extension no pattern has, a pattern's extension that is not at the end, and a
  // name without a dot.
  for (const char* name : {"readme.txt", "arm.ini.bak", "probes"}) Write(Drive('c') / "cal" / name, "x");
  driver.ExpectMessageBox("5 files were copied.", IDOK);
  RunCopies("C:\\cal", 1);
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(Target())) {
    ++count;
    EXPECT_EQ(Read(entry.path()), entry.path().filename().string());
  }
  // Five entries, together with the five names checked next, prove that none of the near misses
  // came along.
  EXPECT_EQ(count, 5u);
  for (const char* name : copied) EXPECT_TRUE(fs::exists(Target() / name)) << name;
}

// The source can be read but holds no matching file. This has its own text, apart from "No files
// were copied!", which is shown when a match was found but kept from being copied.
TEST_F(CopyFilesTest, AFolderWithoutArvoFilesIsReported) {
  Write(Drive('c') / "cal" / "readme.txt", "x");
  driver.ExpectMessageBox("No Quorin Arvo files were found in the specified folder!", IDOK);
  RunCopies("C:\\cal", 1);
  EXPECT_EQ(LastBox().caption, "Result");
  EXPECT_EQ(LastBox().type & MB_ICONMASK, MB_ICONWARNING);
}

TEST_F(CopyFilesTest, AMissingSourceIsReportedAfterTheTargetExists) {
  driver.ExpectMessageBox("Cannot access the specified folder!", IDOK);
  RunCopies("C:\\no such folder", 1);
  EXPECT_EQ(LastBox().caption, "Error");
  // The target is created before the source is searched, so it exists even though the copy came to
  // nothing.
  EXPECT_TRUE(fs::is_directory(Target()));
}

TEST_F(CopyFilesTest, ATargetThatCannotBeCreatedIsReported) {
  // A plain file takes the place of the target's parent folder, so the folder below it cannot be
  // made.
  Write(Root() / "ProgramData" / "Quorin", "a file where the folder belongs");
  Write(Drive('c') / "cal" / "a.ini", "x");
  driver.ExpectMessageBox("Cannot create ", IDOK);
  RunCopies("C:\\cal", 1);
  EXPECT_EQ(LastBox().caption, "Error");
  EXPECT_EQ(LastBox().type & MB_ICONMASK, MB_ICONERROR);
  // The opening words were matched above and the end is matched here, which leaves the full path
  // between them open.
  EXPECT_NE(LastBox().text.find("Quorin\\Arvo folder!"), std::string::npos) << LastBox().text;
}

// Both answers are tried in one dialog, and the target is read between the presses, which
// RunCopies has no place for.
TEST_F(CopyFilesTest, AnExistingDifferentTargetIsReplacedOnlyAfterYes) {
  Write(Drive('c') / "cal" / "arm.par", "new");
  Write(Target() / "arm.par", "old");
  // The boxes are listed in the order they appear: question and result of the first press, then
  // question and result of the second.
  driver.ExpectMessageBox("already exists", IDNO);
  driver.ExpectMessageBox("No files were copied!", IDOK);
  driver.ExpectMessageBox("already exists", IDYES);
  driver.ExpectMessageBox("1 file was copied.", IDOK);
  driver.OnModal([&](HWND dialog) {
    HWND edit = ui::Find(dialog, IDC_SOURCE_FOLDER);
    SetWindowTextW(edit, u"C:\\cal");
    ui::Click(ui::Find(dialog, IDOK));
    EXPECT_EQ(Read(Target() / "arm.par"), "old");
    ui::Click(ui::Find(dialog, IDOK));
    EXPECT_EQ(Read(Target() / "arm.par"), "new");
    ui::Click(ui::Find(dialog, IDCANCEL));
  });
  CCopyCalFilesDlg dialog;
  dialog.DoModal();
}

// One good file and two that fail: the good one must still be copied, and the failures are listed
// in the same box as the count.
TEST_F(CopyFilesTest, FilesThatFailAreNamedWithTheReasonAndNothingLeavesTheTarget) {
  Write(Drive('c') / "cal" / "good.ini", "good");
  // A folder matches the pattern but cannot be copied; a name holding a backslash would lead
  // the copy out of the target folder on Windows' reading of it.
  fs::create_directories(Drive('c') / "cal" / "folder.prb");
  Write(Drive('c') / "cal" / "..\\escape.ini", "bad");
  driver.ExpectMessageBox("1 file was copied.", IDOK);
  RunCopies("C:\\cal", 1);
  const std::string text = LastBox().text;
  EXPECT_NE(text.find("..\\escape.ini was not copied: The filename, directory name, or volume label syntax is incorrect."),
            std::string::npos) << text;
  // Just the start is compared, as the reason given for a folder is not part of this test.
  EXPECT_NE(text.find("folder.prb was not copied: "), std::string::npos) << text;
  // With failures to name, the result box shows the warning icon, although a file was copied; a
  // clean result has the information icon.
  EXPECT_EQ(LastBox().type & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_EQ(Read(Target() / "good.ini"), "good");
  // Looks for the file in both places it could have landed: one level above the target, and inside
  // it under its literal name.
  EXPECT_FALSE(fs::exists(Root() / "ProgramData" / "Quorin" / "escape.ini"));
  EXPECT_FALSE(fs::exists(Target() / "..\\escape.ini"));
}

TEST_F(CopyFilesTest, TheExitButtonFollowsTheSwitch) {
  struct Case {
    const char16_t* commandLine;
    const char* exitText;
  };
  // The switch is found in either letter case and the text after the colon is used as it stands.
  // Without a switch, or with "-" in place of "/", the button keeps its own text.
  const Case cases[] = {{u"", "E&xit"}, {u"/B:Finish", "Finish"}, {u"/b:Next", "Next"}, {u"-b:Next", "E&xit"}};
  for (const Case& c : cases) {
    driver.OnModal([&](HWND dialog) {
      EXPECT_EQ(ui::TextOf(ui::Find(dialog, IDCANCEL)), c.exitText);
      EXPECT_EQ(ui::TextOf(ui::Find(dialog, IDOK)), "&Copy Files");
      EXPECT_EQ(ui::TextOf(ui::Find(dialog, IDC_SOURCE_FOLDER)), "C:\\");
      EXPECT_EQ(ui::TextOf(dialog), "Copy Quorin Arvo Files");
      ui::Click(ui::Find(dialog, IDCANCEL));
    });
    CCopyCalFilesDlg dialog{CString(c.commandLine)};
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  }
}

TEST_F(CopyFilesTest, TheSystemMenuOpensTheAboutDialog) {
  // The command is posted, so it is handled while Pump runs; the main dialog's Cancel is clicked
  // after that.
  driver.OnModal([&](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0); ui::Pump(); ui::Click(ui::Find(dialog, IDCANCEL)); });
  // Scripted second because the about dialog is the second modal window to open, on top of the
  // first.
  driver.OnModal([&](HWND about) {
    EXPECT_EQ(ui::TextOf(about), "About Copy Quorin Arvo Files");
    EXPECT_NE(ui::DumpTree(about).find("\"Quorin Arvo Copy Files Utility v1.2\""), std::string::npos);
    Snapshot(about, "arvoccf_about");
    ui::Click(ui::Find(about, IDOK));
  });
  CCopyCalFilesDlg dialog;
  dialog.DoModal();
}

}  // namespace
}  // namespace arvoccf_test
