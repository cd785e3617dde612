// Purpose: the tolerances hold their exact defaults, take the file's values by the sequential
// rule, refuse values the filters cannot work with, and log what they refuse and override.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "api/QuorinApi/platequalification/mqualificationtolerances.h"
#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/mexception.h"
#include "framework/core/mlogger.h"
#include "framework/core/tests/support/coretest.h"
#include "framework/core/tests/support/testtext.h"
#include "platform/registry/registry.h"

namespace {

using testtext::T;

std::string Folder() { return coretest::Root() + "/persist/"; }

// The directory is created first because ofstream makes none. A failed ASSERT leaves just this
// helper, not the calling test.
void WriteFile(const std::string& content) {
  std::string command = "mkdir -p " + Folder();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ofstream(Folder() + "QualificationTolerances.xml", std::ios::binary) << content;
}

// The path goes in as a callable, so obtaining it happens inside Read, where a failure can be
// handled. The -1 would show up in ExpectSame if Read kept earlier values.
MQualificationTolerances ReadFolder() {
  MQualificationTolerances t;
  t.MaximumSpeed = -1;  // Read starts from the defaults
  t.Read([] { return T(Folder()); });
  return t;
}

// Element("MaximumSpeed", "41") gives a MaximumSpeed element of type float with the text 41. Key
// and value go in unescaped, so they must hold no markup characters.
std::string Element(const std::string& key, const std::string& value,
                    const std::string& type = "float") {
  return "<" + key + " type=\"" + type + "\">" + value + "</" + key + ">";
}

std::string Document(const std::string& children) {
  return "<?xml version=\"1.0\"?><QualificationTolerances>" + children +
         "</QualificationTolerances>";
}

MQualificationTolerances FromDocument(const std::string& children) {
  MQualificationTolerances t;
  t.ReadDocument(T(Document(children)));
  return t;
}

// Bit-for-bit comparison of all fifteen values.
void ExpectSame(const MQualificationTolerances& a, const MQualificationTolerances& b) {
  // There is no margin, because a default that was kept must come back unchanged. A field added to
  // the tolerances needs a line here to be compared.
  EXPECT_EQ(a.FovCoverageAngleTolerance, b.FovCoverageAngleTolerance);
  EXPECT_EQ(a.MaximumSpeed, b.MaximumSpeed);
  EXPECT_EQ(a.MoveFilterHistorySize, b.MoveFilterHistorySize);
  EXPECT_EQ(a.MoveFilterHistorySeparation_mm, b.MoveFilterHistorySeparation_mm);
  EXPECT_EQ(a.MoveFilterMaximumDeviationFromLine_mm, b.MoveFilterMaximumDeviationFromLine_mm);
  EXPECT_EQ(a.MoveFilterOrientationTolerance, b.MoveFilterOrientationTolerance);
  EXPECT_EQ(a.RequiredStraightness, b.RequiredStraightness);
  EXPECT_EQ(a.TiltRotationAngleTolerance, b.TiltRotationAngleTolerance);
  EXPECT_EQ(a.TiltRotationAxisAngleTolerance, b.TiltRotationAxisAngleTolerance);
  EXPECT_EQ(a.FovAngleToleranceVelocity, b.FovAngleToleranceVelocity);
  EXPECT_EQ(a.MinimumVelocity, b.MinimumVelocity);
  EXPECT_EQ(a.MaximumVelocity, b.MaximumVelocity);
  EXPECT_EQ(a.FovPositionTolerancePlane, b.FovPositionTolerancePlane);
  EXPECT_EQ(a.RequiredMovementLength_mm, b.RequiredMovementLength_mm);
  EXPECT_EQ(a.FovPositionToleranceSide, b.FovPositionToleranceSide);
}

// Angles are in radians: 10.0 * M_PI / 180.0 is 10 degrees, about 0.1745, and M_PI / 4 is 45
// degrees. The comparison is exact, so a rearranged expression that differs in the last bit would
// fail.
TEST(QualificationTolerances, DefaultsAreTheExactValues) {
  const MQualificationTolerances t;
  EXPECT_EQ(t.FovCoverageAngleTolerance, 10.0 * M_PI / 180.0);
  EXPECT_EQ(t.MaximumSpeed, 40.0);
  EXPECT_EQ(t.MoveFilterHistorySize, 5u);
  EXPECT_EQ(t.MoveFilterHistorySeparation_mm, 10.0);
  EXPECT_EQ(t.MoveFilterMaximumDeviationFromLine_mm, 50.0);
  EXPECT_EQ(t.MoveFilterOrientationTolerance, 0.005);
  EXPECT_EQ(t.RequiredStraightness, 1.0);
  EXPECT_EQ(t.TiltRotationAngleTolerance, 20.0 * M_PI / 180.0);
  EXPECT_EQ(t.TiltRotationAxisAngleTolerance, M_PI / 4);
  EXPECT_EQ(t.FovAngleToleranceVelocity, 10.0 * M_PI / 180.0);
  EXPECT_EQ(t.MinimumVelocity, 50.0);
  EXPECT_EQ(t.MaximumVelocity, 250.0);
  EXPECT_EQ(t.FovPositionTolerancePlane, 10.0);
  EXPECT_EQ(t.RequiredMovementLength_mm, 160.0);
  EXPECT_EQ(t.FovPositionToleranceSide, 10.0);
}

TEST(QualificationTolerances, NoFileGivesTheDefaults) {
  ExpectSame(ReadFolder(), MQualificationTolerances());
}

// MaximumSpeed is set to 1 beforehand, so the test fails if Read gives up on the exception without
// resetting the fields.
TEST(QualificationTolerances, AFailingPersistencePathGivesTheDefaults) {
  MQualificationTolerances t;
  t.MaximumSpeed = 1;
  // The lambda has no return statement, so without the explicit MString its return type would be
  // deduced as void.
  t.Read([]() -> MString { ThrowError(_T("MHandheldFacetBase"), _T("GetApiContext"),
                                      _T("ContextNotSet")); });
  ExpectSame(t, MQualificationTolerances());
}

// Every value differs from its default and from the other fourteen, so a key that is skipped or
// stored in the wrong field shows up. MoveFilterHistorySize is the one key written as uint; the
// others use float.
TEST(QualificationTolerances, AllFifteenKeysInOrderAreRead) {
  WriteFile(Document(Element("FovCoverageAngleTolerance", "0.1") + Element("MaximumSpeed", "41") +
                     Element("MoveFilterHistorySize", "7", "uint") +
                     Element("MoveFilterHistorySeparation_mm", "11") +
                     Element("MoveFilterMaximumDeviationFromLine_mm", "51") +
                     Element("MoveFilterOrientationTolerance", "0.006") +
                     Element("RequiredStraightness", "1.5") +
                     Element("TiltRotationAngleTolerance", "0.2") +
                     Element("TiltRotationAxisAngleTolerance", "0.3") +
                     Element("FovAngleToleranceVelocity", "0.4") +
                     Element("MinimumVelocity", "60") + Element("MaximumVelocity", "260") +
                     Element("FovPositionTolerancePlane", "12") +
                     Element("RequiredMovementLength_mm", "170") +
                     Element("FovPositionToleranceSide", "13")));
  const MQualificationTolerances t = ReadFolder();
  EXPECT_EQ(t.FovCoverageAngleTolerance, 0.1);
  EXPECT_EQ(t.MaximumSpeed, 41.0);
  EXPECT_EQ(t.MoveFilterHistorySize, 7u);
  EXPECT_EQ(t.MoveFilterHistorySeparation_mm, 11.0);
  EXPECT_EQ(t.MoveFilterMaximumDeviationFromLine_mm, 51.0);
  EXPECT_EQ(t.MoveFilterOrientationTolerance, 0.006);
  EXPECT_EQ(t.RequiredStraightness, 1.5);
  EXPECT_EQ(t.TiltRotationAngleTolerance, 0.2);
  EXPECT_EQ(t.TiltRotationAxisAngleTolerance, 0.3);
  EXPECT_EQ(t.FovAngleToleranceVelocity, 0.4);
  EXPECT_EQ(t.MinimumVelocity, 60.0);
  EXPECT_EQ(t.MaximumVelocity, 260.0);
  EXPECT_EQ(t.FovPositionTolerancePlane, 12.0);
  EXPECT_EQ(t.RequiredMovementLength_mm, 170.0);
  EXPECT_EQ(t.FovPositionToleranceSide, 13.0);
}

// The sequential rule: which of MaximumSpeed (default 40) and RequiredStraightness (default 1)
// a document gives.
struct SequenceCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and use only
  // letters, digits and underscores.
  const char* name;
  std::string children;
  double maximumSpeed;
  double requiredStraightness;
  // Stays at the default in each case below, also where the document holds the key, since it comes
  // there too late.
  double fovCoverageAngle;
};

class Sequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(Sequence, ReadsWhatTheRuleAllows) {
  const MQualificationTolerances t = FromDocument(GetParam().children);
  EXPECT_EQ(t.MaximumSpeed, GetParam().maximumSpeed);
  EXPECT_EQ(t.RequiredStraightness, GetParam().requiredStraightness);
  EXPECT_EQ(t.FovCoverageAngleTolerance, GetParam().fovCoverageAngle);
}

// The default of 10 degrees in radians, with enough digits to give the same double as 10.0 * M_PI
// / 180.0, which the exact comparison needs.
const double kAngle = 0.17453292519943295;

// Keys may be left out, but those present must follow the fixed order. In OutOfOrderBlocksTheRest,
// MaximumSpeed 45 is taken; FovCoverageAngleTolerance belongs before it, and the reader does not
// get past that element, so RequiredStraightness stays 1 despite the 0.5 after it. A wrong type or
// an unknown element blocks in the same way. Text that does not convert is different: the element
// counts as read, its default stays and the next key is still found. Conversion stops at the first
// character that does not fit, so "55,5" gives 55.
INSTANTIATE_TEST_SUITE_P(
    QualificationTolerances, Sequence,
    testing::Values(
        SequenceCase{"OnlyStraightness", Element("RequiredStraightness", "0.5"), 40, 0.5, kAngle},
        SequenceCase{"OutOfOrderBlocksTheRest",
                     Element("MaximumSpeed", "45") + Element("FovCoverageAngleTolerance", "0.1") +
                         Element("RequiredStraightness", "0.5"),
                     45, 1, kAngle},
        SequenceCase{"WrongTypeBlocksTheRest",
                     Element("MaximumSpeed", "45", "double") + Element("RequiredStraightness", "0.5"),
                     40, 1, kAngle},
        SequenceCase{"UnconvertibleKeepsTheDefaultButMovesOn",
                     Element("MaximumSpeed", "abc") + Element("RequiredStraightness", "0.5"), 40,
                     0.5, kAngle},
        SequenceCase{"TrailingTextIsIgnored", Element("MaximumSpeed", "55.5 mm/s"), 55.5, 1, kAngle},
        SequenceCase{"DecimalCommaReadsTheIntegerPart", Element("MaximumSpeed", "55,5"), 55, 1,
                     kAngle},
        SequenceCase{"ForeignElementBlocksTheRest",
                     "<Comment type=\"float\">1</Comment>" + Element("RequiredStraightness", "0.5"),
                     40, 1, kAngle},
        SequenceCase{"AxisToleranceOutOfOrderBlocksTheRest",
                     Element("TiltRotationAxisAngleTolerance", "0.5") +
                         Element("RequiredStraightness", "0.5"),
                     40, 1, kAngle},
        SequenceCase{"AxisToleranceInPlaceChangesNoOther",
                     Element("RequiredStraightness", "0.5") +
                         Element("TiltRotationAxisAngleTolerance", "0.5"),
                     40, 0.5, kAngle}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// The default namespace covers the child as well, so both the root and MaximumSpeed must be
// matched without regard to it.
TEST(QualificationTolerances, AnyNamespaceOnTheRootIsAccepted) {
  MQualificationTolerances t;
  t.ReadDocument(T("<QualificationTolerances xmlns=\"urn:other\">" + Element("MaximumSpeed", "42") +
                   "</QualificationTolerances>"));
  EXPECT_EQ(t.MaximumSpeed, 42.0);
}

TEST(QualificationTolerances, AnotherRootOrNoDocumentGivesTheDefaults) {
  // The second text breaks off before its closing tags: the 42 already seen must not survive a
  // document that is not well-formed. Its explicit std::string keeps the list to one type, which
  // deduction needs.
  for (const std::string& text :
       {"<MFilerTaggedXml>" + Element("MaximumSpeed", "42") + "</MFilerTaggedXml>",
        std::string("<QualificationTolerances><MaximumSpeed type=\"float\">42"), std::string()}) {
    MQualificationTolerances t;
    t.ReadDocument(T(text));
    ExpectSame(t, MQualificationTolerances());
  }
}

// Values the filters cannot work with keep their defaults, and the keys after them are read.
struct RangeCase {
  const char* name;
  std::string element;
};

class Refused : public testing::TestWithParam<RangeCase> {};

// FovPositionToleranceSide is the last key, so its 12 in place of the default 10 proves that
// reading went on after the refused element.
TEST_P(Refused, KeepsTheDefaultAndReadsOn) {
  const MQualificationTolerances t =
      FromDocument(GetParam().element + Element("FovPositionToleranceSide", "12"));
  MQualificationTolerances expected;
  expected.FovPositionToleranceSide = 12;
  ExpectSame(t, expected);
}

// The count 4000000000 still fits an unsigned 32-bit integer, so it takes a range limit to refuse
// it. 1e999 lies beyond the largest double, about 1.8e308. NaN is false in every ordered
// comparison, so a check must ask whether the value is inside the range; asking whether it is
// below or above would let it through.
INSTANTIATE_TEST_SUITE_P(
    QualificationTolerances, Refused,
    testing::Values(RangeCase{"HistoryOfZero", Element("MoveFilterHistorySize", "0", "uint")},
                    RangeCase{"HistoryOfOne", Element("MoveFilterHistorySize", "1", "uint")},
                    RangeCase{"HugeHistory",
                              Element("MoveFilterHistorySize", "4000000000", "uint")},
                    RangeCase{"ZeroMovementLength", Element("RequiredMovementLength_mm", "0")},
                    RangeCase{"InfiniteMovementLength",
                              Element("RequiredMovementLength_mm", "inf")},
                    RangeCase{"NanMovementLength", Element("RequiredMovementLength_mm", "nan")},
                    RangeCase{"OverflowingSpeed", Element("MaximumSpeed", "1e999")},
                    RangeCase{"NegativeSpeed", Element("MaximumSpeed", "-5")},
                    RangeCase{"ZeroStraightness", Element("RequiredStraightness", "0")},
                    RangeCase{"AngleAbovePi", Element("FovCoverageAngleTolerance", "4")},
                    RangeCase{"NegativeSeparation",
                              Element("MoveFilterHistorySeparation_mm", "-1")},
                    RangeCase{"OrientationAboveTwo",
                              Element("MoveFilterOrientationTolerance", "2.5")},
                    RangeCase{"ZeroPlaneTolerance", Element("FovPositionTolerancePlane", "0")}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// The limits themselves are valid: a history of 2 is taken where 1 is refused, and a separation of
// 0 where -1 is. The decimal text for pi converts to exactly the double M_PI, so it does not land
// above the limit.
TEST(QualificationTolerances, TheBoundsOfTheRangesAreTaken) {
  const MQualificationTolerances t = FromDocument(
      Element("FovCoverageAngleTolerance", "3.141592653589793") +
      Element("MoveFilterHistorySize", "2", "uint") +
      Element("MoveFilterHistorySeparation_mm", "0") + Element("MinimumVelocity", "0"));
  EXPECT_EQ(t.FovCoverageAngleTolerance, M_PI);
  EXPECT_EQ(t.MoveFilterHistorySize, 2u);
  EXPECT_EQ(t.MoveFilterHistorySeparation_mm, 0.0);
  EXPECT_EQ(t.MinimumVelocity, 0.0);
}

// Wow6432Node is named in the path and KEY_WOW64_64KEY selects the 64-bit view, so the value lands
// where a 32-bit process looks under Software\Quorin. The key is created when it does not exist
// yet.
void SetLoggingValue(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(platform::registry::RegCreateKeyExW(
                HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorin\\API\\Logging", 0, nullptr,
                0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

TEST(QualificationTolerances, RefusalsAndOverridesAreLogged) {
  SetLoggingValue(u"Severity", MLogMessage);
  auto logger = std::make_unique<MLogger>(nullptr, _T("QuorinApi"), _T("API\\Logging"));
  MDiagnosticsAtl::SetLogger(logger.get());
  // 80 is a valid value that differs from the default and must be logged as an override; 0 is
  // outside the range and must be logged with the 5 that stays.
  WriteFile(Document(Element("MaximumSpeed", "80") +
                     Element("MoveFilterHistorySize", "0", "uint")));
  const MQualificationTolerances t = ReadFolder();
  // SetLogger was given a raw pointer, so it is cleared before reset destroys the logger. The log
  // file is read after that, when the logger is done with it.
  MDiagnosticsAtl::SetLogger(nullptr);
  logger.reset();
  EXPECT_EQ(t.MaximumSpeed, 80.0);
  EXPECT_EQ(t.MoveFilterHistorySize, 5u);
  const std::string log =
      coretest::ReadBytes(coretest::Root() + "/ProgramData/Quorin/Logs/QuorinApi.log");
  EXPECT_NE(log.find("QualificationTolerances.xml: MaximumSpeed = 80 (default 40)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("QualificationTolerances.xml: MoveFilterHistorySize = 0 refused (outside "
                     "its range), 5 kept"),
            std::string::npos)
      << log;
}

// Reading with no file present must not leave one behind holding the defaults. The stream is not
// good when the file cannot be opened.
TEST(QualificationTolerances, TheFileIsNeverWritten) {
  ReadFolder();
  std::ifstream in(Folder() + "QualificationTolerances.xml");
  EXPECT_FALSE(in.good());
}

}  // namespace
