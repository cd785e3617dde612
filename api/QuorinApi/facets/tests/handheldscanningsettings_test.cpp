// The hand-held scanning facet's settings document: what makes it invalid, the triggers'
// defaults and the event names.
#include <gtest/gtest.h>

#include "api/QuorinApi/facets/mmeasurementfacetsettingshandheldscanning.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

namespace {

using HandheldSettings = MMeasurementFacetSettingsHandheldScanning;
using SettingsTrigger = HandheldSettings::Trigger;

// Wraps the body in the root and group elements without checking it, so a case can pass an
// incomplete or misordered body.
MString Document(const std::string& body) {
  return testtext::T("<Settings><HandheldScanning>" + body + "</HandheldScanning></Settings>");
}

const char kAllow[] = "<AllowUnqualifiedMeasurement type=\"bool\">1</AllowUnqualifiedMeasurement>";

// For an invalid document allow, start and stop are placeholders that are not compared; "a trigger
// without Event" lists allow as true without any check of it.
struct Case {
  const char* name;
  std::string body;
  bool valid;
  bool allow;
  SettingsTrigger start;
  SettingsTrigger stop;
};

}  // namespace

TEST(HandheldScanningSettings, Documents) {
  // A default-constructed trigger, which is what a valid document must yield for each trigger it
  // leaves out.
  const SettingsTrigger fallback;
  const SettingsTrigger button1ShortUp{1, ButtonEvent_ShortUp};
  const SettingsTrigger button2LongUp{2, ButtonEvent_LongUp};
  const std::string start1 =
      "<PatchStartTrigger><Button type=\"uint\">1</Button><Event type=\"string\">ShortUp</Event>"
      "</PatchStartTrigger>";
  // 258 is 256 + 2, so its low 8 bits give button 2, the one in button2LongUp.
  const std::string stop2 =
      "<PatchStopTrigger><Button type=\"uint\">258</Button><Event type=\"string\">LongUp</Event>"
      "</PatchStopTrigger>";
  const Case cases[] = {
      {"allow only", kAllow, true, true, fallback, fallback},
      {"both triggers; the button's low 8 bits", kAllow + start1 + stop2, true, true,
       button1ShortUp, button2LongUp},
      {"stop trigger only", kAllow + stop2, true, true, fallback, button2LongUp},
      {"2 counts as true",
       "<AllowUnqualifiedMeasurement type=\"bool\">2</AllowUnqualifiedMeasurement>", true, true,
       fallback, fallback},
      {"0 is false", "<AllowUnqualifiedMeasurement type=\"bool\">0</AllowUnqualifiedMeasurement>",
       true, false, fallback, fallback},
      {"no AllowUnqualifiedMeasurement", start1 + stop2, false, false, fallback, fallback},
      {"AllowUnqualifiedMeasurement after a trigger", start1 + kAllow, false, false, fallback,
       fallback},
      {"\"true\" is not a number",
       "<AllowUnqualifiedMeasurement type=\"bool\">true</AllowUnqualifiedMeasurement>", false,
       false, fallback, fallback},
      {"a trigger without Event",
       kAllow + std::string("<PatchStartTrigger><Button type=\"uint\">1</Button>"
                            "</PatchStartTrigger>"),
       false, true, fallback, fallback},
  };
  for (const Case& c : cases) {
    HandheldSettings settings;
    // None of the documents sets this value. A valid one must therefore replace it, with the
    // default if it has no stop trigger, and an invalid one must leave it alone.
    settings.patchStop = SettingsTrigger{9, ButtonEvent_DoubleUp};
    const HandheldSettings before = settings;
    EXPECT_EQ(HandheldSettings::FromXml(Document(c.body), &settings), c.valid) << c.name;
    // Reading is all or nothing for the stop trigger: in the case without
    // AllowUnqualifiedMeasurement the body does hold a well-formed one, and it still must not
    // reach settings.
    if (!c.valid) {
      EXPECT_EQ(settings.patchStop, before.patchStop) << c.name << ": the settings stay";
      continue;
    }
    EXPECT_EQ(settings.allowUnqualifiedMeasurement, c.allow) << c.name;
    EXPECT_EQ(settings.patchStart, c.start) << c.name;
    EXPECT_EQ(settings.patchStop, c.stop) << c.name;
  }
}

TEST(HandheldScanningSettings, TheWrongRootOrNoGroupIsInvalid) {
  HandheldSettings settings;
  EXPECT_FALSE(HandheldSettings::FromXml(_T("<Other><HandheldScanning/></Other>"), &settings));
  EXPECT_FALSE(HandheldSettings::FromXml(_T("<Settings/>"), &settings));
  // Text that cannot be parsed gives false like a wrong structure does, not an exception.
  EXPECT_FALSE(HandheldSettings::FromXml(_T("not a document"), &settings));
}

TEST(HandheldScanningSettings, EventNamesAreExact) {
  const char* names[] = {"Down", "ShortUp", "LongDown", "LongUp", "DoubleDown", "DoubleUp"};
  for (int i = 0; i < 6; ++i) {
    // The array follows the numeric order of ButtonEvent, so the index is the expected value:
    // "Down" gives 0, "LongUp" 3, "DoubleUp" 5.
    EXPECT_EQ(HandheldSettings::GetButtonEventFromString(testtext::T(names[i])), i);
  }
  EXPECT_EQ(pipelinetest::Raised([] { HandheldSettings::GetButtonEventFromString(_T("shortup")); }),
            "MMeasurementFacetSettingsHandheldScanning.GetButtonEventFromString:"
            "UnknownButtonEventName");
  HandheldSettings settings;
  // kAllow and the literal are both character arrays, which cannot be added; one side has to be a
  // std::string.
  const std::string body = kAllow + std::string(
                                        "<PatchStartTrigger><Button type=\"uint\">1</Button>"
                                        "<Event type=\"string\">Shortup</Event>"
                                        "</PatchStartTrigger>");
  // FromXml lets this exception through, so a caller must be ready for two kinds of failure: false
  // for a wrong structure and an exception for an unknown event name.
  EXPECT_EQ(pipelinetest::Raised([&] { HandheldSettings::FromXml(Document(body), &settings); }),
            "MMeasurementFacetSettingsHandheldScanning.GetButtonEventFromString:"
            "UnknownButtonEventName");
}
