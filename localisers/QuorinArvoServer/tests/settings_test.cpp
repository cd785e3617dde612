// The Arvo settings lists and property sets: defaults, round trips, older versions and the
// versions they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/core/tests/support/testtext.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "localisers/ArvoSettings/arvoproperties.h"
#include "localisers/ArvoSettings/arvosettings.h"
#include "platform/chars/utf.h"

namespace {

using testtext::T;
using testtext::Utf8;

// Changes three values and leaves the rest alone, so the read-back covers both changed values and
// defaults. The outer group and the nested triggering group carry separate version numbers, 1 and
// 2, and each is searched together with its group's tag so that one cannot be taken for the other.
TEST(ArvoSettings, StaticSettingsRoundTripWithTheirVersions) {
  cArvoStaticSettings written;
  written.LogLevel = 4;
  written.ArvoTriggering.StreamingRate = 60;
  written.ArvoTriggering.sMaxIndiceDiff = 7;
  MString text;
  ASSERT_TRUE(written.WriteXML(text, cArvoStaticSettings::kStaticSettingsGroup));
  const std::string xml = Utf8(text);
  EXPECT_NE(xml.find("<ArvoStaticSettings>\n<Version type=\"uint\">1</Version>"), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<ArvoTriggering>\n<Version type=\"uint\">2</Version>"), std::string::npos);
  cArvoStaticSettings read;
  ASSERT_TRUE(read.ReadXML(text, cArvoStaticSettings::kStaticSettingsGroup));
  EXPECT_EQ(read.LogLevel, 4u);
  EXPECT_EQ(read.ArvoTriggering.StreamingRate, 60);
  EXPECT_EQ(read.ArvoTriggering.sMaxIndiceDiff, 7);
  EXPECT_TRUE(read.QuorinZeqXMLFileName == MString(_T("QuorinZeq.xml")));
  EXPECT_EQ(read.JointOverwindZone, 0.5);
  EXPECT_EQ(read.ArvoTriggering.MaxTriggerFrequency, 55.0);
}

// Makes a version 1 document out of the current output by swapping the version and the two
// frequency elements for period elements. Reading must convert the periods to frequencies, and
// writing again must give version 2.
TEST(ArvoSettings, TriggeringVersionOneHoldsPeriods) {
  cArvoStaticSettings written;
  MString text;
  ASSERT_TRUE(written.WriteXML(text, cArvoStaticSettings::kStaticSettingsGroup));
  std::string xml = Utf8(text);
  // An ASSERT inside a lambda leaves only the lambda: a text that is not found is recorded as a
  // failure with the missing piece, but the test goes on with the document unchanged.
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = xml.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    xml.replace(at, from.size(), to);
  };
  replace("<ArvoTriggering>\n<Version type=\"uint\">2</Version>",
          "<ArvoTriggering>\n<Version type=\"uint\">1</Version>");
  // The shortest period stands in for the highest frequency. The searched text is the default 55.0
  // exactly as the filer prints it, with 15 decimals and a three-digit exponent, so a change of
  // that default or of the number format breaks the match.
  replace("<MaxTriggerFrequency type=\"float\">5.500000000000000e+001</MaxTriggerFrequency>",
          "<MinTriggerPeriod_us type=\"uint\">10000</MinTriggerPeriod_us>");
  replace("<MinTriggerFrequency type=\"float\">2.000000000000000e+001</MinTriggerFrequency>",
          "<MaxTriggerPeriod_us type=\"uint\">0</MaxTriggerPeriod_us>");
  cArvoStaticSettings read;
  ASSERT_TRUE(read.ReadXML(T(xml), cArvoStaticSettings::kStaticSettingsGroup)) << xml;
  // 10000 microseconds give 1,000,000 / 10000 = 100 triggers per second.
  EXPECT_EQ(read.ArvoTriggering.MaxTriggerFrequency, 100.0);
  // A zero period has no frequency to convert to, so the default of 20 stays.
  EXPECT_EQ(read.ArvoTriggering.MinTriggerFrequency, 20.0) << "a zero period converts to nothing";
  MString again;
  ASSERT_TRUE(read.WriteXML(again, cArvoStaticSettings::kStaticSettingsGroup));
  EXPECT_NE(Utf8(again).find("<ArvoTriggering>\n<Version type=\"uint\">2</Version>"),
            std::string::npos);
}

TEST(ArvoSettings, StaticSettingsWithoutTriggeringFailToRead) {
  cArvoStaticSettings written;
  MString text;
  ASSERT_TRUE(written.WriteXML(text, cArvoStaticSettings::kStaticSettingsGroup));
  std::string xml = Utf8(text);
  const size_t from = xml.find("<ArvoTriggering>");
  // Points just past the closing tag, so the erase takes out the whole element and leaves the rest
  // of the document well formed.
  const size_t to = xml.find("</ArvoTriggering>") + std::string("</ArvoTriggering>").size();
  xml.erase(from, to - from);
  cArvoStaticSettings read;
  // A value that differs from the document's 1 shows that ReadXML fills the object as it goes:
  // after a failure the caller holds a mixture, not its earlier settings.
  read.LogLevel = 9;
  EXPECT_FALSE(read.ReadXML(T(xml), cArvoStaticSettings::kStaticSettingsGroup));
  EXPECT_EQ(read.LogLevel, 1u) << "what was read stays";
}

// The old document is written out by hand because WriteXML produces the current layout. Values
// without a default to hide behind are checked first, then the current version's round trip shows
// that the scanner's trigger settings are stored now.
TEST(ArvoSettings, MeasurementSettingsOfVersionTwoHaveNoTriggerSettings) {
  const std::string doc =
      "<MFilerTaggedXml><QuorinArvoMeasurementSettings><Version type=\"uint\">2</Version>"
      "<TriggerSource type=\"string\">external</TriggerSource>"
      "<DetectProbeChanges type=\"bool\">0</DetectProbeChanges>"
      "<AllowInterruption type=\"bool\">1</AllowInterruption>"
      "</QuorinArvoMeasurementSettings></MFilerTaggedXml>";
  MArvoMeasurementSettings read;
  ASSERT_TRUE(read.ReadXML(T(doc), MArvoMeasurementSettings::kGroup));
  EXPECT_TRUE(read.TriggerSource == MString(_T("external")));
  EXPECT_FALSE(read.DetectProbeChanges);
  EXPECT_TRUE(read.AllowInterruption);
  // The document has no element for it, so the expected frequency stays at 0.0 and the read still
  // succeeds.
  EXPECT_EQ(read.TriggerSettingsFromScanner.GetExpectedTriggerFrequency(), 0.0);

  MArvoMeasurementSettings current;
  current.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(40.0);
  MString text;
  ASSERT_TRUE(current.WriteXML(text, MArvoMeasurementSettings::kGroup));
  MArvoMeasurementSettings back;
  ASSERT_TRUE(back.ReadXML(text, MArvoMeasurementSettings::kGroup));
  EXPECT_EQ(back.TriggerSettingsFromScanner.GetExpectedTriggerFrequency(), 40.0);
  EXPECT_TRUE(back.TriggerSource == MString(_T("none")));
}

// Reads the untouched text first, so that the later refusal can only come from the changed version
// number.
TEST(ArvoSettings, ConnectionSettingsOfAnotherVersionAreRefused) {
  MArvoConnectionSettings written;
  written.ButtonsStateHelperSettings.LongPressDuration_ms = 700;
  MString text;
  ASSERT_TRUE(written.WriteXML(text, MArvoConnectionSettings::kGroup));
  MArvoConnectionSettings read;
  ASSERT_TRUE(read.ReadXML(text, MArvoConnectionSettings::kGroup));
  EXPECT_EQ(read.ButtonsStateHelperSettings.LongPressDuration_ms, 700u);
  std::string xml = Utf8(text);
  // 32 is the length of the searched element. Only the first match is replaced, and both texts are
  // equally long, so nothing after it moves.
  xml.replace(xml.find("<Version type=\"uint\">1</Version>"), 32,
              "<Version type=\"uint\">2</Version>");
  MArvoConnectionSettings refused;
  EXPECT_FALSE(refused.ReadXML(T(xml), MArvoConnectionSettings::kGroup));
}

// Uses the tagged filers directly instead of WriteXML and ReadXML: the property set is written as
// an element named Device inside a document named Doc, and both names must match on reading.
TEST(ArvoProperties, DeviceSetRoundTripsAndRefusesVersionTwo) {
  MArvoDeviceProperties device;
  device.type = _T("Arvo_K52_7");
  device.displayName = _T("Arvo K52 7 axis");
  device.serialNo = _T("1234");
  device.numJoints = 7;
  device.probeName = _T("Ball");
  device.isCalibrated = true;
  MOutFilerTaggedXml writer(_T("Doc"));
  // The first filer argument is for reading and the second for writing; the unused direction is
  // null.
  MFilerTagged out(nullptr, &writer);
  ASSERT_TRUE(device.WriteImpTagged(out, _T("Device")));
  MString text;
  ASSERT_TRUE(writer.GetDocument(&text));
  {
    MInFilerTaggedXml reader(text, _T("Doc"));
    MFilerTagged in(&reader, nullptr);
    MArvoDeviceProperties read;
    ASSERT_TRUE(read.ReadImpTagged(in, _T("Device"), read));
    EXPECT_TRUE(read.serialNo == MString(_T("1234")));
    EXPECT_EQ(read.numJoints, 7u);
    EXPECT_TRUE(read.isCalibrated);
    // condNum was not set above, so its NaN default has to survive the trip; it needs isnan
    // because NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(read.condNum));
  }
  std::string xml = Utf8(text);
  const std::string v1 = "<Version type=\"uint\">1</Version>";
  xml.replace(xml.find(v1), v1.size(), "<Version type=\"uint\">2</Version>");
  MInFilerTaggedXml reader(T(xml), _T("Doc"));
  MFilerTagged in(&reader, nullptr);
  MArvoDeviceProperties refused;
  EXPECT_FALSE(refused.ReadImpTagged(in, _T("Device"), refused)) << xml;
}

}  // namespace
