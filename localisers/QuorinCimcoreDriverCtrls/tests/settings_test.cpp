// The Romer-Cimcore settings objects made by the library's factory per settings type, their
// documents (empty, of another kind, of an unknown version), the expected frequency, and the
// static file's trigger limits handed to a line scanner's measurement settings (a version-1
// file's periods, a missing file written, an unreadable one kept as ".bak", a missing folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinCtrls/ccomsettingsobjectmap.h"
#include "framework/controls/testing/settingsobjects.h"
#include "framework/core/tests/support/testtext.h"
#include "localisers/QuorinCimcoreDriverCtrls/ccomcimcoresettings.h"
#include "localisers/QuorinCimcoreDriverCtrls/cdiagnosticsdlg.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"

namespace {

using testtext::Utf8;
using apiclient::Document;

// The base fixture supplies Create and ExpectRefused for the factory named here.
class CimcoreSettingsObjects : public controls_test::SettingsObjectsTest<CCoMCimcoreSettingsFactory> {
 protected:
  // The downcast is unchecked, so the object must have been created for one of the four
  // measurement types; a connection object here would be undefined behaviour. The settings come
  // back by value, so a copy taken earlier does not follow later reads.
  static MCimcoreMeasurementSettings Measurement(IXmlBstrSerializable* object) {
    return static_cast<CCoMCimcoreMeasurementSettings*>(
               static_cast<IXmlBstrSerializable*>(object))
        ->GetSettings();
  }
};

// Two flags explain the table: polling is 0 when scanning and 50 when tactile, while the thread
// priority is 15 for the ready types, which trigger, and 0 for the others.
TEST_F(CimcoreSettingsObjects, EachMeasurementTypeGetsTheDriversValuesForIt) {
  const struct {
    ProfileSettingsType type;
    bool scanning, triggering;
    ULONG polling;
    USHORT priority;
  } cases[] = {{LocaliserMeasurementSettingsForScanning, true, false, 0, 0},
               {LocaliserMeasurementSettingsForTactile, false, false, 50, 0},
               {LocaliserReadySettingsForScanning, true, true, 0, 15},
               {LocaliserReadySettingsForTactile, false, true, 50, 15}};
  for (const auto& c : cases) {
    CComPtr<IXmlBstrSerializable> object = Create(c.type);
    ASSERT_TRUE(object);
    MCimcoreMeasurementSettings settings = Measurement(object);
    EXPECT_EQ(settings.Scanning, c.scanning) << c.type;
    EXPECT_EQ(settings.Triggering, c.triggering) << c.type;
    EXPECT_EQ(settings.PollingInterval_ms, c.polling) << c.type;
    EXPECT_EQ(settings.AcquisitionThreadPriority, c.priority) << c.type;
    // A new profile's empty document keeps the type's values.
    EXPECT_EQ(object->ReadXmlBstr(CComBSTR(u"")), S_OK);
    // Fetched again because the earlier value is a copy and would pass even if the read had
    // changed the object.
    settings = Measurement(object);
    EXPECT_EQ(settings.Scanning, c.scanning) << c.type;
    EXPECT_EQ(settings.PollingInterval_ms, c.polling) << c.type;
    // The query must succeed for all four types, as a caller finds out this way whether an object
    // accepts a frequency.
    CComQIPtr<ITriggerReceiver> receiver(object);
    EXPECT_TRUE(receiver) << c.type;
  }
  // The connection object answers its own interface and refuses ITriggerReceiver, so the two kinds
  // can be told apart by query.
  CComPtr<IXmlBstrSerializable> connection = Create(LocaliserConnectionSettings);
  EXPECT_TRUE(CComQIPtr<ICimcoreConnectionSettings>(connection));
  EXPECT_FALSE(CComQIPtr<ITriggerReceiver>(connection));
}

TEST_F(CimcoreSettingsObjects, OtherTypesAndANullOutAreRefused) {
  // The listed numbers are types the factory must refuse. The connection type is one it does
  // serve, so a refusal with a null out pointer is due to the pointer.
  ExpectRefused({257L, 258L, 0L, 515L}, LocaliserConnectionSettings);
}

TEST_F(CimcoreSettingsObjects, ADocumentThatDoesNotReadLeavesTheSettingsAsTheyWere) {
  CComPtr<IXmlBstrSerializable> object = Create(LocaliserMeasurementSettingsForScanning);
  MCimcoreMeasurementSettings stored(true, false);
  // 25 differs from the scanning default of 0, so a failed read that reset the object to its
  // defaults would be noticed below.
  stored.PollingInterval_ms = 25;
  ASSERT_EQ(object->ReadXmlBstr(Document(stored)), S_OK);
  EXPECT_EQ(Measurement(object).PollingInterval_ms, 25u);

  // Takes a document the class writes itself and raises its version from 3 to 4, which leaves the
  // version as the sole reason to refuse it.
  MString newer;
  ASSERT_TRUE(MCimcoreMeasurementSettings().WriteXML(newer, MCimcoreMeasurementSettings::kGroup));
  std::string text = Utf8(newer);
  const std::string version = "<Version type=\"uint\">3</Version>";
  // Guards the replace below, which would throw if the version text were not found.
  ASSERT_NE(text.find(version), std::string::npos) << text;
  text.replace(text.find(version), version.size(), "<Version type=\"uint\">4</Version>");
  // Widens byte by byte, which is correct only while the document is plain ASCII.
  const std::u16string wide(text.begin(), text.end());
  // A newer version, a document of the other settings kind and text that is no XML go to the same
  // object in turn, so damage done by one would still show after the next.
  for (const CComBSTR& bad : {CComBSTR(wide.c_str()), Document(MCimcoreConnectionSettings()),
                              CComBSTR(u"not a document")}) {
    EXPECT_EQ(object->ReadXmlBstr(bad), E_FAIL);
    const MCimcoreMeasurementSettings kept = Measurement(object);
    EXPECT_EQ(kept.PollingInterval_ms, 25u);
    EXPECT_TRUE(kept.Scanning);
  }

  CComBSTR written;
  EXPECT_EQ(object->WriteXmlBstr(nullptr), E_POINTER);
  ASSERT_EQ(object->WriteXmlBstr(&written), S_OK);
  // The length is taken from the BSTR itself instead of searching for a terminator.
  const std::u16string document(written, SysStringLen(written));
  const auto element = document.find(u"<QuorinCimcoreMeasurementSettings>");
  ASSERT_NE(element, std::u16string::npos);
  // Searching from element + 1 skips the group's own opening bracket, so the next one found
  // belongs to its first child. The positions agree only if that child is Version.
  EXPECT_EQ(document.find(u"<Version", element), document.find(u"<", element + 1))
      << "Version first";
}

TEST_F(CimcoreSettingsObjects, TheExpectedFrequencyMarksTheTriggerSettingsOnlyWhenItChanges) {
  CComPtr<IXmlBstrSerializable> object = Create(LocaliserReadySettingsForScanning);
  CComQIPtr<ITriggerReceiver> receiver(object);
  ASSERT_TRUE(receiver);
  EXPECT_FALSE(Measurement(object).TriggerSettingsFromScanner.IsModified());
  // Setting the value already held must not count as a change; the mark tells that a scanner has
  // really supplied something.
  EXPECT_EQ(receiver->SetExpectedFrequency(0.0), S_OK);
  EXPECT_FALSE(Measurement(object).TriggerSettingsFromScanner.IsModified()) << "already 0";
  EXPECT_EQ(receiver->SetExpectedFrequency(50.0), S_OK);
  const MCimcoreMeasurementSettings settings = Measurement(object);
  EXPECT_TRUE(settings.TriggerSettingsFromScanner.IsModified());
  EXPECT_DOUBLE_EQ(settings.TriggerSettingsFromScanner.GetExpectedTriggerFrequency(), 50.0);
}

// The page's hand-over, with the static file in the common application data folder.
class CimcoreTriggerLimits : public ::testing::Test {
 protected:
  // Starts without a static file or backup, so that each test decides what the page finds. The map
  // then receives a line scanner's measurement settings, the object the page hands the limits to.
  void SetUp() override {
    folder = platform::MapPath(Utf8(MCimcoreStaticSettings::GetDefaultSettingsFolder()));
    std::filesystem::create_directories(folder);
    path = platform::MapPath(Utf8(MCimcoreStaticSettings::GetDefaultFilePath()));
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".bak");
    CComObject<CCoMSettingsObjectMap>* made = nullptr;
    ASSERT_EQ(CComObject<CCoMSettingsObjectMap>::CreateInstance(&made), S_OK);
    // CreateInstance returns an object with no references, and this assignment takes the first
    // one.
    map = made;
    CComObject<CCoMKeskDMeasSettings>* scanner = nullptr;
    ASSERT_EQ(CComObject<CCoMKeskDMeasSettings>::CreateInstance(&scanner), S_OK);
    scannerSettings = scanner;
    ASSERT_EQ(map->SetSettingsObject(ScannerMeasurementSettings, scanner), S_OK);
    measurement = scanner;
  }
  void TearDown() override {
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".bak");
  }
  // Builds a version-1 file, which holds trigger periods in microseconds instead of frequencies.
  // The periods are passed as text and inserted unchecked, so a test can also write a zero.
  static std::string VersionOne(const char* minimumPeriod, const char* maximumPeriod) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml>"
               "<QuorinCimcoreStaticSettings><Version type=\"uint\">1</Version>"
               "<Triggering><Version type=\"uint\">1</Version>"
               "<TriggerActiveState type=\"bool\">true</TriggerActiveState>"
               "<MinTriggerPeriod_us type=\"uint\">") +
           minimumPeriod + "</MinTriggerPeriod_us><MaxTriggerPeriod_us type=\"uint\">" +
           maximumPeriod +
           "</MaxTriggerPeriod_us><MinAssertTime_us type=\"uint\">1000</MinAssertTime_us>"
           "<MaxReconstructedPositions type=\"uint\">1</MaxReconstructedPositions>"
           "</Triggering></QuorinCimcoreStaticSettings></MFilerTaggedXml>";
  }

  std::string folder, path;
  CComPtr<IProfileSettingsObjectMap> map;
  CComPtr<IXmlBstrSerializable> scannerSettings;
  // Holds no reference; it stays valid because scannerSettings keeps the same object alive.
  CCoMKeskDMeasSettings* measurement = nullptr;
  CDiagnosticsDlg page;
};

TEST_F(CimcoreTriggerLimits, AVersionOneFileHandsTheFrequenciesOfItsPeriods) {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // page reads it.
  std::ofstream(path) << VersionOne("10000", "100000");
  EXPECT_EQ(page.SetSettingsObjectMap(map), S_OK);
  // The shortest period gives the highest frequency: 1,000,000 / 10,000 us = 100 Hz, and 1,000,000
  // / 100,000 us = 10 Hz.
  EXPECT_DOUBLE_EQ(measurement->GetMaximumTriggerFrequency(), 100.0);
  EXPECT_DOUBLE_EQ(measurement->GetMinimumTriggerFrequency(), 10.0);
}

TEST_F(CimcoreTriggerLimits, AMissingFileIsWrittenWithTheDefaultsThatAreHandedOver) {
  EXPECT_EQ(page.SetSettingsObjectMap(map), S_OK);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_DOUBLE_EQ(measurement->GetMaximumTriggerFrequency(), 60.0);
  EXPECT_DOUBLE_EQ(measurement->GetMinimumTriggerFrequency(), 20.0);

  // A map without scanner settings has nothing to receive the limits. The file exists by now, so
  // the failure comes from the map and not from reading.
  CComObject<CCoMSettingsObjectMap>* empty = nullptr;
  ASSERT_EQ(CComObject<CCoMSettingsObjectMap>::CreateInstance(&empty), S_OK);
  // Takes the first reference, so the object outlives the call and is released at the end of the
  // test.
  CComPtr<IProfileSettingsObjectMap> hold(empty);
  EXPECT_EQ(page.SetSettingsObjectMap(empty), E_FAIL) << "the map's failure";
}

// A zero period would turn into an infinite frequency, so the whole file counts as unreadable: its
// text moves unchanged to the backup, the defaults 60 and 20 are handed over, and a new file takes
// its place.
TEST_F(CimcoreTriggerLimits, AZeroPeriodIsUnreadableTheFileKeptAndRewritten) {
  const std::string zero = VersionOne("0", "100000");
  std::ofstream(path) << zero;
  EXPECT_EQ(page.SetSettingsObjectMap(map), S_OK);
  EXPECT_DOUBLE_EQ(measurement->GetMaximumTriggerFrequency(), 60.0) << "never infinite";
  EXPECT_DOUBLE_EQ(measurement->GetMinimumTriggerFrequency(), 20.0);
  std::stringstream kept;
  kept << std::ifstream(path + ".bak").rdbuf();
  EXPECT_EQ(kept.str(), zero);
  std::stringstream rewritten;
  rewritten << std::ifstream(path).rdbuf();
  // The new file has the version-2 trigger group, with Version as its first element and CRLF line
  // ends.
  EXPECT_NE(rewritten.str().find("<Triggering>\r\n<Version type=\"uint\">2</Version>"),
            std::string::npos)
      << rewritten.str();
}

TEST_F(CimcoreTriggerLimits, WithoutTheFolderNothingIsHandedAndNothingCreated) {
  // 33 and 3 differ from the defaults 60 and 20, so handing over defaults despite the failure
  // would be noticed.
  measurement->SetMaximumTriggerFrequency(33.0);
  measurement->SetMinimumTriggerFrequency(3.0);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(page.SetSettingsObjectMap(map), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_DOUBLE_EQ(measurement->GetMaximumTriggerFrequency(), 33.0);
  EXPECT_DOUBLE_EQ(measurement->GetMinimumTriggerFrequency(), 3.0);
  // Puts back the folder this test removed.
  std::filesystem::create_directories(folder);
}

// The text ID is 101 plus the index of the highest set bit, and 100 when no bit is set. For 6,
// bits 1 and 2 are set, so bit 2 gives 103. Bit 13 gives 114 and bit 14 gives 115; bit 31 gives
// 115 as well, so the highest types share the last text.
TEST(CimcoreProbeTypes, TheHighestSetBitNamesTheType) {
  const struct {
    ULONG type;
    UINT id;
  } cases[] = {{0, 100}, {1, 101}, {6, 103}, {0x2000, 114}, {0x4000, 115}, {0x80000000u, 115}};
  for (const auto& c : cases) EXPECT_EQ(ProbeTypeTextId(c.type), c.id) << c.type;
}

}  // namespace
