// The wizard run modally through the UI test driver, the poses handed in as the driver does:
// method buttons and validation of the selection page, Enter ignored, the large layout at 120
// DPI, the probe-change cancel, and the procedure page's capture and delete rules, counts and
// steps, watchdog and position display on the stepped clock, and its sounds.
#include "localisers/CoQuorinZeq/tests/zeqwizard.h"

#include "localisers/CoQuorinZeq/zeqresources.h"

using zeq_test::Send;
namespace ui = platform::ui::testing;

namespace {

// The poses below are built from this tip offset and pivot without noise, so a fit over them must
// return the tip within 1e-9 and show a deviation of 0.000.
const zeq_test::Vec kWizardTip{0.75, -1.25, 121.0};
const zeq_test::Vec kWizardPivot{310.0, 45.0, -60.0};

bool Checked(HWND dialog, int id) {
  return SendMessageW(ui::Find(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(ui::Find(dialog, id)) != FALSE; }
std::string Text(HWND dialog, int id) { return ui::TextOf(ui::Find(dialog, id)); }

class SelectionPage : public zeq_test::WizardTest {};

// The lambda acts while the wizard is open; the results are read after Run returns. The default
// settings open on the cone with dynamic points and an end angle of 60.
TEST_F(SelectionPage, MethodButtonsSetTheSettingsAndTitle) {
  Initialise();
  Run([&](HWND d) {
    EXPECT_EQ(ui::TextOf(d), "Tactile Probe Calibration - CONE (Dynamic Points)");
    EXPECT_TRUE(Checked(d, IDC_CONE));
    EXPECT_TRUE(Checked(d, IDC_DYNAMIC_POINTS));
    EXPECT_FALSE(Checked(d, IDC_STATIC_POINTS));
    EXPECT_TRUE(Enabled(d, IDC_ANGLE));
    EXPECT_FALSE(Enabled(d, IDC_SPHERE_DIAMETER));
    EXPECT_EQ(Text(d, IDC_ANGLE), "60");
    EXPECT_EQ(Text(d, IDC_WIZARD_NEXT), "Calibrate");
    EXPECT_EQ(Text(d, IDC_SELECTION), "CONE (Dynamic Points)");
    Snapshot(d, "zeq_selection_dynamic");
    // The limit angle applies to the dynamic sweeps only, so choosing static points disables its
    // edit.
    ui::Click(ui::Find(d, IDC_STATIC_POINTS));
    EXPECT_EQ(ui::TextOf(d), "Tactile Probe Calibration - CONE (Static Points)");
    EXPECT_FALSE(Enabled(d, IDC_ANGLE));
    EXPECT_EQ(Text(d, IDC_DESCRIPTION).substr(0, 60), "All of the points in this method will be collected by pressi");
    ui::Click(ui::Find(d, IDC_SPHERE));
    EXPECT_EQ(ui::TextOf(d), "Tactile Probe Calibration - SPHERE");
    EXPECT_FALSE(Enabled(d, IDC_STATIC_POINTS));
    EXPECT_FALSE(Checked(d, IDC_CONE));
    EXPECT_TRUE(Enabled(d, IDC_SPHERE_DIAMETER));
    EXPECT_TRUE(Enabled(d, IDC_SPHERE_DIAMETER_LABEL));
    EXPECT_EQ(Text(d, IDC_SPHERE_DIAMETER), "0.00");
    Snapshot(d, "zeq_selection_sphere");
    ui::Click(ui::Find(d, IDC_CONE));
    EXPECT_TRUE(Checked(d, IDC_STATIC_POINTS)) << "the capture mode is kept";
    ui::Click(ui::Find(d, IDC_WIZARD_CANCEL));
  });
  // A cancelled run still reports the method last selected, but its date stays 0.
  EXPECT_EQ(module.GetResults()->LastError, Zeq_USER_CANCEL);
  EXPECT_EQ(module.GetResults()->Method, Zeq_CONE_STATIC_CAPTURE);
  EXPECT_EQ(module.GetResults()->Date, 0u);
  EXPECT_TRUE(module.Settings().StaticCapture);
}

// The default settings name the cone, yet the page opens on the sphere: the electronic probe,
// passed as true, overrides the stored method.
TEST_F(SelectionPage, AnElectronicProbeGetsTheSphereOnly) {
  Initialise(stZeqSettings(), true);
  Run([&](HWND d) {
    EXPECT_FALSE(Enabled(d, IDC_CONE));
    EXPECT_TRUE(Checked(d, IDC_SPHERE));
    EXPECT_FALSE(Enabled(d, IDC_STATIC_POINTS));
    EXPECT_FALSE(Enabled(d, IDC_DYNAMIC_POINTS));
    EXPECT_EQ(ui::TextOf(d), "Tactile Probe Calibration - SPHERE");
    ui::Click(ui::Find(d, IDC_CONE));  // disabled: nothing
    EXPECT_TRUE(Checked(d, IDC_SPHERE));
    ui::Key(VK_ESCAPE);
  });
  EXPECT_EQ(module.GetResults()->LastError, Zeq_USER_CANCEL);
  EXPECT_EQ(module.GetResults()->Method, Zeq_SPHERE);
}

// The four message boxes are expected in this order, one for each refused click, and each refusal
// leaves page 0 open. The fifth click passes.
TEST_F(SelectionPage, CalibrateValidatesTheEnabledEdits) {
  stZeqSettings settings;
  settings.ActiveMethod = 1;
  Initialise(settings);
  driver.ExpectMessageBox("Please enter a number between 0 and 150.", IDOK);
  driver.ExpectMessageBox("Please enter a sphere diameter larger than 0.", IDOK);
  driver.ExpectMessageBox("Please enter a limitation angle other than the start angle of 10 deg.", IDOK);
  driver.ExpectMessageBox("Please enter an integer between 10 and 80.", IDOK);
  Run([&](HWND d) {
    HWND next = ui::Find(d, IDC_WIZARD_NEXT);
    SetWindowTextW(ui::Find(d, IDC_SPHERE_DIAMETER), u"151");
    ui::Click(next);
    EXPECT_EQ(Wizard().CurrentPage(), 0);
    // 0 lies within the 0 to 150 of the first check, so it takes the second one to refuse it.
    SetWindowTextW(ui::Find(d, IDC_SPHERE_DIAMETER), u"0");
    ui::Click(next);
    EXPECT_EQ(Wizard().CurrentPage(), 0) << "no sphere without a diameter";
    // The sphere edit still holds 0, but it is disabled from here on and no longer blocks the
    // Calibrate button.
    ui::Click(ui::Find(d, IDC_CONE));
    ui::Click(ui::Find(d, IDC_DYNAMIC_POINTS));
    // 10 is within the 10 to 80 range but equals the start angle, which would leave the slots no
    // width.
    SetWindowTextW(ui::Find(d, IDC_ANGLE), u"10");
    ui::Click(next);
    EXPECT_EQ(Wizard().CurrentPage(), 0) << "no slots between equal angles";
    SetWindowTextW(ui::Find(d, IDC_ANGLE), u"85");
    ui::Click(next);
    EXPECT_EQ(Wizard().CurrentPage(), 0);
    EXPECT_EQ(module.Settings().ConeDynamic.EndAngle, 60) << "only a valid angle is taken";
    SetWindowTextW(ui::Find(d, IDC_ANGLE), u"45");
    ui::Click(next);
    EXPECT_EQ(Wizard().CurrentPage(), 1);
    EXPECT_EQ(module.Settings().ConeDynamic.EndAngle, 45);
    EXPECT_EQ(Text(d, IDC_WIZARD_NEXT), " < Back");
    ui::Click(ui::Find(d, IDC_WIZARD_CANCEL));
  });
  // The accepted angle of 45 reaches the file although the wizard was cancelled: accepted choices
  // go into the module's settings, and Terminate writes those. The method is 0 because the cone
  // was clicked after starting from 1.
  EXPECT_TRUE(module.Terminate());
  ZeqSettingsStorage written;
  ASSERT_TRUE(ReadSettingsFile(testtext::T(settingsFile), written));
  EXPECT_EQ(written.ConeDynamic.EndAngle, 45) << "the wizard's changes are written at termination";
  EXPECT_EQ(written.ActiveMethod, 0);
}

TEST_F(SelectionPage, EnterDoesNotEndTheWizard) {
  Initialise();
  Run([&](HWND d) {
    ui::Key(VK_RETURN);
    EXPECT_TRUE(IsWindowVisible(d));
    // While the wizard is open LastError holds this running marker; closing the wizard replaces it
    // with the outcome.
    EXPECT_EQ(module.GetResults()->LastError, Zeq_WIZARD_ALREADY_RUNNING);
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    ui::Key(VK_RETURN, false, ui::Find(d, IDC_FINISH));
    EXPECT_TRUE(IsWindowVisible(d));
    ui::Click(ui::Find(d, IDC_WIZARD_CANCEL));
  });
  EXPECT_EQ(module.GetResults()->LastError, Zeq_USER_CANCEL);
}

// 120 DPI is 1.25 times the usual 96. The DPI is set before the wizard is created and put back at
// the end, since it is not part of the fixture and would carry over to later tests.
TEST_F(SelectionPage, LargeLayoutAtOneHundredTwentyDpi) {
  ASSERT_TRUE(platform::ui::SetDpi(120));
  Initialise();
  Run([&](HWND d) {
    RECT client{};
    GetClientRect(d, &client);
    EXPECT_TRUE(Wizard().LargeLayout());
    EXPECT_EQ(client.right, 1005);
    EXPECT_EQ(client.bottom, 680);
    // Gives a control's rectangle in the dialog's client coordinates, so the numbers do not depend
    // on where the window stands on the screen. The 2 maps both corners of the RECT.
    auto rect = [&](int id) {
      RECT r{};
      GetWindowRect(ui::Find(d, id), &r);
      MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
      return r;
    };
    EXPECT_EQ(rect(IDC_WIZARD_NEXT).left, 602);
    EXPECT_EQ(rect(IDC_WIZARD_NEXT).top, 590);
    EXPECT_EQ(rect(IDC_WIZARD_CANCEL).left, 795);
    // The button ends at 795 + 180 = 975, inside the client width of 1005.
    EXPECT_EQ(rect(IDC_WIZARD_CANCEL).right - rect(IDC_WIZARD_CANCEL).left, 180);
    EXPECT_EQ(rect(IDC_CONE).left, 23);
    EXPECT_EQ(rect(IDC_CONE).top, 59);
    EXPECT_LE(rect(IDC_DESCRIPTION).right, 986);
    Snapshot(d, "zeq_large_selection");
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    EXPECT_EQ(rect(IDC_FINISH).left, 795);
    EXPECT_EQ(rect(IDC_FINISH).top, 523);
    EXPECT_EQ(rect(IDC_STEP_PICTURE).left, 656);
    RECT view{};
    GetWindowRect(Page().View()->m_hWnd, &view);
    EXPECT_EQ(view.right - view.left, 615);
    EXPECT_EQ(view.bottom - view.top, 520);
    Snapshot(d, "zeq_large_procedure");
    ui::Click(ui::Find(d, IDC_WIZARD_CANCEL));
  });
  platform::ui::SetDpi(96);
}

// The run ends without a click. The first tip differing from the one under qualification posts the
// cancel and the next adds nothing, so exactly one message box appears once Pump has delivered it.
TEST_F(SelectionPage, AProbeChangeCancelsTheRunOnce) {
  Initialise();
  driver.ExpectMessageBox("Detected probe tip change during calibration procedure.", IDOK);
  Run([&](HWND) {
    module.CheckProbeTip(0, 0);  // the probe under qualification
    module.CheckProbeTip(12, 3);
    module.CheckProbeTip(14, 3);  // posts nothing more
    ui::Pump();
  });
  EXPECT_EQ(module.GetResults()->LastError, Zeq_PROBE_TIP_CHANGED);
  ASSERT_EQ(driver.MessageBoxes().size(), 1u);
  EXPECT_EQ(driver.MessageBoxes()[0].type & MB_ICONMASK, MB_ICONERROR);
}

class ProcedurePage : public zeq_test::WizardTest {
 protected:
  // Opens the procedure page of a static cone of n x 3 points.
  void StaticCone(int n) {
    stZeqSettings settings;
    settings.StaticCapture = true;
    settings.ConeStatic.NumPoints = n;
    // Keeps the captures from being written to dump files.
    settings.Dump.DumpCapturedData = false;
    Initialise(settings);
  }
  // A capture happens on the change from released to pressed, so each one needs both poses; Pump
  // then lets the page work through them. After the pose, Send takes the capture button, the
  // delete button, the touch trigger and the end stop, in that order.
  void Capture(const MTransform3D& pose) {
    Send(module, pose, false);
    Send(module, pose, true);
    ui::Pump();
  }
  // 45 poses fill three directions of 15 points; tests with smaller grids use the first few.
  std::vector<MTransform3D> poses = zeq_test::PivotPoses(kWizardTip, kWizardPivot, 45);
};

// Traces the press rule: a button held since before counts for nothing, release and press capture
// one point, and holding on adds no second one. Then the remaining 44 captures fill the three
// directions.
TEST_F(ProcedurePage, StaticConeCapturesOncePerPressAndFits) {
  StaticCone(15);
  Run([&](HWND d) {
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 0/15");
    EXPECT_FALSE(Enabled(d, IDC_FINISH));
    Send(module, poses[0], true);  // held since before: the first press needs a release first
    ui::Pump();
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 0/15");
    Send(module, poses[0], false);
    Send(module, poses[0], true);
    Send(module, poses[1], true);  // still held
    ui::Pump();
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 1/15");
    Snapshot(d, "zeq_static_first_point");
    for (int i = 1; i < 44; ++i) {
      Capture(poses[static_cast<size_t>(i)]);
      // Index 16 is the 17th capture: 15 fill the first direction and two belong to the second,
      // and the count shows the current direction only.
      if (i == 16) {
        EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 2/15");
        Snapshot(d, "zeq_static_second_direction");
      }
    }
    EXPECT_FALSE(Enabled(d, IDC_FINISH));
    Capture(poses[44]);
    EXPECT_TRUE(Enabled(d, IDC_FINISH)) << "the 45th capture fits at once";
    EXPECT_EQ(Text(d, IDC_COUNT), "Standard deviation = 0.000 mm");
    EXPECT_FALSE(IsWindowVisible(ui::Find(d, IDC_POSITION)));
    Snapshot(d, "zeq_static_fitted");
    ui::Click(ui::Find(d, IDC_FINISH));
  });
  const ZeqResults& r = *module.GetResults();
  EXPECT_EQ(r.LastError, Zeq_OK);
  EXPECT_EQ(r.Method, Zeq_CONE_STATIC_CAPTURE);
  EXPECT_NEAR(r.OffsetX, kWizardTip.x, 1e-9);
  EXPECT_NEAR(r.OffsetY, kWizardTip.y, 1e-9);
  EXPECT_NEAR(r.OffsetZ, kWizardTip.z, 1e-9);
  EXPECT_GT(r.Date, 0u);
}

// Delete follows the same press rule as capture: one point per press, and a new press needs a
// release. It is also ignored while the capture button is held.
TEST_F(ProcedurePage, DeletingStepsBackOnePointPerPress) {
  StaticCone(3);
  Run([&](HWND d) {
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    Send(module, poses[0], false, true);  // nothing captured, nothing pressed yet: ignored
    ui::Pump();
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 0/3");
    // Four captures are three for the first direction and one for the second, hence 1/3 in
    // direction 1.
    for (int i = 0; i < 4; ++i) Capture(poses[static_cast<size_t>(i)]);
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 1/3");
    EXPECT_EQ(Page().Procedure()->Direction(), 1);
    Send(module, poses[4], true, true);  // held: no delete
    Send(module, poses[4], false, true);
    Send(module, poses[4], false, true);  // the same press
    ui::Pump();
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 0/3");
    // The release makes the next delete a new press. The second direction is empty by now, so it
    // removes the third point of the first, leaving 2/3 there with index 2 as the next to capture.
    Send(module, poses[4], false, false);
    Send(module, poses[4], false, true);
    Send(module, poses[4], false, false);
    ui::Pump();
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 2/3");
    EXPECT_EQ(Page().Procedure()->Direction(), 0) << "back into the first direction";
    EXPECT_EQ(static_cast<CSequentialProcedure*>(Page().Procedure())->PointIndex(), 2);
    // Refills the deleted place and completes the first direction, so the count moves on to 0/3 of
    // the second. Element 2 must now hold this pose and not the old one.
    Capture(poses[30]);
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 0/3");
    EXPECT_DOUBLE_EQ(Page().Procedure()->Captures()[2].transform(0, 3), poses[30](0, 3));
    ui::Click(ui::Find(d, IDC_WIZARD_CANCEL));
  });
  const auto sounds = platform::ui::SoundLog();
  ASSERT_FALSE(sounds.empty());
}

// A pose flagged with an end stop is neither captured nor shown as numbers.
TEST_F(ProcedurePage, AnEndStopCapturesNothing) {
  StaticCone(3);
  Run([&](HWND d) {
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    Send(module, poses[0], false);
    Send(module, poses[0], true, false, false, true);
    ui::Pump();
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 0/3");
    // The position text is refreshed by the clock and not by the arriving pose, so the test has to
    // step the clock before reading it.
    platform::AdvanceManualClock(100);
    ui::Pump();
    EXPECT_EQ(Text(d, IDC_POSITION), "  X: END POS\n  Y: END POS\n  Z: END POS");
    // One pose without the flag brings the numbers back.
    Send(module, poses[1], false);
    platform::AdvanceManualClock(100);
    ui::Pump();
    char expected[160];
    std::snprintf(expected, sizeof expected, "  X: %12.03f\n  Y: %12.03f\n  Z: %12.03f", poses[1](0, 3), poses[1](1, 3),
                  poses[1](2, 3));
    EXPECT_EQ(Text(d, IDC_POSITION), expected);
    ui::Click(ui::Find(d, IDC_WIZARD_CANCEL));
  });
}

// Without poses the page is still quiet after 1500 on the clock and reports the failure by 2500.
// From then on it stays stopped for this visit, even when poses arrive again.
TEST_F(ProcedurePage, TheWatchdogStopsCapturesAndDropsPoses) {
  StaticCone(3);
  Run([&](HWND d) {
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    Capture(poses[0]);
    platform::AdvanceManualClock(1500);
    ui::Pump();
    EXPECT_NE(Text(d, IDC_POSITION), "Localizer communication failure - check cables.");
    platform::AdvanceManualClock(1000);
    ui::Pump();
    EXPECT_EQ(Text(d, IDC_POSITION), "Localizer communication failure - check cables.");
    Snapshot(d, "zeq_communication_failure");
    // Five complete presses after the failure leave the count at 1 and the queue empty.
    for (int i = 1; i < 6; ++i) Capture(poses[static_cast<size_t>(i)]);
    EXPECT_EQ(Page().QueuedPoses(), 0u) << "dropped, not kept for later";
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 1/3");
    // On this page the same button goes back; entering the page again clears the failure and the
    // earlier capture.
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));  // back
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));  // a new visit
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 0/3");
    Capture(poses[7]);
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 1/3");
    ui::Click(ui::Find(d, IDC_WIZARD_CANCEL));
  });
}

// With three points per direction, the first two captures play the file, the third asks for the
// missing direction sound and is refused, and the fourth only beeps.
TEST_F(ProcedurePage, SoundsPlayFromTheSoundsFolderOrBeep) {
  StaticCone(3);
  const std::string sounds = folder + "/Sound";
  ::mkdir(sounds.c_str(), 0755);
  // A minimal RIFF/WAVE file for the capture sound only.
  const std::string wave("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0data\0\0\0\0", 44);
  // The string above is built with an explicit length of 44 because it contains zero bytes, at
  // which it would otherwise end.
  zeq_test::WriteFile(sounds + "/CaptureOK.wav", wave);
  Run([&](HWND d) {
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    Capture(poses[0]);  // capture OK: played
    Capture(poses[1]);
    Capture(poses[2]);  // direction finished: no file, refused; from now on beeps
    Capture(poses[3]);
    ui::Click(ui::Find(d, IDC_WIZARD_CANCEL));
  });
  const auto log = platform::ui::SoundLog();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0].kind, platform::ui::SoundEvent::kPlayed);
  EXPECT_NE(log[0].file.find("CaptureOK.wav"), std::string::npos);
  EXPECT_EQ(log[1].kind, platform::ui::SoundEvent::kPlayed);
  EXPECT_EQ(log[2].kind, platform::ui::SoundEvent::kRefused);
  EXPECT_NE(log[2].file.find("AlignmentPlaneFinish.wav"), std::string::npos);
  // 960 is the beep of a single capture, where a finished direction starts at 440. So this entry
  // is the fourth capture, and the refused sound was not made up for by beeps.
  EXPECT_EQ(log[3].kind, platform::ui::SoundEvent::kBeep);
  EXPECT_EQ(log[3].frequency, 960u);
  EXPECT_EQ(log[3].duration, 100u);
}

// Two points finish a direction. The first capture gives one beep and the second gives the nine
// tones in place of its own beep, 1 + 9 = 10 entries.
TEST_F(ProcedurePage, WithoutAWaveDeviceTheSoundsBeep) {
  platform::ui::SetWaveOutDeviceCount(0);
  StaticCone(2);
  Run([&](HWND d) {
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    Capture(poses[0]);
    Capture(poses[1]);
    ui::Click(ui::Find(d, IDC_WIZARD_CANCEL));
  });
  const auto log = platform::ui::SoundLog();
  ASSERT_EQ(log.size(), 10u) << "one beep, then the nine of a finished direction";
  EXPECT_EQ(log[0].frequency, 960u);
  const DWORD finished[] = {440, 880, 1320, 1760, 2200, 2640, 3080, 3520, 440};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(log[static_cast<size_t>(1 + i)].frequency, finished[i]);
  EXPECT_EQ(log[9].duration, 100u);
  // The device count is not part of the fixture, so it is set back for the tests that follow.
  platform::ui::SetWaveOutDeviceCount(1);
}

// Each sweep is one release followed by a held button while the tilt passes through all 30 slots;
// no press is needed per point.
TEST_F(ProcedurePage, DynamicConeSweepsFillTheirSlotsWhileHeld) {
  stZeqSettings settings;
  settings.Dump.DumpCapturedData = false;
  Initialise(settings);
  // 30 slots over the 50 degrees from 10 to 60 give 0.6 slots per degree, so slot 6 is centred on
  // 10 + 6 / 0.6 = 20 degrees. Aiming at the centres keeps rounding from moving a pose into the
  // next slot.
  auto pose = [](int sweep, int slot) {
    // Slot j holds the tilts from 10 + (j - 0.5) / 0.6 to 10 + (j + 0.5) / 0.6 degrees.
    return zeq_test::PoseWithTipAt(zeq_test::Rotation(120.0 * sweep + 4.0 * slot, 10.0 + slot / 0.6, 0.0), kWizardTip,
                                   kWizardPivot);
  };
  Run([&](HWND d) {
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 0/30");
    Snapshot(d, "zeq_dynamic_start");
    for (int sweep = 0; sweep < 3; ++sweep) {
      Send(module, pose(sweep, 0), false);
      for (int slot = 0; slot < 30; ++slot) {
        Send(module, pose(sweep, slot), true);
        if (slot == 10) Send(module, pose(sweep, slot), true);  // the same slot again: not counted
      }
      ui::Pump();
      if (sweep == 0) {
        EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 0/30") << "the next sweep shows";
        // A full sweep ends the capture even though the button is down. The pose would fit slot 29
        // of the next sweep, but nothing counts there until the button has been released.
        Send(module, pose(1, 29), true);  // still held after the sweep: nothing
        ui::Pump();
        EXPECT_EQ(Page().Procedure()->Direction(), 1) << "the next sweep is current";
        EXPECT_EQ(Page().Procedure()->PointCount(), 0) << "released first";
        Snapshot(d, "zeq_dynamic_first_sweep");
      }
    }
    EXPECT_TRUE(Enabled(d, IDC_FINISH));
    EXPECT_EQ(Text(d, IDC_COUNT), "Standard deviation = 0.000 mm");
    Snapshot(d, "zeq_dynamic_fitted");
    ui::Click(ui::Find(d, IDC_FINISH));
  });
  const ZeqResults& r = *module.GetResults();
  EXPECT_EQ(r.LastError, Zeq_OK);
  EXPECT_EQ(r.Method, Zeq_CONE_DYNAMIC_CAPTURE);
  EXPECT_NEAR(r.OffsetX, kWizardTip.x, 1e-9);
  EXPECT_NEAR(r.OffsetY, kWizardTip.y, 1e-9);
  EXPECT_NEAR(r.OffsetZ, kWizardTip.z, 1e-9);
}

// The trigger captures here, not the button. It stays true from one touch to the next, so unlike
// the button it needs no release in between.
TEST_F(ProcedurePage, AnElectronicProbeTouchesTheSphereByItsTrigger) {
  stZeqSettings settings;
  settings.ActiveMethod = 1;
  settings.Sphere.Diameter = 25.4;
  settings.Dump.DumpCapturedData = false;
  Initialise(settings, true);
  const zeq_test::Vec tip{0.5, 1.0, 95.0};
  const zeq_test::Vec centre{-20.0, 310.0, 75.0};
  // The poses put the tip (25.4 + 6.0) / 2 = 15.7 from the centre. 45 of them fill the default
  // five directions of nine points.
  const auto touches = zeq_test::SpherePoses(tip, centre, (25.4 + 6.0) / 2.0, 45);
  Run([&](HWND d) {
    EXPECT_EQ(Text(d, IDC_SPHERE_DIAMETER), "25.40");
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    HWND hint = ui::Find(d, IDC_SPHERE_HINT);
    EXPECT_TRUE(IsWindowVisible(hint));
    EXPECT_EQ(ui::TextOf(hint), "Measure points perpendicular to the sphere surface");
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 0/9");
    Snapshot(d, "zeq_sphere_start");
    Send(module, touches[0], true, false, true);  // the button held since before: no capture
    ui::Pump();
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 0/9");
    for (size_t i = 0; i < touches.size(); ++i) {
      Send(module, touches[i], false, false, true);
      ui::Pump();
      // Index 17 is the 18th touch, which completes two directions of nine; the hint changes as
      // the third begins.
      if (i == 17) {
        EXPECT_EQ(ui::TextOf(hint), "Measure points tangential to the sphere surface") << "the third direction";
        Snapshot(d, "zeq_sphere_third_direction");
      }
    }
    EXPECT_EQ(Text(d, IDC_COUNT), "Standard deviation = 0.000 mm");
    Snapshot(d, "zeq_sphere_fitted");
    ui::Click(ui::Find(d, IDC_FINISH));
  });
  const ZeqResults& r = *module.GetResults();
  EXPECT_EQ(r.LastError, Zeq_OK);
  EXPECT_EQ(r.Method, Zeq_SPHERE);
  EXPECT_NEAR(r.OffsetX, tip.x, 1e-9);
  EXPECT_NEAR(r.OffsetY, tip.y, 1e-9);
  EXPECT_NEAR(r.OffsetZ, tip.z, 1e-9);
}

// The first visit fits well, so an offset left over from it would show up in the results of the
// second, whose fit fails.
TEST_F(ProcedurePage, BackDiscardsTheVisitAndAFailedFitIsNoResult) {
  StaticCone(2);
  Run([&](HWND d) {
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    for (int i = 0; i < 6; ++i) Capture(poses[static_cast<size_t>(i)]);
    EXPECT_EQ(Text(d, IDC_COUNT), "Standard deviation = 0.000 mm");
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));  // back: this visit's fit is dropped
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    EXPECT_EQ(Text(d, IDC_COUNT), "Captured points: 0/2");
    EXPECT_FALSE(Enabled(d, IDC_FINISH));
    MTransform3D broken = poses[0];
    broken(0, 0) = broken(0, 1) = broken(0, 2) = 0.0;  // no rotation: no transform
    // The pose is accepted as a capture and fills its place; only the fit over all six finds it
    // unusable.
    Capture(broken);
    for (int i = 1; i < 6; ++i) Capture(poses[static_cast<size_t>(i)]);
    EXPECT_EQ(Text(d, IDC_COUNT), "Calibration failed");
    // Finish still closes the wizard after a failed fit, and the result is then an error with zero
    // offset and date.
    ui::Click(ui::Find(d, IDC_FINISH));
  });
  const ZeqResults& r = *module.GetResults();
  EXPECT_EQ(r.LastError, Zeq_NOT_ENOUGH_DATA) << "never the first visit's offset as OK";
  EXPECT_EQ(r.OffsetZ, 0.0);
  EXPECT_EQ(r.Date, 0u);
}

}  // namespace
