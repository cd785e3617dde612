// Purpose: the tip qualification from the probe settings dialog: the component created by its
// ProgID and prepared by the driver, the driver's lock held for the whole run, the result texts
// (none for a user's cancel), the storage of the result (the active calibration overwritten,
// else a new one appended and made active); and, on the simulated arm, the driver's probe check
// opening the probe manager window, whose control qualifies the mounted tip through the wizard
// with the arm's own poses and buttons: the stored offset puts the arm's tip on the pivot.
#include <cmath>
#include <cstdio>

#include "api/interfaces/quorinzeq.h"
#include "framework/core/tests/support/comclass.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "localisers/CoQuorinZeq/zeqresources.h"
#include "localisers/QuorinArvoProbeSettings/tests/support/probecontrolfixture.h"
#include "localisers/QuorinArvoServer/arvowindows.h"
#include "localisers/QuorinArvoServer/carvowindows.h"

namespace {

using namespace probeui_test;

// {3C1B6E0A-51D2-4C8F-9E27-6A0B8D4F1C35}
constexpr CLSID kFakeZeqClsid = {0x3c1b6e0a, 0x51d2, 0x4c8f, {0x9e, 0x27, 0x6a, 0x0b, 0x8d, 0x4f, 0x1c, 0x35}};

// A qualification component that ends its run with the results the test gives it; `during`
// runs inside Zeq_DoCalibration. Positions the driver hands it are counted only.
class FakeZeq final : public IQuorinZeq {
 public:
  // Answers for two interfaces with one pointer and counts a reference on success, as COM
  // requires. For other interfaces the out pointer is nulled before E_NOINTERFACE, so no caller is
  // left with a stale value.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IQuorinZeq) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IQuorinZeq*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives in the test
  HRESULT Zeq_Initialize(BSTR, BSTR) override { return S_OK; }
  HRESULT Zeq_Terminate() override {
    ++terminated;
    return S_OK;
  }
  HRESULT Zeq_IsInitialized(LONG* initialized) override {
    *initialized = 1;
    return S_OK;
  }
  // Keeps the probe's name, so that a test can tell for which probe the component was prepared.
  HRESULT Zeq_SetProbeInfo(const ZeqProbeInfo* info) override {
    probeName = MString::FromBSTR(info->Name);
    return S_OK;
  }
  // The counter is atomic, so positions may be counted on a thread other than the test's.
  HRESULT Zeq_OnPosInfo(const ZeqPosInfo*) override {
    ++positions;
    return S_OK;
  }
  // Succeeds whatever the outcome of the run. A failed or cancelled qualification shows only in
  // the LastError that Zeq_GetResults hands out, so the dialog has to look there and not at this
  // HRESULT.
  HRESULT Zeq_DoCalibration(LONG) override {
    ++runs;
    if (during) during();
    return S_OK;
  }
  HRESULT Zeq_GetResults(ZeqResults* out) override {
    *out = results;
    return S_OK;
  }

  ZeqResults results{};
  // Stands in for the time the wizard would be open: tests use it to look at the driver's lock in
  // mid-run. Left empty, the run ends at once.
  std::function<void()> during;
  MString probeName;
  std::atomic<ULONG> refs{0};
  std::atomic<int> positions{0};
  int runs = 0;
  int terminated = 0;
};

// Works on two probes: index 0 already has one calibration, index 1 has none. Storing a result
// therefore takes the overwriting path for the first and the appending path for the second.
class Qualification : public ProbeControlTest {
 protected:
  cXMLStorage<MArvoProbeSettings> Database() override {
    cXMLStorage<MArvoProbeSettings> database = OneProbe();
    database.ProbeInfo.push_back(Probe(_T("Uncalibrated"), kProbeFloating, 31));
    return database;
  }
  // Makes the double creatable under the qualification component's ProgID. A test that does not
  // call this has no such double to create, which is what the test of the missing component relies
  // on.
  void Serve() {
    registration = std::make_unique<comtestsupport::ClassRegistration>(
        kFakeZeqClsid, [this](REFIID riid, void** object) { return zeq.QueryInterface(riid, object); },
        kCoQuorinZeqProgId);
  }
  // The base goes first, while the class is still registered; the registration is dropped only
  // afterwards.
  void TearDown() override {
    ProbeControlTest::TearDown();
    registration.reset();
  }
  // Fills in a result whose values differ from field to field, so that one stored in the wrong
  // place is noticed. ErrorMean (9.0) is far from ErrorStdDev (0.0042), for instance, and only the
  // latter may turn up as CalStdDev. The offsets are exact binary fractions, which allows
  // comparing them with EXPECT_EQ.
  static ZeqResults Results(enumZeqError error, enumZeqMethod method = Zeq_CONE_DYNAMIC_CAPTURE) {
    ZeqResults r{};
    r.OffsetX = 0.5;
    r.OffsetY = -0.25;
    r.OffsetZ = 42.125;
    r.ErrorMean = 9.0;
    r.ErrorStdDev = 0.0042;
    r.ConditionNumber = 3.25;
    r.Date = kDate2040 + 7;
    r.Method = method;
    r.LastError = error;
    return r;
  }

  // Declared before the registration, whose factory hands out this object: members are destroyed
  // in reverse order, so the registration goes first.
  FakeZeq zeq;
  std::unique_ptr<comtestsupport::ClassRegistration> registration;
};

TEST_F(Qualification, WithoutTheComponentTheRunCannotStart) {
  Show();
  Attach();
  uiDriver.ExpectMessageBox("Unable to load calibration module.", IDOK);
  EXPECT_EQ(control->CalibrateProbe(ProbeId(kProbeHard, kMountedSerial)), E_FAIL);
  EXPECT_EQ(uiDriver.MessageBoxes().back().type, static_cast<UINT>(MB_ICONERROR));
  CComBSTR error;
  // A second holder can take the lock only if the failed run released it. It is handed back
  // straight away, as this check is not meant to keep it.
  EXPECT_EQ(other->LockProbeDB(VARIANT_TRUE, &error), S_OK) << "the lock was given back";
  EXPECT_EQ(other->LockProbeDB(VARIANT_FALSE, &error), S_OK);
}

// Takes one dialog through six outcomes in a row. A lock or component left over from one run would
// disturb the next, so the sequence also checks the clean-up between runs.
TEST_F(Qualification, AFailedRunShowsItsTextStoresNothingAndGivesTheLockBack) {
  Serve();
  Show();
  Attach();
  struct Case {
    enumZeqError error;
    const char* text;  // null: no message
  };
  // A cancel has no text because the user already knows of it. The last outcome has no text of its
  // own and gets the general one.
  const Case cases[] = {
      {Zeq_MODULE_NOT_INITIALIZED, "Calibration module failed to initialize."},
      {Zeq_WIZARD_ALREADY_RUNNING, "A probe calibration is already in progress."},
      {Zeq_USER_CANCEL, nullptr},
      {Zeq_NOT_ENOUGH_DATA, "Collected data is insufficient to find probe offset."},
      {Zeq_NO_SOLUTION, "Probe offset calculation did not find a solution."},
      {Zeq_PROBE_TIP_CHANGED, "Probe calibration failed."},
  };
  // The database is compared as XML text, so a change to any saved field shows, not just one to
  // the offsets.
  const cXMLStorage<MArvoProbeSettings> before = DriverDatabase();
  MString beforeText;
  ASSERT_TRUE(before.SaveToXml(beforeText));
  for (const Case& c : cases) {
    zeq.results = Results(c.error);
    // Starts as S_OK, the opposite of what is expected, so a run that never reaches the callback
    // fails the check below.
    HRESULT lockDuringRun = S_OK;
    zeq.during = [&] {
      CComBSTR error;
      lockDuringRun = other->LockProbeDB(VARIANT_TRUE, &error);
    };
    // The recorded boxes add up over the cases, so each case is measured against the number before
    // it: one more for a text, none for the cancel.
    const std::size_t boxes = uiDriver.MessageBoxes().size();
    if (c.text) uiDriver.ExpectMessageBox(c.text, IDOK);
    // The caller gets E_FAIL for a cancel too; only the missing message tells it from a failure.
    EXPECT_EQ(control->CalibrateProbe(ProbeId(kProbeHard, kMountedSerial)), E_FAIL) << c.error;
    EXPECT_EQ(lockDuringRun, E_FAIL) << "the dialog holds the lock through the run";
    ASSERT_EQ(uiDriver.MessageBoxes().size(), boxes + (c.text ? 1 : 0)) << c.error;
    // A qualification that ran and failed is a warning. The error icon is used when the run could
    // not start, as in the test without the component.
    if (c.text) EXPECT_EQ(uiDriver.MessageBoxes().back().type, static_cast<UINT>(MB_ICONWARNING));
    MString afterText;
    ASSERT_TRUE(DriverDatabase().SaveToXml(afterText));
    EXPECT_TRUE(afterText == beforeText) << c.error;
  }
  // One run and one termination for each of the six cases: the component is ended after failures
  // and the cancel as well.
  EXPECT_EQ(zeq.runs, 6);
  EXPECT_EQ(zeq.terminated, 6);
  EXPECT_EQ(Utf8(zeq.probeName), "Tip 6 mm") << "the driver prepared it for the probe";
}

TEST_F(Qualification, AProbeAnotherHolderRemovedIsNotQualified) {
  Serve();
  Show();
  Attach();
  ClickRow(list, 1);
  // Takes away the probe at index 1 behind the dialog's back. The dialog's copy still has both
  // probes, so the selected row now refers to a probe that the driver no longer has.
  ChangeDriverDatabase([](MArvoProbeSettings& database) { database.ProbeInfo.resize(1); });
  uiDriver.ExpectMessageBox("Error retrieving probe settings", IDOK);
  ui::Click(ui::Find(dialog, kCalibrate));
  ASSERT_EQ(uiDriver.MessageBoxes().size(), 1u);
  EXPECT_EQ(uiDriver.MessageBoxes()[0].type, static_cast<UINT>(MB_ICONERROR));
  // No run but one termination: the component already exists when the missing probe is noticed, so
  // this early exit has to end it as well.
  EXPECT_EQ(zeq.runs, 0);
  EXPECT_EQ(zeq.terminated, 1) << "the component is let go";
  CComBSTR error;
  EXPECT_EQ(other->LockProbeDB(VARIANT_TRUE, &error), S_OK) << "the lock was given back";
  EXPECT_EQ(other->LockProbeDB(VARIANT_FALSE, &error), S_OK);
  EXPECT_EQ(DriverDatabase().ProbeInfo.size(), 1u);
}

// Qualifies the first probe once and the second twice. The count of calibrations must be 1 after
// each of these runs: the first probe's entry is replaced, the second's is appended by the first
// run and replaced by the next.
TEST_F(Qualification, AResultOverwritesTheActiveCalibrationOrIsAppendedAsActive) {
  Serve();
  Show();
  Attach();
  zeq.results = Results(Zeq_OK);
  EXPECT_EQ(control->CalibrateProbe(ProbeId(kProbeHard, kMountedSerial)), S_OK);
  cXMLStorage<MArvoProbeSettings> held = DriverDatabase();
  // This reference and the one to the stored entry point into held, which the loop further down
  // assigns anew. They must not be read after that.
  const MArvoProbeCalibration& tip = held.ProbeInfo[0].Calibrations;
  ASSERT_EQ(tip.CalibrationInfo.size(), 1u) << "overwritten, not added";
  EXPECT_EQ(tip.ActiveCalibration, 0);
  const MArvoProbeCalibrationInfo& stored = tip.CalibrationInfo[0];
  EXPECT_EQ(stored.OffsetX, 0.5);
  EXPECT_EQ(stored.OffsetY, -0.25);
  EXPECT_EQ(stored.OffsetZ, 42.125);
  EXPECT_EQ(stored.CalStdDev, 0.0042);
  EXPECT_EQ(stored.CalCondNum, 3.25);
  EXPECT_EQ(stored.CalDate, kDate2040 + 7) << "a date after 2038 is kept";
  EXPECT_EQ(stored.CalMethod, 2);
  // The detail fields and the list are checked besides the driver's database, since the dialog has
  // to show what it has just written without a refresh by the user.
  EXPECT_EQ(ui::TextOf(ui::Find(dialog, kFirstDetail + 1)), "Cone (D)");
  EXPECT_EQ(ui::TextOf(ui::Find(dialog, kFirstDetail + 7)), "42.125");
  EXPECT_EQ(Cell(list, 0, 3), "01/01/40");

  struct Case {
    enumZeqMethod method;
    LONG stored;
  };
  // The stored number is the method's own code, and an unknown method is kept as -1 instead of
  // being refused.
  const Case methods[] = {{Zeq_PLANE, 4}, {Zeq_UNKNOWN, -1}};
  std::size_t count = 0;
  for (const Case& c : methods) {
    zeq.results = Results(Zeq_OK, c.method);
    ClickRow(list, 1);
    ui::Click(ui::Find(dialog, kCalibrate));
    // Read again on each turn, because held is a snapshot and does not follow the driver's
    // database.
    held = DriverDatabase();
    const MArvoProbeCalibration& second = held.ProbeInfo[1].Calibrations;
    ++count;
    ASSERT_EQ(second.CalibrationInfo.size(), 1u) << "appended once, then the active one is overwritten";
    // Index 0 is the appended entry, so the new calibration has also become the active one.
    EXPECT_EQ(second.ActiveCalibration, 0);
    EXPECT_EQ(second.CalibrationInfo[0].CalMethod, c.stored);
  }
  // Confirms that both methods were really tried.
  EXPECT_EQ(count, 2u);
}

// Uses the real component in place of the double: Serve is not called, and the library registers
// its own class. What the double's tests establish about the lock and the silent cancel is thereby
// repeated with an actual modal wizard.
TEST_F(Qualification, TheWizardOnTheArmHoldsTheLockAndACancelSaysNothing) {
  HMODULE zeqLibrary = LoadLibraryA(QUORIN_COQUORINZEQ_LIBRARY);
  ASSERT_NE(zeqLibrary, nullptr);
  ASSERT_EQ(Export(zeqLibrary, "DllRegisterServer")(), S_OK);
  Show();
  Attach();
  HRESULT lockDuringRun = S_OK;
  // Has to be installed before the click, which opens the wizard modally; the handler then runs
  // while the dialog is still inside its calibration. Its last step cancels the wizard so that the
  // click can return.
  uiDriver.OnModal([&](HWND wizard) {
    CComBSTR error;
    lockDuringRun = other->LockProbeDB(VARIANT_TRUE, &error);
    Snapshot(wizard, "arvo_probe_settings_wizard");
    ui::Click(ui::Find(wizard, IDC_WIZARD_CANCEL));
  });
  ui::Click(ui::Find(dialog, kCalibrate));  // the active probe, no row selected
  EXPECT_EQ(lockDuringRun, E_FAIL);
  EXPECT_TRUE(uiDriver.MessageBoxes().empty());
  const cXMLStorage<MArvoProbeSettings> held = DriverDatabase();
  ASSERT_EQ(held.ProbeInfo[0].Calibrations.CalibrationInfo.size(), 1u);
  // 150.0 is the offset the probe had from the start, so the cancelled run has left the old
  // calibration in place.
  EXPECT_EQ(held.ProbeInfo[0].Calibrations.CalibrationInfo[0].OffsetZ, 150.0);
}

// The shown position, "  X: %12.03f" and so on.
bool ShownPosition(HWND position, double xyz[3]) {
  // A blank in the format matches any run of white space, and %lf skips the padding of the
  // fixed-width numbers. Only three parsed values count as a position, so an empty or different
  // text gives false and the caller goes on waiting.
  return std::sscanf(ui::TextOf(position).c_str(), " X: %lf Y: %lf Z: %lf", &xyz[0], &xyz[1], &xyz[2]) == 3;
}

// Starts with a hard probe that has no calibration and is not active, so that the driver's own
// check has a reason to open the probe manager window.
class ProbeCheck : public ProbeControlTest {
 protected:
  cXMLStorage<MArvoProbeSettings> Database() override {
    cXMLStorage<MArvoProbeSettings> database;
    database.ProbeInfo.push_back(Probe(_T("Tip 6 mm"), kProbeHard, kMountedSerial));
    database.ActiveProbe = -1;  // the check makes the mounted tip active and finds it uncalibrated
    database.Atodetect = true;  // the driver watches the mounted tip from the start
    return database;
  }
  // The last link's origin in pose k, where the wizard sees the arm while the tip offset is 0.
  arvosim::Vec3 Origin(int k) const { return arvosim::PoseOf(WristArm(), path->Angles(k), 20, 20, {0, 0, 0}).origin; }

  // Captures pose after pose with the arm's front button until the fit is done.
  void CaptureUntilFitted(HWND wizard) {
    HWND count = ui::Find(wizard, IDC_COUNT);
    HWND position = ui::Find(wizard, IDC_POSITION);
    // Poses are captured until the wizard enables its finish button. The limit of 100 keeps a fit
    // that never succeeds from looping forever; the test then finds the button still disabled.
    for (int k = 0; k < 100 && !IsWindowEnabled(ui::Find(wizard, IDC_FINISH)); ++k) {
      path->index.store(k);
      const arvosim::Vec3 origin = Origin(k);
      double shown[3] = {};
      // The button may be pressed only once the wizard shows the new pose; pressed earlier, it
      // could capture the previous one. The text has three decimals, so rounding alone accounts
      // for up to 0.0005, and the tolerance of 0.002 leaves room above that.
      ASSERT_TRUE(ui::PumpUntil(
          [&] {
            return ShownPosition(position, shown) && std::abs(shown[0] - origin[0]) < 2e-3 &&
                   std::abs(shown[1] - origin[1]) < 2e-3 && std::abs(shown[2] - origin[2]) < 2e-3;
          },
          20000))
          << "pose " << k << ": " << ui::TextOf(position);
      // The old count is noted before the press, since any change of this text is taken as the
      // sign that the capture arrived.
      const std::string before = ui::TextOf(count);
      ASSERT_TRUE(simulator->model().SetButton(0, true));
      ASSERT_TRUE(ui::PumpUntil([&] { return ui::TextOf(count) != before; }, 20000)) << "pose " << k;
      // Released only after the capture was counted, so a slow reader cannot miss the press, and
      // the next pose can press again.
      simulator->model().SetButton(0, false);
      if (k == 10) Snapshot(wizard, "arvo_probe_settings_wizard_capturing");
    }
  }
};

// Two modal windows are nested here: Initialise opens the probe manager window, and the
// calibration pending there opens the wizard. The handlers are queued in that order. Afterwards
// the stored offset is put through the arm's kinematics to see whether it really describes the
// tip.
TEST_F(ProbeCheck, TheProbeManagerWindowQualifiesTheMountedTipOnTheArm) {
  HMODULE zeqLibrary = LoadLibraryA(QUORIN_COQUORINZEQ_LIBRARY);
  ASSERT_NE(zeqLibrary, nullptr);
  ASSERT_EQ(Export(zeqLibrary, "DllRegisterServer")(), S_OK);
  ASSERT_TRUE(WaitForMountedTip());
  cArvoWindows windows;
  SetArvoWindows(&windows);
  // Clears the global pointer on every way out, including a failed ASSERT. Being declared after
  // windows, it is destroyed first, so the pointer never refers to a dead object.
  struct Uninstall {
    ~Uninstall() { SetArvoWindows(nullptr); }
  } uninstall;

  // Set only inside the manager window's handler, so it stays false if that window never opens.
  bool controlShown = false;
  // The probe manager window opens first; its pending calibration opens the wizard inside it.
  uiDriver.OnModal([&](HWND manager) {
    EXPECT_EQ(ui::TextOf(manager), "Probe manager");
    // The wizard opens and closes within this call, so everything after it sees the state
    // following the qualification.
    ui::Pump();  // the pending calibration runs
    HWND probeList = ui::Find(manager, kList);
    controlShown = IsWindowVisible(probeList) && Rows(probeList) == 1 && Cell(probeList, 0, 0) == "Tip 6 mm";
    EXPECT_FALSE(IsWindowVisible(ui::Find(manager, 200))) << "no fallback text";
    Snapshot(manager, "arvo_probe_manager_qualified");
    ui::Click(ui::Find(manager, 205));
  });
  uiDriver.OnModal([&](HWND wizard) {
    // The choice of static points is what the stored method 1 is checked against at the end.
    ui::Click(ui::Find(wizard, IDC_STATIC_POINTS));
    ui::Click(ui::Find(wizard, IDC_WIZARD_NEXT));
    CaptureUntilFitted(wizard);
    // A failed ASSERT in the capture helper leaves only that helper, so the outcome is checked
    // here again before finishing.
    EXPECT_TRUE(IsWindowEnabled(ui::Find(wizard, IDC_FINISH)));
    Snapshot(wizard, "arvo_probe_settings_wizard_fitted");
    ui::Click(ui::Find(wizard, IDC_FINISH));
  });
  MArvoMeasurementSettings measurement;
  measurement.TriggerSource = _T("none");
  measurement.DetectProbeChanges = true;
  measurement.AllowInterruption = true;
  MString text;
  ASSERT_TRUE(measurement.WriteXML(text, MArvoMeasurementSettings::kGroup));
  CComBSTR document;
  // Attach takes over the string that AllocSysString allocated, so it is freed once, by the
  // CComBSTR.
  document.Attach(text.AllocSysString());
  CComPtr<drivertest::FakeConsumer> consumer = drivertest::FakeConsumer::Create();
  // Both handlers run during this call, which is why they are installed beforehand.
  // DetectProbeChanges asks for the check of the mounted tip.
  ASSERT_EQ(driver->Initialise(document, drivertest::FakeTriggerProperties::Create(),
                               drivertest::FakeTriggerParameters::Create(consumer, 30)),
            S_OK);
  EXPECT_TRUE(controlShown) << "the real control in the probe manager window";

  const cXMLStorage<MArvoProbeSettings> held = DriverDatabase();
  const MArvoProbeCalibrationInfo* stored = held.ProbeInfo[0].Calibrations.GetActiveCalibration();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->CalMethod, 1) << "cone with static points";
  const arvosim::Vec3 offset = {stored->OffsetX, stored->OffsetY, stored->OffsetZ};
  EXPECT_NEAR(std::hypot(offset[0], offset[1], offset[2]), 101.0, 0.05) << "the pivot lies 101 mm from the last link";
  // The right length alone would also fit an offset pointing the wrong way. At four poses the tip
  // computed with the stored offset is therefore compared, axis by axis, with the one from the
  // simulator's true probe.
  for (int k : {0, 3, 17, 40}) {
    const arvosim::Vec3 tip = arvosim::PoseOf(WristArm(), path->Angles(k), 20, 20, offset).tip;
    const arvosim::Vec3 pivot = arvosim::PoseOf(WristArm(), path->Angles(k), 20, 20, kWristProbe).tip;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(tip[i], pivot[i], 0.05) << "pose " << k << " axis " << i;
  }
  ASSERT_EQ(driver->Disable(), S_OK);
}

}  // namespace
