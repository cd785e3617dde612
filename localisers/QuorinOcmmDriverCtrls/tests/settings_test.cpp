// The optical-CMM settings objects made by the library's factory per settings type, their
// documents (empty, of another kind, of an unknown version), the expected frequency, and the
// page's hand-over, which only makes sure that the driver's static file exists.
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
#include "localisers/QuorinOcmmDriverCtrls/ccomocmmsettings.h"
#include "localisers/QuorinOcmmDriverCtrls/cdiagnosticsdialog.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"

namespace {

using testtext::Utf8;
using apiclient::Document;
using controls_test::Written;

// Makes settings objects through the library's factory and checks them twice, by the XML they
// write and by the settings value they hold. The first fixture needs no files: a test creates an
// object for a type, hands it documents and compares what it writes. The second works on the
// static file in its real default place, so SetUp makes the folder and removes the file, and
// TearDown removes it again. Its tests share that one path and must not run at the same time.
class OcmmSettingsObjects : public controls_test::SettingsObjectsTest<CCoMOcmmSettingsFactory> {
 protected:
  // The cast is not checked at run time, so the object must be one made for a measurement or ready
  // type; a connection object must not be passed.
  static MOcmmMeasurementSettings Measurement(IXmlBstrSerializable* object) {
    return static_cast<CCoMOcmmMeasurementSettings*>(object)->GetSettings();
  }
};

TEST_F(OcmmSettingsObjects, EachMeasurementTypeGetsTheDriversFlagsForIt) {
  // The measurement types trigger and the ready types do not; the scanning types scan and the
  // tactile ones do not. Tactile measurement is therefore false, true.
  const struct {
    ProfileSettingsType type;
    bool scanning, triggering;
  } cases[] = {{LocaliserMeasurementSettingsForScanning, true, true},
               {LocaliserMeasurementSettingsForTactile, false, true},
               {LocaliserReadySettingsForScanning, true, false},
               {LocaliserReadySettingsForTactile, false, false}};
  for (const auto& c : cases) {
    CComPtr<IXmlBstrSerializable> object = Create(c.type);
    ASSERT_TRUE(object);
    const std::u16string scanning = c.scanning ? u"1" : u"0";
    const std::u16string triggering = c.triggering ? u"1" : u"0";
    const std::u16string document = Written(object);
    // The search text includes the type attribute and both tags, so a changed number format or
    // attribute fails as well as a wrong flag.
    EXPECT_NE(document.find(u"<Scanning type=\"bool\">" + scanning + u"</Scanning>"),
              std::u16string::npos)
        << c.type;
    EXPECT_NE(document.find(u"<Triggering type=\"bool\">" + triggering + u"</Triggering>"),
              std::u16string::npos)
        << c.type;
    const MOcmmMeasurementSettings settings = Measurement(object);
    EXPECT_EQ(settings.Scanning, c.scanning) << c.type;
    EXPECT_EQ(settings.Triggering, c.triggering) << c.type;
    EXPECT_DOUBLE_EQ(settings.GetUntriggeredFrequency(), 25.0);
    EXPECT_DOUBLE_EQ(settings.GetExpectedTriggerFrequency(), 0.0);
    // A new profile's empty document keeps the type's flags.
    EXPECT_EQ(object->ReadXmlBstr(CComBSTR(u"")), S_OK);
    // S_OK alone would not show a reset to the constructor's flags.
    // LocaliserReadySettingsForScanning, for example, must still hold true, false here.
    EXPECT_EQ(Measurement(object).Scanning, c.scanning) << c.type;
    EXPECT_EQ(Measurement(object).Triggering, c.triggering) << c.type;
    EXPECT_TRUE(CComQIPtr<IOcmmMeasurementSettings>(object)) << c.type;
  }
  CComPtr<IXmlBstrSerializable> connection = Create(LocaliserConnectionSettings);
  EXPECT_TRUE(CComQIPtr<IOcmmConnectionSettings>(connection));
  // CComQIPtr is null when the object does not offer the interface, so a connection object cannot
  // be asked for a trigger frequency.
  EXPECT_FALSE(CComQIPtr<ITriggerReceiver>(connection));
  const std::u16string before = Written(connection);
  // The match runs from the opening to the closing tag, so it also fails if the element gains
  // anything beside its version.
  EXPECT_NE(before.find(u"<QuorinOcmmConnectionSettings>\n<Version type=\"uint\">1</Version>\n"
                        u"</QuorinOcmmConnectionSettings>"),
            std::u16string::npos)
      << Utf8(MString(before.c_str()));
  EXPECT_EQ(connection->ReadXmlBstr(CComBSTR(u"")), S_OK);
  EXPECT_EQ(Written(connection), before);
}

TEST_F(OcmmSettingsObjects, OtherTypesAndANullOutAreRefused) {
  ExpectRefused({257L, 258L, 0L, 515L, 529L}, LocaliserReadySettingsForScanning);
}

TEST_F(OcmmSettingsObjects, ADocumentThatDoesNotReadLeavesTheSettingsAsTheyWere) {
  CComPtr<IXmlBstrSerializable> object = Create(LocaliserReadySettingsForTactile);
  // The type's own flags are both false. Setting both to true first makes a failed read that
  // resets or half fills the object visible below.
  ASSERT_EQ(object->ReadXmlBstr(Document(MOcmmMeasurementSettings(true, true))), S_OK);
  ASSERT_TRUE(Measurement(object).Scanning);

  std::string newer = Utf8([] {
    MString text;
    MOcmmMeasurementSettings().WriteXML(text, MOcmmMeasurementSettings::kGroup);
    return text;
  }());
  const std::string version = "<Version type=\"uint\">1</Version>";
  // Without this stop a missing version text would give npos as the position, and replace would
  // throw instead of reporting the document.
  ASSERT_NE(newer.find(version), std::string::npos) << newer;
  newer.replace(newer.find(version), version.size(), "<Version type=\"uint\">2</Version>");
  // Copying char by char widens the text correctly as long as it is plain ASCII.
  const std::u16string wide(newer.begin(), newer.end());
  // An unknown version, a document of another kind and text that is no XML. All go to the same
  // object, so each refusal must leave the flags for the next round.
  for (const CComBSTR& bad : {CComBSTR(wide.c_str()), Document(MOcmmConnectionSettings()),
                              CComBSTR(u"not a document")}) {
    EXPECT_EQ(object->ReadXmlBstr(bad), E_FAIL);
    EXPECT_TRUE(Measurement(object).Scanning);
    EXPECT_TRUE(Measurement(object).Triggering);
  }
  EXPECT_EQ(object->WriteXmlBstr(nullptr), E_POINTER);
  const std::u16string document = Written(object);
  const auto element = document.find(u"<QuorinOcmmMeasurementSettings>");
  ASSERT_NE(element, std::u16string::npos);
  // The second search starts one past the element's own bracket and finds its first child. If
  // Scanning came first, that position would be lower than the one of Version and the two would
  // differ.
  EXPECT_EQ(document.find(u"<Version", element), document.find(u"<", element + 1))
      << "Version first";
}

TEST_F(OcmmSettingsObjects, TheExpectedFrequencyIsNotTaken) {
  CComPtr<IXmlBstrSerializable> object = Create(LocaliserMeasurementSettingsForScanning);
  CComQIPtr<ITriggerReceiver> receiver(object);
  ASSERT_TRUE(receiver);
  const std::u16string before = Written(object);
  // The interface is offered but the call is refused, so neither the value of 0.0 nor the written
  // text may change to reflect the 50.0.
  EXPECT_EQ(receiver->SetExpectedFrequency(50.0), E_NOTIMPL);
  EXPECT_DOUBLE_EQ(Measurement(object).GetExpectedTriggerFrequency(), 0.0);
  EXPECT_EQ(Written(object), before);
}

// The page's hand-over, with the static file in the common application data folder.
class OcmmStaticFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = platform::MapPath(Utf8(MOcmmStaticSettings::GetDefaultSettingsFolder()));
    path = platform::MapPath(Utf8(MOcmmStaticSettings::GetDefaultFilePath()));
    // The folder has to be there beforehand because the page does not make it, as the last test
    // shows. Removing a file that is not there is no error.
    std::filesystem::create_directories(folder);
    std::filesystem::remove(path);
    CComObject<CCoMSettingsObjectMap>* made = nullptr;
    ASSERT_EQ(CComObject<CCoMSettingsObjectMap>::CreateInstance(&made), S_OK);
    // CreateInstance hands out an object without a reference; this assignment takes the first one
    // and keeps the map alive for the test.
    map = made;
    CComObject<CCoMKeskDMeasSettings>* scanner = nullptr;
    ASSERT_EQ(CComObject<CCoMKeskDMeasSettings>::CreateInstance(&scanner), S_OK);
    scannerSettings = scanner;
    ASSERT_EQ(map->SetSettingsObject(ScannerMeasurementSettings, scanner), S_OK);
    measurement = scanner;
  }
  void TearDown() override { std::filesystem::remove(path); }
  // Carriage returns are dropped so that the expected texts can use a plain newline. A missing
  // file gives an empty string, not a failure.
  std::string FileText() {
    std::ifstream file(path);
    std::stringstream read;
    read << file.rdbuf();
    std::string text = read.str();
    std::erase(text, '\r');
    return text;
  }

  std::string folder, path;
  CComPtr<IProfileSettingsObjectMap> map;
  CComPtr<IXmlBstrSerializable> scannerSettings;
  // Holds no reference of its own; it stays valid as long as scannerSettings keeps the same
  // object.
  CCoMKeskDMeasSettings* measurement = nullptr;
  CDiagnosticsDialog page;
};

TEST_F(OcmmStaticFile, AMissingFileIsWrittenWithTheDefaultsAndNothingIsHandedOver) {
  // The limits are taken before the call, so that the comparison at the end shows whether the page
  // changed the scanner's settings.
  const double maximum = measurement->GetMaximumTriggerFrequency();
  const double minimum = measurement->GetMinimumTriggerFrequency();
  EXPECT_EQ(page.SetSettingsObjectMap(map), S_OK);
  const std::string text = FileText();
  // The first text spans several lines and so fixes the order of the versions and the Triggering
  // group. The frequency is 25 written with fifteen decimals and a three-digit exponent.
  for (const char* value :
       {"<QuorinOcmmStaticSettings>\n<Version type=\"uint\">1</Version>\n<Triggering>\n"
        "<Version type=\"uint\">1</Version>",
        "<MinTriggerFrequency type=\"float\">2.500000000000000e+001</MinTriggerFrequency>",
        "<OrbisPath type=\"string\">C:\\Orbis\\bin\\Orbis.exe</OrbisPath>",
        "<OrbisCommandLineParameters type=\"string\">-nosplash -CTRL=tcpserver"
        "</OrbisCommandLineParameters>",
        "<OrbisIPAddress type=\"string\">127.0.0.1</OrbisIPAddress>",
        "<ConnectionTimeoutMs type=\"uint\">15000</ConnectionTimeoutMs>"}) {
    EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
  }
  EXPECT_EQ(text.find("English"), std::string::npos) << "the language table is not written";
  EXPECT_DOUBLE_EQ(measurement->GetMaximumTriggerFrequency(), maximum);
  EXPECT_DOUBLE_EQ(measurement->GetMinimumTriggerFrequency(), minimum);
}

TEST_F(OcmmStaticFile, AFileThatReadsIsKeptAsItIs) {
  MOcmmStaticSettings settings;
  settings.OrbisIPAddress = _T("127.0.0.1");
  // Differs from the default of 15000, as 40.0 below differs from 25, so writing the defaults over
  // the file would change its text.
  settings.ConnectionTimeoutMs = 4000;
  settings.Triggering.MinTriggerFrequency = 40.0;
  settings.WriteToFile(MOcmmStaticSettings::GetDefaultFilePath());
  const std::string before = FileText();
  ASSERT_NE(before.find(">4000<"), std::string::npos) << before;
  EXPECT_EQ(page.SetSettingsObjectMap(map), S_OK);
  EXPECT_EQ(FileText(), before);
}

TEST_F(OcmmStaticFile, AMissingFolderFailsAndIsNotMade) {
  std::filesystem::remove_all(folder);
  EXPECT_EQ(page.SetSettingsObjectMap(map), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(folder));

  CComObject<CCoMSettingsObjectMap>* empty = nullptr;
  ASSERT_EQ(CComObject<CCoMSettingsObjectMap>::CreateInstance(&empty), S_OK);
  // Takes a reference before the page sees the map; otherwise a paired AddRef and Release inside
  // the call could destroy it.
  CComPtr<IProfileSettingsObjectMap> hold(empty);
  EXPECT_EQ(page.SetSettingsObjectMap(empty), E_FAIL) << "the map's failure";
  // A null map has its own answer, apart from the E_FAIL of the calls above.
  EXPECT_EQ(page.SetSettingsObjectMap(nullptr), E_INVALIDARG);
}

}  // namespace
