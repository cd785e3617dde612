// Purpose: Browse shows every drive in a folder tree opened at the source folder, the tree reads
// a folder's children when it is expanded (folders, then files when shown, each sorted without
// regard to case), and OK hands the selected path back to the main dialog.
#include "platform/chars/utf.h"
#include "platform/ui/winuser.h"
#include "tools/ArvoCCF/arvoccfresources.h"
#include "tools/ArvoCCF/ccopycalfilesdlg.h"
#include "tools/ArvoCCF/csortstringarray.h"
#include "tools/ArvoCCF/ctreedialog.h"
#include "tools/ArvoCCF/tests/arvoccftest.h"

namespace arvoccf_test {
namespace {

// Drive D: with D:\Arvo\{cal, Probes} and files in D:\Arvo.
void MakeDriveD() {
  const fs::path arvo = Drive('d') / "Arvo";
  fs::create_directories(arvo / "Probes");
  Write(arvo / "cal" / "arm.ini", "x");
  Write(arvo / "b.prb", "x");
  Write(arvo / "A.ini", "x");
}

std::vector<std::string> Children(CDirTreeCtrl& tree, HTREEITEM item) {
  std::vector<std::string> texts;
  for (HTREEITEM child = item ? tree.GetChildItem(item) : tree.GetRootItem(); child; child = tree.GetNextSiblingItem(child)) {
    texts.push_back(platform::Utf16ToUtf8(tree.GetItemText(child).str()));
  }
  return texts;
}

using FolderSelectionTest = ArvoCcfTest;

TEST_F(FolderSelectionTest, BrowseOpensAtTheSourceAndOkTakesTheSelection) {
  MakeDriveD();
  driver.OnModal([&](HWND dialog) {
    SetWindowTextW(ui::Find(dialog, IDC_SOURCE_FOLDER), u"D:\\Arvo");
    ui::Click(ui::Find(dialog, IDC_BROWSE));
    EXPECT_EQ(ui::TextOf(ui::Find(dialog, IDC_SOURCE_FOLDER)), "D:\\Arvo\\cal");
    EXPECT_EQ(GetFocus(), ui::Find(dialog, IDOK));
    ui::Click(ui::Find(dialog, IDCANCEL));
  });
  driver.OnModal([&](HWND select) {
    EXPECT_EQ(ui::TextOf(select), "Select Folder");
    EXPECT_EQ(ui::TextOf(ui::Find(select, IDC_SELECTED_PATH)), "D:\\Arvo");
    EXPECT_FALSE(IsWindowVisible(ui::Find(select, IDC_VIEW_FILES)));
    Snapshot(select, "arvoccf_select_folder");
    // The walk expanded D:\Arvo: the first child is the folder "cal" (files are not shown).
    ui::Key(VK_DOWN, false, ui::Find(select, IDC_DIRTREE));
    EXPECT_EQ(ui::TextOf(ui::Find(select, IDC_SELECTED_PATH)), "D:\\Arvo\\cal");
    ui::Click(ui::Find(select, IDOK));
  });
  CCopyCalFilesDlg dialog;
  dialog.DoModal();
}

TEST_F(FolderSelectionTest, CancelLeavesTheSourceAlone) {
  MakeDriveD();
  driver.OnModal([&](HWND dialog) {
    SetWindowTextW(ui::Find(dialog, IDC_SOURCE_FOLDER), u"D:\\Arvo");
    ui::Click(ui::Find(dialog, IDC_BROWSE));
    EXPECT_EQ(ui::TextOf(ui::Find(dialog, IDC_SOURCE_FOLDER)), "D:\\Arvo");
    ui::Click(ui::Find(dialog, IDCANCEL));
  });
  driver.OnModal([&](HWND select) {
    ui::Key(VK_DOWN, false, ui::Find(select, IDC_DIRTREE));
    ui::Click(ui::Find(select, IDCANCEL));
  });
  CCopyCalFilesDlg dialog;
  dialog.DoModal();
}

TEST_F(FolderSelectionTest, ExpansionReadsFoldersThenFilesAndCollapseForgetsThem) {
  MakeDriveD();
  CTreeDialog dialog;
  dialog.m_bViewFiles = TRUE;
  dialog.m_strInitialFolder = _T("D:\\Arvo");
  driver.OnModal([&](HWND select) {
    CDirTreeCtrl& tree = dialog.Tree();
    EXPECT_EQ(Children(tree, nullptr), (std::vector<std::string>{"C:", "D:"}));
    HTREEITEM arvo = tree.GetSelectedItem();
    ASSERT_NE(arvo, nullptr);
    EXPECT_EQ(tree.GetFullPath(arvo), CString(_T("D:\\Arvo")));
    EXPECT_EQ(Children(tree, arvo), (std::vector<std::string>{"cal", "Probes", "A.ini", "b.prb"}));
    // "cal" holds a file (shown), "Probes" nothing: only "cal" has an expand button.
    HTREEITEM cal = tree.GetChildItem(arvo);
    EXPECT_EQ(Children(tree, cal), (std::vector<std::string>{""}));
    EXPECT_EQ(Children(tree, tree.GetNextSiblingItem(cal)), (std::vector<std::string>{}));
    ui::Key(VK_LEFT, false, ui::Find(select, IDC_DIRTREE));
    EXPECT_EQ(Children(tree, arvo), (std::vector<std::string>{""}));
    ui::Key(VK_RIGHT, false, ui::Find(select, IDC_DIRTREE));
    EXPECT_EQ(Children(tree, arvo).size(), 4u);
    ui::Click(ui::Find(select, IDOK));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(dialog.m_bOk);
  EXPECT_EQ(dialog.m_strPath, CString(_T("D:\\Arvo")));
}

TEST_F(FolderSelectionTest, APathOffTheDrivesOrMissingSelectsNothing) {
  MakeDriveD();
  const char16_t* paths[] = {u"D:\\Arvo\\missing", u"E:\\Arvo", u"D:\\Arvo\\A.ini"};
  for (const char16_t* path : paths) {
    CTreeDialog dialog;
    dialog.m_strInitialFolder = CString(path);
    driver.OnModal([&](HWND select) {
      EXPECT_EQ(dialog.Tree().GetSelectedItem(), nullptr) << platform::Utf16ToUtf8(path);
      EXPECT_EQ(ui::TextOf(ui::Find(select, IDC_SELECTED_PATH)), "");
      ui::Click(ui::Find(select, IDCANCEL));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(dialog.m_bOk);
  }
}

TEST(SortStringArray, SortsWithoutCaseAndKeepsEqualTextsInOrder) {
  CSortStringArray texts;
  for (const TCHAR* text : {_T("b"), _T("A"), _T("a"), _T("B"), _T("c"), _T("_x")}) texts.Add(text);
  texts.Sort();
  // By hand: case folded to lower, '_' (0x5F) sorts before the letters; b and B keep their order.
  const TCHAR* expected[] = {_T("_x"), _T("A"), _T("a"), _T("b"), _T("B"), _T("c")};
  ASSERT_EQ(texts.GetSize(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(texts[i], CString(expected[i])) << i;
}

}  // namespace
}  // namespace arvoccf_test
