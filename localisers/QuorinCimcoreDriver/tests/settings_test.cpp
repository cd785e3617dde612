// The Romer-Cimcore settings lists and property sets: defaults, round trips, the older versions
// they read and the versions they refuse.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/tests/support/testtext.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "localisers/CimcoreSettings/cimcoreproperties.h"
#include "localisers/CimcoreSettings/cimcoresettings.h"

namespace {

using testtext::T;
using testtext::Utf8;

// Changes the first match only, so a caller whose text may occur more than once has to include a
// neighbouring tag. A missing text is a fatal failure, but it ends only this helper: the calling
// test goes on with xml unchanged.
void Replace(std::string& xml, const std::string& from, const std::string& to) {
  const size_t at = xml.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << xml;
  xml.replace(at, from.size(), to);
}

// Removes from the start of the element to the end of its line, newline included. This suits
// elements written on one line; a group spread over several lines would lose only its opening tag.
void Erase(std::string& xml, const std::string& element) {
  const size_t from = xml.find(element);
  ASSERT_NE(from, std::string::npos) << element << " in " << xml;
  const size_t to = xml.find('\n', from);
  xml.erase(from, to - from + 1);
}

// Returns the list's document as UTF-8 so that tests can search it as plain text. A failed write
// is reported but does not stop the test.
template <class List>
std::string Written(const List& list, const TCHAR* group) {
  MString text;
  EXPECT_TRUE(list.WriteXML(text, group));
  return Utf8(text);
}

constexpr const char* kDocumentHead = "<?xml";

TEST(CimcoreConnectionSettings, DefaultsAndTheirDocument) {
  MCimcoreConnectionSettings settings;
  const std::string xml = Written(settings, MCimcoreConnectionSettings::kGroup);
  EXPECT_NE(xml.find("<MFilerTaggedXml>"), std::string::npos) << xml;
  // The search text runs across line ends, so it fixes the order and nesting as well as the
  // values: the list's own version is 2, and the gesture timing inside it carries a separate
  // version 1.
  EXPECT_NE(xml.find("<QuorinCimcoreConnectionSettings>\n<Version type=\"uint\">2</Version>\n"
                     "<MButtonsStateHelperSettings>\n<Version type=\"uint\">1</Version>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<Button1Function type=\"byte\">1</Button1Function>\n"
                     "<Button2Function type=\"byte\">0</Button2Function>\n"
                     "<Button3Function type=\"byte\">1</Button3Function>\n"
                     "<UseFastMode type=\"bool\">0</UseFastMode>\n"
                     "<WinRdsCommandSet type=\"uint\">3</WinRdsCommandSet>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<LongPressDuration_ms type=\"uint\">1000</LongPressDuration_ms>"),
            std::string::npos);
  EXPECT_NE(xml.find("<DoubleClickTimeout_ms type=\"uint\">200</DoubleClickTimeout_ms>"),
            std::string::npos);
}

TEST(CimcoreConnectionSettings, RoundTrip) {
  // Each value set here differs from its default (for example 7 against 3 for the command set, 700
  // against 1000 for the long press), so a setting that was not carried through the document would
  // show up in the list read back.
  MCimcoreConnectionSettings written;
  written.Button1Function = 2;
  written.Button2Function = 3;
  written.Button3Function = 0;
  written.UseFastMode = true;
  written.WinRdsCommandSet = 7;
  written.ButtonsSettings.LongPressDuration_ms = 700;
  MString text;
  ASSERT_TRUE(written.WriteXML(text, MCimcoreConnectionSettings::kGroup));
  MCimcoreConnectionSettings read;
  ASSERT_TRUE(read.ReadXML(text, MCimcoreConnectionSettings::kGroup)) << Utf8(text);
  EXPECT_EQ(read.Button1Function, 2);
  EXPECT_EQ(read.Button2Function, 3);
  EXPECT_EQ(read.Button3Function, 0);
  EXPECT_TRUE(read.UseFastMode);
  EXPECT_EQ(read.WinRdsCommandSet, 7u);
  EXPECT_EQ(read.ButtonsSettings.LongPressDuration_ms, 700u);
}

TEST(CimcoreConnectionSettings, VersionOneHoldsOnlyTheGestureTiming) {
  // Written out by hand because WriteXML produces version 2. The timings 1500 and 300 differ from
  // the defaults 1000 and 200, which shows that they were read from the document.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml>\n"
      "<QuorinCimcoreConnectionSettings>\n<Version type=\"uint\">1</Version>\n"
      "<MButtonsStateHelperSettings>\n<Version type=\"uint\">1</Version>\n"
      "<LongPressDuration_ms type=\"uint\">1500</LongPressDuration_ms>\n"
      "<DoubleClickTimeout_ms type=\"uint\">300</DoubleClickTimeout_ms>\n"
      "</MButtonsStateHelperSettings>\n</QuorinCimcoreConnectionSettings>\n</MFilerTaggedXml>\n";
  MCimcoreConnectionSettings read;
  ASSERT_TRUE(read.ReadXML(T(xml), MCimcoreConnectionSettings::kGroup));
  // Version 1 has no elements for these settings. The read still succeeds and they hold the same
  // defaults as a fresh list: functions 1, 0 and 1, no fast mode, command set 3.
  EXPECT_EQ(read.Button1Function, 1);
  EXPECT_EQ(read.Button2Function, 0);
  EXPECT_EQ(read.Button3Function, 1);
  EXPECT_FALSE(read.UseFastMode);
  EXPECT_EQ(read.WinRdsCommandSet, 3u);
  EXPECT_EQ(read.ButtonsSettings.LongPressDuration_ms, 1500u);
  EXPECT_EQ(read.ButtonsSettings.DoubleClickTimeout_ms, 300u);
}

TEST(CimcoreConnectionSettings, VersionThreeFails) {
  std::string xml = Written(MCimcoreConnectionSettings(), MCimcoreConnectionSettings::kGroup);
  // The group's tag is part of the search text because the nested gesture timing has a Version
  // element of its own. Only the outer version is raised here, one above the version that is
  // written.
  Replace(xml, "<QuorinCimcoreConnectionSettings>\n<Version type=\"uint\">2</Version>",
          "<QuorinCimcoreConnectionSettings>\n<Version type=\"uint\">3</Version>");
  MCimcoreConnectionSettings read;
  EXPECT_FALSE(read.ReadXML(T(xml), MCimcoreConnectionSettings::kGroup));
}

TEST(CimcoreConnectionSettings, AStrayElementBeforeASettingFailsTheRead) {
  std::string xml = Written(MCimcoreConnectionSettings(), MCimcoreConnectionSettings::kGroup);
  // The stray element is well formed, so the failure comes from reading the settings and not from
  // parsing the XML. Elements have to follow one another in the expected order; an unknown one is
  // not skipped.
  Replace(xml, "<Button2Function", "<Stray type=\"uint\">1</Stray>\n<Button2Function");
  MCimcoreConnectionSettings read;
  EXPECT_FALSE(read.ReadXML(T(xml), MCimcoreConnectionSettings::kGroup)) << xml;
}

TEST(CimcoreMeasurementSettings, FlagsChooseTheDefaults) {
  // Without flags the list polls every 50 ms at priority 0. With both flags set, below, the
  // interval is 0 and the priority 15.
  const MCimcoreMeasurementSettings plain;
  EXPECT_FALSE(plain.Scanning);
  EXPECT_FALSE(plain.Triggering);
  EXPECT_EQ(plain.PollingInterval_ms, 50u);
  EXPECT_EQ(plain.AcquisitionThreadPriority, 0);
  const MCimcoreMeasurementSettings scanning(true, true);
  EXPECT_TRUE(scanning.Scanning);
  EXPECT_TRUE(scanning.Triggering);
  EXPECT_EQ(scanning.PollingInterval_ms, 0u);
  EXPECT_EQ(scanning.AcquisitionThreadPriority, 15);
  // These two are not governed by the flags, and the version 3 document checked in the next test
  // has no elements for them.
  EXPECT_TRUE(plain.TriggerActiveState);
  EXPECT_EQ(plain.ResetRetryLimit, 3u);
}

TEST(CimcoreMeasurementSettings, VersionThreeHoldsFourSettings) {
  // The first argument is Scanning and the second Triggering, as the document below shows.
  // Interval and priority are then set to values that neither set of defaults has.
  MCimcoreMeasurementSettings written(true, false);
  written.PollingInterval_ms = 7;
  written.AcquisitionThreadPriority = 40;
  const std::string xml = Written(written, MCimcoreMeasurementSettings::kGroup);
  // The text runs from the opening to the closing tag of the group, so an additional element
  // anywhere in it would fail the test. A change to what version 3 writes has to be made here as
  // well.
  EXPECT_NE(xml.find("<QuorinCimcoreMeasurementSettings>\n<Version type=\"uint\">3</Version>\n"
                     "<Scanning type=\"bool\">1</Scanning>\n"
                     "<Triggering type=\"bool\">0</Triggering>\n"
                     "<PollingInterval_ms type=\"uint\">7</PollingInterval_ms>\n"
                     "<AcquisitionThreadPriority type=\"uint\">40</AcquisitionThreadPriority>\n"
                     "</QuorinCimcoreMeasurementSettings>"),
            std::string::npos)
      << xml;
  // Made without flags, so it starts with Scanning false, interval 50 and priority 0. The values
  // expected below can only come from the document.
  MCimcoreMeasurementSettings read;
  ASSERT_TRUE(read.ReadXML(T(xml), MCimcoreMeasurementSettings::kGroup));
  EXPECT_TRUE(read.Scanning);
  EXPECT_FALSE(read.Triggering);
  EXPECT_EQ(read.PollingInterval_ms, 7u);
  EXPECT_EQ(read.AcquisitionThreadPriority, 40);
}

// Builds a version 1 or version 2 document by hand, as the list now writes version 3. Both hold
// the four settings still in use, followed by button functions and debounce delays. Version 1 also
// has a trigger group in front of them, and version 2 has UseFastMode between them and the button
// functions.
std::string OlderMeasurementDocument(int version) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml>\n"
                    "<QuorinCimcoreMeasurementSettings>\n<Version type=\"uint\">" +
                    std::to_string(version) + "</Version>\n";
  if (version == 1) {
    xml += "<TriggerSettingsFromScanner>\n<Version type=\"uint\">3</Version>\n"
           "<ExpectedTriggerFrequency type=\"float\">5.000000000000000e+001"
           "</ExpectedTriggerFrequency>\n"
           "</TriggerSettingsFromScanner>\n";
  }
  xml += "<Scanning type=\"bool\">1</Scanning>\n"
         "<Triggering type=\"bool\">1</Triggering>\n"
         "<PollingInterval_ms type=\"uint\">3</PollingInterval_ms>\n"
         "<AcquisitionThreadPriority type=\"uint\">60</AcquisitionThreadPriority>\n";
  if (version == 2) xml += "<UseFastMode type=\"bool\">1</UseFastMode>\n";
  xml += "<Button1Function type=\"byte\">2</Button1Function>\n"
         "<Button2Function type=\"byte\">2</Button2Function>\n"
         "<Button3Function type=\"byte\">2</Button3Function>\n"
         "<ButtonDebounceDelay_ms type=\"uint\">10</ButtonDebounceDelay_ms>\n"
         "<ProbeDebounceDelay_ms type=\"uint\">20</ProbeDebounceDelay_ms>\n"
         "</QuorinCimcoreMeasurementSettings>\n</MFilerTaggedXml>\n";
  return xml;
}

TEST(CimcoreMeasurementSettings, OlderVersionsReadAndWriteAsVersionThree) {
  // The two versions differ in what surrounds the four settings, so each takes its own way through
  // the read. SCOPED_TRACE adds the version to a failure message.
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    const std::string xml = OlderMeasurementDocument(version);
    MCimcoreMeasurementSettings read;
    ASSERT_TRUE(read.ReadXML(T(xml), MCimcoreMeasurementSettings::kGroup)) << xml;
    EXPECT_TRUE(read.Scanning);
    EXPECT_TRUE(read.Triggering);
    // Neither 3 nor 60 is a default of either flag combination tested above, so both must have
    // been read from the older document.
    EXPECT_EQ(read.PollingInterval_ms, 3u);
    EXPECT_EQ(read.AcquisitionThreadPriority, 60);
    const std::string again = Written(read, MCimcoreMeasurementSettings::kGroup);
    EXPECT_NE(again.find("<Version type=\"uint\">3</Version>"), std::string::npos);
    // The elements of the older versions are read past, not kept: writing the list again gives a
    // version 3 document without them. Saving an older document therefore drops those values for
    // good.
    EXPECT_EQ(again.find("Button1Function"), std::string::npos) << again;
    EXPECT_EQ(again.find("UseFastMode"), std::string::npos);
    EXPECT_EQ(again.find("TriggerSettingsFromScanner"), std::string::npos);
  }
}

TEST(CimcoreMeasurementSettings, WithoutThePollingIntervalTheReadFails) {
  std::string xml = Written(MCimcoreMeasurementSettings(true, true),
                            MCimcoreMeasurementSettings::kGroup);
  // The closing bracket is left out of the search text because the type attribute follows the
  // name.
  Erase(xml, "<PollingInterval_ms");
  MCimcoreMeasurementSettings read;
  EXPECT_FALSE(read.ReadXML(T(xml), MCimcoreMeasurementSettings::kGroup)) << xml;
  // The document was written from a list with both flags, whose interval is 0. Finding 50 shows
  // that the failed read left this member at its own default.
  EXPECT_EQ(read.PollingInterval_ms, 50u) << "the default of a list made without the flags";
}

TEST(CimcoreMeasurementSettings, VersionFourFails) {
  std::string xml = Written(MCimcoreMeasurementSettings(), MCimcoreMeasurementSettings::kGroup);
  // The bare Version element is enough to search for here, because this list writes no nested
  // group with a version of its own.
  Replace(xml, "<Version type=\"uint\">3</Version>", "<Version type=\"uint\">4</Version>");
  MCimcoreMeasurementSettings read;
  EXPECT_FALSE(read.ReadXML(T(xml), MCimcoreMeasurementSettings::kGroup));
}

TEST(CimcoreMeasurementSettings, AStrayElementFailsTheFollowingSettings) {
  std::string xml = Written(MCimcoreMeasurementSettings(), MCimcoreMeasurementSettings::kGroup);
  // Placed between Scanning and Triggering, so the read has taken one setting when it meets the
  // unknown element. The read as a whole must still fail.
  Replace(xml, "<Triggering", "<Stray type=\"bool\">1</Stray>\n<Triggering");
  MCimcoreMeasurementSettings read;
  EXPECT_FALSE(read.ReadXML(T(xml), MCimcoreMeasurementSettings::kGroup)) << xml;
}

TEST(CimcoreStaticSettings, FreshDocumentHoldsTheTriggerDefaults) {
  const std::string xml = Written(MCimcoreStaticSettings(), MCimcoreStaticSettings::kStaticSettingsGroup);
  // Frequencies are written with 15 decimals and a three-digit exponent, so 60 becomes
  // 6.000000000000000e+001. A formatter that gives two exponent digits would break this
  // comparison. The outer list and its Triggering group have separate versions, 1 and 2.
  EXPECT_NE(xml.find("<QuorinCimcoreStaticSettings>\n<Version type=\"uint\">1</Version>\n"
                     "<Triggering>\n<Version type=\"uint\">2</Version>\n"
                     "<TriggerActiveState type=\"bool\">1</TriggerActiveState>\n"
                     "<MaxTriggerFrequency type=\"float\">6.000000000000000e+001</MaxTriggerFrequency>\n"
                     "<MinTriggerFrequency type=\"float\">2.000000000000000e+001</MinTriggerFrequency>\n"
                     "<MinAssertTime_us type=\"uint\">1000</MinAssertTime_us>\n"
                     "<MaxReconstructedPositions type=\"uint\">1</MaxReconstructedPositions>\n"
                     "</Triggering>\n</QuorinCimcoreStaticSettings>"),
            std::string::npos)
      << xml;
}

// Takes a fresh document and replaces the inside of its Triggering group with version 1 content,
// which gives periods in microseconds where version 2 gives frequencies. The periods are passed in
// so that a test can leave one out or make it zero; each element passed has to end with a newline.
// The other values (0, 500 and 2) differ from the defaults 1, 1000 and 1.
std::string TriggeringVersionOne(const std::string& periods) {
  std::string xml = Written(MCimcoreStaticSettings(), MCimcoreStaticSettings::kStaticSettingsGroup);
  const size_t from = xml.find("<Triggering>");
  const size_t to = xml.find("</Triggering>");
  // The replaced range stops before the closing tag, which stays in place to end the new content.
  xml.replace(from, to - from,
              "<Triggering>\n<Version type=\"uint\">1</Version>\n"
              "<TriggerActiveState type=\"bool\">0</TriggerActiveState>\n" +
                  periods +
                  "<MinAssertTime_us type=\"uint\">500</MinAssertTime_us>\n"
                  "<MaxReconstructedPositions type=\"uint\">2</MaxReconstructedPositions>\n");
  return xml;
}

TEST(CimcoreStaticSettings, TriggeringVersionOneGivesFrequenciesFromPeriods) {
  const std::string xml =
      TriggeringVersionOne("<MinTriggerPeriod_us type=\"uint\">20000</MinTriggerPeriod_us>\n"
                           "<MaxTriggerPeriod_us type=\"uint\">50000</MaxTriggerPeriod_us>\n");
  MCimcoreStaticSettings read;
  ASSERT_TRUE(read.ReadXML(T(xml), MCimcoreStaticSettings::kStaticSettingsGroup)) << xml;
  // Period and frequency are reciprocal, so the shortest period gives the highest frequency:
  // 1,000,000 / 20000 us = 50 Hz for the maximum, and 1,000,000 / 50000 us = 20 Hz for the
  // minimum. Both divisions are exact in a double, so EXPECT_EQ can be used.
  EXPECT_EQ(read.Triggering.MaxTriggerFrequency, 50.0);
  EXPECT_EQ(read.Triggering.MinTriggerFrequency, 20.0);
  EXPECT_FALSE(read.Triggering.TriggerActiveState);
  EXPECT_EQ(read.Triggering.MinAssertTime_us, 500u);
  EXPECT_EQ(read.Triggering.MaxReconstructedPositions, 2u);
  const std::string again = Written(read, MCimcoreStaticSettings::kStaticSettingsGroup);
  // The converted group is written back as version 2. The search below for TriggerPeriod covers
  // both period elements, as the text is part of both names.
  EXPECT_NE(again.find("<Triggering>\n<Version type=\"uint\">2</Version>"), std::string::npos);
  EXPECT_EQ(again.find("TriggerPeriod"), std::string::npos);
}

TEST(CimcoreStaticSettings, TriggeringVersionOneWithAZeroOrMissingPeriodFails) {
  // The cases are a zero minimum, a zero maximum, a missing maximum and both missing. A zero
  // period has no finite frequency, so it has to fail the read just as a missing element does.
  for (const std::string& periods :
       {std::string("<MinTriggerPeriod_us type=\"uint\">0</MinTriggerPeriod_us>\n"
                    "<MaxTriggerPeriod_us type=\"uint\">50000</MaxTriggerPeriod_us>\n"),
        std::string("<MinTriggerPeriod_us type=\"uint\">20000</MinTriggerPeriod_us>\n"
                    "<MaxTriggerPeriod_us type=\"uint\">0</MaxTriggerPeriod_us>\n"),
        std::string("<MinTriggerPeriod_us type=\"uint\">20000</MinTriggerPeriod_us>\n"),
        std::string()}) {
    SCOPED_TRACE(periods);
    const std::string xml = TriggeringVersionOne(periods);
    MCimcoreStaticSettings read;
    EXPECT_FALSE(read.ReadXML(T(xml), MCimcoreStaticSettings::kStaticSettingsGroup)) << xml;
    // The list still holds its defaults of 60 and 20 after the failure. In the second and third
    // cases the minimum period of 20000 us is valid by itself, yet the 50 Hz it would give must
    // not be stored either: the two limits are taken together or not at all.
    EXPECT_EQ(read.Triggering.MaxTriggerFrequency, 60.0) << "no infinite limit is taken";
    EXPECT_EQ(read.Triggering.MinTriggerFrequency, 20.0);
  }
}

TEST(CimcoreStaticSettings, VersionsAboveTheirsFail) {
  {
    // The outer version is raised alone here and the nested one alone in the next block. Each is
    // enough to fail the whole read, so an unknown Triggering version is not passed over in favour
    // of the defaults.
    std::string xml = Written(MCimcoreStaticSettings(), MCimcoreStaticSettings::kStaticSettingsGroup);
    Replace(xml, "<QuorinCimcoreStaticSettings>\n<Version type=\"uint\">1</Version>",
            "<QuorinCimcoreStaticSettings>\n<Version type=\"uint\">2</Version>");
    MCimcoreStaticSettings read;
    EXPECT_FALSE(read.ReadXML(T(xml), MCimcoreStaticSettings::kStaticSettingsGroup));
  }
  {
    std::string xml = Written(MCimcoreStaticSettings(), MCimcoreStaticSettings::kStaticSettingsGroup);
    Replace(xml, "<Triggering>\n<Version type=\"uint\">2</Version>",
            "<Triggering>\n<Version type=\"uint\">3</Version>");
    MCimcoreStaticSettings read;
    EXPECT_FALSE(read.ReadXML(T(xml), MCimcoreStaticSettings::kStaticSettingsGroup));
  }
}

TEST(CimcoreProbeSettings, FreshDocumentAndRoundTrip) {
  MCimcoreProbeSettings fresh;
  const std::string xml = Written(fresh, MCimcoreProbeSettings::kStaticSettingsGroup);
  EXPECT_NE(xml.find("<MCimcoreProbeSettings>\n<Version type=\"uint\">1</Version>\n"
                     "<AutodetectProbe type=\"bool\">1</AutodetectProbe>\n"
                     "<ManualProbeNumber type=\"int\">0</ManualProbeNumber>\n"
                     "</MCimcoreProbeSettings>"),
            std::string::npos)
      << xml;
  MCimcoreProbeSettings written;
  written.AutodetectProbe = false;
  // A negative number checks that the setting is written and read as signed, in line with its int
  // type in the document.
  written.ManualProbeNumber = -4;
  MString text;
  ASSERT_TRUE(written.WriteXML(text, MCimcoreProbeSettings::kStaticSettingsGroup));
  MCimcoreProbeSettings read;
  ASSERT_TRUE(read.ReadXML(text, MCimcoreProbeSettings::kStaticSettingsGroup));
  EXPECT_FALSE(read.AutodetectProbe);
  EXPECT_EQ(read.ManualProbeNumber, -4);
  std::string two = Utf8(text);
  // This document has a single Version element, so the search text needs no group tag.
  Replace(two, "<Version type=\"uint\">1</Version>", "<Version type=\"uint\">2</Version>");
  MCimcoreProbeSettings refused;
  EXPECT_FALSE(refused.ReadXML(T(two), MCimcoreProbeSettings::kStaticSettingsGroup));
}

// Property sets.

template <class Set>
std::string WrittenSet(const Set& set) {
  MOutFilerTaggedXml writer(_T("Doc"));
  MFilerTagged out(nullptr, &writer);
  EXPECT_TRUE(set.WriteImpTagged(out, _T("Set")));
  MString text;
  EXPECT_TRUE(writer.GetDocument(&text));
  return Utf8(text);
}

template <class Set>
bool ReadSet(const std::string& xml, Set& set) {
  MInFilerTaggedXml reader(T(xml), _T("Doc"));
  MFilerTagged in(&reader, nullptr);
  // The set is passed to its own method as the target too, so the values land in the caller's
  // object.
  return set.ReadImpTagged(in, _T("Set"), set);
}

TEST(CimcoreProperties, DriverSetRoundTripsAndRefusesVersionTwo) {
  MCimcoreDriverProperties driver;
  driver.description = _T("Quorin driver");
  driver.winRdsVersion = _T("7.1.5");
  driver.winRdsBuild = _T("build 12");
  driver.winRdsBeta = true;
  driver.rxxcVersion = _T("1.2.3.4");
  driver.xdatVersion = _T("5.6.7.8");
  const std::string xml = WrittenSet(driver);
  // The version of this set is typed int, while the device set below writes uint; the search texts
  // have to match that.
  EXPECT_NE(xml.find("<Version type=\"int\">1</Version>\n"
                     "<WinRDSVersion type=\"string\">7.1.5</WinRDSVersion>\n"
                     "<WinRDSBuild type=\"string\">build 12</WinRDSBuild>\n"
                     "<WinRDSBeta type=\"bool\">1</WinRDSBeta>\n"
                     "<RXXCVersion type=\"string\">1.2.3.4</RXXCVersion>\n"
                     "<XDATVersion type=\"string\">5.6.7.8</XDATVersion>"),
            std::string::npos)
      << xml;
  MCimcoreDriverProperties read;
  ASSERT_TRUE(ReadSet(xml, read));
  EXPECT_TRUE(read.winRdsVersion == MString(_T("7.1.5")));
  EXPECT_TRUE(read.winRdsBeta);
  EXPECT_TRUE(read.xdatVersion == MString(_T("5.6.7.8")));
  std::string two = xml;
  // The tag that follows is included so that exactly the version in front of WinRDSVersion is
  // raised.
  Replace(two, "<Version type=\"int\">1</Version>\n<WinRDSVersion",
          "<Version type=\"int\">2</Version>\n<WinRDSVersion");
  MCimcoreDriverProperties refused;
  EXPECT_FALSE(ReadSet(two, refused));
}

TEST(CimcoreProperties, DeviceSetRoundTripsReadsTheOlderAndRefusesVersionThree) {
  MCimcoreDeviceProperties device;
  device.type = _T("Infinite 2.0 (7)");
  device.configurationIdentity = _T("50SC1234");
  device.displayName = _T("Romer-Cimcore Infinite 2.0 (7 axis)");
  device.runCodeVersion = 85;
  device.usbFirmwareVersion = 12;
  const std::string xml = WrittenSet(device);
  EXPECT_NE(xml.find("<Version type=\"uint\">2</Version>\n<ArmInfo>\n"
                     "<RunCodeVersion type=\"uint\">85</RunCodeVersion>\n"
                     "<UsbFirmwareVersion type=\"uint\">12</UsbFirmwareVersion>\n</ArmInfo>"),
            std::string::npos)
      << xml;
  MCimcoreDeviceProperties read;
  ASSERT_TRUE(ReadSet(xml, read));
  EXPECT_EQ(read.runCodeVersion, 85u);
  EXPECT_EQ(read.usbFirmwareVersion, 12u);
  EXPECT_TRUE(read.configurationIdentity == MString(_T("50SC1234")));

  // Cutting out everything from the set's version to the end of its ArmInfo group leaves a
  // document as it was before the set had contents of its own. Such a document is accepted, and
  // both firmware numbers are 0.
  std::string older = xml;
  const size_t from = older.find("<Version type=\"uint\">2</Version>\n<ArmInfo>");
  // The newline after the closing tag is cut as well, so that the remaining elements join up
  // without an empty line.
  const size_t to = older.find("</ArmInfo>\n") + std::string("</ArmInfo>\n").size();
  older.erase(from, to - from);
  // A new object, so that the 85 and 12 read above cannot be mistaken for values from the older
  // document.
  MCimcoreDeviceProperties fromOlder;
  ASSERT_TRUE(ReadSet(older, fromOlder)) << older;
  EXPECT_EQ(fromOlder.runCodeVersion, 0u);
  EXPECT_EQ(fromOlder.usbFirmwareVersion, 0u);

  std::string three = xml;
  // A missing version means an older document and is read, whereas a version above 2 is refused.
  Replace(three, "<Version type=\"uint\">2</Version>\n<ArmInfo>",
          "<Version type=\"uint\">3</Version>\n<ArmInfo>");
  MCimcoreDeviceProperties refused;
  EXPECT_FALSE(ReadSet(three, refused));
}

}  // namespace
