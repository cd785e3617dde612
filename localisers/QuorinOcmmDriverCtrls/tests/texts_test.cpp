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

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Device {
  const TCHAR* halcy = _T("");
  const TCHAR* vexscan = _T("");
  const TCHAR* cameras = _T("");
  double maxRate = 0.0;
  LONG tipNumber = MOcmmDeviceProperties::kNoTip;
  double tipRadius = 0.0;
  LONG leds = 0;
};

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
    device.halcy = _T("H-17");
    device.tipNumber = c.number;
    device.tipRadius = c.radius;
    const MOcmmDiagnosticsTexts texts = TextsOf(device);
    EXPECT_EQ(Utf8(texts.tipNumber), c.numberText) << c.number;
    EXPECT_EQ(Utf8(texts.tipDiameter), c.diameterText) << c.number << " " << c.radius;
  }
}

TEST(OcmmDiagnosticsTexts, TheRateShowsInWholeHertzAboveATenth) {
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
  some.cameras = _T("C-1 C-2 ");
  some.leds = 24;
  const MOcmmDiagnosticsTexts texts = TextsOf(some);
  EXPECT_EQ(Utf8(texts.halcySerial), "H-17");
  EXPECT_EQ(Utf8(texts.vexscanSerial), "V-0731");
  EXPECT_EQ(Utf8(texts.cameraSerial), "C-1 C-2 ");
  EXPECT_EQ(Utf8(texts.ledCount), "24");
}

TEST(OcmmDiagnosticsTexts, ADocumentThatIsNotAPropertyDocumentRaises) {
  EXPECT_THROW(ReadDiagnosticsTexts(MString(_T("<Properties/>"))), MException);
  EXPECT_THROW(ReadDiagnosticsTexts(MString()), MException);
}

}  // namespace
