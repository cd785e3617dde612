// MTriggerSettingsForLocaliser: its current form, the older period forms and the modified flag.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/mtriggersettingsforlocaliser.h"
#include "framework/filers/mtaggedxmlfilerin.h"

namespace {

using testtext::T;

// Reads settings from a group holding body, starting from frequency `before`.
bool ReadFrom(const std::string& body, double before, double* after) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><G>" + body +
                           "</G></MFilerTaggedXml>";
  MInFilerTaggedXml reader(T(text), T("MFilerTaggedXml"));
  MFilerTagged filer(&reader, nullptr);
  // Read expects the filer to stand inside the group, so G is entered first.
  EXPECT_TRUE(filer.BeginGroup(T("G")));
  MTriggerSettingsForLocaliser settings;
  settings.SetExpectedTriggerFrequency(before);
  MTriggerSettingsForLocaliser defaults;
  // The 77 differs from the starting frequency of 30 used below, so a result shows whether it came
  // from the defaults or was left unchanged.
  defaults.SetExpectedTriggerFrequency(77.0);
  bool ok = settings.Read(filer, defaults);
  *after = settings.GetExpectedTriggerFrequency();
  return ok;
}

// The frequency is checked even when ok is false, since a failed read may still change the value.
struct VersionCase {
  const char* body;
  bool ok;
  double frequency;
};

// Older forms hold a period in microseconds, converted as 1,000,000 divided by the period: 2000
// gives 500 and 4000 gives 250. A version 3 document without its value takes the defaults' 77,
// whereas an unknown or absent version, or a missing period, leaves 30.
TEST(TriggerSettingsForLocaliser, ReadsEveryVersion) {
  const VersionCase cases[] = {
      {"<Version type=\"uint\">3</Version><ExpectedTriggerFrequency type=\"float\">"
       "1.250000000000000e+002</ExpectedTriggerFrequency>",
       true, 125.0},
      {"<Version type=\"uint\">3</Version>", false, 77.0},  // missing: the defaults' value
      {"<Version type=\"uint\">1</Version><ExpectedTriggerPeriod_microsec type=\"uint\">2000"
       "</ExpectedTriggerPeriod_microsec>",
       true, 500.0},
      {"<Version type=\"uint\">2</Version><ExpectedTriggerPeriod_us type=\"uint\">0"
       "</ExpectedTriggerPeriod_us>",
       true, 30.0},  // a zero period leaves the frequency
      {"<Version type=\"uint\">0</Version><ExpectedTriggerPeriod_us type=\"uint\">4000"
       "</ExpectedTriggerPeriod_us>",
       true, 250.0},
      {"<Version type=\"uint\">1</Version><ExpectedTriggerPeriod_us type=\"uint\">4000"
       "</ExpectedTriggerPeriod_us>",
       false, 30.0},  // version 1 knows only the microsec key
      {"<Version type=\"uint\">4</Version><ExpectedTriggerFrequency type=\"float\">1</"
       "ExpectedTriggerFrequency>",
       false, 30.0},
      {"<ExpectedTriggerFrequency type=\"float\">1</ExpectedTriggerFrequency>", false, 30.0},
  };
  for (const VersionCase& c : cases) {
    double frequency = 0.0;
    EXPECT_EQ(ReadFrom(c.body, 30.0, &frequency), c.ok) << c.body;
    EXPECT_EQ(frequency, c.frequency) << c.body;
  }
}

TEST(TriggerSettingsForLocaliser, ModifiedOnlyByADifferentValue) {
  MTriggerSettingsForLocaliser settings;
  // New settings already hold 0.0, so setting it again is no change; 55.0 is one, and Clear brings
  // back both the zero and the unmodified state.
  settings.SetExpectedTriggerFrequency(0.0);
  EXPECT_FALSE(settings.IsModified());
  settings.SetExpectedTriggerFrequency(55.0);
  EXPECT_TRUE(settings.IsModified());
  settings.Clear();
  EXPECT_FALSE(settings.IsModified());
  EXPECT_EQ(settings.GetExpectedTriggerFrequency(), 0.0);
}

}  // namespace
