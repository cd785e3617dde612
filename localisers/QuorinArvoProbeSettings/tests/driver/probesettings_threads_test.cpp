// Purpose: the probe settings dialog inside its control, attached to the Arvo driver on the
// simulated arm: the list and details of the driver's database, the active row in its colours,
// the enabling table, activation, creation, editing and deletion written to the driver (each
// change applied to what the driver holds at that moment), the lock refused by another holder,
// and a detached dialog that refuses every change.
#include "localisers/QuorinArvoProbeSettings/tests/support/probecontrolfixture.h"

namespace {

using namespace probeui_test;

// Drives the dialog by clicks, typed text and control calls, then compares three things: what the
// dialog shows, what the driver holds and which message boxes appeared. Each fixture supplies its
// starting state through Database() or Arm(), and the test then calls Show() and Attach(), the
// latter loading the database and, with auto-detection on, looking for the mounted tip. Message
// boxes and modal dialogs must be announced to uiDriver before the step that raises them, because
// that step returns only after they close. Changes by another holder are played by
// ChangeDriverDatabase() or by a second connection, other.
constexpr COLORREF kActiveText = RGB(64, 64, 255);
constexpr COLORREF kActiveBack = RGB(224, 224, 255);

// Nine fixed controls plus eight pairs of label and detail field, 25 in all, so that the enabling
// rules can be checked over the whole dialog in one loop.
std::vector<int> AllControls() {
  std::vector<int> ids = {kList, kSetActive, kNew, kEdit, kDelete, kCalibrate, kAutodetect, kRefresh, kDetailsGroup};
  for (int i = 0; i < 8; ++i) {
    ids.push_back(kFirstDetail + i);
    ids.push_back(kFirstLabel + i);
  }
  return ids;
}

// Each cell's colours as the list draws them: text and background per row.
std::vector<std::pair<COLORREF, COLORREF>> RowColours(HWND list, int row) {
  // The callback runs for the cells of every row and keeps those of the wanted one. A row that is
  // not drawn gives an empty result, and a loop over that checks nothing, so the size needs its
  // own check where it matters.
  std::vector<std::pair<COLORREF, COLORREF>> colours;
  HDC dc = GetDC(list);
  platform::ui::DrawListViewCells(list, dc, [&](const platform::ui::ListViewCell& cell) {
    if (cell.item == row) colours.emplace_back(cell.text_color, cell.back_color);
  });
  ReleaseDC(list, dc);
  return colours;
}

class ProbeSettings : public ProbeControlTest {};

TEST_F(ProbeSettings, BeforeAttachingEverythingIsDisabledAfterItTheDatabaseShows) {
  // A window handle has only 32 significant bits even in a 64-bit process, so it survives the
  // narrowing to LONG.
  ASSERT_EQ(control->CreateControl(static_cast<LONG>(reinterpret_cast<ULONG_PTR>(hostWindow))), S_OK);
  HWND created = ui::Find(GetWindow(hostWindow, GW_CHILD), kList);
  RECT client{};
  GetClientRect(created, &client);
  // Column widths are shares of the list's client width in 1024ths, rounded down: at 400 pixels
  // the first is 254 * 400 / 1024 = 99. The shares add up to 1124, so the columns together are
  // wider than the list.
  const int shares[] = {254, 180, 180, 180, 140, 190};
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(SendMessageW(created, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0), client.right * shares[c] / 1024) << c;
  }
  Show();
  for (int id : AllControls()) EXPECT_FALSE(IsWindowEnabled(ui::Find(dialog, id))) << id;
  EXPECT_EQ(Rows(list), 0);
  Snapshot(hostWindow, "arvo_probe_settings_unattached");

  Attach();
  ASSERT_EQ(Rows(list), 1);
  // In column order: name, type, diameter, calibration date, deviation and serial number.
  const std::vector<std::string> row = {"Tip 6 mm", "Hard", "6.000", "01/01/40", "0.012", "77"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(Cell(list, 0, c), row[static_cast<std::size_t>(c)]) << c;
  const std::vector<std::string> details = {"Tip 6 mm", "Sphere", "01/01/40", "0.012",
                                            "2.500",    "1.500",  "-2.000",   "150.000"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ui::TextOf(ui::Find(dialog, kFirstDetail + i)), details[static_cast<std::size_t>(i)]);
  for (int id : AllControls()) {
    // Auto-detection is off in this database, so Refresh is the one control that stays disabled
    // once attached.
    EXPECT_EQ(IsWindowEnabled(ui::Find(dialog, id)) != FALSE, id != kRefresh) << id;
  }
  EXPECT_EQ(IsDlgButtonChecked(dialog, kAutodetect), static_cast<UINT>(BST_UNCHECKED));
  for (const auto& [text, back] : RowColours(list, 0)) {
    EXPECT_EQ(text, kActiveText);
    EXPECT_EQ(back, kActiveBack);
  }
  // Six cells were really drawn, so the colour loop above did compare something.
  EXPECT_EQ(RowColours(list, 0).size(), 6u);
  Snapshot(hostWindow, "arvo_probe_settings_attached");
}

TEST_F(ProbeSettings, TheDialogsTexts) {
  Show();
  EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) << "the host tabs into it";
  const std::pair<int, const char*> texts[] = {
      {kSetActive, "Set Active"}, {kNew, "New..."},       {kEdit, "Edit..."},
      {kDelete, "Delete"},        {kCalibrate, "Calibrate"}, {kAutodetect, "Probe tip auto-detection"},
      {kRefresh, "Refresh"},      {kDetailsGroup, "Details"}, {kFirstLabel, "Name:"},
      {kFirstLabel + 1, "Cal Method:"}, {kFirstLabel + 2, "Cal Date:"}, {kFirstLabel + 3, "Cal StDev:"},
      {kFirstLabel + 4, "Cal Cond:"},   {kFirstLabel + 5, "Offset X:"}, {kFirstLabel + 6, "Offset Y:"},
      {kFirstLabel + 7, "Offset Z:"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(ui::TextOf(ui::Find(dialog, id)), text) << id;
  // Set Active is the default button, the one Enter presses.
  EXPECT_TRUE(GetWindowLongW(ui::Find(dialog, kSetActive), GWL_STYLE) & BS_DEFPUSHBUTTON);
}

// Row 0 is the ordinary calibrated probe. Row 1, the active one, has serial 0 and no calibration,
// and row 2 has a type number without a name, so between them they cover the list's fallback
// texts.
class ThreeProbes : public ProbeControlTest {
 protected:
  cXMLStorage<MArvoProbeSettings> Database() override {
    cXMLStorage<MArvoProbeSettings> database = OneProbe();
    database.ProbeInfo.push_back(Probe(_T("Ball 3 mm"), kProbeRenishaw, 0, 3.0));
    MArvoProbe odd = Probe(_T("Stylus"), 17, 900, 1.25);
    // 86400 seconds is one day, so this calibration shows as 01/02/40, month first, against
    // 01/01/40 for the first probe.
    odd.Calibrations.AddCalibration(Calibration(0, 0, 90, 0, kDate2040 + 86400), true, false);
    database.ProbeInfo.push_back(odd);
    database.ActiveProbe = 1;
    return database;
  }
};

TEST_F(ThreeProbes, OnlyTheActiveRowIsDrawnInItsColoursAndItsDetailsShow) {
  Show();
  Attach();
  ASSERT_EQ(Rows(list), 3);
  EXPECT_EQ(Cell(list, 1, 1), "Renishaw");
  EXPECT_EQ(Cell(list, 1, 3), "") << "no active calibration: no date";
  EXPECT_EQ(Cell(list, 1, 4), "");
  // Serial 0 stands for no serial number and is shown as text, not as a zero.
  EXPECT_EQ(Cell(list, 1, 5), "n/a");
  EXPECT_EQ(Cell(list, 2, 1), "Unknown");
  EXPECT_EQ(Cell(list, 2, 2), "1.250");
  EXPECT_EQ(Cell(list, 2, 3), "01/02/40");
  EXPECT_EQ(Cell(list, 2, 5), "900");
  EXPECT_EQ(ui::TextOf(ui::Find(dialog, kFirstDetail)), "Ball 3 mm");
  for (int i = 1; i < 8; ++i) EXPECT_EQ(ui::TextOf(ui::Find(dialog, kFirstDetail + i)), "") << i;
  for (int row : {0, 1, 2}) {
    for (const auto& [text, back] : RowColours(list, row)) {
      // Compared as one condition for every row: row 1 must have both colours, and a cell of
      // another row must not have the pair.
      EXPECT_EQ(text == kActiveText && back == kActiveBack, row == 1) << row;
    }
  }
  Snapshot(hostWindow, "arvo_probe_settings_three_probes");
}

TEST_F(ThreeProbes, SetActiveAndDoubleClickWriteTheActiveProbe) {
  Show();
  Attach();
  // Row 1 is active but no row is selected. Set Active needs a selection and does not fall back to
  // the active probe, as Edit does.
  uiDriver.ExpectMessageBox("No probe selected. Select a probe first.", IDOK);
  ui::Click(ui::Find(dialog, kSetActive));
  ASSERT_EQ(uiDriver.MessageBoxes().size(), 1u);
  EXPECT_EQ(uiDriver.MessageBoxes()[0].caption, "Probe settings");
  EXPECT_EQ(uiDriver.MessageBoxes()[0].type, static_cast<UINT>(MB_OK));

  ClickRow(list, 2);
  ui::Click(ui::Find(dialog, kSetActive));
  EXPECT_EQ(DriverDatabase().ActiveProbe, 2);
  // The details follow the newly active probe at once: they were blank for the uncalibrated row 1
  // and now show the calibration method of row 2.
  EXPECT_EQ(ui::TextOf(ui::Find(dialog, kFirstDetail + 1)), "CMS");
  for (const auto& [text, back] : RowColours(list, 2)) EXPECT_EQ(back, kActiveBack);

  // The third argument makes it a double click, which activates the row without the button.
  ClickRow(list, 0, true);
  EXPECT_EQ(DriverDatabase().ActiveProbe, 0);
}

TEST_F(ThreeProbes, AChangeKeepsWhatAnotherHolderWroteMeanwhile) {
  Show();
  Attach();
  // Written after the dialog has loaded its three rows. If the dialog wrote back its own copy,
  // this fourth probe would be lost; it must apply only its change to what the driver holds now.
  ChangeDriverDatabase([](MArvoProbeSettings& database) {
    database.ProbeInfo.push_back(Probe(_T("Added elsewhere"), kProbeFloating, 5));
  });
  ClickRow(list, 2);
  ui::Click(ui::Find(dialog, kSetActive));
  const cXMLStorage<MArvoProbeSettings> held = DriverDatabase();
  ASSERT_EQ(held.ProbeInfo.size(), 4u);
  EXPECT_EQ(Utf8(held.ProbeInfo[3].Name), "Added elsewhere");
  EXPECT_EQ(held.ActiveProbe, 2);
  EXPECT_EQ(Rows(list), 4) << "the dialog shows what it wrote";
}

TEST_F(ThreeProbes, EditingAProbeAnotherHolderRemovedSaysSoAndOpensNothing) {
  Show();
  Attach();
  ClickRow(list, 2);
  // The selected row 2 no longer exists in the driver, although the dialog still lists it. Edit
  // reads the database afresh before opening anything, so it finds out here.
  ChangeDriverDatabase([](MArvoProbeSettings& database) {
    database.ProbeInfo.resize(1);
    database.ActiveProbe = 0;
  });
  uiDriver.ExpectMessageBox("Error retrieving probe settings", IDOK);
  ui::Click(ui::Find(dialog, kEdit));
  ASSERT_EQ(uiDriver.MessageBoxes().size(), 1u);
  EXPECT_EQ(uiDriver.MessageBoxes()[0].type, static_cast<UINT>(MB_OK)) << "no icon";
  EXPECT_EQ(uiDriver.MessageBoxes()[0].caption, "Probe settings");
  EXPECT_EQ(Rows(list), 1) << "the dialog shows what it read";
  EXPECT_EQ(DriverDatabase().ProbeInfo.size(), 1u);
}

class FourProbes : public ProbeControlTest {
 protected:
  cXMLStorage<MArvoProbeSettings> Database() override {
    cXMLStorage<MArvoProbeSettings> database;
    for (const TCHAR* name : {_T("A"), _T("B"), _T("C"), _T("D")}) {
      // The serial is taken from the size before the insertion, so A, B, C and D get 10, 11, 12
      // and 13.
      database.ProbeInfo.push_back(Probe(name, kProbeHard, static_cast<DWORD>(database.ProbeInfo.size() + 10)));
    }
    database.ActiveProbe = 2;
    database.Atodetect = false;
    return database;
  }
  // Reads the driver's database, not the list, and joins the names in order, so one string such as
  // "ABCD" shows content and sequence together.
  std::string Names() {
    std::string names;
    for (const MArvoProbe& probe : DriverDatabase().ProbeInfo) names += Utf8(probe.Name);
    return names;
  }
};

TEST_F(FourProbes, DeletingKeepsTheActiveProbeOrLeavesNoneActive) {
  Show();
  Attach();
  uiDriver.ExpectMessageBox("No probe selected. Select a probe first.", IDOK);
  ui::Click(ui::Find(dialog, kDelete));

  ClickRow(list, 0);
  uiDriver.ExpectMessageBox("Are you sure you want to delete this probe?", IDCANCEL);
  ui::Click(ui::Find(dialog, kDelete));
  // The second button, Cancel, is the default, so pressing Enter by reflex does not delete.
  EXPECT_EQ(uiDriver.MessageBoxes().back().type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
  EXPECT_EQ(Names(), "ABCD");

  // The active probe is stored as an index, which has to move with the deletions. Removing A in
  // front of C takes it from 2 to 1, removing D behind it leaves 1, and removing C itself gives -1
  // and does not pass the role to B.
  struct Step {
    int row;
    std::string names;
    LONG active;  // the same probe "C" while it lives
  };
  const Step steps[] = {{0, "BCD", 1}, {2, "BC", 1}, {1, "B", -1}};
  for (const Step& step : steps) {
    ClickRow(list, step.row);
    uiDriver.ExpectMessageBox("Are you sure you want to delete this probe?", IDOK);
    ui::Click(ui::Find(dialog, kDelete));
    EXPECT_EQ(Names(), step.names) << step.row;
    EXPECT_EQ(DriverDatabase().ActiveProbe, step.active) << step.row;
    EXPECT_EQ(Rows(list), static_cast<int>(step.names.size()));
  }
  // With no active probe the details are blank, even though B is still in the list.
  EXPECT_EQ(ui::TextOf(ui::Find(dialog, kFirstDetail)), "");
}

TEST_F(FourProbes, NewProbeIsAppendedWhenConfirmedOnly) {
  Show();
  Attach();
  // The new-probe dialog is topmost, while the one for editing is not. Cancelling it must leave
  // the database as it was.
  uiDriver.OnModal([&](HWND info) {
    EXPECT_EQ(ui::TextOf(info), "Probe info");
    EXPECT_TRUE(GetWindowLongW(info, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(IsWindowEnabled(ui::Find(info, kInfoRenishaw))) << "identity editable";
    ui::Click(ui::Find(info, IDCANCEL));
  });
  ui::Click(ui::Find(dialog, kNew));
  EXPECT_EQ(Names(), "ABCD");

  CComBSTR defaults;
  CComBSTR error;
  // The defaults are read under the lock through the second connection. It must be released before
  // New is clicked, or the dialog would be refused as busy.
  ASSERT_EQ(other->LockProbeDB(VARIANT_TRUE, &error), S_OK);
  ASSERT_EQ(other->GetProbeDefaults(&defaults), S_OK);
  ASSERT_EQ(other->LockProbeDB(VARIANT_FALSE, &error), S_OK);
  cXMLStorage<MArvoProbe> expected;
  ASSERT_TRUE(expected.LoadFromXml(MString::FromBSTR(defaults)));

  uiDriver.OnModal([&](HWND info) {
    Retype(info, kInfoName, "Ruby 2 mm");
    Retype(info, kInfoDiameter, "2");
    Retype(info, kInfoSerial, "11");
    // A serial already in the database disables OK while it is being typed, so the duplicate
    // cannot be confirmed; 55 is free.
    EXPECT_FALSE(IsWindowEnabled(ui::Find(info, IDOK))) << "serial 11 is B's";
    Retype(info, kInfoSerial, "55");
    ui::Click(ui::Find(info, kInfoRenishaw));
    Snapshot(info, "arvo_probe_settings_new_probe");
    ui::Click(ui::Find(info, IDOK));
  });
  ui::Click(ui::Find(dialog, kNew));
  const cXMLStorage<MArvoProbeSettings> held = DriverDatabase();
  ASSERT_EQ(held.ProbeInfo.size(), 5u);
  const MArvoProbe& added = held.ProbeInfo[4];
  EXPECT_EQ(Utf8(added.Name), "Ruby 2 mm");
  EXPECT_EQ(added.Diameter, 2.0);
  EXPECT_EQ(added.SerialNo, 55u);
  EXPECT_EQ(added.TypeInfo, kProbeRenishaw);
  EXPECT_EQ(added.Debounce, expected.Debounce) << "the driver's default";
  // Appending does not disturb the active index, so C stays active and the new probe has to be
  // activated separately.
  EXPECT_EQ(held.ActiveProbe, 2);
  EXPECT_EQ(Rows(list), 5);
}

TEST_F(FourProbes, EditChangesTheSelectedProbeElseTheActiveOne) {
  Show();
  Attach();
  // The calibration is added to C after the dialog has loaded, so it survives only if the edit is
  // applied to the driver's current record.
  ChangeDriverDatabase([](MArvoProbeSettings& database) {
    database.ProbeInfo[2].Calibrations.AddCalibration(Calibration(1, 2, 3, 1, kDate2040), true, false);
  });
  uiDriver.OnModal([&](HWND info) {
    EXPECT_FALSE(GetWindowLongW(info, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(ui::TextOf(ui::Find(info, kInfoName)), "C") << "no row selected: the active probe";
    Retype(info, kInfoDiameter, "8.5");
    ui::Click(ui::Find(info, IDOK));
  });
  ui::Click(ui::Find(dialog, kEdit));
  cXMLStorage<MArvoProbeSettings> held = DriverDatabase();
  EXPECT_EQ(held.ProbeInfo[2].Diameter, 8.5);
  ASSERT_EQ(held.ProbeInfo[2].Calibrations.CalibrationInfo.size(), 1u) << "the calibration written meanwhile stays";
  EXPECT_EQ(held.ProbeInfo[2].Calibrations.CalibrationInfo[0].OffsetZ, 3.0);
  // A field the dialog was not asked to change keeps its value.
  EXPECT_EQ(held.ProbeInfo[2].Debounce, 0.02);

  // A selected row takes precedence over the active probe: B opens although C is active. The name
  // typed before cancelling must not reach the driver.
  ClickRow(list, 1);
  uiDriver.OnModal([&](HWND info) {
    EXPECT_EQ(ui::TextOf(ui::Find(info, kInfoName)), "B");
    Retype(info, kInfoName, "Changed");
    ui::Click(ui::Find(info, IDCANCEL));
  });
  ui::Click(ui::Find(dialog, kEdit));
  EXPECT_EQ(Names(), "ABCD");
}

TEST_F(FourProbes, AnotherHoldersLockRefusesEveryExchangeButTheFirstLoadSaysNothing) {
  CComBSTR error;
  // The lock is taken before attaching, so even the first load is refused.
  ASSERT_EQ(other->LockProbeDB(VARIANT_TRUE, &error), S_OK);
  Show();
  // The first load says nothing; the refresh that follows it reports the refusal.
  uiDriver.ExpectMessageBox("Cannot perform this operation because the arm driver is busy. Try again later.", IDOK);
  Attach();
  // Exactly one box proves that the first load was silent: had it reported too, there would be
  // two.
  EXPECT_EQ(uiDriver.MessageBoxes().size(), 1u);
  EXPECT_EQ(Rows(list), 0);
  // Without a loaded row there is nothing to edit, but New stays available and runs into the same
  // refusal when clicked.
  EXPECT_FALSE(IsWindowEnabled(ui::Find(dialog, kEdit)));
  EXPECT_TRUE(IsWindowEnabled(ui::Find(dialog, kNew)));
  uiDriver.ExpectMessageBox("Cannot perform this operation because the arm driver is busy. Try again later.", IDOK);
  ui::Click(ui::Find(dialog, kNew));
  EXPECT_EQ(uiDriver.MessageBoxes().back().type, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(uiDriver.MessageBoxes().back().caption, "Probe settings");
  ASSERT_EQ(other->LockProbeDB(VARIANT_FALSE, &error), S_OK);
}

TEST_F(FourProbes, DetachedEveryChangeFailsWithNoAccess) {
  Show();
  Attach();
  CComBSTR error;
  // Detaching alone neither clears the list nor disables the controls. The loss of access shows
  // only at the next exchange.
  ASSERT_EQ(control->DetachProbeManager(&error), S_OK);
  EXPECT_EQ(error.m_str, nullptr);
  EXPECT_TRUE(IsWindowEnabled(ui::Find(dialog, kSetActive))) << "the controls keep their state";

  for (int button : {kNew, kCalibrate, kRefresh}) {
    uiDriver.ExpectMessageBox("No access to probe database", IDOK);
    if (button == kRefresh) {
      // Disabled while auto-detection is off: the command as the button would send it.
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kRefresh, BN_CLICKED), 0);
    } else {
      ui::Click(ui::Find(dialog, button));
    }
    EXPECT_EQ(uiDriver.MessageBoxes().back().type, static_cast<UINT>(MB_ICONERROR)) << button;
  }
  ClickRow(list, 0);
  // Two boxes in this order: the user confirms first, and the driver is asked only after that.
  uiDriver.ExpectMessageBox("Are you sure you want to delete this probe?", IDOK);
  uiDriver.ExpectMessageBox("No access to probe database", IDOK);
  ui::Click(ui::Find(dialog, kDelete));
  for (int id : AllControls()) EXPECT_FALSE(IsWindowEnabled(ui::Find(dialog, id))) << "a refused change shows no access";
  uiDriver.ExpectMessageBox("No access to probe database", IDOK);
  // Calls from the host report the refusal in a box as well as through E_FAIL, so each needs its
  // own expectation.
  EXPECT_EQ(control->ActivateProbe(ProbeId(kProbeHard, 10)), E_FAIL);
  uiDriver.ExpectMessageBox("No access to probe database", IDOK);
  EXPECT_EQ(control->EditProbe(ProbeId(kProbeHard, 11), VARIANT_FALSE), E_FAIL);
  uiDriver.ExpectMessageBox("No access to probe database", IDOK);
  EXPECT_EQ(control->CalibrateProbe(ProbeId(kProbeHard, 12)), E_FAIL);
  EXPECT_EQ(Names(), "ABCD");
  EXPECT_EQ(DriverDatabase().ActiveProbe, 2);
  EXPECT_EQ(Rows(list), 4) << "the copy is unchanged";
}

// With the mounted tip known, it is row 0 and the other probe, row 1, starts as the active one, so
// a successful detection is visible as a change from 1 to 0.
class AutoDetection : public ProbeControlTest {
 protected:
  cXMLStorage<MArvoProbeSettings> Database() override {
    cXMLStorage<MArvoProbeSettings> database = OneProbe();
    database.ProbeInfo.push_back(Probe(_T("Other"), kProbeFloating, 12));
    database.ActiveProbe = 1;
    database.Atodetect = true;
    // Removing the first entry leaves "Other" at index 0, so the active index moves along with it.
    if (!mountedKnown) database.ProbeInfo.erase(database.ProbeInfo.begin());
    if (!mountedKnown) database.ActiveProbe = 0;
    return database;
  }
  bool mountedKnown = true;
};

TEST_F(AutoDetection, TheMountedTipBecomesActiveAndSetActiveIsOff) {
  // The simulated arm needs time to report its tip. Attaching earlier could find none and take the
  // path for a missing tip.
  ASSERT_TRUE(WaitForMountedTip());
  Show();
  Attach();
  EXPECT_EQ(IsDlgButtonChecked(dialog, kAutodetect), static_cast<UINT>(BST_CHECKED));
  // The database started with probe 1 active, so attaching alone made the mounted tip active.
  EXPECT_EQ(DriverDatabase().ActiveProbe, 0);
  EXPECT_TRUE(IsWindowEnabled(ui::Find(dialog, kRefresh)));
  EXPECT_FALSE(IsWindowEnabled(ui::Find(dialog, kSetActive)));
  ClickRow(list, 1, true);
  EXPECT_EQ(DriverDatabase().ActiveProbe, 0) << "a double click does nothing while detection is on";
  // Detection blocks the button and the double click, but not a call from the host.
  EXPECT_EQ(control->ActivateProbe(ProbeId(kProbeFloating, 12)), S_OK) << "the message still activates";
  EXPECT_EQ(DriverDatabase().ActiveProbe, 1);
  Snapshot(hostWindow, "arvo_probe_settings_autodetection");

  // Refresh and Set Active swap: one works only with detection on, the other only with it off. The
  // flag is written to the driver at each click.
  ui::Click(ui::Find(dialog, kAutodetect));
  EXPECT_FALSE(DriverDatabase().Atodetect);
  EXPECT_FALSE(IsWindowEnabled(ui::Find(dialog, kRefresh)));
  EXPECT_TRUE(IsWindowEnabled(ui::Find(dialog, kSetActive)));
  ui::Click(ui::Find(dialog, kAutodetect));
  EXPECT_TRUE(DriverDatabase().Atodetect);
  // Probe 1 was active from the host's call above, so the change back to 0 comes from the check
  // box.
  EXPECT_EQ(DriverDatabase().ActiveProbe, 0) << "switching it on takes the mounted tip over";
}

class UnknownMountedTip : public AutoDetection {
 protected:
  void SetUp() override {
    // Set before the base set-up, so that a starting database built there already lacks the
    // mounted tip.
    mountedKnown = false;
    AutoDetection::SetUp();
  }
};

TEST_F(UnknownMountedTip, RefreshCreatesItWithItsIdentityFixedOrLeavesNoneActive) {
  ASSERT_TRUE(WaitForMountedTip());
  Show();
  // Registered before Attach(), because attaching itself refreshes and opens this dialog for the
  // unknown tip.
  uiDriver.OnModal([&](HWND info) {
    EXPECT_EQ(ui::TextOf(ui::Find(info, kInfoSerial)), "77");
    // Type and serial were read from the arm, so the user may name and measure the probe but not
    // change which one it is.
    EXPECT_TRUE(GetWindowLongW(ui::Find(info, kInfoSerial), GWL_STYLE) & ES_READONLY);
    EXPECT_FALSE(IsWindowEnabled(ui::Find(info, kInfoHard)));
    EXPECT_EQ(IsDlgButtonChecked(info, kInfoHard), static_cast<UINT>(BST_CHECKED));
    ui::Click(ui::Find(info, IDCANCEL));
  });
  Attach();
  // Declining also deactivates "Other", which was active at index 0: with an unknown tip mounted,
  // no stored probe is the right one.
  EXPECT_EQ(DriverDatabase().ActiveProbe, -1);
  EXPECT_EQ(DriverDatabase().ProbeInfo.size(), 1u);

  uiDriver.OnModal([&](HWND info) {
    Retype(info, kInfoName, "Mounted");
    Retype(info, kInfoDiameter, "4");
    Snapshot(info, "arvo_probe_settings_detected_probe");
    ui::Click(ui::Find(info, IDOK));
  });
  // The earlier refusal is not remembered, so Refresh offers the same tip again. Once confirmed it
  // is appended at index 1 and made active.
  ui::Click(ui::Find(dialog, kRefresh));
  const cXMLStorage<MArvoProbeSettings> held = DriverDatabase();
  ASSERT_EQ(held.ProbeInfo.size(), 2u);
  EXPECT_EQ(held.ProbeInfo[1].SerialNo, kMountedSerial);
  EXPECT_EQ(held.ProbeInfo[1].TypeInfo, kProbeHard);
  EXPECT_EQ(held.ActiveProbe, 1);
}

// Type 0 with serial 0 is how the simulated arm reports that no tip is mounted. The test therefore
// does not wait for one.
class NoTipMounted : public AutoDetection {
 protected:
  arvosim::ArmDescription Arm() override {
    arvosim::ArmDescription arm = WristArm();
    arm.probeType = 0;
    arm.probeSerial = 0;
    return arm;
  }
};

TEST_F(NoTipMounted, TheRefreshSaysSoAndLeavesNoProbeActive) {
  Show();
  // Expected before Attach(), since the refresh that follows the load raises it.
  uiDriver.ExpectMessageBox("No valid probe tip detected", IDOK);
  Attach();
  EXPECT_EQ(uiDriver.MessageBoxes().back().type, static_cast<UINT>(MB_ICONERROR));
  // The index goes from 1 to -1: without a tip, the previously active probe is not kept.
  EXPECT_EQ(DriverDatabase().ActiveProbe, -1);
  EXPECT_EQ(ui::TextOf(ui::Find(dialog, kFirstDetail)), "");
}

}  // namespace
