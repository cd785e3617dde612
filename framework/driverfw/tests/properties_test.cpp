// The driver and device property sets, the property document, and the module path and version
// helpers.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/mexception.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/mcommonproperties.h"
#include "framework/driverfw/tests/support/flatxml.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"

namespace {

using drivertest::Flat;
using testtext::T;
using testtext::Utf8;

// Used both to build documents and to check WriteXML's output as an exact prefix, so it must match
// the writer's declaration character for character.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Reads a device set from a group "D" holding body.
bool ReadDevice(const std::string& body, MCommonDeviceProperties& device) {
  MInFilerTaggedXml reader(T(kHead + "<R><D>" + body + "</D></R>"), T("R"));
  MFilerTagged filer(&reader, nullptr);
  MCommonDeviceProperties defaults;
  // A recognisable default. The version 1 test expects "42", so an identity in the document must
  // win over this one.
  defaults.configurationIdentity = T("default id");
  return device.ReadImpTagged(filer, T("D"), defaults);
}

// The version 1 group holds no DisplayName element, so "Arm" can reach displayName only from Type.
TEST(DeviceProperties, Version1TakesTheTypeAsDisplayName) {
  MCommonDeviceProperties device;
  EXPECT_TRUE(
      ReadDevice("<Version type=\"int\">1</Version><Type type=\"string\">Arm</Type>"
                 "<ConfigurationIdentity type=\"string\">42</ConfigurationIdentity>",
                 device));
  EXPECT_EQ(Utf8(device.displayName), "Arm");
  EXPECT_EQ(Utf8(device.configurationIdentity), "42");
}

TEST(DeviceProperties, RefusedVersionsAndMissingKeys) {
  MCommonDeviceProperties device;
  // All members are present here, so the unsupported version 3 is the sole reason for the false
  // result.
  EXPECT_FALSE(
      ReadDevice("<Version type=\"int\">3</Version><Type type=\"string\">A</Type>"
                 "<ConfigurationIdentity type=\"string\">1</ConfigurationIdentity>"
                 "<DisplayName type=\"string\">D</DisplayName>",
                 device));
  // A group without its Version is refused too, even though its Type could be read.
  EXPECT_FALSE(ReadDevice("<Type type=\"string\">A</Type>", device));
  // A fresh set with a marker value. The document offers identity "1" but has no Type, so finding
  // "kept" afterwards shows that reading stopped before the identity.
  MCommonDeviceProperties later;
  later.configurationIdentity = T("kept");
  EXPECT_FALSE(
      ReadDevice("<Version type=\"int\">2</Version><ConfigurationIdentity type=\"string\">1"
                 "</ConfigurationIdentity>",
                 later));
  EXPECT_EQ(Utf8(later.configurationIdentity), "kept")
      << "ConfigurationIdentity is read only after Type";
}

// A document written by WriteXML and read back by ReadXML.
TEST(PropertiesDocument, RoundTripsBothSets) {
  MCommonDriverProperties driver;
  // The angle brackets would break the XML if written raw. Getting the same text back below shows
  // that writing escapes them and reading restores them.
  driver.description = T("Romer <arm> driver");
  driver.driverVersion = T("1.2.0.7");
  driver.supportedDevices.Add(T("Infinite (6)"));
  driver.supportedDevices.Add(T("Infinite (7)"));
  MCommonDeviceProperties device;
  device.type = T("Infinite (7)");
  device.configurationIdentity = T("7-1234");
  device.displayName = T("Arm 1234");
  MString xml;
  MPropertiesHelper(driver, &device).WriteXML(xml);
  const std::string text = Flat(xml);
  // rfind with position 0 can match only at the very start, so this is a prefix test and not a
  // search of the whole text.
  EXPECT_EQ(text.rfind(kHead, 0), 0u) << text;
  EXPECT_NE(text.find("<Properties xmlns=\"http://schemas.quorin.com/acq/api/v1.0/properties\">"),
            std::string::npos)
      << text;
  // The driver group holds two elements called Version. The int one, 1, comes first and gives the
  // version of the set. The string one after Description is the driver's own version. Their order
  // and type attributes tell them apart.
  EXPECT_NE(text.find("<Version type=\"int\">1</Version><Description type=\"string\">"),
            std::string::npos)
      << text;
  // List entries are written as numbered elements counted from zero, so "Infinite (6)" becomes
  // Type0.
  EXPECT_NE(text.find("<Version type=\"string\">1.2.0.7</Version><SupportedDevices><Type0 "
                      "type=\"string\">Infinite (6)</Type0>"),
            std::string::npos)
      << text;

  MCommonDriverProperties readDriver;
  MCommonDeviceProperties readDevice;
  MPropertiesHelper::ReadXML(xml, readDriver, &readDevice);
  EXPECT_EQ(Utf8(readDriver.description), "Romer <arm> driver");
  EXPECT_EQ(Utf8(readDriver.driverVersion), "1.2.0.7");
  // An ASSERT, because GetAt(1) below needs two entries.
  ASSERT_EQ(readDriver.supportedDevices.GetSize(), 2);
  EXPECT_EQ(Utf8(readDriver.supportedDevices.GetAt(1)), "Infinite (7)");
  EXPECT_EQ(Utf8(readDevice.displayName), "Arm 1234");
  // The identity can be taken straight from the document, without the caller supplying either set.
  EXPECT_EQ(Utf8(MPropertiesHelper::GetConfigurationIdentity(xml)), "7-1234");
}

TEST(PropertiesDocument, EmptyListAndNoDevice) {
  MCommonDriverProperties driver;
  MString xml;
  // A null device is legal when writing and leaves the whole DeviceList out, whereas an empty list
  // of supported devices still gets its element.
  MPropertiesHelper(driver, nullptr).WriteXML(xml);
  const std::string text = Flat(xml);
  EXPECT_NE(text.find("<SupportedDevices/>"), std::string::npos) << text;
  EXPECT_EQ(text.find("DeviceList"), std::string::npos) << text;
  MCommonDriverProperties read;
  // Put in before reading, so a size of 0 afterwards shows that ReadXML replaces the list and does
  // not append to it.
  read.supportedDevices.Add(T("stale"));
  MPropertiesHelper::ReadXML(xml, read, nullptr);
  EXPECT_EQ(read.supportedDevices.GetSize(), 0);
  MCommonDeviceProperties device;
  // The same document was just read without error using a null device. Passing a device pointer is
  // what makes the device group compulsory.
  EXPECT_THROW(MPropertiesHelper::ReadXML(xml, read, &device), MException)
      << "a device set asked for but not in the document";
  EXPECT_THROW(MPropertiesHelper::GetConfigurationIdentity(xml), MException) << "no device";
}

TEST(PropertiesDocument, MalformedDocumentsRaise) {
  // Three separate causes: text that is not XML, a root without the namespace, and the right
  // namespace with document version 2 where 1 is expected.
  const char* documents[] = {
      "not xml",
      "<?xml version=\"1.0\"?><Properties><Version type=\"int\">1</Version></Properties>",
      ("<?xml version=\"1.0\"?><Properties xmlns=\"http://schemas.quorin.com/acq/api/v1.0/"
       "properties\"><Version type=\"int\">2</Version></Properties>"),
  };
  for (const char* document : documents) {
    MCommonDriverProperties driver;
    try {
      MPropertiesHelper::ReadXML(T(document), driver, nullptr);
      // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving the
      // loop, so the remaining documents are still tried.
      ADD_FAILURE() << document;
    } catch (const MException& error) {
      // All three causes must surface under the same first error name, so a caller cannot tell
      // them apart by it.
      EXPECT_EQ(Utf8(error.GetError(0)->GetName()), "MPropertiesHelper.ReadXML:ReadImpTagged");
    }
  }
}

// A property document written by hand from its parts.
std::string HandWritten(const std::string& driver, const std::string& devices) {
  // This Version belongs to the document as a whole, separate from those inside the groups. Both
  // arguments are inserted unchanged, so an empty string leaves that group out.
  return kHead + "<Properties xmlns=\"http://schemas.quorin.com/acq/api/v1.0/properties\">" +
         "<Version type=\"int\">1</Version>" + driver + devices + "</Properties>";
}

const std::string kDriver =
    "<Driver><Version type=\"int\">1</Version><Description type=\"string\">Arm driver"
    "</Description><Version type=\"string\">1.2.0.7</Version><SupportedDevices/></Driver>";
// A later test cuts the opening tag and version off this text by length, so it must keep starting
// with exactly that string.
const std::string kDevice =
    "<Device><Version type=\"int\">2</Version><Type type=\"string\">Arm</Type>"
    "<ConfigurationIdentity type=\"string\">7-1234</ConfigurationIdentity>"
    "<DisplayName type=\"string\">Arm 1234</DisplayName></Device>";

TEST(PropertiesDocument, AMemberTheDocumentLacksLeavesTheOthersRead) {
  MCommonDriverProperties driver;
  driver.description = T("before");
  MCommonDeviceProperties device;
  device.displayName = T("before");
  // Only Description is gone. Both Version elements stay, so the driver version after the gap must
  // still be found.
  const std::string noDescription =
      "<Driver><Version type=\"int\">1</Version><Version type=\"string\">1.2.0.7</Version>"
      "<SupportedDevices/></Driver>";
  // A version 2 device without DisplayName. Unlike version 1, the type "Arm" is not taken in its
  // place, and the earlier value stays.
  const std::string noDisplayName =
      "<DeviceList><Device><Version type=\"int\">2</Version><Type type=\"string\">Arm</Type>"
      "<ConfigurationIdentity type=\"string\">7-1234</ConfigurationIdentity></Device>"
      "</DeviceList>";
  // Missing members are tolerated here, while a missing group raises, as the next test shows.
  ASSERT_NO_THROW(
      MPropertiesHelper::ReadXML(T(HandWritten(noDescription, noDisplayName)), driver, &device));
  EXPECT_EQ(Utf8(driver.description), "before") << "a missing member keeps the set's value";
  EXPECT_EQ(Utf8(driver.driverVersion), "1.2.0.7");
  EXPECT_EQ(Utf8(device.displayName), "before");
  EXPECT_EQ(Utf8(device.configurationIdentity), "7-1234");
}

TEST(PropertiesDocument, ADocumentWithoutASetsGroupOrWithANewerSetRaises) {
  // In order: no driver group, no device list, an empty list, a list under the wrong name, and a
  // device of version 3. For the last, substr drops the start of kDevice up to and including its
  // version 2, so the version is the only thing changed.
  const std::string documents[] = {
      HandWritten("", "<DeviceList>" + kDevice + "</DeviceList>"),
      HandWritten(kDriver, ""),
      HandWritten(kDriver, "<DeviceList></DeviceList>"),
      HandWritten(kDriver, "<Devices>" + kDevice + "</Devices>"),
      // A set of a newer version than it reads, with every member there.
      HandWritten(kDriver, "<DeviceList><Device><Version type=\"int\">3</Version>" +
                               kDevice.substr(std::string("<Device><Version type=\"int\">2</Version>").size()) +
                               "</DeviceList>"),
  };
  MCommonDriverProperties driver;
  MCommonDeviceProperties device;
  // The control case: the same parts put together correctly are read without error, so each
  // exception below comes from the one part that was altered.
  ASSERT_NO_THROW(MPropertiesHelper::ReadXML(
      T(HandWritten(kDriver, "<DeviceList>" + kDevice + "</DeviceList>")), driver, &device));
  EXPECT_EQ(Utf8(device.displayName), "Arm 1234");
  for (const std::string& document : documents) {
    EXPECT_THROW(MPropertiesHelper::ReadXML(T(document), driver, &device), MException)
        << document;
  }
}

TEST(ModuleHelpers, ProgramPathAndMissingVersion) {
  MString path;
  // A null module stands for the running program. The path is needed by the checks below, hence
  // the ASSERT.
  ASSERT_TRUE(GetModuleFilePath(nullptr, path));
  // Depends on the name of the test executable, so renaming that target breaks this check.
  EXPECT_NE(Utf8(path).find("framework_driverfw_tests"), std::string::npos);
  MString version;
  EXPECT_FALSE(GetFileVersionString(path, version)) << "the test program has no version resource";
  // An empty path is answered with false as well, not with an exception.
  EXPECT_FALSE(GetFileVersionString(MString(), version));
}

}  // namespace
