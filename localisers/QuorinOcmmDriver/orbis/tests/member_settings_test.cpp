// Purpose: the member settings of the server settings document, one row per class, against the
// key tables of their description typed in here: a default object writes exactly those keys
// with their defaults, values first and access levels after; a document written by hand with
// every value changed reads back and writes out again unchanged; and a document that lacks one
// key fails with the class's read code unless the key is optional, while every other key is
// still read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "localisers/QuorinOcmmDriver/orbis/ctoolbarconfig.h"
#include "localisers/QuorinOcmmDriver/orbis/kcamerasetup.h"
#include "localisers/QuorinOcmmDriver/orbis/kdynrefsettings.h"
#include "localisers/QuorinOcmmDriver/orbis/kimagemodesettings.h"
#include "localisers/QuorinOcmmDriver/orbis/kprobeselection.h"
#include "localisers/QuorinOcmmDriver/orbis/kprobesettings.h"
#include "localisers/QuorinOcmmDriver/orbis/kscriptsettings.h"
#include "localisers/QuorinOcmmDriver/orbis/ktemperaturesettings.h"
#include "localisers/QuorinOcmmDriver/orbis/kunifiedprobemodel.h"
#include "localisers/QuorinOcmmDriver/orbis/kuserprobesettings.h"
#include "localisers/QuorinOcmmDriver/orbis/tests/support/settingsdoc.h"
#include "localisers/QuorinOcmmDriver/orbis/vexscanprobesettings.h"
#include "localisers/QuorinOcmmDriver/orbis/z540exposurecalculatorsettings.h"

namespace {

using otest::Key;

// One value: its key, its default's text, a changed text, its access level's default text
// (none: no access level).
struct Value {
  const char* key;
  const char* initial;
  const char* changed;
  // A value without a level gets no key ending in _AL at all, neither in the expected keys nor in
  // the documents built from them.
  const char* level = nullptr;
};

// One row of the table drives all the parameterized tests: the keys expected from a default
// object, the document with changed values and the outcome for each missing key are all derived
// from it.
struct ClassCase {
  const char* name;
  std::function<std::unique_ptr<KAnyObject>()> make;
  int classId;
  // The code is expected in the error chain just before its last entry when a required key is
  // missing. It is typed in for each class because it does not always follow from the class id:
  // 925 goes with 92501, not 92500.
  int readCode;
  // The order of the values is part of the expectation, because the written keys are compared as a
  // list.
  std::vector<Value> values;
  // A value and its access level are separate keys, so each must be named here in full if its
  // absence is allowed.
  std::set<std::string> optional;  // keys whose absence is no failure
  // Set for a class that writes its access levels in the opposite order to its values; the values
  // keep their order.
  bool levelsReversed = false;
  // Keys that read otherwise when a key is missing: missing key -> the other key's text.
  std::map<std::string, Key> missingEffects = {};
};

// Each call of the returned function creates a new default object, so nothing read in one check
// can carry over into the next.
template <class T>
std::function<std::unique_ptr<KAnyObject>()> Make() {
  return [] { return std::make_unique<T>(); };
}

// The keys in archive order: the values, then the access levels with "77" as changed text.
std::vector<Key> Keys(const ClassCase& c, bool changed, const std::string& missing = "") {
  std::vector<Key> keys, levels;
  for (const Value& v : c.values) {
    // The key named as missing is not dropped here but keeps its default text, since that is what
    // a fresh object writes after reading a document without it. For KProbeSettings with
    // ProbeVolume missing, ProbeVolume is "1", the other values have their changed texts and
    // ProbeVolume_AL is still "77".
    keys.push_back({v.key, changed && missing != v.key ? v.changed : v.initial});
    const std::string levelKey = std::string(v.key) + "_AL";
    // The level is matched by its own full name, so a missing value does not reset its access
    // level, nor a missing level its value.
    if (v.level) levels.push_back({levelKey, changed && missing != levelKey ? "77" : v.level});
  }
  // KProbeSelectionRedux is the row that needs this: SelectedUserDefinedProbe and
  // SelectedProbeType are followed by SelectedProbeType_AL and then SelectedUserDefinedProbe_AL.
  if (c.levelsReversed) std::reverse(levels.begin(), levels.end());
  keys.insert(keys.end(), levels.begin(), levels.end());
  return keys;
}

std::string TextOf(const std::vector<Key>& keys, const std::string& name) {
  for (const Key& key : keys) {
    if (key.name == name) return key.text;
  }
  // An empty text is a real value for some keys, such as ActiveProbeSerialNumber, so an absent key
  // needs an answer that can be told apart from it.
  return "(none)";
}

std::string DocumentWithout(const ClassCase& c, const std::string& missing) {
  std::string inner;
  // The document has the changed texts and here the missing key is really left out. An empty name
  // matches no key and gives the complete document.
  for (const Key& key : Keys(c, true)) {
    if (key.name != missing) inner += otest::Element(key);
  }
  return otest::Document(otest::ObjectElement("Obj", c.name, c.classId, inner));
}

const std::vector<ClassCase>& Cases() {
  // The table is built on the first call and lives until the program ends, so it is ready whenever
  // the tests are instantiated, and references to its rows stay valid. In a new row, each changed
  // text must differ from the default, or a value that was never read would go unnoticed. It must
  // also be spelled as the object writes it, because the texts are compared and not the numbers.
  static const std::vector<ClassCase> cases = {
      {"VexscanProbeSettings", Make<VexscanProbeSettings>(), 922, 92200,
       {{"C1Tolerance_mappingResiduGreenOrange", "170", "171.5", "16"},
        {"C2Tolerance_mappingResiduGreenOrange", "5", "5.5", "16"},
        {"C3Tolerance_mappingResiduGreenOrange", "6", "6.5", "16"},
        {"C1Tolerance_mappingResiduOrangeRed", "200", "201.5", "16"},
        {"C2Tolerance_mappingResiduOrangeRed", "5", "7.5", "16"},
        {"C3Tolerance_mappingResiduOrangeRed", "6", "8.5", "16"},
        {"ExternalTriggerCyclePeriod_us", "25000", "36272", "16"},
        {"InternalTriggerCyclePeriod_us", "100000", "40000", "16"},
        {"UseInternalTriggers", "false", "true", "64"},
        {"ProbeVolume", "1", "3", "16"},
        {"Filtering", "false", "true", "16"},
        {"Passband_Hz", "7", "7.25", "16"},
        {"Stopband_Hz", "10", "11", "16"},
        {"Attenuation_dB", "50", "40", "16"},
        {"MonitoringRetention", "0.7", "0.75", "16"},
        {"MonitoringWarningLevel", "5000", "4000", "16"},
        {"MonitoringCutoffLevel", "10000", "9000", "16"},
        {"MinimumTotalWeight", "3", "3.5", "16"},
        {"ReflectionTolerancePrimaryFactor", "4", "4.5", "16"},
        {"ReflectionTolerancePrimaryDivider", "0.2", "0.25", "16"},
        {"ReflectionToleranceSecondaryFactor", "2", "2.5", "16"},
        {"ReflectionToleranceSecondaryDivider", "0.2", "0.3", "16"}},
       {"MinimumTotalWeight", "ReflectionTolerancePrimaryFactor",
        "ReflectionTolerancePrimaryDivider", "ReflectionToleranceSecondaryFactor",
        "ReflectionToleranceSecondaryDivider", "MinimumTotalWeight_AL",
        "ReflectionTolerancePrimaryFactor_AL", "ReflectionTolerancePrimaryDivider_AL",
        "ReflectionToleranceSecondaryFactor_AL", "ReflectionToleranceSecondaryDivider_AL"}},
      {"KProbeSettings", Make<KProbeSettings>(), 901, 90100,
       {{"ActiveProbeSerialNumber", "", "H-0042", "16"},
        {"ProbeVolume", "1", "2", "16"},
        {"ProbeFeedbackAngle", "25", "30.5", "16"},
        {"AllowOrangeMeasurements", "true", "false", "32"},
        {"AllowActiveProbeSwitching", "true", "false", "32"},
        {"ScanButtonMode", "2", "3", "32"},
        {"ScanTriggerMode", "0", "7", "16"},
        {"ScanningButtonDelay_ms", "1500", "1200", "16"},
        {"ScanPositionStep_mm", "1", "0.5", "16"},
        {"ScanTimeStep_ms", "1000", "250", "16"},
        {"PreTouchPointMode", "false", "true", "32"},
        {"PreTouchpointDelay_ms", "4000", "3000", "16"},
        {"AlwaysReuse", "false", "true", "16"},
        {"ToAutoSetActiveProbe", "true", "false", "16"},
        {"C1Tolerance_sum3x3mappingResiduGreenOrange", "107", "108", "16"},
        {"C2Tolerance_sum3x3mappingResiduGreenOrange", "71.5", "72.5", "16"},
        {"C3Tolerance_sum3x3mappingResiduGreenOrange", "3.25", "4.25", "16"},
        {"C1Tolerance_sum3x3mappingResiduOrangeRed", "165", "166", "16"},
        {"C2Tolerance_sum3x3mappingResiduOrangeRed", "110", "111", "16"},
        {"C3Tolerance_sum3x3mappingResiduOrangeRed", "5", "6", "16"},
        {"C1Tolerance_sum1x9mappingResiduGreenOrange", "422", "423", "16"},
        {"C2Tolerance_sum1x9mappingResiduGreenOrange", "-39", "-38", "16"},
        {"C3Tolerance_sum1x9mappingResiduGreenOrange", "45.5", "46.5", "16"},
        {"C1Tolerance_sum1x9mappingResiduOrangeRed", "650", "651", "16"},
        {"C2Tolerance_sum1x9mappingResiduOrangeRed", "-60", "-59", "16"},
        {"C3Tolerance_sum1x9mappingResiduOrangeRed", "70", "71", "16"},
        {"C1Tolerance_3x3TipMaxDistanceGreenOrange", "-29.2", "-28.2", "16"},
        {"C2Tolerance_3x3TipMaxDistanceGreenOrange", "156", "157", "16"},
        {"C3Tolerance_3x3TipMaxDistanceGreenOrange", "-9.75", "-8.75", "16"},
        {"C1Tolerance_3x3TipMaxDistanceOrangeRed", "-45", "-44", "16"},
        {"C2Tolerance_3x3TipMaxDistanceOrangeRed", "240", "241", "16"},
        {"C3Tolerance_3x3TipMaxDistanceOrangeRed", "-15", "-14", "16"},
        {"C1Tolerance_ProbeMaxTipSlipGreenRed", "-6.25", "-5.25", "16"},
        {"C2Tolerance_ProbeMaxTipSlipGreenRed", "50", "51", "16"},
        {"C3Tolerance_ProbeMaxTipSlipGreenRed", "6.25", "7.25", "16"}},
       {"AlwaysReuse", "AlwaysReuse_AL"}},
      {"KUserProbeSettings", Make<KUserProbeSettings>(), 925, 92501,
       {{"MaxResidualError", "2", "1.5", "32"},
        {"PortNumber", "4", "5", "32"},
        {"FirstLedNumber", "0", "8", "32"}},
       {}},
      {"KProbeSelectionRedux", Make<KProbeSelectionRedux>(), 924, 92400,
       {{"SelectedUserDefinedProbe", "", "my probe", "32"},
        {"SelectedProbeType", "0", "1", "32"}},
       {},
       true},
      {"KDynRefSettings", Make<KDynRefSettings>(), 903, 90300,
       {{"MappingCondition", "4", "5", "16"},
        {"MaxResidu", "0.2", "0.3", "32"},
        {"MaxMovement", "0.1", "0.15", "32"},
        {"AutoDynamicReferenceActive", "false", "true", "32"},
        {"ActivePartialRef", "0", "2", "16"},
        {"ShapeSizeLimit", "0.25", "0.5", "16"},
        {"AveragingLengthSec", "1", "2", "64"},
        {"AveragingPctInvisiblesAllowed", "0.2", "0.1", "64"},
        {"AveragingActive", "false", "true", "64"}},
       {"AutoDynamicReferenceActive", "ActivePartialRef", "AutoDynamicReferenceActive_AL",
        "ActivePartialRef_AL"}},
      {"KImageModeSettings", Make<KImageModeSettings>(), 904, 90400,
       {{"ImageModeActive", "false", "true", "16"},
        {"TriggerType", "0", "1", "16"},
        {"TriggerDistance_mm", "1", "2.5", "16"},
        {"DistanceTriggerDelay_ms", "1000", "900", "16"},
        {"TriggerTime_ms", "1000", "800", "16"},
        {"AllowProbeInImagemode", "true", "false", "32"},
        {"AllowAveraging", "false", "true", "16"},
        {"LedWarmUpTime_ms", "1500", "1400", "16"},
        {"MarkerList", "", "(1:2, 4:1)", "16"}},
       {}},
      {"KTemperatureSettings", Make<KTemperatureSettings>(), 906, 90600,
       {{"WorkpieceCompensation", "false", "true", "16"},
        {"WorkpieceExpansionCoeff", "1.2e-05", "2.3e-05", "16"},
        {"WorkpieceExpansionSelection", "0", "2", "16"},
        {"WorkpieceTemperature", "20", "21.5", "16"},
        {"WorkpieceReferenceTemperature", "20", "19.5", "16"},
        {"WorkpieceEstimateFromDynRef", "false", "true", "16"},
        {"WorkpieceEstimateFromDynRefdT", "0.01", "0.02", "16"},
        {"MaxDeltaEstimateFromDynRef", "20", "25", "16"},
        {"MaxProbeTemperature", "60", "55", "16"},
        {"MinProbeTemperature", "-10", "-5", "16"},
        {"WorkpieceCenterPoint", "[0;\n 0;\n -4000;\n 1]", "[1;\n 2;\n 3;\n 1]", "16"}},
       {}},
      {"CToolbarConfig", Make<CToolbarConfig>(), 914, 91400,
       {{"EnableStart", "1", "0", "32"},
        {"EnableProbeCal", "1", "0", "32"},
        {"EnableKReference", "1", "0", "32"},
        {"EnableInitMarkers", "1", "0", "32"},
        {"EnableJump", "1", "0", "32"},
        {"EnablePreTouch", "0", "1", "32"},
        {"EnableDynRef", "1", "0", "32"},
        {"EnableWorkPiece", "1", "0", "32"},
        {"EnableImageMode", "1", "0", "32"},
        {"EnableAssistant", "1", "0", "32"},
        {"EnableSettings", "1", "0", "32"},
        {"EnableExit", "1", "0", "32"},
        {"EnableToolbar", "true", "false"}},
       {"EnableToolbar"}},
      {"KScriptSettings", Make<KScriptSettings>(), 918, 91800,
       {{"ConnectionType", "1", "2", "32"},
        {"CmmIsServer", "true", "false", "32"},
        {"ConnectionPort", "2", "3", "32"},
        {"GeolocCmdPort", "-1", "5000", "32"},
        {"IPAddress", "127.0.0.1", "10.0.0.7", "32"}},
       {"CmmIsServer", "GeolocCmdPort", "CmmIsServer_AL", "GeolocCmdPort_AL"},
       false,
       // Without "CmmIsServer" the object keeps true, so "GeolocCmdPort" becomes -1.
       {{"CmmIsServer", {"GeolocCmdPort", "-1"}}}},
      {"KCameraSpecificSettings", Make<KCameraSpecificSettings>(), 985, 98500,
       {{"CameraSerialNumber", "", "C-17"},
        {"CameraName", "", "front", "0"},
        {"Selected", "false", "true", "16"},
        {"Priority", "0", "2", "16"},
        {"IsAvailable", "true", "false", "64"},
        {"DynamicReferenceActive", "false", "true", "16"},
        {"CameraJumpFile", "default", "C-17_points", "16"},
        {"DynReferenceFile", "default", "dyn.dat", "16"},
        {"WalkAroundReferenceFile", "..\\data\\omnidir.dat", "walk.dat", "16"}},
       {"IsAvailable", "IsAvailable_AL"}},
      {"Z540ExposureCalculatorSettings", Make<Z540ExposureCalculatorSettings>(), 584, 58400,
       {{"MinExposurePeriod", "290", "291"},
        {"MinExposurePeriodElc3", "306", "307"},
        {"MinLedOnTime", "1", "2"},
        {"IntercycleDelayWireless", "250", "251"},
        {"IntercycleDelayWired", "122", "123"},
        {"IntercycleDelayPerledWired", "2", "3"},
        {"MinCyclePeriodWireless", "4000", "4001"},
        {"MinLedOffTimeWireless", "100", "101"},
        {"MinLedOffTimeWired", "50", "51"},
        {"MinCyclePeriodSoftwareboundary", "1000", "1001"},
        {"MaxCyclePeriod", "100000", "100001"},
        {"MaxLedOnTime", "3000", "3001"},
        {"LedOffTimePerStrober", "5", "6"},
        {"GreyZoneLength", "100", "0"},
        {"LedMaxDutyCycle_1_5a", "0.12", "0.15"},
        {"MaxExposurePeriodTimingboardLimitElcOn", "2500", "2501"},
        {"MaxExposurePeriodTimingboardLimitElcOff", "4000", "4001"}},
       {}},
      {"KCalibrationRecord", Make<KCalibrationRecord>(), 12500, 1250000,
       {{"Agent", "", "orbis"}, {"Date", "", "2026-12-17"}, {"Time", "", "18:40"}},
       {}},
  };
  return cases;
}

class MemberSettings : public testing::TestWithParam<ClassCase> {};

TEST_P(MemberSettings, ADefaultObjectWritesTheTableKeysWithTheirDefaults) {
  const ClassCase& c = GetParam();
  auto object = c.make();
  const std::string written = otest::Written(*object);
  EXPECT_EQ(otest::AttributeOf(written, "Obj", "classID"), std::to_string(c.classId));
  EXPECT_EQ(otest::AttributeOf(written, "Obj", "type"), c.name);
  // The whole list is compared, so an extra key, a lacking key or a different order fails just as
  // a wrong default does.
  EXPECT_EQ(otest::ChildrenOf(written, "Obj"), Keys(c, false));
}

TEST_P(MemberSettings, EveryChangedValueReadsBackAndIsWrittenAgain) {
  const ClassCase& c = GetParam();
  auto object = c.make();
  ASSERT_EQ(otest::ReadInto(*object, DocumentWithout(c, "")), 0);
  // The levels take part as well: each one present was read as 77, which is no class's default, so
  // it can only come from the document.
  EXPECT_EQ(otest::ChildrenOf(otest::Written(*object), "Obj"), Keys(c, true));
}

TEST_P(MemberSettings, AMissingKeyFailsUnlessOptionalAndTheOthersAreStillRead) {
  const ClassCase& c = GetParam();
  // This list serves only for its names. It contains the access levels too, so they are left out
  // one at a time like the values.
  for (const Key& key : Keys(c, false)) {
    SCOPED_TRACE(key.name);
    // Each missing key needs a new object. One used before would still hold the changed value of
    // the key that is now absent, and the default expected below would not appear.
    auto object = c.make();
    // Codes left from the previous key would otherwise remain in the chain and could be taken for
    // those of this read.
    otest::ClearChain();
    const int result = otest::ReadInto(*object, DocumentWithout(c, key.name));
    if (c.optional.count(key.name)) {
      EXPECT_EQ(result, 0);
    } else {
      EXPECT_EQ(result, 1100);
      const std::vector<int> chain = otest::Chain();
      // The size is asserted first because the next line indexes the second entry from the end. On
      // a shorter chain the subtraction would wrap round and read outside the vector.
      ASSERT_GE(chain.size(), 2u);
      // The class's code stands just before the last entry, because the chain continues after the
      // class has reported its failure.
      EXPECT_EQ(chain[chain.size() - 2], c.readCode);
    }
    // This holds for failed reads too: a missing required key must not stop the read, so the keys
    // after it still have their changed values.
    std::vector<Key> expected = Keys(c, true, key.name);
    // Keys resets the missing key alone, so an effect on another key is laid over its result.
    // Without CmmIsServer, the expected GeolocCmdPort goes from the document's 5000 to -1.
    if (auto effect = c.missingEffects.find(key.name); effect != c.missingEffects.end()) {
      for (Key& k : expected) {
        if (k.name == effect->second.name) k.text = effect->second.text;
      }
    }
    // The object is written after the read whatever its result was, which shows what a failed read
    // leaves in it.
    EXPECT_EQ(otest::ChildrenOf(otest::Written(*object), "Obj"), expected);
  }
}

const ClassCase& CaseOf(const std::string& name) {
  for (const ClassCase& c : Cases()) {
    if (c.name == name) return c;
  }
  // A misspelt class name in a test ends in an exception, which the test framework reports as a
  // failure.
  throw std::invalid_argument(name);
}

// A case describes changes to the complete document of one class, the result of reading it and the
// keys of interest afterwards.
struct ClassEditCase {
  const char* className;
  const char* name;
  std::vector<Key> edits;            // the key's new text; an empty name removes text's key
  std::vector<std::string> removed;  // keys taken out
  int expected;
  // Only the keys listed are looked for. Other keys may have any text, so a case has to name
  // everything it depends on.
  std::vector<Key> written;  // as the object then writes them
};

// Each object first reads the document with every value changed, then the edited one.
TEST(MemberSettingsEdits, MalformedAndMissingKeysWithRulesOfTheirOwn) {
  // Unusable values are put right without failing the read. A marker list "7" becomes "(1:7)",
  // entries with a count of 0 vanish, and a list that does not parse leaves an empty one, not the
  // "(1:2, 4:1)" read before. A centre point whose last component is 7 instead of 1 becomes "[]",
  // as does text that is no matrix. For the probe type 2 the object writes 1, which is also what
  // the first read gave it.
  const ClassEditCase cases[] = {
      {"KProbeSettings", "no AlwaysReuse", {}, {"AlwaysReuse", "AlwaysReuse_AL"}, 0,
       {{"AlwaysReuse", "false"}, {"AlwaysReuse_AL", "16"}}},
      {"KProbeSelectionRedux", "a probe type out of range", {{"SelectedProbeType", "2"}}, {}, 0,
       {{"SelectedProbeType", "1"}}},
      {"KImageModeSettings", "a single number", {{"MarkerList", "7"}}, {}, 0,
       {{"MarkerList", "(1:7)"}}},
      {"KImageModeSettings", "a marker list that does not parse", {{"MarkerList", "(1:"}}, {}, 0,
       {{"MarkerList", ""}}},
      {"KImageModeSettings", "an empty marker list", {{"MarkerList", ""}}, {}, 0,
       {{"MarkerList", ""}}},
      {"KImageModeSettings", "counts of 0", {{"MarkerList", "(1:0, 3:0)"}}, {}, 0,
       {{"MarkerList", ""}}},
      {"KTemperatureSettings", "a centre point that is no matrix",
       {{"WorkpieceCenterPoint", "not a matrix"}}, {}, 0, {{"WorkpieceCenterPoint", "[]"}}},
      {"KTemperatureSettings", "a centre point that is no point",
       {{"WorkpieceCenterPoint", "[1;\n 2;\n 3;\n 7]"}}, {}, 0,
       {{"WorkpieceCenterPoint", "[]"}}},
      {"KScriptSettings", "the CMM as server", {{"CmmIsServer", "true"}, {"GeolocCmdPort", "5000"}},
       {}, 0, {{"GeolocCmdPort", "-1"}}},
      {"CToolbarConfig", "no EnableToolbar", {}, {"EnableToolbar"}, 0, {{"EnableToolbar", "true"}}},
      {"KCameraSpecificSettings", "no IsAvailable", {}, {"IsAvailable", "IsAvailable_AL"}, 0,
       {{"IsAvailable", "false"}, {"IsAvailable_AL", "77"}}},
  };
  for (const ClassEditCase& e : cases) {
    SCOPED_TRACE(std::string(e.className) + ": " + e.name);
    const ClassCase& c = CaseOf(e.className);
    const std::string changed = DocumentWithout(c, "");
    std::string edited = changed;
    // Each edit works on the result of the one before, so a case can change several keys, as the
    // one with CmmIsServer and GeolocCmdPort does.
    for (const Key& key : e.edits) edited = otest::WithText(edited, "Obj", key.name, key.text);
    for (const std::string& key : e.removed) edited = otest::WithoutKey(edited, "Obj", key);
    auto object = c.make();
    // The first read moves the object away from its defaults, so that a missing key shows whether
    // it resets the value or leaves it. AlwaysReuse goes from true back to false and its level
    // from 77 to 16, and EnableToolbar returns to true, but IsAvailable keeps the false and the 77
    // of the first read.
    ASSERT_EQ(otest::ReadInto(*object, changed), 0);
    EXPECT_EQ(otest::ReadInto(*object, edited), e.expected);
    const std::vector<Key> written = otest::ChildrenOf(otest::Written(*object), "Obj");
    for (const Key& key : e.written) {
      // Name and text must match together, while the position in the list plays no part here.
      EXPECT_NE(std::find(written.begin(), written.end(), key), written.end()) << key.name;
    }
  }
}

TEST(MemberSettingsEdits, SettersChangeTheAccessLevelOnlyWhenGivenOne) {
  // 192 is neither a default level in the table nor the 77 of the changed documents, so reading it
  // back proves that the setter stored it.
  const int given = 192;
  int level = 0;
  KProbeSettings probe;
  // Without a second argument the setter changes the value alone, and the level read back is still
  // the default 32.
  probe.SetScanButtonMode(3);
  EXPECT_EQ(probe.GetScanButtonMode(&level), 3);
  EXPECT_EQ(level, 32);
  probe.SetScanButtonMode(0, &given);
  EXPECT_EQ(probe.GetScanButtonMode(&level), 0);
  EXPECT_EQ(level, 192);
  EXPECT_FALSE(probe.GetAlwaysReuse());

  VexscanProbeSettings scanner;
  scanner.SetUseInternalTriggers(true);
  EXPECT_TRUE(scanner.GetUseInternalTriggers(&level));
  EXPECT_EQ(level, 64);
  scanner.SetUseInternalTriggers(false, &given);
  // Only the level matters here, so the returned value is not used. It moves from 64 to 192
  // because this time the setter was given one.
  scanner.GetUseInternalTriggers(&level);
  EXPECT_EQ(level, 192);

  CToolbarConfig toolbar;
  EXPECT_FALSE(toolbar != CToolbarConfig());
  toolbar.SetEnableJump(0, &given);
  // The expectation is the default list with two texts replaced. Comparing it whole shows that
  // setting EnableJump touches no other button and no other level.
  std::vector<Key> expected = Keys(CaseOf("CToolbarConfig"), false);
  for (Key& key : expected) {
    if (key.name == "EnableJump") key.text = "0";
    if (key.name == "EnableJump_AL") key.text = "192";
  }
  EXPECT_EQ(otest::ChildrenOf(otest::Written(toolbar), "Obj"), expected);
  CToolbarConfig copy;
  // Assign has to carry over the changed value and its level together; the toolbar differs from a
  // default one in both.
  copy.Assign(toolbar);
  EXPECT_FALSE(copy != toolbar);
  CToolbarConfig other;
  const int level33 = 33;
  // 1 is already the default of EnableExit, so the two objects differ only in the level, 33
  // against 32. The operator must therefore compare levels as well as values.
  other.SetEnableExit(1, &level33);
  EXPECT_TRUE(other != CToolbarConfig());

  KScriptSettings script;
  // CmmIsServer is true by default, and while it is, the port stays at -1. The 5000 appears
  // neither in the written document nor in the getter's answer, and the call reports nothing.
  script.SetGeolocCmdPort(5000);
  EXPECT_EQ(TextOf(otest::ChildrenOf(otest::Written(script), "Obj"), "GeolocCmdPort"), "-1");
  EXPECT_EQ(script.GetGeolocCmdPort(), -1);
}

TEST(MemberSettingsEdits, EveryClassIsRegisteredUnderItsId) {
  // The list goes beyond the table above, with classes such as ORBISSettings and the unified probe
  // models. For those, this checks the registration but not the keys.
  const std::pair<std::int16_t, const char*> classes[] = {
      {584, "Z540ExposureCalculatorSettings"}, {900, "ORBISSettings"}, {901, "KProbeSettings"},
      {903, "KDynRefSettings"}, {904, "KImageModeSettings"}, {906, "KTemperatureSettings"},
      {914, "CToolbarConfig"}, {918, "KScriptSettings"}, {922, "VexscanProbeSettings"},
      {924, "KProbeSelectionRedux"}, {925, "KUserProbeSettings"}, {926, "KProbeSelection"},
      {929, "KCameraSetup"}, {985, "KCameraSpecificSettings"},
      {1591, "OrBisHardwareConfiguration"}, {12500, "KCalibrationRecord"},
      {12501, "KUnifiedProbeModel"}, {12502, "KUnifiedHalcyModel"},
      {12503, "KUnifiedVexscanProbeModel"}, {12504, "KUnifiedWalkAroundProbeModel"},
      {12505, "KUnifiedUserProbeModel"}, {12506, "KUnifiedProbeModelArchive"},
      {12507, "KUnifiedAKBModel"},
  };
  for (const auto& [id, name] : classes) {
    // CreateObject returns a plain pointer, and the unique_ptr takes it over so that the object is
    // deleted at the end of each round, also when an assertion leaves the test early.
    std::unique_ptr<KAnyObject> object(KAnyObject::CreateObject(id));
    ASSERT_NE(object, nullptr) << id;
    // The names are C strings, so their characters are compared; a plain comparison would only
    // look at the addresses.
    EXPECT_STREQ(object->GetClassName(), name);
    EXPECT_EQ(object->GetClassId(), id);
  }
  // The derived class comes first and the base second: KProbeSelection counts as a
  // KProbeSelectionRedux and KUnifiedAKBModel as a KUnifiedProbeModel. KCalibrationRecord does
  // not, although its id 12500 is next to 12501.
  EXPECT_TRUE(KAnyObject::IsKindOf(926, 924));
  EXPECT_TRUE(KAnyObject::IsKindOf(12507, 12501));
  EXPECT_FALSE(KAnyObject::IsKindOf(12500, 12501));
}

// Each row becomes a test of its own, named after its class, so a single class can be picked with
// a filter. The framework requires these names to be unique and made of letters, digits or
// underscores, so a second row for the same class would need another name.
INSTANTIATE_TEST_SUITE_P(Classes, MemberSettings, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
