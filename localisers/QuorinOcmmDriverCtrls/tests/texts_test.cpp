// The page's texts from property documents written with the driver's own property sets: the
// values shown as they are, "-" for what the optical CMM lacks, the rate and tip rules.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "framework/core/tests/support/testtext.h"
#include "localisers/OcmmSettings/ocmmproperties.h"
#include "localisers/QuorinOcmmDriverCtrls/cdiagnosticsdialog.h"

namespace {

using testtext::Utf8;

// Hands property documents to ReadDiagnosticsTexts and compares the texts it returns for the page.
// The documents come by two routes. TextsOf fills the driver's own property sets and has them
// written, which serves the rules on values: tip, rate and dashes. HandWrittenWithout joins
// literal lines and leaves one out, which serves the rules on missing elements. A missing element
// costs texts but raises nothing, while a document of the wrong shape raises MException.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The values a test varies. The defaults describe a device with nothing connected, so a test sets
// just what it is about and the rest should show as absent.
struct Device {
  const TCHAR* halcy = _T("");
  const TCHAR* vexscan = _T("");
  const TCHAR* cameras = _T("");
  double maxRate = 0.0;
  // The default has to be the no-tip number, since 0 is a real tip number and would show as "0".
  LONG tipNumber = MOcmmDeviceProperties::kNoTip;
  double tipRadius = 0.0;
  LONG leds = 0;
};

// Writes the sets to XML and reads them back, so a test covers the writer's element names and
// order as well as the display rules. Driver texts and the ORBIS version are fixed here, which
// lets tests expect them without setting them.
MOcmmDiagnosticsTexts TextsOf(const Device& d) {
  MOcmmDriverProperties driver;
  driver.driverVersion = _T("1.4.0.12");
  driver.description = _T("Optical CMM driver");
  MOcmmDeviceProperties device;
  device.type = _T("OCMM");
  device.ORBISversion = _T("7.1.2044");
  device.ConnectedHalcySerial = d.halcy;
  device.ConnectedVexscanProbeSerial = d.vexscan;
  device.ConnectedCameras = d.cameras;
  device.MaxScanningFrequency = d.maxRate;
  device.HalcyTipNumber = d.tipNumber;
  device.HalcyTipRadius = d.tipRadius;
  device.NumberOfLEDs = d.leds;
  MString document;
  MPropertiesHelper(driver, &device).WriteXML(document);
  return ReadDiagnosticsTexts(document);
}

TEST(OcmmDiagnosticsTexts, TheTipIsShownOnlyForATipNumberBelowTwelve) {
  // A number below 12 is shown, and the diameter is twice the radius with one decimal: 0.25 gives
  // "0.5 mm". From 12 on both texts are dashes, even with a usable radius.
  const struct {
    LONG number;
    double radius;
    const char* numberText;
    const char* diameterText;
  } cases[] = {
      {11, 1.5, "11", "3.0 mm"},
      {0, 0.25, "0", "0.5 mm"},
      {-1, 1.0, "-1", "2.0 mm"},  // a signed comparison
      {12, 1.5, "-", "-"},        // the driver's "no tip"
      {40, 1.5, "-", "-"},
      {3, kNaN, "3", "-"},        // no radius reported: the number alone
  };
  for (const auto& c : cases) {
    Device device;
    // With a serial present, a dash can be put down to the tip number or the radius and not to an
    // absent probe.
    device.halcy = _T("H-17");
    device.tipNumber = c.number;
    device.tipRadius = c.radius;
    const MOcmmDiagnosticsTexts texts = TextsOf(device);
    EXPECT_EQ(Utf8(texts.tipNumber), c.numberText) << c.number;
    EXPECT_EQ(Utf8(texts.tipDiameter), c.diameterText) << c.number << " " << c.radius;
  }
}

TEST(OcmmDiagnosticsTexts, TheRateShowsInWholeHertzAboveATenth) {
  // The limit itself is excluded, so 0.1 gives a dash. Above it the rate is rounded, not cut off:
  // 0.6 gives "1 Hz" and 200.4 gives "200 Hz". Negative rates count as absent.
  const struct {
    double rate;
    const char* text;
  } cases[] = {{200.4, "200 Hz"}, {0.05, "-"}, {0.1, "-"}, {0.6, "1 Hz"}, {500, "500 Hz"},
               {0.0, "-"},        {-3, "-"}};
  for (const auto& c : cases) {
    Device device;
    device.maxRate = c.rate;
    EXPECT_EQ(Utf8(TextsOf(device).maxScanRate), c.text) << c.rate;
  }
}

TEST(OcmmDiagnosticsTexts, WhatIsAbsentShowsADash) {
  // The three driver and version texts are still expected, which shows that the dash is decided
  // for each value and not for the document as a whole.
  const MOcmmDiagnosticsTexts none = TextsOf(Device{});
  EXPECT_EQ(Utf8(none.driverVersion), "1.4.0.12");
  EXPECT_EQ(Utf8(none.description), "Optical CMM driver");
  EXPECT_EQ(Utf8(none.orbisVersion), "7.1.2044");
  EXPECT_EQ(Utf8(none.halcySerial), "-");
  EXPECT_EQ(Utf8(none.vexscanSerial), "-");
  EXPECT_EQ(Utf8(none.cameraSerial), "-");
  EXPECT_EQ(Utf8(none.ledCount), "-");
  EXPECT_EQ(Utf8(none.tipNumber), "-");
  EXPECT_EQ(Utf8(none.tipDiameter), "-");

  Device some;
  some.halcy = _T("H-17");
  some.vexscan = _T("V-0731");
  // The trailing space is deliberate: the list must come back untrimmed.
  some.cameras = _T("C-1 C-2 ");
  some.leds = 24;
  const MOcmmDiagnosticsTexts texts = TextsOf(some);
  EXPECT_EQ(Utf8(texts.halcySerial), "H-17");
  EXPECT_EQ(Utf8(texts.vexscanSerial), "V-0731");
  EXPECT_EQ(Utf8(texts.cameraSerial), "C-1 C-2 ");
  EXPECT_EQ(Utf8(texts.ledCount), "24");
}

// A property document of the driver written by hand, one element a line, so that a test can
// leave one out.
const char* const kHandWritten[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<Properties xmlns=\"http://schemas.quorin.com/acq/api/v1.0/properties\">",
    "<Version type=\"int\">1</Version>",
    "<Driver>",
    "<Version type=\"int\">1</Version>",
    "<Description type=\"string\">Optical CMM driver</Description>",
    "<Version type=\"string\">1.4.0.12</Version>",
    "<SupportedDevices><Type0 type=\"string\">ORBIS</Type0></SupportedDevices>",
    "<Version type=\"int\">1</Version>",
    "</Driver>",
    "<DeviceList><Device>",
    "<Version type=\"int\">2</Version>",
    "<Type type=\"string\">ORBIS</Type>",
    "<ConfigurationIdentity type=\"string\">H-17</ConfigurationIdentity>",
    "<DisplayName type=\"string\">Default OCMM device</DisplayName>",
    "<Version type=\"int\">1</Version>",
    "<ConnectedHalcySerial type=\"string\">H-17</ConnectedHalcySerial>",
    "<ConnectedVexscanProbeSerial type=\"string\">V-0731</ConnectedVexscanProbeSerial>",
    "<ConnectedCameras type=\"string\">C-1</ConnectedCameras>",
    "<ActiveProbeSerial type=\"string\">H-17</ActiveProbeSerial>",
    "<ORBISversion type=\"string\">7.1.2044</ORBISversion>",
    "<MaxScanningFrequency type=\"float\">200.4</MaxScanningFrequency>",
    "<HalcyTipNumber type=\"int\">11</HalcyTipNumber>",
    "<HalcyTipRadius type=\"float\">1.5</HalcyTipRadius>",
    "<HalcyTipStatus type=\"uint\">0</HalcyTipStatus>",
    "<NumberOfLEDs type=\"int\">24</NumberOfLEDs>",
    "</Device></DeviceList>",
    "</Properties>",
};

// The hand-written document without the line that starts with left (none: whole).
MString HandWrittenWithout(const std::string& left) {
  std::string text;
  for (const char* line : kHandWritten) {
    // rfind from position 0 matches at the start of the line or not at all. Every line starts with
    // an empty text, so without the test for empty the whole document would be dropped. Every
    // matching line is left out, so callers pass enough of the tag, such as the space after the
    // name, to pick a single one.
    if (left.empty() || std::string(line).rfind(left, 0) != 0) text += line;
  }
  return testtext::T(text);
}

// The device's texts read from a document lacking one element: that element's text shows as
// absent, and so do the texts of the elements after it, which the device set no longer reads
// (they keep a fresh set's values: no tip, a radius of 0, no LEDs).
TEST(OcmmDiagnosticsTexts, AKeyTheDocumentLacksShowsAsAbsent) {
  // Without HalcyTipRadius the number 11 has already been read, so the tip counts as present and
  // the fresh radius of 0 gives "0.0 mm", not a dash. HalcyTipStatus and ActiveProbeSerial have no
  // text of their own, yet leaving them out loses the texts after them. A lost ORBIS version is
  // empty, since that text gets no dash.
  const struct {
    const char* left;
    const char* halcy;
    const char* vexscan;
    const char* cameras;
    const char* orbis;
    const char* rate;
    const char* tipNumber;
    const char* tipDiameter;
    const char* leds;
  } cases[] = {
      {"", "H-17", "V-0731", "C-1", "7.1.2044", "200 Hz", "11", "3.0 mm", "24"},
      {"<HalcyTipNumber ", "H-17", "V-0731", "C-1", "7.1.2044", "200 Hz", "-", "-", "-"},
      {"<NumberOfLEDs ", "H-17", "V-0731", "C-1", "7.1.2044", "200 Hz", "11", "3.0 mm", "-"},
      {"<HalcyTipStatus ", "H-17", "V-0731", "C-1", "7.1.2044", "200 Hz", "11", "3.0 mm", "-"},
      {"<HalcyTipRadius ", "H-17", "V-0731", "C-1", "7.1.2044", "200 Hz", "11", "0.0 mm", "-"},
      {"<MaxScanningFrequency ", "H-17", "V-0731", "C-1", "7.1.2044", "-", "-", "-", "-"},
      {"<ORBISversion ", "H-17", "V-0731", "C-1", "", "-", "-", "-", "-"},
      {"<ActiveProbeSerial ", "H-17", "V-0731", "C-1", "", "-", "-", "-", "-"},
      {"<ConnectedCameras ", "H-17", "V-0731", "-", "", "-", "-", "-", "-"},
      {"<ConnectedVexscanProbeSerial ", "H-17", "-", "-", "", "-", "-", "-", "-"},
      {"<ConnectedHalcySerial ", "-", "-", "-", "", "-", "-", "-", "-"},
  };
  for (const auto& c : cases) {
    MOcmmDiagnosticsTexts texts;
    // The assignment stands inside the macro so that a throw is reported with the row's element;
    // texts is declared outside to be usable afterwards.
    ASSERT_NO_THROW(texts = ReadDiagnosticsTexts(HandWrittenWithout(c.left))) << c.left;
    // The driver's two texts are the same in each row: a gap in the device's elements does not
    // reach them.
    EXPECT_EQ(Utf8(texts.driverVersion), "1.4.0.12") << c.left;
    EXPECT_EQ(Utf8(texts.description), "Optical CMM driver") << c.left;
    EXPECT_EQ(Utf8(texts.halcySerial), c.halcy) << c.left;
    EXPECT_EQ(Utf8(texts.vexscanSerial), c.vexscan) << c.left;
    EXPECT_EQ(Utf8(texts.cameraSerial), c.cameras) << c.left;
    EXPECT_EQ(Utf8(texts.orbisVersion), c.orbis) << c.left;
    EXPECT_EQ(Utf8(texts.maxScanRate), c.rate) << c.left;
    EXPECT_EQ(Utf8(texts.tipNumber), c.tipNumber) << c.left;
    EXPECT_EQ(Utf8(texts.tipDiameter), c.tipDiameter) << c.left;
    EXPECT_EQ(Utf8(texts.ledCount), c.leds) << c.left;
  }
}

TEST(OcmmDiagnosticsTexts, ADriverKeyTheDocumentLacksIsEmpty) {
  // The loss does not spread here as it does in the device: the version stands after the
  // description in the document and is still read, and so is the tip number.
  MOcmmDiagnosticsTexts texts = ReadDiagnosticsTexts(HandWrittenWithout("<Description "));
  EXPECT_EQ(Utf8(texts.description), "");
  EXPECT_EQ(Utf8(texts.driverVersion), "1.4.0.12");
  EXPECT_EQ(Utf8(texts.tipNumber), "11");
  // The type attribute singles out the driver's version text; the integer Version lines start
  // differently and stay in.
  texts = ReadDiagnosticsTexts(HandWrittenWithout("<Version type=\"string\">"));
  EXPECT_EQ(Utf8(texts.driverVersion), "");
  EXPECT_EQ(Utf8(texts.description), "Optical CMM driver");
}

TEST(OcmmDiagnosticsTexts, ADocumentThatIsNotAPropertyDocumentRaises) {
  // Well-formed XML with the right root name is not enough when the root is empty. Empty text
  // raises too, so a caller has to be ready for MException.
  EXPECT_THROW(ReadDiagnosticsTexts(MString(_T("<Properties/>"))), MException);
  EXPECT_THROW(ReadDiagnosticsTexts(MString()), MException);
}

}  // namespace
