// The probe manager over an arm handler connected to the simulator: loading (the database
// file, or the probes stored in the arm), saving (also over a read-only file), the active probe
// sent to the arm, database updates that fail, and the preparation of a qualification run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>

#include "framework/core/tests/support/testtext.h"
#include "localisers/QuorinArvoServer/arm/tests/support/arm_fixture.h"
#include "localisers/QuorinArvoServer/carvoprobemanager.h"
#include "localisers/QuorinArvoServer/tests/support/fakewizard.h"
#include "platform/chars/utf.h"
#include "platform/oleaut/ccombstr.h"

namespace {

using testtext::T;

// Takes over the string and frees it, so the caller's pointer must not be used again until another
// call has filled it. A null string gives an empty text, and SysFreeString accepts null.
std::string Text(BSTR text) {
  std::string s = text ? platform::Utf16ToUtf8(text) : std::string();
  SysFreeString(text);
  return s;
}

using arvotest::FakeWizard;

arvosim::ArmDescription ProbeManagerArm() {
  arvosim::ArmDescription arm;
  // The serial number names the database file: 2468 becomes 002468.mpdb.
  arm.serial = 2468;
  for (int j = 0; j < 6; ++j) {
    arm.blocks[j][1] = 50.0 + j;
    arm.blocks[j][2] = j % 2 ? 90 : 0;
  }
  // The fourth value is the tip radius: 3 gives the probe called 6 mm Renishaw, and the 1 in slot
  // 2 gives the one called 2 mm Hard.
  arm.probes[0] = {0.25, -0.5, 120, 3};
  arm.probes[2] = {0, 0, 80, 1};
  return arm;
}

class ProbeManager : public arvo::testing::ArmFixture {
 protected:
  // The order matters: the simulated arm must be running and the link written before the handler
  // connects, and the manager's file name depends on the serial number of the connected arm.
  void SetUp() override {
    StartArm(ProbeManagerArm(), "", true);
    WriteLink(3);
    ASSERT_TRUE(handler.Initialize(settings, nullptr, nullptr));
    ASSERT_TRUE(handler.Cmd_ConnectToArm(connection));
    folder = arvo::testing::ParameterFolder();
    manager.Initialise(T(folder), _T("QuorinZeq.xml"), 0.125, _T("en-US"));
  }
  void TearDown() override {
    // The handler is shut down while the simulated arm still exists; only then does the base class
    // clean up.
    handler.Shutdown();
    ArmFixture::TearDown();
  }
  std::string DatabasePath() const { return folder + "002468.mpdb"; }
  stActiveProbeInfo ArmProbe() {
    stActiveProbeInfo info;
    // Asks the handler with a command, so the tests compare what has been set in the arm and not
    // what the manager remembers.
    EXPECT_TRUE(handler.Cmd_GetActiveProbeInfo(info));
    return info;
  }

  cArvoStaticSettings settings;
  MArvoConnectionSettings connection;
  cArmHandler handler;
  // Holds a pointer to the handler. Being declared after it, the manager is destroyed first.
  cArvoProbeManager manager{&handler};
  std::string folder;
};

TEST_F(ProbeManager, WithoutFilesTheArmsProbesAreTakenOver) {
  BSTR error = nullptr;
  ASSERT_TRUE(manager.LoadDatabase(&error));
  EXPECT_EQ(error, nullptr);
  // Probes taken over from the arm are not yet in any file, so the database counts as changed
  // until it is saved.
  EXPECT_TRUE(manager.IsDirty());
  EXPECT_FALSE(manager.HasActiveProbe());
  BSTR db = nullptr;
  ASSERT_TRUE(manager.GetProbeDB(&db));
  const std::string xml = Text(db);
  EXPECT_NE(xml.find("6 mm Renishaw"), std::string::npos) << xml;
  EXPECT_NE(xml.find("2 mm Hard"), std::string::npos) << xml;
  ASSERT_TRUE(manager.SaveDatabase(false, &error));
  EXPECT_FALSE(manager.IsDirty());
  struct stat st {};
  EXPECT_EQ(::stat(DatabasePath().c_str(), &st), 0) << "written";
  EXPECT_EQ(ArmProbe().flags, kProbeNone) << "no active probe applied";

  ::unlink(DatabasePath().c_str());
  // The database file was deleted just before, so this load falls back to the arm's probes again
  // while the manager still holds them from the first load. They must replace the list; appending
  // them would give a second 6 mm Renishaw.
  ASSERT_TRUE(manager.LoadDatabase(nullptr)) << "a second load (a reconnection)";
  ASSERT_TRUE(manager.GetProbeDB(&db));
  const std::string reloaded = Text(db);
  const size_t first = reloaded.find("6 mm Renishaw");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(reloaded.find("6 mm Renishaw", first + 1), std::string::npos)
      << "takes the arm's probes over again, without copies";
  ASSERT_TRUE(manager.SaveDatabase(true, nullptr));

  // A second manager on the same handler starts without probes, so what it returns can only come
  // from the file that was just saved.
  cArvoProbeManager again(&handler);
  again.Initialise(T(folder), _T("QuorinZeq.xml"), 0.125, _T("en-US"));
  ASSERT_TRUE(again.LoadDatabase(nullptr));
  EXPECT_FALSE(again.IsDirty()) << "read from the file";
  ASSERT_TRUE(again.GetProbeDB(&db));
  EXPECT_EQ(Text(db), reloaded);
}

TEST_F(ProbeManager, TheActiveProbeReachesTheArm) {
  ASSERT_TRUE(manager.LoadDatabase(nullptr));
  MArvoProbe probe;
  probe.Name = _T("Tip A");
  probe.Diameter = 4;
  probe.Debounce = 0.05;
  probe.TypeInfo = kProbeHard;
  probe.SerialNo = 33;
  MArvoProbeCalibrationInfo calibration;
  calibration.OffsetX = 1;
  calibration.OffsetY = 2;
  calibration.OffsetZ = 150;
  probe.Calibrations.AddCalibration(calibration, true, false);
  manager.AddProbe(probe);
  EXPECT_FALSE(manager.SelectProbe(kProbeHard, 0)) << "serial 0 never matches";
  ASSERT_TRUE(manager.SelectProbe(kProbeHard, 33));
  // Saving also sends the active probe to the arm; no ApplyActiveProbe call comes before the
  // check.
  ASSERT_TRUE(manager.SaveDatabase(false, nullptr));
  stActiveProbeInfo arm = ArmProbe();
  EXPECT_EQ(arm.flags, kProbeCalibrated);
  EXPECT_DOUBLE_EQ(arm.diameter, 4);
  EXPECT_DOUBLE_EQ(arm.offsetZ, 150);
  EXPECT_EQ(arm.serialNumber, 33);

  probe.SerialNo = 34;
  // The calibration with OffsetZ 150 is still in the list, but none is active. The arm therefore
  // gets zero offsets and the not-calibrated flag, not the stored 150.
  probe.Calibrations.ActiveCalibration = -1;
  manager.AddProbe(probe);
  ASSERT_TRUE(manager.SelectProbe(kProbeHard, 34));
  ASSERT_TRUE(manager.ApplyActiveProbe(nullptr));
  arm = ArmProbe();
  EXPECT_EQ(arm.flags, kProbeNotCalibrated);
  EXPECT_DOUBLE_EQ(arm.offsetZ, 0) << "no calibration: zero offsets";

  // Having no probe is a state of its own in the arm, different from a probe without calibration.
  ASSERT_TRUE(manager.SelectNoProbe());
  ASSERT_TRUE(manager.ApplyActiveProbe(nullptr));
  EXPECT_EQ(ArmProbe().flags, kProbeNone);
}

TEST_F(ProbeManager, AReadOnlyDatabaseIsSavedAndABrokenOneIsReported) {
  ASSERT_TRUE(manager.LoadDatabase(nullptr));
  ASSERT_TRUE(manager.SaveDatabase(true, nullptr));
  ASSERT_EQ(::chmod(DatabasePath().c_str(), 0444), 0);
  // Flipping the switch is a change that can be made whatever its current value, so the database
  // is surely dirty and there is something to save.
  manager.SetAutodetection(!manager.GetAutodetection());
  ASSERT_TRUE(manager.IsDirty());
  ASSERT_TRUE(manager.SaveDatabase(true, nullptr)) << "the read-only attribute is cleared";
  EXPECT_FALSE(manager.IsDirty());

  // This replaces the saved file with broken XML. The manager's content is taken afterwards, from
  // memory, to compare with it after the failed load.
  std::ofstream(DatabasePath(), std::ios::trunc) << "<not a database";
  BSTR db = nullptr;
  ASSERT_TRUE(manager.GetProbeDB(&db));
  const std::string before = Text(db);
  BSTR error = nullptr;
  EXPECT_FALSE(manager.LoadDatabase(&error));
  const std::string message = Text(error);
  // rfind with start position 0 can match only at the very beginning, so this checks how the
  // message starts.
  EXPECT_EQ(message.rfind("Failed to load probe settings database (", 0), 0u) << message;
  EXPECT_NE(message.find("002468.mpdb"), std::string::npos) << message;
  ASSERT_TRUE(manager.GetProbeDB(&db));
  EXPECT_EQ(Text(db), before) << "a failed load keeps the content";
}

TEST_F(ProbeManager, ARefusedUpdateKeepsTheProbesButMarksChanged) {
  ASSERT_TRUE(manager.LoadDatabase(nullptr));
  // Saving first clears the changed mark, so the mark seen after the refused updates comes from
  // them.
  ASSERT_TRUE(manager.SaveDatabase(true, nullptr));
  BSTR db = nullptr;
  ASSERT_TRUE(manager.GetProbeDB(&db));
  const std::string before = Text(db);
  EXPECT_FALSE(manager.UpdateDB(u"<ProbeInfo>nothing</ProbeInfo>"));
  EXPECT_FALSE(manager.UpdateDB(nullptr));
  EXPECT_TRUE(manager.IsDirty());
  ASSERT_TRUE(manager.GetProbeDB(&db));
  EXPECT_EQ(Text(db), before);
  // The manager's own text, unchanged, is accepted as an update.
  ASSERT_TRUE(manager.UpdateDB(platform::Utf8ToUtf16(before).c_str()));
}

TEST_F(ProbeManager, AQualificationRunIsPreparedOnceAndGetsPositions) {
  ASSERT_TRUE(manager.LoadDatabase(nullptr));
  FakeWizard wizard;
  BSTR error = nullptr;
  EXPECT_FALSE(manager.PrepareProbeForCalibration(0, &wizard, &error));
  // Outside stream mode a run is refused before anything is prepared, so the later attempts still
  // start from a clean state.
  EXPECT_EQ(Text(error), "Probe calibration can not be done in this operating mode.");
  ASSERT_TRUE(handler.Cmd_StartStreamMode());
  EXPECT_FALSE(manager.PrepareProbeForCalibration(9, &wizard, &error));
  EXPECT_EQ(Text(error), "No settings for this probe.");
  ASSERT_TRUE(manager.PrepareProbeForCalibration(0, &wizard, &error));
  // The probe at index 0 came from the arm with radius 3, so the wizard is told a diameter of 6.
  EXPECT_DOUBLE_EQ(wizard.diameter, 6);
  // The stored offset of this probe is 120 in Z. During the run the arm reports 0.
  EXPECT_EQ(ArmProbe().offsetZ, 0) << "no tip offset during the run";
  EXPECT_FALSE(manager.PrepareProbeForCalibration(0, &wizard, &error));
  EXPECT_EQ(Text(error), "Probe calibration already started.");
  stArvoPos position{};
  position.origin[0] = 42;
  EXPECT_TRUE(manager.ForwardPositionToWizard(position));
  EXPECT_EQ(wizard.positions.load(), 1);
  EXPECT_EQ(wizard.lastFrame03, 42);
  position.errorCode = 2;
  // The return value says that the run has taken the position, not that the wizard saw it. A
  // record with an error code is taken but not passed on, so the count stays at 1.
  EXPECT_TRUE(manager.ForwardPositionToWizard(position));
  EXPECT_EQ(wizard.positions.load(), 1) << "error records are not forwarded";
  manager.RestoreProbeFromCalibration();
  EXPECT_FALSE(manager.ForwardPositionToWizard(position));
  // The manager holds a reference to the wizard during the run. One reference left is the state
  // the wizard began with.
  EXPECT_EQ(wizard.references.load(), 1u) << "released";
}

TEST_F(ProbeManager, APreparationWhoseProbeCannotBeSetLeavesNoRunPrepared) {
  ASSERT_TRUE(manager.LoadDatabase(nullptr));
  ASSERT_TRUE(handler.Cmd_StartStreamMode());
  FakeWizard wizard;
  // The callback runs inside PrepareProbeForCalibration, after the wizard has been given the
  // probe's data and before the arm is set. The preparation therefore fails half-way and has to
  // undo what it has already done. TearDown calls Shutdown on the handler once more.
  wizard.onProbeInfo = [&] { handler.Shutdown(); };  // the arm handler stops mid-way
  BSTR error = nullptr;
  EXPECT_FALSE(manager.PrepareProbeForCalibration(0, &wizard, &error));
  EXPECT_EQ(Text(error), "Probe calibration can not be done in this operating mode.");
  EXPECT_FALSE(manager.IsCalibrationRunning());
  stArvoPos position{};
  // False tells the caller that no run took the position. If the failed preparation were still
  // marked as running, positions would go to it and be lost to the normal path.
  EXPECT_FALSE(manager.ForwardPositionToWizard(position)) << "positions are not swallowed";
  EXPECT_EQ(wizard.references.load(), 1u) << "released";
}

TEST_F(ProbeManager, ThePathNeedsAFolder) {
  // This manager never had Initialise called, so it has no folder. The load fails with a message
  // before any file or arm probe is used.
  cArvoProbeManager unset(&handler);
  BSTR error = nullptr;
  EXPECT_FALSE(unset.LoadDatabase(&error));
  EXPECT_EQ(Text(error), "Probe settings file name is empty.");
  MString path;
  // Only the extension is passed in; the folder comes from Initialise and the number from the arm.
  ASSERT_TRUE(manager.GetDatabasePath(path, _T("prb")));
  EXPECT_EQ(path, T(folder + "002468.prb"));
}

}  // namespace
