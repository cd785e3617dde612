// Purpose: code written for the framework runs on the platform in either character build:
// message maps reach handlers, data exchange reads, checks and prompts as the framework does,
// subclassed controls see characters first, the resizable dialog keeps its anchors, and ATL
// dialogs dispatch through their message maps.
#include <gtest/gtest.h>

#include "platform/ui/mfc/afxwin.h"
#include "platform/ui/mfc/atlwin.h"
#include "platform/ui/testing/driver.h"

namespace t = platform::ui::testing;

namespace {

// Ties edit 1001 to m_count and counts the notifications that its message map delivers, so tests
// can check both the exchanged value and how often handlers ran.
class CHostDlg : public CDialog {
 public:
  CHostDlg() : CDialog(100) {}
  int m_count = 7;
  double m_size = 2.5;
  int m_remembered = 0;
  int m_changes = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1001, m_count);
    // The range check must directly follow the exchange of the same control, because a failed
    // check gives the focus back to the control exchanged last. The same function runs in both
    // directions: it fills the edit at start and reads it on OK.
    DDV_MinMaxInt(dx, m_count, 1, 100);
  }
  void OnRemember() { ++m_remembered; }
  void OnNameChange() { ++m_changes; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHostDlg, CDialog)
  ON_BN_CLICKED(1002, &CHostDlg::OnRemember)
  ON_EN_CHANGE(1001, &CHostDlg::OnNameChange)
END_MESSAGE_MAP()

class CDigitsEdit : public CEdit {
 protected:
  void OnChar(UINT c, UINT, UINT) {
    // Default() hands the current message on to the original edit. Any other character stops here
    // and never reaches it, control characters such as Backspace included.
    if (c >= '0' && c <= '9') Default();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDigitsEdit, CEdit)
  ON_WM_CHAR()
END_MESSAGE_MAP()

class CSizeDlg : public CXTPResizeDialog {
 public:
  CSizeDlg() : CXTPResizeDialog(105) {}
  BOOL OnInitDialog() override {
    CXTPResizeDialog::OnInitDialog();
    // The two anchors give the share of the dialog's growth that the top-left and bottom-right
    // corners follow. Here only the right edge follows the width, so the control stretches; the OK
    // button has both corners at the bottom right and moves without changing size.
    SetResize(300, XTP_ANCHOR_TOPLEFT, CXTPResizePoint{1, 0});
    SetResize(IDOK, XTP_ANCHOR_BOTTOMRIGHT, XTP_ANCHOR_BOTTOMRIGHT);
    return TRUE;
  }
};

class CAtlDlg : public CDialogImpl<CAtlDlg> {
 public:
  // CDialogImpl reads the template id from this name in the derived class, so the enumerator must
  // be called IDD.
  enum { IDD = 100 };
  BEGIN_MSG_MAP(CAtlDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(1001, EN_CHANGE, OnChange)
    COMMAND_ID_HANDLER(IDOK, OnOk)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    CenterWindow();
    GetDlgItem(IDOK).EnableWindow(FALSE);
    return TRUE;
  }
  LRESULT OnChange(WORD, WORD, HWND, BOOL&) {
    // Runs on each change, so OK is disabled again when the text becomes empty.
    GetDlgItem(IDOK).EnableWindow(GetDlgItem(1001).GetWindowTextLength() > 0);
    return 0;
  }
  LRESULT OnOk(WORD, WORD id, HWND, BOOL&) {
    EndDialog(id);
    return 0;
  }
};

class MfcTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ui::SetDpi(96); }
  // Declared before the driver, so the application object is built first and destroyed last. The
  // framework takes its name, also used as the prompts' caption, from this object.
  CWinApp app_;
  t::UiDriver driver_;
};

}  // namespace

TEST_F(MfcTest, TheApplicationIsNamedByItsTitleString) {
  EXPECT_EQ(CString(AfxGetAppName()), CString(_T("Probe settings")));
  CString text;
  ASSERT_TRUE(text.LoadString(10));
  CString formatted;
  // String 10 serves as the format into which 6 is put; string 11 can't be loaded and gives FALSE.
  formatted.Format(text, 6);
  EXPECT_EQ(formatted, _T("Diameter 6 mm"));
  EXPECT_FALSE(text.LoadString(11));
}

TEST_F(MfcTest, DataExchangePromptsAndKeepsTheDialogOpen) {
  CHostDlg dialog;
  driver_.OnModal([](HWND d) {
    HWND count = t::Find(d, 1001);
    EXPECT_EQ(t::TextOf(count), "7");  // OnInitDialog wrote the member
    // 250 is an integer but above 100, so OK is refused with the range prompt. "x" then fails the
    // conversion itself and brings the other prompt. Only 42 passes both steps, and the last Enter
    // closes the dialog.
    SetWindowTextA(count, "250");
    t::Key(VK_RETURN);
    EXPECT_TRUE(IsWindow(d));
    EXPECT_EQ(GetFocus(), count);  // the prompt gives the focus back to the edit
    SetWindowTextA(count, "x");
    t::Key(VK_RETURN);
    SetWindowTextA(count, "42");
    t::Click(t::Find(d, 1002));
    t::Key(VK_RETURN);
  });
  // Both answers are queued before DoModal, in the order in which the handler provokes the
  // prompts.
  driver_.ExpectMessageBox("Please enter an integer between 1 and 100.", IDOK);
  driver_.ExpectMessageBox("Please enter an integer.", IDOK);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_count, 42);
  EXPECT_EQ(dialog.m_remembered, 1);
  EXPECT_EQ(dialog.m_changes, 4);  // the three texts set and the initial one
  ASSERT_EQ(driver_.MessageBoxes().size(), 2u);
  EXPECT_EQ(driver_.MessageBoxes()[0].caption, "Probe settings");
  EXPECT_EQ(driver_.MessageBoxes()[0].type, MB_ICONEXCLAMATION);
}

TEST_F(MfcTest, ASubclassedEditSeesEachCharacterFirst) {
  CHostDlg dialog;
  ASSERT_TRUE(dialog.Create(100));
  CDigitsEdit digits;
  // The edit must already exist, so the dialog is created first. It then holds "7" from m_count,
  // and the digits 1, 2 and 3 go in before it.
  ASSERT_TRUE(digits.SubclassDlgItem(1001, &dialog));
  t::Type(digits, "1a2b3");
  EXPECT_EQ(t::TextOf(digits), "1237");  // at the caret, which setting the text put at the start
  EXPECT_EQ(CWnd::FromHandlePermanent(digits.m_hWnd), &digits);
  // Destroying the dialog destroys the edit as well, and the wrapper must let go of its handle
  // then, although the C++ object lives on.
  dialog.DestroyWindow();
  EXPECT_EQ(digits.m_hWnd, nullptr);
}

TEST_F(MfcTest, TheResizableDialogMovesCornersByTheirFractions) {
  CSizeDlg dialog;
  ASSERT_TRUE(dialog.Create(105));
  RECT before{}, edit{}, ok{};
  dialog.GetWindowRect(&before);
  CWnd* name = dialog.GetDlgItem(300);
  CWnd* okButton = dialog.GetDlgItem(IDOK);
  name->GetWindowRect(&edit);
  okButton->GetWindowRect(&ok);
  // Client coordinates make the rectangles comparable before and after, wherever the dialog stands
  // on the screen.
  dialog.ScreenToClient(&edit);
  dialog.ScreenToClient(&ok);
  // Grows the window by 100 across and 40 down, which are the amounts expected below.
  dialog.SetWindowPos(nullptr, 0, 0, before.right - before.left + 100, before.bottom - before.top + 40,
                      SWP_NOMOVE | SWP_NOZORDER);
  RECT edit2{}, ok2{};
  name->GetWindowRect(&edit2);
  okButton->GetWindowRect(&ok2);
  dialog.ScreenToClient(&edit2);
  dialog.ScreenToClient(&ok2);
  EXPECT_EQ(edit2.left, edit.left);
  EXPECT_EQ(edit2.right, edit.right + 100);
  EXPECT_EQ(edit2.bottom, edit.bottom);
  EXPECT_EQ(ok2.left, ok.left + 100);
  EXPECT_EQ(ok2.top, ok.top + 40);
  EXPECT_EQ(ok2.right - ok2.left, ok.right - ok.left);
  dialog.DestroyWindow();
}

TEST_F(MfcTest, AnAtlDialogDispatchesThroughItsMap) {
  CAtlDlg dialog;
  driver_.OnModal([](HWND d) {
    HWND ok = t::Find(d, IDOK);
    EXPECT_FALSE(IsWindowEnabled(ok));
    // Centred on the work area, as it has no owner.
    RECT r{};
    GetWindowRect(d, &r);
    EXPECT_EQ(r.left + (r.right - r.left) / 2, platform::ui::kScreenWidth / 2);
    // One character raises EN_CHANGE, which enables OK; without it the click would hit a disabled
    // button and the modal loop would not end.
    t::Type(t::Find(d, 1001), "A");
    EXPECT_TRUE(IsWindowEnabled(ok));
    t::Click(ok);
  });
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
}

TEST_F(MfcTest, AWaitCursorIsCounted) {
  EXPECT_EQ(platform::ui::WaitCursorDepth(), 0);
  {
    // The depth rises when the object is constructed and falls when the block ends, so the scope
    // sets how long the cursor is shown.
    CWaitCursor wait;
    EXPECT_EQ(platform::ui::WaitCursorDepth(), 1);
  }
  EXPECT_EQ(platform::ui::WaitCursorDepth(), 0);
}
