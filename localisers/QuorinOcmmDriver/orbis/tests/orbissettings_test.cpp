// Purpose: the server settings document in its two forms: the keys and defaults of the
// settings form and of the whole-object form typed in from the document's key table, both
// round trips, each form read as the other, a table of missing and malformed keys, and the
// diagnostic access word, which reaches only the whole-object form and comes from protected
// configuration.
#include "localisers/QuorinOcmmDriver/orbis/orbissettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "localisers/QuorinOcmmDriver/orbis/orbisaccessword.h"
#include "localisers/QuorinOcmmDriver/orbis/tests/support/settingsdoc.h"
#include "platform/files/path.h"

namespace {

using otest::Key;

// Writes into an empty archive and returns its text. SetContents gets false where an archive is to
// be written and true where it is to be read. A result other than the expected one is recorded as
// a test failure, but the text is still returned.
std::string SettingsForm(ORBISSettings& settings, int expected = 0) {
  KArchiveXML archive;
  archive.SetContents("", false);
  EXPECT_EQ(settings.WriteSettings(archive), expected);
  return archive.GetContents();
}

std::string WholeForm(ORBISSettings& settings) {
  KArchiveXML archive;
  archive.SetContents("", false);
  EXPECT_EQ(settings.WriteObject(archive), 0);
  return archive.GetContents();
}

// Returns the read result unchecked, since several tests expect a failure and then look at what
// was read in spite of it.
int ReadSettingsForm(ORBISSettings& settings, const std::string& document) {
  KArchiveXML archive;
  archive.SetContents(document, true);
  return settings.ReadSettings(archive);
}

int ReadWholeForm(ORBISSettings& settings, const std::string& document) {
  KArchiveXML archive;
  archive.SetContents(document, true);
  return settings.ReadObject(archive);
}

// The settings form of a default document: the 44 keys in order (objects without text).
const std::vector<Key> kSettingsForm = {
    {"ParvoIpAddress", "127.0.0.1"}, {"ParvoIpMask", "255.255.255.255"},
    {"DiagnosticMode", "0"}, {"DiagnosticLevel", "0"}, {"TriggerAveraging", "6"},
    {"TriggerPointDelay_s", "0"}, {"MeasurementFrequency", "10"}, {"OptimizeNbrMarkers", "12"},
    {"AutoStart", "true"}, {"SendInvisiblesAsOrigin", "true"}, {"WindowsBeepOnTrigger", "false"},
    {"ShutDownOnTCPDisconnect", "false"}, {"CameraSetup", ""}, {"Halcy", ""},
    {"VexscanProbe", ""}, {"UserDefProbe", ""}, {"ProbeSelection", ""},
    {"DynamicReference", ""}, {"ImageMode", ""}, {"Script", ""}, {"Temperatures", ""},
    {"ParvoIpAddress_AL", "16"}, {"ParvoIpMask_AL", "16"}, {"DiagnosticMode_AL", "16"},
    {"DiagnosticLevel_AL", "16"}, {"TriggerAveraging_AL", "32"},
    {"TriggerPointDelay_s_AL", "64"}, {"MeasurementFrequency_AL", "32"},
    {"OptimizeNbrMarkers_AL", "32"}, {"AutoStart_AL", "32"}, {"SendInvisiblesAsOrigin_AL", "32"},
    {"WindowsBeepOnTrigger_AL", "16"}, {"ShutDownOnTCPDisconnect_AL", "64"},
    {"CameraSetup_AL", "0"}, {"Halcy_AL", "32"}, {"VexscanProbe_AL", "16"},
    {"UserDefProbe_AL", "32"}, {"ProbeSelection_AL", "32"}, {"DynamicReference_AL", "16"},
    {"ImageMode_AL", "16"}, {"Script_AL", "32"}, {"Temperatures_AL", "16"},
    {"TipDatabase_AL", "32"}, {"LanguageSelection_AL", "32"},
};

// The class id is kept as text because it is compared with an XML attribute.
struct MemberClass {
  const char* key;
  const char* type;
  const char* classId;
};

// The nine object members, whose children do not show in the key table, are recognised by these
// two attributes. The ProbeSelection entry holds for the settings form only; the whole-object form
// writes class 926 under the same key.
const MemberClass kMembers[] = {
    {"CameraSetup", "KCameraSetup", "929"},       {"Halcy", "KProbeSettings", "901"},
    {"VexscanProbe", "VexscanProbeSettings", "922"}, {"UserDefProbe", "KUserProbeSettings", "925"},
    {"ProbeSelection", "KProbeSelectionRedux", "924"}, {"DynamicReference", "KDynRefSettings", "903"},
    {"ImageMode", "KImageModeSettings", "904"},   {"Script", "KScriptSettings", "918"},
    {"Temperatures", "KTemperatureSettings", "906"},
};

// A document that differs from the defaults in values of its own, of members and their access
// levels, and in the probe selection and the toolbar.
ORBISSettings ChangedDocument() {
  ORBISSettings settings;
  // The setters take an access level by pointer and store it along with the value. 192 differs
  // from the default levels 16, 32 and 64, so a level lost on the way is noticed.
  const int level = 192;
  settings.GetHalcy().SetScanButtonMode(3, &level);
  settings.GetVexscanProbe().SetUseInternalTriggers(true);
  settings.GetVexscanProbe().SetInternalTriggerCyclePeriod_us(40000);
  settings.GetToolbarConfiguration().SetEnableJump(0, &level);
  KProbeSelection& selection = settings.GetProbeSelection();
  selection.SetSelectedUserDefinedProbe("wand");
  selection.SetSelectedProbeType(1);
  selection.SetSelectedHalcySerialNumber("H-1");
  selection.SetSelectedActiveProbe("H-1", 0, &level);
  // The default location is 1, so 0 tells a location that was carried over from one that was
  // reset.
  selection.SetProbeModelsLocation(0, 0);
  auto model = std::make_unique<KUnifiedHalcyModel>();
  model->SetTipRadius(1.5);
  model->SetMarkers(VectorArray(1.0, 3));
  selection.SetProbeModel(0, std::move(model));
  KCameraSetup setup;
  KCameraSpecificSettings camera;
  camera.SetCameraSerialNumber("C-1");
  camera.SetSelected(true);
  setup.AddOrReplaceCameraSettings(camera);
  // A level other than 192 shows that the camera setup keeps its own one.
  const int cameraLevel = 5;
  settings.SetCameraSetup(setup, &cameraLevel);
  // This has to be a copy: selection refers into settings, and the read below overwrites that very
  // member.
  const KProbeSelection kept = selection;
  // A value of the document's own, through its settings form.
  std::string text = otest::WithText(SettingsForm(settings), "", "TriggerAveraging", "9");
  // Levels are edited as text like values; 48 replaces the default 16.
  text = otest::WithText(text, "", "ParvoIpAddress_AL", "48");
  // The edited text goes back into the same object, which leaves everything else as it was set
  // above, apart from the probe selection restored next.
  EXPECT_EQ(ReadSettingsForm(settings, text), 0);
  settings.GetProbeSelection() = kept;  // the settings form carried the reduced part only
  return settings;
}

// Comparing whole vectors checks the order and the absence of extra keys as well as the texts. The
// 44 keys are 21 values and 23 levels, since TipDatabase and LanguageSelection have a level but no
// value.
TEST(OrbisSettingsForm, ADefaultDocumentWritesTheKeyTable) {
  ORBISSettings settings;
  const std::string document = SettingsForm(settings);
  EXPECT_EQ(otest::ChildrenOf(document, ""), kSettingsForm);
  for (const MemberClass& member : kMembers) {
    EXPECT_EQ(otest::AttributeOf(document, member.key, "type"), member.type) << member.key;
    EXPECT_EQ(otest::AttributeOf(document, member.key, "classID"), member.classId) << member.key;
  }
  // Starting at -1 proves that the getter stored the 0, and that it was not simply left over.
  int level = -1;
  settings.GetCameraSetup(&level);
  EXPECT_EQ(level, 0);
}

// The whole-object form has 46 keys: the 44 of the settings form and the two for the toolbar. The
// full selection takes the place of the reduced one and is not appended, otherwise the key would
// appear twice.
TEST(OrbisSettingsForm, TheWholeObjectRewritesTheSelectionInPlaceAndAddsTheToolbar) {
  ORBISSettings settings;
  const std::string document = WholeForm(settings);
  std::vector<Key> expected = kSettingsForm;
  expected.push_back({"ToolbarConfiguration", ""});
  expected.push_back({"ToolbarConfiguration_AL", "32"});
  EXPECT_EQ(otest::ChildrenOf(document, ""), expected);  // one "ProbeSelection", in 17th place
  EXPECT_EQ(otest::AttributeOf(document, "ProbeSelection", "classID"), "926");
  EXPECT_EQ(otest::AttributeOf(document, "ProbeSelection", "type"), "KProbeSelection");
  EXPECT_EQ(otest::AttributeOf(document, "ToolbarConfiguration", "classID"), "914");
  // ProbeModelLocation_AL and ProbeModelsLocation_AL differ by one letter and are both part of the
  // format. With no model set, no key for a model object appears.
  const std::vector<Key> selection = {
      {"SelectedUserDefinedProbe", ""}, {"SelectedProbeType", "0"},
      {"SelectedProbeType_AL", "32"}, {"SelectedUserDefinedProbe_AL", "32"},
      {"SelectedHalcySerialNumber", ""}, {"SelectedVexscanProbeSerialNumber", ""},
      {"SelectedActiveProbeSerialNumber", ""}, {"ProbeModelType", "3"},
      {"ProbeModelsLocation0", "1"}, {"ProbeModelsLocation1", "1"}, {"ProbeModelsLocation2", "1"},
      {"ProbeModelLocation_AL", "32"}, {"ProbeModels_AL", "32"},
      {"SelectedHalcySerialNumber_AL", "32"}, {"SelectedVexscanProbeSerialNumber_AL", "32"},
      {"SelectedActiveProbeSerialNumber_AL", "32"}, {"ProbeModelsLocation_AL", "32"},
  };
  EXPECT_EQ(otest::ChildrenOf(document, "ProbeSelection"), selection);
}

TEST(OrbisSettingsForm, TheWholeObjectRoundTripsEveryMember) {
  ORBISSettings changed = ChangedDocument();
  const std::string document = WholeForm(changed);
  ORBISSettings read;
  ASSERT_EQ(ReadWholeForm(read, document), 0);
  // Comparing the two texts covers every member that is written, but a member the writer left out
  // would be missing from both. The getters below catch that case.
  EXPECT_EQ(WholeForm(read), document);
  // The level starts at a value other than 192, so the check after the call shows that the access
  // level was read back too.
  int level = 0;
  EXPECT_EQ(read.GetHalcy().GetScanButtonMode(&level), 3);
  EXPECT_EQ(level, 192);
  EXPECT_EQ(read.GetToolbarConfiguration().GetEnable(CToolbarConfig::kEnableJump, &level), 0);
  EXPECT_EQ(level, 192);
  EXPECT_EQ(read.GetProbeSelection().GetSelectedActiveProbeSerialNumber(), "H-1");
  // GetProbeModel hands out a base pointer. The cast checks that reading rebuilt the concrete
  // model class, with its tip radius and its three marker columns.
  auto* model = dynamic_cast<KUnifiedHalcyModel*>(read.GetProbeSelection().GetProbeModel(0));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetTipRadius(), 1.5);
  EXPECT_EQ(model->GetMarkers().GetColumns(), 3);
  read.GetCameraSetup(&level);
  EXPECT_EQ(level, 5);
  EXPECT_EQ(read.GetCameraSetup().GetSelectedCameraSettings().GetCameraSerialNumber(), "C-1");
  // Index 4 is the fifth key of the table; its 9 entered the object through the edited text in
  // ChangedDocument.
  EXPECT_EQ(otest::ChildrenOf(document, "")[4], (Key{"TriggerAveraging", "9"}));
}

// Of the selection, the user-defined probe and the probe type survive. The rest comes back at its
// defaults: an empty serial number, location 1 where the changed document had 0, and no model. The
// toolbar equals a new one although its jump button had been changed.
TEST(OrbisSettingsForm, TheSettingsFormCarriesTheReducedSelectionAndNoToolbar) {
  ORBISSettings changed = ChangedDocument();
  const std::string document = SettingsForm(changed);
  ORBISSettings read;
  ASSERT_EQ(ReadSettingsForm(read, document), 0);
  EXPECT_EQ(SettingsForm(read), document);
  const KProbeSelection& selection = read.GetProbeSelection();
  EXPECT_EQ(selection.GetSelectedUserDefinedProbe(), "wand");
  EXPECT_EQ(selection.GetSelectedProbeType(), 1);
  EXPECT_EQ(selection.GetSelectedHalcySerialNumber(), "");
  EXPECT_EQ(selection.GetActiveProbeType(), 3);
  EXPECT_EQ(selection.GetProbeModelsLocation(0), 1);
  EXPECT_EQ(selection.GetProbeModel(0), nullptr);
  EXPECT_FALSE(read.GetToolbarConfiguration() != CToolbarConfig());
  EXPECT_EQ(read.GetHalcy().GetScanButtonMode(), 3);
}

// A wrong form is reported by the return code but does not stop the reading, so callers can get an
// error together with a largely filled object. The code tells the direction: 90000 for a settings
// form read as whole object, 90002 for the reverse.
TEST(OrbisSettingsForm, EachFormReadAsTheOtherFailsButReadsEveryOtherValue) {
  ORBISSettings changed = ChangedDocument();
  ORBISSettings asWhole;
  EXPECT_EQ(ReadWholeForm(asWhole, SettingsForm(changed)), 90000);
  EXPECT_EQ(otest::ChildrenOf(SettingsForm(asWhole), "")[4], (Key{"TriggerAveraging", "9"}));
  EXPECT_EQ(asWhole.GetHalcy().GetScanButtonMode(), 3);

  ORBISSettings asSettings;
  EXPECT_EQ(ReadSettingsForm(asSettings, WholeForm(changed)), 90002);
  EXPECT_EQ(asSettings.GetHalcy().GetScanButtonMode(), 3);
  // The user-defined probe is present in both forms, yet it is not taken over: a selection of the
  // other form is refused as a unit, not key by key.
  EXPECT_EQ(asSettings.GetProbeSelection().GetSelectedUserDefinedProbe(), "");
  EXPECT_EQ(asSettings.GetProbeSelection().GetSelectedHalcySerialNumber(), "");
}

// One edit of the prepared document, the result that reading it must give, and keys to look for
// when the object is written again.
struct EditCase {
  const char* name;
  std::function<std::string(const std::string&)> edit;  // of the changed settings form
  int expected;
  std::vector<Key> keys;  // as the document then writes them
};

// Removes the keys one after another, each from the result of the step before. The empty path
// restricts this to the top level of the document.
std::string Remove(const std::string& document, std::initializer_list<const char*> keys) {
  std::string edited = document;
  for (const char* key : keys) edited = otest::WithoutKey(edited, "", key);
  return edited;
}

TEST(OrbisSettingsForm, MissingAndMalformedKeys) {
  ORBISSettings base = ChangedDocument();
  // The edits start from values that differ from the defaults, so a key that kept its previous
  // value can be told from one that was reset. The level 99, for example, is neither the mask's
  // default 16 nor the shut-down option's 64.
  std::string prepared = SettingsForm(base);
  prepared = otest::WithText(prepared, "", "ParvoIpMask", "255.0.0.0");
  prepared = otest::WithText(prepared, "", "ParvoIpMask_AL", "99");
  prepared = otest::WithText(prepared, "", "ShutDownOnTCPDisconnect", "true");
  prepared = otest::WithText(prepared, "", "ShutDownOnTCPDisconnect_AL", "99");
  // Three outcomes are covered. Without the mask and its level, both keep their previous values
  // and the read succeeds. If either shut-down key is missing, the option becomes false, even
  // where the document still says true, and its level stays 99; that also succeeds. The remaining
  // cases return 90002, yet keys such as TriggerAveraging still hold their values. Class 922 is
  // the one VexscanProbe uses, so Halcy, which is 901, must reject it.
  const EditCase cases[] = {
      {"no mask", [](const std::string& d) { return Remove(d, {"ParvoIpMask", "ParvoIpMask_AL"}); },
       0, {{"ParvoIpMask", "255.0.0.0"}, {"ParvoIpMask_AL", "99"}}},
      {"no shut-down value", [](const std::string& d) { return Remove(d, {"ShutDownOnTCPDisconnect"}); },
       0, {{"ShutDownOnTCPDisconnect", "false"}, {"ShutDownOnTCPDisconnect_AL", "99"}}},
      {"no shut-down level",
       [](const std::string& d) { return Remove(d, {"ShutDownOnTCPDisconnect_AL"}); }, 0,
       {{"ShutDownOnTCPDisconnect", "false"}, {"ShutDownOnTCPDisconnect_AL", "99"}}},
      {"no tip database level", [](const std::string& d) { return Remove(d, {"TipDatabase_AL"}); },
       90002, {{"TipDatabase_AL", "32"}, {"TriggerAveraging", "9"}}},
      {"no language level", [](const std::string& d) { return Remove(d, {"LanguageSelection_AL"}); },
       90002, {{"LanguageSelection_AL", "32"}, {"ParvoIpAddress_AL", "48"}}},
      {"no trigger averaging", [](const std::string& d) { return Remove(d, {"TriggerAveraging"}); },
       90002, {{"TriggerAveraging", "9"}, {"ParvoIpAddress_AL", "48"}}},
      {"tactile probe of the scanner probe's class",
       [](const std::string& d) { return otest::WithAttribute(d, "Halcy", "classID", "922"); },
       90002, {{"TriggerAveraging", "9"}}},
      {"tactile probe without a key",
       [](const std::string& d) { return otest::WithoutKey(d, "Halcy", "ScanButtonMode_AL"); },
       90002, {{"TriggerAveraging", "9"}}},
      {"no camera setup", [](const std::string& d) { return Remove(d, {"CameraSetup"}); }, 90002,
       {{"CameraSetup_AL", "5"}}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    ORBISSettings read;
    // The intact document is read first to give the object its previous values. The edited one
    // then goes into the same object, because a fresh one could not show what is kept.
    ASSERT_EQ(ReadSettingsForm(read, prepared), 0);
    // Clearing here makes sure that the last chain entry checked below comes from the second read.
    otest::ClearChain();
    EXPECT_EQ(ReadSettingsForm(read, c.edit(prepared)), c.expected);
    // The newest entry is at the back of the chain and must match the returned code.
    if (c.expected != 0) EXPECT_EQ(otest::Chain().back(), c.expected);
    // The object is judged by what it writes, so values without a getter in this test, such as the
    // levels, can be checked as well.
    const std::vector<Key> written = otest::ChildrenOf(SettingsForm(read), "");
    for (const Key& key : c.keys) {
      EXPECT_NE(std::find(written.begin(), written.end(), key), written.end()) << key.name;
    }
    // A member that failed keeps its previous values.
    EXPECT_EQ(read.GetHalcy().GetScanButtonMode(), 3);
  }
}

// Works on the file that holds the configured access word. Its folder is created before each test
// so that Configure can write there.
class AccessWord : public testing::Test {
 protected:
  void SetUp() override {
    path = platform::MapPath(kOrbisAccessWordFile);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  }
  void Configure(const std::string& word, mode_t mode) const {
    // The stream is a temporary and closes at the end of this statement, so the word is on disk
    // before the mode changes. The line break is not part of the word: OrbisDiagnosticAccessWord
    // returns it without one.
    std::ofstream(path) << word << "\n";
    // The mode is set explicitly because the one a new file gets depends on the umask of the
    // process.
    chmod(path.c_str(), mode);
  }
  // Puts the text into the DiagnosticMode key of a default document and reports whether reading it
  // turned the mode on. The read result is dropped, as only the mode matters to the callers.
  static bool ModeAfterReading(const std::string& text) {
    ORBISSettings settings;
    const std::string document =
        otest::WithText(SettingsForm(settings), "", "DiagnosticMode", text);
    ReadSettingsForm(settings, document);
    return settings.GetDiagnosticMode();
  }
  std::string path;
};

// The word must match exactly: another case or a trailing space leaves the mode off.
TEST_F(AccessWord, OnlyTheShippedWordTurnsTheModeOnAndTheFileNeverHoldsIt) {
  EXPECT_TRUE(ModeAfterReading("vandelo"));
  EXPECT_FALSE(ModeAfterReading("0"));
  EXPECT_FALSE(ModeAfterReading("VANDELO"));
  EXPECT_FALSE(ModeAfterReading("vandelo "));
  EXPECT_FALSE(ModeAfterReading(""));
  // Leaving the key out is an error, unlike a wrong word, but the mode is off in both cases.
  ORBISSettings missing;
  EXPECT_EQ(ReadSettingsForm(missing, otest::WithoutKey(SettingsForm(missing), "",
                                                        "DiagnosticMode")),
            90002);
  EXPECT_FALSE(missing.GetDiagnosticMode());

  ORBISSettings on;
  ASSERT_EQ(ReadSettingsForm(on, otest::WithText(SettingsForm(on), "", "DiagnosticMode",
                                                 "vandelo")),
            0);
  ASSERT_TRUE(on.GetDiagnosticMode());
  // Index 2 is DiagnosticMode. The whole-object form passes the word itself on, so a reader of
  // that form can turn the mode on as well.
  EXPECT_EQ(otest::ChildrenOf(WholeForm(on), "")[2], (Key{"DiagnosticMode", "vandelo"}));
  const std::string file = SettingsForm(on);
  // The settings form writes 0 even while the mode is on. Reading such a file back therefore
  // leaves the mode off, and it has to be requested again with the word.
  EXPECT_EQ(otest::ChildrenOf(file, "")[2], (Key{"DiagnosticMode", "0"}));
  // Searching the whole text makes sure the word has not slipped into another key or an attribute
  // either.
  EXPECT_EQ(file.find("vandelo"), std::string::npos);
}

// Mode 0600 leaves the file readable by its owner only, which is what lets the word count. It
// replaces the shipped word and does not add to it, so the shipped one stops working.
TEST_F(AccessWord, AConfiguredWordReplacesTheShippedOne) {
  Configure("quokkas", 0600);
  EXPECT_EQ(OrbisDiagnosticAccessWord(), "quokkas");
  EXPECT_TRUE(ModeAfterReading("quokkas"));
  EXPECT_FALSE(ModeAfterReading("vandelo"));
}

// With mode 0644 group and others may read the file, and the configured word is then not accepted.
// DiagnosticMode stays 0 in the whole-object form too.
TEST_F(AccessWord, AWordOthersMayReadIsNoWord) {
  Configure("quokkas", 0644);
  EXPECT_EQ(OrbisDiagnosticAccessWord(), "");
  EXPECT_FALSE(ModeAfterReading("quokkas"));
  EXPECT_FALSE(ModeAfterReading(""));
  ORBISSettings settings;
  EXPECT_EQ(otest::ChildrenOf(WholeForm(settings), "")[2], (Key{"DiagnosticMode", "0"}));
}

}  // namespace
