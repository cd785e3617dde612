// Purpose: the camera setup and the hardware configuration the server reports: the setup's
// placeholder, add-or-replace and archive (XML only), the configuration's archive with its
// tolerated and required keys, and the reconciliation of a setup with the connected cameras,
// each case worked out by hand from the rules.
#include "localisers/QuorinOcmmDriver/orbis/kcamerasetup.h"

#include <gtest/gtest.h>

#include <sstream>

#include "localisers/QuorinOcmmDriver/k/karchivem.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "localisers/QuorinOcmmDriver/orbis/orbishardwareconfiguration.h"
#include "localisers/QuorinOcmmDriver/orbis/tests/support/settingsdoc.h"

namespace {

using otest::Key;

// Builds one entry from the four properties the cases vary. Name and jump file keep their
// defaults, so a test that depends on those must set them itself.
KCameraSpecificSettings Camera(const std::string& serial, int priority, bool selected = false,
                               bool available = true) {
  KCameraSpecificSettings camera;
  camera.SetCameraSerialNumber(serial);
  camera.SetPriority(priority);
  camera.SetSelected(selected);
  camera.SetIsAvailable(available);
  return camera;
}

// Per valid entry: serial, priority, S(elected), A(vailable).
std::string Describe(const KCameraSetup& setup) {
  std::string text;
  // GetCount() bounds the loop, not the size of the array, because an empty setup still has a
  // placeholder entry to hand out that must not be printed.
  for (int i = 0; i < setup.GetCount(); ++i) {
    const KCameraSpecificSettings& c = setup.GetCameras()[i];
    // Serial A with priority 0, selected and available, gives "A:0SA ". The blank after each entry
    // is part of the expected strings, and entries appear in the order the setup stores them.
    text += c.GetCameraSerialNumber() + ":" + std::to_string(c.GetPriority()) +
            (c.GetSelected() ? "S" : "") + (c.GetIsAvailable() ? "A" : "") + " ";
  }
  return text;
}

// Asking for the selected camera of an empty setup yields a reference to a default entry,
// available and with priority 0. The count stays 0, so handing it out does not add it.
TEST(CameraSetup, AnEmptySetupHandsOutAPlaceholderItNeverWrites) {
  KCameraSetup setup;
  const KCameraSpecificSettings& placeholder = setup.GetSelectedCameraSettings();
  EXPECT_TRUE(placeholder.GetIsAvailable());
  EXPECT_EQ(placeholder.GetPriority(), 0);
  EXPECT_EQ(setup.GetCount(), 0);
  const std::string document = otest::Written(setup);
  // Even with no cameras the archive gets an entry element and its companion key. The entry
  // element has no children, which shows that the placeholder's values stay out of the document.
  EXPECT_EQ(otest::ChildrenOf(document, "Obj"),
            (std::vector<Key>{{"CameraSpecificSettings", ""}, {"CameraSpecificSettings_AL", "16"}}));
  EXPECT_TRUE(otest::ChildrenOf(document, "Obj/CameraSpecificSettings").empty());
  // Looking up a serial number has no such fallback: an unknown one throws instead of returning
  // the placeholder.
  EXPECT_THROW(KCameraSetup().GetCameraSettings("x"), std::out_of_range);
}

// The serial number is the key, and selection is exclusive: adding a selected entry takes the
// selection from the one that had it.
TEST(CameraSetup, AddOrReplaceKeepsOneSelectedEntry) {
  KCameraSetup setup;
  setup.AddOrReplaceCameraSettings(Camera("A", 0, true));
  setup.AddOrReplaceCameraSettings(Camera("B", 1));
  EXPECT_EQ(Describe(setup), "A:0SA B:1A ");
  // B is already at the second position, so it is replaced there: its priority goes from 1 to 4,
  // it gains the selection and A loses it. The count stays at two.
  setup.AddOrReplaceCameraSettings(Camera("B", 4, true));
  EXPECT_EQ(Describe(setup), "A:0A B:4SA ");
  setup.AddOrReplaceCameraSettings(Camera("C", 2));
  EXPECT_EQ(setup.GetCount(), 3);
  // Reading into a fresh setup shows that entries, order and selection all come from the document.
  // B is the second of three entries, so a reader that fell back to the first one would fail here.
  KCameraSetup read;
  ASSERT_EQ(otest::ReadInto(read, otest::Written(setup)), 0);
  EXPECT_TRUE(read == setup);
  EXPECT_EQ(read.GetSelectedCameraSettings().GetCameraSerialNumber(), "B");
}

// Each path goes through a write and a read. One with a backslash comes back as "default" and the
// read still returns 0, while forward slashes and bare names survive unchanged.
TEST(CameraSetup, JumpFilesWithABackslashReadAsDefault) {
  for (const auto& [file, expected] : std::vector<std::pair<std::string, std::string>>{
           {"C:\\points\\a.dat", "default"}, {"points/a.dat", "points/a.dat"}, {"a", "a"}}) {
    KCameraSpecificSettings camera;
    camera.SetCameraJumpFile(file);
    KCameraSpecificSettings read;
    ASSERT_EQ(otest::ReadInto(read, otest::Written(camera)), 0);
    EXPECT_EQ(read.GetCameraJumpFile(), expected);
  }
}

// Both directions are refused with their own code when the archive is of another kind. The refusal
// comes before any effect: nothing reaches the output stream, and the setup still has its one
// camera after the failed read.
TEST(CameraSetup, OnlyTheXmlArchive) {
  KCameraSetup setup;
  setup.AddOrReplaceCameraSettings(Camera("A", 0));
  KArchiveM text;
  std::ostringstream out;
  text.SelectOutputStream(&out);
  EXPECT_EQ(setup.WriteObject(text), 92902);
  EXPECT_EQ(out.str(), "");
  std::istringstream in("");
  text.SelectInputStream(&in);
  EXPECT_EQ(setup.ReadObject(text), 92903);
  EXPECT_EQ(setup.GetCount(), 1);
}

// The configuration's keys as the server sends them, written from its key table.
std::string ConfigurationKeys(const std::string& without = "") {
  // Renders a string list as the archive does, one element per entry, numbered from 0: A and B
  // become value0 and value1.
  const auto list = [](const std::vector<std::string>& serials) {
    std::string inner;
    for (std::size_t i = 0; i < serials.size(); ++i) {
      inner += "<value" + std::to_string(i) + ">" + serials[i] + "</value" + std::to_string(i) +
               ">\r\n";
    }
    return inner;
  };
  // Each key is paired with its complete element, lists included, so that leaving a key out
  // removes its nested values as well and the rest stays well formed.
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"MaxScanningRateInHz", "<MaxScanningRateInHz>250</MaxScanningRateInHz>\r\n"},
      {"TotalNumberOfLeds", "<TotalNumberOfLeds>42</TotalNumberOfLeds>\r\n"},
      {"ActiveCameraSerialNumber", "<ActiveCameraSerialNumber>B</ActiveCameraSerialNumber>\r\n"},
      {"ActiveProbeSerialNumber", "<ActiveProbeSerialNumber>V-1</ActiveProbeSerialNumber>\r\n"},
      {"ActiveProbeTipRadius", "<ActiveProbeTipRadius>1.5</ActiveProbeTipRadius>\r\n"},
      {"ActiveProbeTipNumber", "<ActiveProbeTipNumber>3</ActiveProbeTipNumber>\r\n"},
      {"VexscanCameraSerialNumber",
       "<VexscanCameraSerialNumber>B</VexscanCameraSerialNumber>\r\n"},
      {"ConnectedCameraSerialNumbers", "<ConnectedCameraSerialNumbers>\r\n" + list({"A", "B"}) +
                                           "</ConnectedCameraSerialNumbers>\r\n"},
      {"ConnectedHalcyList", "<ConnectedHalcyList>\r\n" + list({"H-1"}) + "</ConnectedHalcyList>\r\n"},
      {"ConnectedVexscanProbeList", "<ConnectedVexscanProbeList>\r\n" + list({"V-1"}) +
                                        "</ConnectedVexscanProbeList>\r\n"},
  };
  std::string inner;
  for (const auto& [key, element] : keys) {
    if (key != without) inner += element;
  }
  return inner;
}

// Wraps the keys in an object element with its class name and number. ReadObject also accepts them
// without this wrapping, which has a test of its own below.
std::string Configuration(const std::string& without = "") {
  return otest::Document(otest::ObjectElement("Obj", "OrBisHardwareConfiguration", 1591,
                                              ConfigurationKeys(without)));
}

TEST(HardwareConfiguration, ReadsTheServersDocument) {
  OrBisHardwareConfiguration configuration;
  ASSERT_EQ(otest::ReadInto(configuration, Configuration()), 0);
  EXPECT_EQ(configuration.GetTotalNumberOfLeds(), 42u);
  EXPECT_EQ(configuration.GetMaxScanningRateInHz(), 250.0);
  EXPECT_EQ(configuration.GetActiveProbeTipNumber(), 3);
  EXPECT_EQ(configuration.GetNumberOfConnectedCameras(), 2);
  EXPECT_TRUE(configuration.IsCameraConnected("B"));
  // Serial numbers are compared with case, so "b" does not match the connected "B".
  EXPECT_FALSE(configuration.IsCameraConnected("b"));
  // The active probe is V-1, which is in the Vexscan list and not in the Halcy list, where only
  // H-1 stands.
  EXPECT_TRUE(configuration.ActiveProbeIsVexscanProbe());
  EXPECT_FALSE(configuration.ActiveProbeIsHalcy());
  // It writes the same keys back.
  OrBisHardwareConfiguration again;
  // Comparing the two written texts covers each key the configuration writes, including those
  // without a getter check above.
  ASSERT_EQ(otest::ReadInto(again, otest::Written(configuration)), 0);
  EXPECT_EQ(otest::Written(again), otest::Written(configuration));
}

TEST(HardwareConfiguration, ReadsTheKeysDirectlyUnderTheRootAsTheServerSendsThem) {
  KArchiveXML archive;
  // Here the keys are children of the document's root with no object element between, and the
  // configuration is read straight from the archive.
  ASSERT_EQ(archive.SetContents(otest::Document(ConfigurationKeys()), true), 0);
  OrBisHardwareConfiguration configuration;
  ASSERT_EQ(configuration.ReadObject(archive), 0);
  EXPECT_EQ(configuration.GetNumberOfConnectedCameras(), 2);
  EXPECT_EQ(configuration.GetNumberOfConnectedVexscanProbes(), 1);
  EXPECT_EQ(configuration.GetTotalNumberOfLeds(), 42u);
}

// An expected value of 0 marks a key that may be absent; another value is the code the read
// returns without it.
struct MissingCase {
  const char* key;
  int expected;
};

TEST(HardwareConfiguration, MissingKeys) {
  const MissingCase cases[] = {
      {"VexscanCameraSerialNumber", 0}, {"ActiveProbeTipNumber", 0},
      {"ActiveProbeTipRadius", 0},      {"TotalNumberOfLeds", 1100},
      {"ActiveCameraSerialNumber", 1100}, {"ActiveProbeSerialNumber", 1100},
      {"MaxScanningRateInHz", 1100},    {"ConnectedCameraSerialNumbers", 1100},
      {"ConnectedHalcyList", 1100},     {"ConnectedVexscanProbeList", 1100},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.key);
    OrBisHardwareConfiguration configuration;
    configuration.SetVexscanCameraSerialNumber("kept");
    // The error chain outlives a read, so it is emptied before each case to keep codes of the
    // previous one out of the check.
    otest::ClearChain();
    EXPECT_EQ(otest::ReadInto(configuration, Configuration(c.key)), c.expected);
    // Looks at the code next to the end of the chain. With fewer than two codes the unsigned
    // subtraction wraps round and at() throws, so a short chain fails the test instead of reading
    // outside it.
    if (c.expected) EXPECT_EQ(otest::Chain().at(otest::Chain().size() - 2), 159100);
  }
  // The tolerated keys differ in what their absence does: the camera serial number keeps its
  // earlier value, while the two probe tip values are reset to defaults.
  OrBisHardwareConfiguration configuration;
  configuration.SetVexscanCameraSerialNumber("kept");
  ASSERT_EQ(otest::ReadInto(configuration, Configuration("VexscanCameraSerialNumber")), 0);
  // Index 6 is the seventh key in the order the configuration writes them, so this check also
  // depends on that order.
  EXPECT_EQ(otest::ChildrenOf(otest::Written(configuration), "Obj")[6],
            (Key{"VexscanCameraSerialNumber", "kept"}));
  // The read before this one set the tip number to 3. Getting 12 now shows that a missing key puts
  // in the default and does not keep the old value.
  ASSERT_EQ(otest::ReadInto(configuration, Configuration("ActiveProbeTipNumber")), 0);
  EXPECT_EQ(configuration.GetActiveProbeTipNumber(), 12);
  // In the same way the radius was 1.5 after the previous read and falls back to -1.0.
  ASSERT_EQ(otest::ReadInto(configuration, Configuration("ActiveProbeTipRadius")), 0);
  EXPECT_EQ(configuration.GetActiveProbeTipRadius(), -1.0);
}

// One reconciliation: the setup beforehand, what the configuration reports, then the setup
// afterwards in the form Describe prints and whether a change must be reported.
struct ReconcileCase {
  const char* name;
  std::vector<KCameraSpecificSettings> setup;
  std::vector<std::string> connected;
  std::string active;
  std::string scannerCamera;
  bool scannerProbe;
  std::string expected;
  bool changed;
};

TEST(HardwareConfiguration, UpdateCameraSetup) {
  // New cameras get priorities in list order from 0, and the first is selected if none was. A
  // vanished camera stays in the setup but loses its availability. When the scanner's camera C
  // moves from 2 to 0, A, which held 0, gets C's old 2, so priorities stay distinct; the selection
  // does not move with them.
  const ReconcileCase cases[] = {
      {"two new cameras", {}, {"A", "B"}, "", "", false, "A:0SA B:1A ", true},
      {"nothing new", {Camera("A", 0, true)}, {"A"}, "", "", false, "A:0SA ", false},
      {"a camera comes back", {Camera("A", 0, true, false)}, {"A"}, "", "", false, "A:0SA ", true},
      {"the selected camera goes, the active one takes over",
       {Camera("A", 0, true), Camera("B", 1)}, {"B"}, "B", "", false, "A:0 B:1SA ", true},
      {"the scanner's camera takes priority 0",
       {Camera("A", 0, true), Camera("B", 1), Camera("C", 2)}, {"A", "B", "C"}, "", "C", true,
       "A:2SA B:1A C:0A ", true},
      {"without a scanner probe the priorities stay",
       {Camera("A", 0, true), Camera("C", 2)}, {"A", "C"}, "", "C", false, "A:0SA C:2A ", false},
  };
  for (const ReconcileCase& c : cases) {
    SCOPED_TRACE(c.name);
    KCameraSetup setup;
    for (const auto& camera : c.setup) setup.AddOrReplaceCameraSettings(camera);
    OrBisHardwareConfiguration configuration;
    configuration.GetConnectedCameraSerialNumbers() = c.connected;
    configuration.SetActiveCameraSerialNumber(c.active);
    configuration.SetVexscanCameraSerialNumber(c.scannerCamera);
    // One entry in the Vexscan probe list is enough to bring the scanner's priority rule into
    // play. Without it, naming the scanner's camera has no effect.
    if (c.scannerProbe) configuration.GetConnectedVexscanProbeList() = {"V-1"};
    // Starts at false, so the cases that expect false show that the call does not report a change
    // where it made none.
    bool changed = false;
    configuration.UpdateCameraSetup(setup, changed);
    EXPECT_EQ(Describe(setup), c.expected);
    EXPECT_EQ(changed, c.changed);
  }
  // A new camera gets its name and jump file from its serial number.
  KCameraSetup setup;
  OrBisHardwareConfiguration configuration;
  configuration.GetConnectedCameraSerialNumbers() = {"A"};
  bool changed = false;
  configuration.UpdateCameraSetup(setup, changed);
  EXPECT_EQ(setup.GetCameras()[0].GetCameraName(), "A");
  EXPECT_EQ(setup.GetCameras()[0].GetCameraJumpFile(), "A_points");
}

// With no camera available the call changes nothing, and A stays selected although it is
// unavailable. Once C is available the search passes over A and B, selects C and clears A's
// selection.
TEST(HardwareConfiguration, SelectFirstAvailableCamera) {
  KCameraSetup setup;
  setup.AddOrReplaceCameraSettings(Camera("A", 0, true, false));
  setup.AddOrReplaceCameraSettings(Camera("B", 1, false, false));
  OrBisHardwareConfiguration configuration;
  bool changed = false;
  configuration.SelectFirstAvailableCamera(setup, changed);
  EXPECT_FALSE(changed);
  EXPECT_EQ(Describe(setup), "A:0S B:1 ");
  setup.AddOrReplaceCameraSettings(Camera("C", 2));
  configuration.SelectFirstAvailableCamera(setup, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(Describe(setup), "A:0 B:1 C:2SA ");
}

}  // namespace
