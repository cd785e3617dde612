// The FARO settings lists and property sets: defaults, round trips, the documents of older
// versions and those refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "framework/core/tests/support/testtext.h"
#include "framework/core/mexception.h"
#include "framework/driverfw/mcommonproperties.h"
#include "localisers/FaroSettings/faroproperties.h"
#include "localisers/FaroSettings/farosettings.h"

namespace {

using testtext::T;
using testtext::Utf8;

// Works for any settings type with WriteXML. A failed write is reported here, but the text is
// still returned, so the calling test goes on.
template <class S>
std::string Written(const S& settings, const TCHAR* group) {
  MString text;
  EXPECT_TRUE(settings.WriteXML(text, group));
  return Utf8(text);
}

void Replace(std::string& xml, const std::string& from, const std::string& to) {
  // Only the first match is replaced. A missing one is a failure, since a document left unchanged
  // by mistake could let a later check pass for the wrong reason.
  const size_t at = xml.find(from);
  ASSERT_NE(at, std::string::npos) << from << "\n" << xml;
  xml.replace(at, from.size(), to);
}

// The nested list as it stands in older documents. Its own version is 3, whatever the version of
// the list around it, and 4.0e+001 is 40 Hz.
const char kTrigger[] =
    "<TriggerSettingsFromScanner>\n<Version type=\"uint\">3</Version>\n"
    "<ExpectedTriggerFrequency type=\"float\">4.000000000000000e+001</ExpectedTriggerFrequency>\n"
    "</TriggerSettingsFromScanner>\n";

TEST(FaroMeasurementSettings, VersionThreeHoldsTheThreeModes) {
  // The first argument sets ScanningMode and the second EnableProbe. With these two values
  // MouseMode starts as false, with the reverse pair it starts as true.
  MFaroMeasurementSettings written(true, false);
  EXPECT_TRUE(written.ScanningMode);
  EXPECT_FALSE(written.EnableProbe);
  EXPECT_FALSE(written.MouseMode);
  const std::string xml = Written(written, MFaroMeasurementSettings::kGroup);
  // The closing tag directly after MouseMode shows that version 3 holds nothing more, in
  // particular no trigger timing.
  EXPECT_NE(xml.find("<QuorinFaroMeasurementSettings>\n<Version type=\"uint\">3</Version>\n"
                     "<ScanningMode type=\"bool\">1</ScanningMode>\n"
                     "<EnableProbe type=\"bool\">0</EnableProbe>\n"
                     "<MouseMode type=\"bool\">0</MouseMode>\n"
                     "</QuorinFaroMeasurementSettings>"),
            std::string::npos)
      << xml;
  // All three flags start opposite to the written ones, so each value checked below must have come
  // from the document.
  MFaroMeasurementSettings read(false, true);
  EXPECT_TRUE(read.EnableProbe);
  ASSERT_TRUE(read.ReadXML(T(xml), MFaroMeasurementSettings::kGroup));
  EXPECT_TRUE(read.ScanningMode);
  EXPECT_FALSE(read.EnableProbe);
  EXPECT_FALSE(read.MouseMode);
}

TEST(FaroMeasurementSettings, OlderVersionsCarryTheTriggerTiming) {
  std::string v2 = Written(MFaroMeasurementSettings(true, false), MFaroMeasurementSettings::kGroup);
  // Turns a version 3 document into version 2: the number changes and the trigger list goes in
  // right behind it. The outer version is the only one in the text at this point, so the first
  // match is the right one.
  Replace(v2, "<Version type=\"uint\">3</Version>\n",
          std::string("<Version type=\"uint\">2</Version>\n") + kTrigger);
  MFaroMeasurementSettings read(false, true);
  ASSERT_TRUE(read.ReadXML(T(v2), MFaroMeasurementSettings::kGroup)) << v2;
  EXPECT_TRUE(read.ScanningMode);
  EXPECT_FALSE(read.MouseMode);
  EXPECT_EQ(read.TriggerSettingsFromScanner.GetExpectedTriggerFrequency(), 40.0);
  std::string v1 = v2;
  // The nested trigger list carries version 3, so this text matches only the outer version.
  Replace(v1, "<Version type=\"uint\">2</Version>", "<Version type=\"uint\">1</Version>");
  // ReadXML must accept version 1 without this value, although a version 3 document that lacks it
  // is refused.
  Replace(v1, "<MouseMode type=\"bool\">0</MouseMode>\n", "");
  MFaroMeasurementSettings first(false, true);
  ASSERT_TRUE(first.ReadXML(T(v1), MFaroMeasurementSettings::kGroup)) << v1;
  EXPECT_TRUE(first.ScanningMode);
  EXPECT_TRUE(first.MouseMode) << "version 1 has no mouse mode: the default stays";
}

TEST(FaroMeasurementSettings, MissingSettingsAndUnknownVersionsAreRefused) {
  const std::string v3 =
      Written(MFaroMeasurementSettings(false, false), MFaroMeasurementSettings::kGroup);
  struct Case {
    const char* from;
    const char* to;
  };
  // The cases are a missing mode, a version newer than 3, no version at all and a wrong group
  // name. In the last one only the opening tag changes, as Replace stops after the first match.
  for (const Case& c : {Case{"<MouseMode type=\"bool\">0</MouseMode>\n", ""},
                        Case{"<Version type=\"uint\">3</Version>", "<Version type=\"uint\">4</Version>"},
                        Case{"<Version type=\"uint\">3</Version>\n", ""},
                        Case{"QuorinFaroMeasurementSettings>", "Other>"}}) {
    std::string xml = v3;
    Replace(xml, c.from, c.to);
    // A new object for each case, so nothing read in one round carries over to the next.
    MFaroMeasurementSettings read(false, true);
    EXPECT_FALSE(read.ReadXML(T(xml), MFaroMeasurementSettings::kGroup)) << xml;
  }
  MFaroMeasurementSettings read(false, true);
  // Text that is not XML must also give false. An exception would fail the test.
  EXPECT_FALSE(read.ReadXML(T("<not xml"), MFaroMeasurementSettings::kGroup));
}

TEST(FaroConnectionSettings, TheThreeNestedListsRoundTrip) {
  MFaroConnectionSettings written;
  written.CPSettings.UnitScale = 1.0;
  written.CPSettings.MaxEventUpdatesPerSecond = 250;
  written.CPSettings.EnableReferenceDlg = true;
  written.ServerConnectionSettings.GreenBtnMeasure = false;
  written.ButtonsStateHelperSettings.LongPressDuration_ms = 900;
  const std::string xml = Written(written, MFaroConnectionSettings::kGroup);
  // Each search text starts at the opening tag of its list and takes in the version, so a version
  // from another list cannot match.
  const size_t cp = xml.find("<QuorinFaroCPSettings>\n<Version type=\"uint\">1</Version>\n"
                             "<EnableMouseMove type=\"bool\">0</EnableMouseMove>");
  const size_t server = xml.find("<QuorinFaroServerConnectionSettings>\n<Version type=\"uint\">2"
                                 "</Version>\n<GreenBtnMeasure type=\"bool\">0</GreenBtnMeasure>"
                                 "\n</QuorinFaroServerConnectionSettings>");
  const size_t buttons = xml.find("<MButtonsStateHelperSettings>");
  ASSERT_NE(cp, std::string::npos) << xml;
  ASSERT_NE(server, std::string::npos) << xml;
  ASSERT_NE(buttons, std::string::npos) << xml;
  // The positions fix the order in which the three lists are written.
  EXPECT_LT(cp, server);
  EXPECT_LT(server, buttons);
  EXPECT_EQ(xml.find("ProbeEnabled"), std::string::npos);
  MFaroConnectionSettings read;
  ASSERT_TRUE(read.ReadXML(T(xml), MFaroConnectionSettings::kGroup));
  EXPECT_EQ(read.CPSettings.UnitScale, 1.0);
  EXPECT_EQ(read.CPSettings.MaxEventUpdatesPerSecond, 250);
  EXPECT_TRUE(read.CPSettings.EnableReferenceDlg);
  EXPECT_FALSE(read.ServerConnectionSettings.GreenBtnMeasure);
  EXPECT_EQ(read.ButtonsStateHelperSettings.LongPressDuration_ms, 900u);
}

TEST(FaroConnectionSettings, ServerSettingsOfVersionOneDropTheirMovedValues) {
  MFaroConnectionSettings written;
  // The replacement below looks for GreenBtnMeasure written as 0, so the value must be false
  // before writing.
  written.ServerConnectionSettings.GreenBtnMeasure = false;
  std::string xml = Written(written, MFaroConnectionSettings::kGroup);
  // Builds a version 1 list with five values that version 2 lacks. UseDCOM and the three timeouts
  // are now members of MFaroStaticSettings. GreenBtnMeasure stays in the middle, so it has to be
  // found among the others.
  Replace(xml,
          "<QuorinFaroServerConnectionSettings>\n<Version type=\"uint\">2</Version>\n"
          "<GreenBtnMeasure type=\"bool\">0</GreenBtnMeasure>\n",
          "<QuorinFaroServerConnectionSettings>\n<Version type=\"uint\">1</Version>\n"
          "<UseDCOM type=\"bool\">1</UseDCOM>\n"
          "<GreenBtnMeasure type=\"bool\">0</GreenBtnMeasure>\n"
          "<ShowReferenceDlgOnlyDuringHoming type=\"bool\">0</ShowReferenceDlgOnlyDuringHoming>\n"
          "<GiveUpTimeout_ms type=\"uint\">9</GiveUpTimeout_ms>\n"
          "<PosTimeoutInternalTriggering_ms type=\"uint\">9</PosTimeoutInternalTriggering_ms>\n"
          "<PosTimeoutExternalTriggering_ms type=\"uint\">9</PosTimeoutExternalTriggering_ms>\n");
  MFaroConnectionSettings read;
  ASSERT_TRUE(read.ReadXML(T(xml), MFaroConnectionSettings::kGroup)) << xml;
  EXPECT_FALSE(read.ServerConnectionSettings.GreenBtnMeasure);
  const std::string again = Written(read, MFaroConnectionSettings::kGroup);
  // Writing again gives version 2, and the closing tag directly after GreenBtnMeasure proves that
  // none of the five old values came through.
  EXPECT_NE(again.find("<QuorinFaroServerConnectionSettings>\n<Version type=\"uint\">2</Version>\n"
                       "<GreenBtnMeasure type=\"bool\">0</GreenBtnMeasure>\n"
                       "</QuorinFaroServerConnectionSettings>"),
            std::string::npos)
      << again;
}

TEST(FaroStaticSettings, TheDefaultsAndTheirRoundTrip) {
  MFaroStaticSettings written;
  EXPECT_FALSE(written.UseDCOM);
  EXPECT_EQ(written.OpenRetryTimeout_ms, 3000u);
  EXPECT_EQ(written.GiveUpTimeout_ms, 5000u);
  EXPECT_EQ(written.PosTimeoutInternalTriggering_ms, 200u);
  EXPECT_EQ(written.PosTimeoutExternalTriggering_ms, 500u);
  EXPECT_EQ(written.MaxTriggerFrequency, 80.0);
  EXPECT_EQ(written.MinTriggerFrequency, 20.0);
  // Moved away from the default of 80, so the value read back at the end cannot simply be the
  // default of the new object.
  written.MaxTriggerFrequency = 120.0;
  const std::string xml = Written(written, MFaroStaticSettings::kStaticSettingsGroup);
  // 1.2e+002 is 120. The fragment also fixes the order of these neighbouring values and the
  // exponent with three digits.
  EXPECT_NE(xml.find("<TriggerActiveState type=\"bool\">0</TriggerActiveState>\n"
                     "<MaxTriggerFrequency type=\"float\">1.200000000000000e+002</MaxTriggerFrequency>\n"
                     "<MinTriggerFrequency type=\"float\">2.000000000000000e+001</MinTriggerFrequency>\n"
                     "<MinAssertTime_us type=\"uint\">1000</MinAssertTime_us>"),
            std::string::npos)
      << xml;
  // Version 1 stored trigger periods. None of their names may appear in a document written now.
  EXPECT_EQ(xml.find("Period"), std::string::npos);
  MFaroStaticSettings read;
  ASSERT_TRUE(read.ReadXML(T(xml), MFaroStaticSettings::kStaticSettingsGroup));
  EXPECT_EQ(read.MaxTriggerFrequency, 120.0);
}

TEST(FaroStaticSettings, VersionOnePeriodsBecomeFrequencies) {
  const std::string v2 = Written(MFaroStaticSettings(), MFaroStaticSettings::kStaticSettingsGroup);
  // Makes a version 1 document from the written version 2 text by putting two periods in place of
  // the two frequencies. The text to replace contains 80 and 20, so it depends on the defaults.
  auto versionOne = [&](const char* minimum, const char* maximum) {
    std::string xml = v2;
    Replace(xml, "<Version type=\"uint\">2</Version>", "<Version type=\"uint\">1</Version>");
    Replace(xml,
            "<MaxTriggerFrequency type=\"float\">8.000000000000000e+001</MaxTriggerFrequency>\n"
            "<MinTriggerFrequency type=\"float\">2.000000000000000e+001</MinTriggerFrequency>\n",
            std::string("<MinTriggerPeriod_us type=\"uint\">") + minimum +
                "</MinTriggerPeriod_us>\n<MaxTriggerPeriod_us type=\"uint\">" + maximum +
                "</MaxTriggerPeriod_us>\n");
    return xml;
  };
  MFaroStaticSettings read;
  // Set to 0 first, because the expected 80 and 20 are also the defaults and would pass even if
  // nothing had been read.
  read.MaxTriggerFrequency = read.MinTriggerFrequency = 0;
  ASSERT_TRUE(read.ReadXML(T(versionOne("12500", "50000")), MFaroStaticSettings::kStaticSettingsGroup));
  // The frequency is 1000000 divided by the period in microseconds, so the limits change places:
  // the shortest period, 12500, gives the maximum of 80 Hz, and the longest, 50000, gives the
  // minimum of 20 Hz.
  EXPECT_EQ(read.MaxTriggerFrequency, 80.0);
  EXPECT_EQ(read.MinTriggerFrequency, 20.0);
  MFaroStaticSettings other;
  ASSERT_TRUE(
      other.ReadXML(T(versionOne("4000", "25000")), MFaroStaticSettings::kStaticSettingsGroup));
  // The second pair differs from the defaults: 1000000 / 4000 is 250 and 1000000 / 25000 is 40.
  EXPECT_EQ(other.MaxTriggerFrequency, 250.0);
  EXPECT_EQ(other.MinTriggerFrequency, 40.0);
  const std::string again = Written(other, MFaroStaticSettings::kStaticSettingsGroup);
  EXPECT_NE(again.find("<Version type=\"uint\">2</Version>"), std::string::npos);
  EXPECT_NE(again.find("<MaxTriggerFrequency type=\"float\">2.500000000000000e+002"),
            std::string::npos);
  // Each limit is zero once. In the first pair it is the longest period, in the second the
  // shortest, and either one must make the whole read fail.
  for (auto periods : {std::pair("4000", "0"), std::pair("0", "50000")}) {
    MFaroStaticSettings zero;
    EXPECT_FALSE(zero.ReadXML(T(versionOne(periods.first, periods.second)),
                              MFaroStaticSettings::kStaticSettingsGroup))
        << "a zero period gives no finite frequency";
  }
}

TEST(FaroProperties, BothSetsRoundTripAndRefuseANewerVersion) {
  MFARODriverProperties driver;
  driver.description = _T("Quorin driver for FARO USB arms");
  driver.faroUsbDriverVersion = _T("6.4.2.17");
  MFARODeviceProperties device;
  device.numberOfJoints = 7;
  device.serialNumber = _T("U08-05-12-01234");
  // Only the probe's flag is set. The arm's flag stays false, so the checks below can tell the two
  // InfoValid values apart.
  device.probeInfoValid = true;
  device.probeRadius = 3.0;
  device.probeType = _T("Hard probe");
  MString text;
  // Both sets go into one text, and the device set is passed by pointer.
  MPropertiesHelper(driver, &device).WriteXML(text);
  const std::string xml = Utf8(text);
  EXPECT_NE(xml.find("<FaroUsbDriverVersion type=\"string\">6.4.2.17</FaroUsbDriverVersion>"),
            std::string::npos)
      << xml;
  const size_t arm = xml.find("<ArmInfo>\n<InfoValid type=\"bool\">0</InfoValid>\n"
                              "<NumberOfJoints type=\"int\">7</NumberOfJoints>");
  const size_t probe = xml.find("<ProbeInfo>\n<InfoValid type=\"bool\">1</InfoValid>");
  ASSERT_NE(arm, std::string::npos) << xml;
  ASSERT_NE(probe, std::string::npos) << xml;
  EXPECT_LT(arm, probe);
  MFARODriverProperties driverRead;
  MFARODeviceProperties deviceRead;
  // A refusal is an exception here, not a false result as with the settings lists.
  ASSERT_NO_THROW(MPropertiesHelper::ReadXML(text, driverRead, &deviceRead));
  EXPECT_TRUE(driverRead.faroUsbDriverVersion == MString(_T("6.4.2.17")));
  EXPECT_EQ(deviceRead.numberOfJoints, 7);
  EXPECT_EQ(deviceRead.probeRadius, 3.0);
  // NaN marks a value that has not been set. It is unequal even to itself, so it has to be tested
  // with isnan.
  EXPECT_TRUE(std::isnan(MFARODeviceProperties().probeCalibrationTwoSigma));
  // The search takes in the element that follows, so it finds the version of the driver set and
  // not that of another set in the same text.
  const size_t version = xml.find("<Version type=\"uint\">1</Version>\n<FaroUsbDriverVersion");
  ASSERT_NE(version, std::string::npos) << xml;
  std::string bumped = xml;
  // 33 is the length of the version element with its line break: 21 characters for the opening
  // tag, 1 for the digit, 10 for the closing tag and 1 for the break. The element after it stays
  // untouched.
  bumped.replace(version, 33, "<Version type=\"uint\">2</Version>\n");
  EXPECT_THROW(MPropertiesHelper::ReadXML(T(bumped), driverRead, &deviceRead), MException)
      << bumped;
}

}  // namespace
