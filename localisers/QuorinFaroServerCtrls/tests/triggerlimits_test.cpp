// The FARO static file's trigger limits handed to a line scanner's measurement settings: the
// file written with the defaults when missing, a version-1 file's periods, a version-1 file with
// a period of 0 kept as ".bak" and rewritten, and a missing folder that is never created.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "api/QuorinCtrls/ccomsettingsobjectmap.h"
#include "framework/core/tests/support/testtext.h"
#include "localisers/FaroSettings/farosettings.h"
#include "localisers/QuorinFaroServerCtrls/farotriggerlimits.h"
#include "platform/files/path.h"

namespace {

using testtext::Utf8;

// Builds a complete version-1 document around two trigger periods. They are spliced in as plain
// text, so a test can hand over a value the reader must refuse, such as "0". The other settings
// are fixed, among them TriggerActiveState 1 and an assert time of 1000 us.
std::string VersionOne(const char* minimumPeriod, const char* maximumPeriod) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml>"
             "<QuorinFaroStaticSettings><Version type=\"uint\">1</Version>"
             "<UseDCOM type=\"bool\">0</UseDCOM>"
             "<UseOpenFirstDetected type=\"bool\">0</UseOpenFirstDetected>"
             "<OpenRetryTimeout_ms type=\"uint\">3000</OpenRetryTimeout_ms>"
             "<ShowReferenceDlgOnlyDuringHoming type=\"bool\">1</ShowReferenceDlgOnlyDuringHoming>"
             "<GiveUpTimeout_ms type=\"uint\">5000</GiveUpTimeout_ms>"
             "<PosTimeoutInternalTriggering_ms type=\"uint\">200</PosTimeoutInternalTriggering_ms>"
             "<PosTimeoutExternalTriggering_ms type=\"uint\">500</PosTimeoutExternalTriggering_ms>"
             "<TriggerActiveState type=\"bool\">1</TriggerActiveState>"
             "<MinTriggerPeriod_us type=\"uint\">") +
         minimumPeriod + "</MinTriggerPeriod_us><MaxTriggerPeriod_us type=\"uint\">" +
         maximumPeriod +
         "</MaxTriggerPeriod_us><MinAssertTime_us type=\"uint\">1000</MinAssertTime_us>"
         "</QuorinFaroStaticSettings></MFilerTaggedXml>";
}

class FaroTriggerLimits : public ::testing::Test {
 protected:
  // Each test starts with the folder present but neither the settings file nor its ".bak", so a
  // file found afterwards was written by the test or by the code under test.
  void SetUp() override {
    folder = platform::MapPath(Utf8(MFaroStaticSettings::GetDefaultSettingsFolder()));
    std::filesystem::create_directories(folder);
    path = platform::MapPath(Utf8(MFaroStaticSettings::GetDefaultFilePath()));
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".bak");
    // CreateInstance returns an object with a reference count of zero. The smart pointer assigned
    // next takes the first reference and keeps the object alive for the fixture.
    CComObject<CCoMSettingsObjectMap>* made = nullptr;
    ASSERT_EQ(CComObject<CCoMSettingsObjectMap>::CreateInstance(&made), S_OK);
    map = made;
    CComObject<CCoMKeskDMeasSettings>* scanner = nullptr;
    ASSERT_EQ(CComObject<CCoMKeskDMeasSettings>::CreateInstance(&scanner), S_OK);
    scannerSettings = scanner;
    ASSERT_EQ(map->SetSettingsObject(ScannerMeasurementSettings, scanner), S_OK);
    measurement = scanner;
    // Values no file gives, to see that the hand-over happened.
    measurement->SetMaximumTriggerFrequency(33.0);
    measurement->SetMinimumTriggerFrequency(3.0);
  }
  void TearDown() override {
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".bak");
  }

  std::string folder, path;
  CComPtr<IProfileSettingsObjectMap> map;
  CComPtr<IXmlBstrSerializable> scannerSettings;
  // Borrowed from scannerSettings, which holds the reference. It gives the tests the concrete
  // getters.
  CCoMKeskDMeasSettings* measurement = nullptr;
};

TEST_F(FaroTriggerLimits, AMissingFileIsWrittenWithTheDefaultsThatAreHandedOver) {
  EXPECT_EQ(HandOverFaroTriggerLimits(map), S_OK);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_DOUBLE_EQ(measurement->GetMaximumTriggerFrequency(), 80.0);
  EXPECT_DOUBLE_EQ(measurement->GetMinimumTriggerFrequency(), 20.0);
  // Reads back the file just written. Its edge is false, where the version-1 documents of this
  // test set the active state to 1.
  const std::optional<MTriggerLimits> limits = ReadFaroTriggerLimits();
  ASSERT_TRUE(limits);
  EXPECT_FALSE(limits->activeEdge);
  EXPECT_EQ(limits->minimumAssertTime_us, 1000u);
}

// The periods turn into frequencies crosswise, the shortest period giving the highest frequency:
// 1000000 / 12500 us = 80 Hz at most and 1000000 / 50000 us = 20 Hz at least.
TEST_F(FaroTriggerLimits, AVersionOneFileHandsTheFrequenciesOfItsPeriods) {
  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before the hand-over reads it.
  std::ofstream(path) << VersionOne("12500", "50000");
  EXPECT_EQ(HandOverFaroTriggerLimits(map), S_OK);
  EXPECT_DOUBLE_EQ(measurement->GetMaximumTriggerFrequency(), 80.0);
  EXPECT_DOUBLE_EQ(measurement->GetMinimumTriggerFrequency(), 20.0);
  // The first pair gives the same 80 and 20 Hz as the defaults. This one gives 250 and 10 Hz,
  // which can only come from the file.
  std::ofstream(path) << VersionOne("4000", "100000");
  EXPECT_EQ(HandOverFaroTriggerLimits(map), S_OK);
  EXPECT_DOUBLE_EQ(measurement->GetMaximumTriggerFrequency(), 250.0);
  EXPECT_DOUBLE_EQ(measurement->GetMinimumTriggerFrequency(), 10.0);
  EXPECT_TRUE(ReadFaroTriggerLimits()->activeEdge);
}

// A period of 0 has no finite frequency. The whole file is then given up for the defaults, and the
// hand-over still succeeds.
TEST_F(FaroTriggerLimits, AZeroPeriodIsUnreadableTheFileKeptAndRewritten) {
  const std::string zero = VersionOne("0", "50000");
  std::ofstream(path) << zero;
  EXPECT_EQ(HandOverFaroTriggerLimits(map), S_OK);
  EXPECT_DOUBLE_EQ(measurement->GetMaximumTriggerFrequency(), 80.0) << "never infinite";
  EXPECT_DOUBLE_EQ(measurement->GetMinimumTriggerFrequency(), 20.0);
  // The backup must equal the refused text byte for byte, so that nothing the user had set is
  // lost.
  std::stringstream kept;
  kept << std::ifstream(path + ".bak").rdbuf();
  EXPECT_EQ(kept.str(), zero);
  std::stringstream rewritten;
  rewritten << std::ifstream(path).rdbuf();
  EXPECT_NE(rewritten.str().find("<Version type=\"uint\">2</Version>"), std::string::npos)
      << rewritten.str();
}

TEST_F(FaroTriggerLimits, WithoutTheFolderNothingIsHandedAndNothingCreated) {
  // The hand-over must fail before it touches the scanner's settings, so the 33 and 3 Hz put there
  // by SetUp are expected to survive.
  std::filesystem::remove_all(folder);
  EXPECT_EQ(HandOverFaroTriggerLimits(map), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_DOUBLE_EQ(measurement->GetMaximumTriggerFrequency(), 33.0);
  EXPECT_DOUBLE_EQ(measurement->GetMinimumTriggerFrequency(), 3.0);
  // The folder is put back so that the next failure comes from the map and not from the missing
  // folder.
  std::filesystem::create_directories(folder);

  CComObject<CCoMSettingsObjectMap>* empty = nullptr;
  ASSERT_EQ(CComObject<CCoMSettingsObjectMap>::CreateInstance(&empty), S_OK);
  // Takes the first reference, so the raw pointer stays valid through the call and the object is
  // freed at the end of the test.
  CComPtr<IProfileSettingsObjectMap> hold(empty);
  EXPECT_EQ(HandOverFaroTriggerLimits(empty), E_FAIL) << "the map's failure";
  EXPECT_EQ(HandOverFaroTriggerLimits(nullptr), E_INVALIDARG);
}

}  // namespace
