// Purpose: the exposure calculator settings file: a missing file is created with the seventeen
// defaults, an element that lacks keys keeps the values it has and the file gains the rest, a
// complete file and a file that is no document are left as they are; and the grey-zone
// correction, worked out by hand from its formula, refuses the frequencies and grey zones it
// cannot correct.
#include "localisers/QuorinOcmmDriver/orbis/z540exposurecalculatorsettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "localisers/QuorinOcmmDriver/orbis/tests/support/settingsdoc.h"
#include "platform/files/path.h"

namespace {

using otest::Key;

// The fixture works on the very file that the settings class uses by default. SetUp creates only
// its folder; the file itself comes from Store or from the settings object under test.
class ExposureFile : public testing::Test {
 protected:
  void SetUp() override {
    path = platform::MapPath(Z540ExposureCalculatorSettings::kDefaultFile);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  }
  std::string Contents() const {
    // Binary mode keeps the bytes as they are, so contents can be compared exactly. A file that
    // cannot be opened gives an empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before a settings object is constructed. Earlier contents are replaced.
  void Store(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
  std::vector<Key> FileKeys() const {
    return otest::ChildrenOf(Contents(), "ExposureCalculatorSettings");
  }

  std::string path;
};

// The order matters. Whole lists are compared with the file, and the tests address entries by
// position: 0 is MinExposurePeriod, 13 is GreyZoneLength and the last is
// MaxExposurePeriodTimingboardLimitElcOff.
const std::vector<Key> kDefaults = {
    {"MinExposurePeriod", "290"},
    {"MinExposurePeriodElc3", "306"},
    {"MinLedOnTime", "1"},
    {"IntercycleDelayWireless", "250"},
    {"IntercycleDelayWired", "122"},
    {"IntercycleDelayPerledWired", "2"},
    {"MinCyclePeriodWireless", "4000"},
    {"MinLedOffTimeWireless", "100"},
    {"MinLedOffTimeWired", "50"},
    {"MinCyclePeriodSoftwareboundary", "1000"},
    {"MaxCyclePeriod", "100000"},
    {"MaxLedOnTime", "3000"},
    {"LedOffTimePerStrober", "5"},
    {"GreyZoneLength", "100"},
    {"LedMaxDutyCycle_1_5a", "0.12"},
    {"MaxExposurePeriodTimingboardLimitElcOn", "2500"},
    {"MaxExposurePeriodTimingboardLimitElcOff", "4000"},
};

std::string FileOf(const std::vector<Key>& keys) {
  return otest::Document(otest::ObjectElement("ExposureCalculatorSettings",
                                              "Z540ExposureCalculatorSettings", 584,
                                              otest::Elements(keys)));
}

TEST_F(ExposureFile, AMissingFileIsCreatedWithTheDefaults) {
  Z540ExposureCalculatorSettings settings("");
  EXPECT_EQ(FileKeys(), kDefaults);
  EXPECT_EQ(otest::AttributeOf(Contents(), "ExposureCalculatorSettings", "classID"), "584");
  // The object must hold the defaults as well as write them. At 25 Hz the period is 40000 us; less
  // the default grey zone of 100 it is 39900 us, or about 25.06 Hz.
  EXPECT_DOUBLE_EQ(*settings.CorrectFrequencyForGreyZone(25.0), 1e6 / 39900.0);
}

TEST_F(ExposureFile, AnIncompleteElementKeepsItsValuesAndTheFileGainsTheMissingKey) {
  std::vector<Key> keys = kDefaults;
  // The values 250 and 300 differ from the defaults 100 and 290, so a file that was merely
  // rewritten with the defaults would not pass.
  keys[13].text = "250";  // GreyZoneLength
  keys[0].text = "300";
  keys.pop_back();  // MaxExposurePeriodTimingboardLimitElcOff
  Store(FileOf(keys));
  Z540ExposureCalculatorSettings settings("");
  EXPECT_EQ(settings.GetGreyZoneLength(), 250);
  // The key that was removed returns at its old place at the end with its default 4000, while the
  // two edited values stay in the file.
  keys.push_back({"MaxExposurePeriodTimingboardLimitElcOff", "4000"});
  EXPECT_EQ(FileKeys(), keys);
  // Nothing of the temporary file is left beside it.
  int files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    files += entry.is_regular_file();
  }
  EXPECT_EQ(files, 1);
}

TEST_F(ExposureFile, ACompleteFileIsOnlyRead) {
  std::vector<Key> keys = kDefaults;
  keys[13].text = "0";
  // The trailing comment is no part of the settings, so a file written anew from the object would
  // lose it and the comparison of contents would fail.
  const std::string text = FileOf(keys) + "<!-- the camera software's -->";
  Store(text);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  Z540ExposureCalculatorSettings settings("");
  EXPECT_EQ(settings.GetGreyZoneLength(), 0);
  // A grey zone of 0 is a valid value that is not replaced by the default 100, and it leaves the
  // frequency exactly as it was.
  EXPECT_EQ(*settings.CorrectFrequencyForGreyZone(25.0), 25.0);
  EXPECT_EQ(Contents(), text);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // The inode shows that the file was not replaced by another one, which a comparison of contents
  // alone would miss if the new file had the same text.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(ExposureFile, AFileThatIsNoDocumentIsLeftAndTheDefaultsApply) {
  Store("<not a document");
  Z540ExposureCalculatorSettings settings("");
  // Text that cannot be read is not treated like a missing file: the defaults apply in memory only
  // and the file keeps its bytes.
  EXPECT_EQ(settings.GetGreyZoneLength(), 100);
  EXPECT_EQ(Contents(), "<not a document");
}

struct CorrectionCase {
  const char* name;
  int greyZone;
  double frequency;
  double expected;  // NaN: refused
};

TEST(GreyZoneCorrection, ShortensThePeriodOrRefuses) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The corrected frequency is 1e6 / (1e6 / f - grey zone). At 100 Hz that is 1e6 / (10000 - 100),
  // about 101.01 Hz. At 10000 Hz the period of 100 us leaves nothing to divide by, and at 20000 Hz
  // it would be 50 - 100, a negative period, so both are refused.
  const CorrectionCase cases[] = {
      {"25 Hz", 100, 25.0, 1e6 / 39900.0},
      {"100 Hz", 100, 100.0, 1e6 / 9900.0},
      {"no grey zone", 0, 40.0, 40.0},
      {"period equal to the grey zone", 100, 10000.0, nan},
      {"period below the grey zone", 100, 20000.0, nan},
      {"zero frequency", 100, 0.0, nan},
      {"negative frequency", 100, -25.0, nan},
      {"NaN frequency", 100, nan, nan},
      {"infinite frequency", 100, inf, nan},
      {"negative grey zone", -5, 25.0, nan},
  };
  for (const CorrectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Key> keys = kDefaults;
    keys[13].text = std::to_string(c.greyZone);
    Z540ExposureCalculatorSettings settings;
    // The values come from a document in memory. Even the grey zone of -5 is read without an
    // error; the refusal comes only when a frequency is to be corrected.
    ASSERT_EQ(otest::ReadInto(settings, FileOf(keys), "ExposureCalculatorSettings"), 0);
    const std::optional<double> corrected = settings.CorrectFrequencyForGreyZone(c.frequency);
    // NaN equals nothing, itself included, so the mark for a refusal has to be tested with isnan.
    if (std::isnan(c.expected)) {
      EXPECT_FALSE(corrected.has_value());
    } else {
      ASSERT_TRUE(corrected.has_value());
      EXPECT_DOUBLE_EQ(*corrected, c.expected);
    }
  }
  // The trigger period the scanning state derives from it: (10000 - 100) / 1.1 us at 100 Hz.
  Z540ExposureCalculatorSettings settings;
  EXPECT_EQ(static_cast<int>(1e6 / (1.1 * *settings.CorrectFrequencyForGreyZone(100.0))), 9000);
  // 39900 / 1.1 is 36272.7, and the cast drops the fraction.
  EXPECT_EQ(static_cast<int>(1e6 / (1.1 * *settings.CorrectFrequencyForGreyZone(25.0))), 36272);
}

}  // namespace
