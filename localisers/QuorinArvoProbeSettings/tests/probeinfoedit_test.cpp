// Purpose: the probe info dialog enables OK exactly while the entries are valid (a name no other
// probe has, compared with case; a positive diameter; a serial number no other probe has, 0
// always free; a type), writes the record only on OK and keeps its debounce, and lets an
// auto-detected probe's identity be seen but not changed.
#include <gtest/gtest.h>

#include "localisers/QuorinArvoProbeSettings/cprobeinfoedit.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace {

namespace ui = platform::ui::testing;

// Each test builds a record, hands it to the dialog with the names and serial numbers of the other
// probes, and registers a handler that works the open window through its control ids. The handler
// has to be registered before DoModal and has to close the dialog, because DoModal returns only
// then. What the user sees is checked inside the handler, the dialog's result and the record after
// it.
constexpr int kName = 1008, kDiameter = 1009, kSerial = 1014, kRenishaw = 1010, kHard = 1011, kFloating = 1012;

MArvoProbe Probe(const TCHAR* name, double diameter, LONG type, DWORD serial) {
  MArvoProbe probe;
  probe.Name = name;
  probe.Diameter = diameter;
  probe.TypeInfo = type;
  probe.SerialNo = serial;
  // No test enters this value; it is there so that a lost debounce shows after OK.
  probe.Debounce = 0.015;
  return probe;
}

void Replace(HWND dialog, int id, const std::string& text) {
  // Clearing first means the typed text stands alone instead of being added to the old entry. The
  // field is empty for a moment, so OK may change state on the way; the tests look at it only
  // after the typing.
  SetWindowTextW(ui::Find(dialog, id), u"");
  ui::Type(ui::Find(dialog, id), text);
}

class ProbeInfoEdit : public ::testing::Test {
 protected:
  // The font engine is set before a dialog exists, so layout and snapshot use the fixed metrics. A
  // failed assertion here is fatal, and the test body is then not run.
  void SetUp() override { ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric)); }
  ui::UiDriver driver;
};

TEST_F(ProbeInfoEdit, OkFollowsTheValidityOfEachEntry) {
  struct Case {
    int id;
    const char* text;
    bool valid;
  };
  // The taken name is "PH6 6mm" and the taken serial number 77. So "ph6 6mm" passes because case
  // counts, and "-77" passes because it is not read as 77. For the diameter, blanks around the
  // number are accepted, but trailing text ("4mm") and a value beyond the range of a double
  // ("1e999") are not.
  const Case cases[] = {
      {kName, "ph6 6mm", true},   {kName, "PH6 6mm", false}, {kName, "", false},
      {kDiameter, "6.5", true},   {kDiameter, " 2 ", true},   {kDiameter, "0", false},
      {kDiameter, "-3", false},   {kDiameter, "abc", false},  {kDiameter, "1e999", false},
      {kDiameter, "4mm", false},  {kSerial, "77", false},     {kSerial, "0", true},
      {kSerial, "", true},        {kSerial, "78", true},      {kSerial, "-77", true},
  };
  for (const Case& c : cases) {
    // Record and dialog are made afresh for each case and start with valid entries, so the one
    // entry replaced alone decides the state of OK.
    MArvoProbe probe = Probe(_T("Tip 3 mm"), 3.0, kProbeHard, 12);
    CProbeInfoEdit dialog(probe, {MString(_T("PH6 6mm"))}, {77}, true, false);
    driver.OnModal([&](HWND window) {
      EXPECT_FALSE(IsWindowEnabled(ui::Find(window, IDOK))) << "disabled until a change";
      EXPECT_EQ(ui::TextOf(ui::Find(window, kDiameter)), "3");
      EXPECT_EQ(ui::TextOf(ui::Find(window, kSerial)), "12");
      EXPECT_EQ(IsDlgButtonChecked(window, kHard), static_cast<UINT>(BST_CHECKED));
      Replace(window, c.id, c.text);
      // The comparison with FALSE turns the BOOL into a bool, since a nonzero BOOL need not equal
      // true.
      EXPECT_EQ(IsWindowEnabled(ui::Find(window, IDOK)) != FALSE, c.valid) << c.id << " \"" << c.text << "\"";
      ui::Click(ui::Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(probe.Name, MString(_T("Tip 3 mm"))) << "cancel leaves the record";
  }
}

TEST_F(ProbeInfoEdit, ANewProbeNeedsATypeAndKeepsItsDebounce) {
  // Type 0 belongs to none of the three buttons, so the dialog opens with no type chosen.
  MArvoProbe probe = Probe(_T(""), 0.0, 0, 0);
  CProbeInfoEdit dialog(probe, {}, {}, true, true);
  driver.OnModal([&](HWND window) {
    EXPECT_EQ(ui::TextOf(window), "Probe info");
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    const std::string tree = ui::DumpTree(window);
    for (const char* text : {"Name:", "Diameter:", "mm", "Serial No.:", "Type", "Renishaw", "Hard", "Floating", "OK",
                             "Cancel"}) {
      EXPECT_NE(tree.find("\"" + std::string(text) + "\""), std::string::npos) << text;
    }
    for (int id : {kRenishaw, kHard, kFloating}) {
      EXPECT_EQ(IsDlgButtonChecked(window, id), static_cast<UINT>(BST_UNCHECKED)) << id;
      EXPECT_TRUE(IsWindowEnabled(ui::Find(window, id)));
    }
    Replace(window, kName, "PH10 4mm");
    Replace(window, kDiameter, "4");
    Replace(window, kSerial, "1234");
    // Name, diameter and serial number are valid by now, so the missing type is all that holds OK
    // back.
    EXPECT_FALSE(IsWindowEnabled(ui::Find(window, IDOK))) << "no type yet";
    ui::Click(ui::Find(window, kFloating));
    EXPECT_TRUE(IsWindowEnabled(ui::Find(window, IDOK)));
    std::string reason;
    // The picture is taken with all entries filled in and before the click on OK, which closes the
    // window.
    EXPECT_TRUE(platform::ui::SnapshotWindow(window, "arvo_probe_info", &reason)) << reason;
    ui::Click(ui::Find(window, IDOK));
  });
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
  EXPECT_EQ(probe.Name, MString(_T("PH10 4mm")));
  EXPECT_DOUBLE_EQ(probe.Diameter, 4.0);
  EXPECT_EQ(probe.SerialNo, 1234u);
  EXPECT_EQ(probe.TypeInfo, kProbeFloating);
  // The dialog was given 0.015 in the record and must leave it there while it writes the other
  // fields.
  EXPECT_DOUBLE_EQ(probe.Debounce, 0.015);
}

TEST_F(ProbeInfoEdit, AnAutodetectedIdentityIsShownButNotChanged) {
  MArvoProbe probe = Probe(_T("Arm probe"), 6.0, 17, 0);  // a type code no button has
  CProbeInfoEdit dialog(probe, {}, {}, false, false);
  driver.OnModal([&](HWND window) {
    // Serial number 0 stands for a probe without one and is shown as "n/a", not as "0".
    EXPECT_EQ(ui::TextOf(ui::Find(window, kSerial)), "n/a");
    EXPECT_TRUE(GetWindowLongW(ui::Find(window, kSerial), GWL_STYLE) & ES_READONLY);
    for (int id : {kRenishaw, kHard, kFloating}) EXPECT_FALSE(IsWindowEnabled(ui::Find(window, id))) << id;
    Replace(window, kName, "Arm probe 2");
    EXPECT_FALSE(IsWindowEnabled(ui::Find(window, IDOK))) << "no type can be chosen: only Cancel";
    // Return would press OK if it were enabled. The window must survive the key, or the Cancel
    // click below would have nothing to act on.
    ui::Key(VK_RETURN);
    EXPECT_TRUE(IsWindow(window)) << "the default button does nothing while disabled";
    ui::Click(ui::Find(window, IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
  EXPECT_EQ(probe.Name, MString(_T("Arm probe")));
  EXPECT_EQ(probe.TypeInfo, 17);
}

TEST_F(ProbeInfoEdit, AnAutodetectedSerialNumberThatAnotherProbeHasKeepsOkDisabled) {
  MArvoProbe probe = Probe(_T("Arm probe"), 6.0, kProbeRenishaw, 4242);
  CProbeInfoEdit dialog(probe, {}, {4242}, false, false);  // another probe has the same serial number
  driver.OnModal([&](HWND window) {
    EXPECT_EQ(ui::TextOf(ui::Find(window, kSerial)), "4242");
    // The new diameter is valid and counts as a change, so neither of these can be why OK stays
    // disabled.
    Replace(window, kDiameter, "5");
    EXPECT_FALSE(IsWindowEnabled(ui::Find(window, IDOK))) << "4242 is taken by another probe";
    ui::Click(ui::Find(window, IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
}

// Centred on its owner; on the work area when the owner is hidden; kept inside the work area.
TEST_F(ProbeInfoEdit, ItIsCentredOnItsOwnerInsideTheWorkArea) {
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // The owner needs no behaviour of its own, so the default window procedure serves; the test
  // needs only its rectangle and its visibility.
  WNDCLASSEXW owner{};
  owner.cbSize = sizeof owner;
  owner.lpfnWndProc = DefWindowProcW;
  owner.lpszClassName = u"ProbeInfoOwner";
  RegisterClassExW(&owner);
  struct Case {
    RECT at;
    bool visible;
    POINT centre;  // of the dialog, expected
  };
  // Both owners have the same rectangle, whose centre is ((100 + 500) / 2, (80 + 380) / 2) = (300,
  // 230). Only visibility differs, so the second case shows that a hidden owner's position is
  // ignored.
  const Case cases[] = {
      {{100, 80, 500, 380}, true, {300, 230}},
      {{100, 80, 500, 380}, false, {(work.left + work.right) / 2, (work.top + work.bottom) / 2}},
  };
  for (const Case& c : cases) {
    HWND window = CreateWindowExW(0, u"ProbeInfoOwner", u"Owner", WS_POPUP | (c.visible ? WS_VISIBLE : 0), c.at.left,
                                  c.at.top, c.at.right - c.at.left, c.at.bottom - c.at.top, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(window, nullptr);
    MArvoProbe probe = Probe(_T("Tip"), 3.0, kProbeHard, 0);
    CProbeInfoEdit dialog(probe, {}, {}, true, false);
    driver.OnModal([&](HWND info) {
      RECT r{};
      GetWindowRect(info, &r);
      // One pixel of tolerance allows for the halving of odd sizes in whole numbers.
      EXPECT_NEAR((r.left + r.right) / 2, c.centre.x, 1) << c.visible;
      EXPECT_NEAR((r.top + r.bottom) / 2, c.centre.y, 1) << c.visible;
      ui::Click(ui::Find(info, IDCANCEL));
    });
    EXPECT_EQ(dialog.DoModal(window), IDCANCEL);
    // The owner is destroyed only after DoModal has returned, as the dialog is placed by it.
    DestroyWindow(window);
  }

  // An owner in the work area's bottom right corner: the dialog stays inside.
  HWND corner = CreateWindowExW(0, u"ProbeInfoOwner", u"Owner", WS_POPUP | WS_VISIBLE, work.right - 20,
                                work.bottom - 20, 40, 40, nullptr, nullptr, nullptr, nullptr);
  // The 40 by 40 owner starts 20 pixels before the corner, so its centre is the corner itself. A
  // dialog merely centred on it would stick out by half its width and height.
  ASSERT_NE(corner, nullptr);
  MArvoProbe probe = Probe(_T("Tip"), 3.0, kProbeHard, 0);
  CProbeInfoEdit dialog(probe, {}, {}, true, false);
  driver.OnModal([&](HWND info) {
    RECT r{};
    GetWindowRect(info, &r);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
    // The left and top edges are checked as well, so that pushing the dialog back from the corner
    // cannot move it out on the other side.
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    ui::Click(ui::Find(info, IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(corner), IDCANCEL);
  DestroyWindow(corner);
}

}  // namespace
