// The optical-CMM settings lists and property sets: their documents, the version rule, the
// language argument, the copies, and the properties' element order and reading rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/core/tests/support/testtext.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "localisers/OcmmSettings/ocmmproperties.h"
#include "localisers/OcmmSettings/ocmmsettings.h"

namespace {

using testtext::T;
using testtext::Utf8;

// The group name goes to both WriteXML and ReadXML, so the hand-written documents below must spell
// the same element, QuorinOcmmStaticSettings, or the reader would not find their values.
constexpr const TCHAR* kStaticGroup = MOcmmStaticSettings::kStaticSettingsGroup;

// A settings document written by hand.
MString Document(const std::string& group, const std::string& body) {
  // The closing tag follows the body directly, so a body has to end with its own line break to
  // keep each element on its own line.
  return T("<?xml version=\"1.0\"?>\n<MFilerTaggedXml>\n<" + group + ">\n" + body + "</" + group +
           ">\n</MFilerTaggedXml>\n");
}

// The frequency 30 differs from the default 25, so a test can tell a value that was read from one
// that was merely kept.
const std::string kTriggering =
    "<Triggering>\n<Version type=\"uint\">1</Version>\n"
    "<MinTriggerFrequency type=\"float\">30</MinTriggerFrequency>\n</Triggering>\n";

TEST(OcmmStaticSettings, DefaultsWriteTheirDocumentInOrder) {
  MOcmmStaticSettings settings;
  MString text;
  ASSERT_TRUE(settings.WriteXML(text, kStaticGroup));
  const std::string xml = Utf8(text);
  // Numbers are matched in their written form: 25 appears with fifteen decimals and a three-digit
  // exponent. Pieces ending in "<" reach the start of the closing tag, so a longer value would not
  // match.
  const char* order[] = {"<QuorinOcmmStaticSettings>",
                         "<Version type=\"uint\">1</Version>",
                         "<Triggering>",
                         "<MinTriggerFrequency type=\"float\">2.500000000000000e+001<",
                         "</Triggering>",
                         "<OrbisPath type=\"string\">C:\\Orbis\\bin\\Orbis.exe</OrbisPath>",
                         "<OrbisCommandLineParameters type=\"string\">-nosplash -CTRL=tcpserver<",
                         "<OrbisIPAddress type=\"string\">127.0.0.1</OrbisIPAddress>",
                         "<ConnectionTimeoutMs type=\"uint\">15000</ConnectionTimeoutMs>"};
  // Each search starts where the previous piece was found, so a piece that stands earlier in the
  // document counts as missing. That makes this a check of the order as well as of the content.
  size_t at = 0;
  for (const char* piece : order) {
    const size_t found = xml.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << " after " << at << " in " << xml;
    at = found;
  }
}

TEST(OcmmStaticSettings, ReadsTheValuesAndKeepsTheDefaultOfAMissingOne) {
  MOcmmStaticSettings settings;
  const MString document = Document(
      "QuorinOcmmStaticSettings",
      "<Version type=\"uint\">1</Version>\n" + kTriggering +
          "<OrbisPath type=\"string\">/opt/orbis</OrbisPath>\n"
          "<OrbisCommandLineParameters type=\"string\">-a -b</OrbisCommandLineParameters>\n"
          "<OrbisIPAddress type=\"string\">10.0.0.2</OrbisIPAddress>\n");
  // A missing element makes the whole read return false, yet the elements that were present have
  // been taken. A caller cannot treat false as "nothing changed".
  EXPECT_FALSE(settings.ReadXML(document, kStaticGroup));  // ConnectionTimeoutMs is missing
  EXPECT_EQ(settings.Triggering.MinTriggerFrequency, 30.0);
  EXPECT_EQ(Utf8(settings.OrbisPath), "/opt/orbis");
  EXPECT_EQ(Utf8(settings.GetOrbisCommandLineParameters()), "-a -b");
  EXPECT_EQ(Utf8(settings.GetOrbisIPAddress()), "10.0.0.2");
  EXPECT_EQ(settings.GetConnectionTimeoutMs(), 15000u);
}

TEST(OcmmStaticSettings, AnotherVersionChangesNothing) {
  // The version must equal 1: an older number is refused just like a newer one. The rest of the
  // document is readable, so the defaults checked below show that the read stopped at the version
  // and took nothing after it.
  for (const char* version : {"0", "2"}) {
    MOcmmStaticSettings settings;
    const MString document =
        Document("QuorinOcmmStaticSettings",
                 std::string("<Version type=\"uint\">") + version + "</Version>\n" + kTriggering +
                     "<OrbisIPAddress type=\"string\">10.0.0.2</OrbisIPAddress>\n");
    EXPECT_FALSE(settings.ReadXML(document, kStaticGroup)) << version;
    EXPECT_EQ(settings.Triggering.MinTriggerFrequency, 25.0);
    EXPECT_EQ(Utf8(settings.GetOrbisIPAddress()), "127.0.0.1");
  }
}

TEST(OcmmStaticSettings, AMissingTriggeringGroupFailsAndKeepsItsValues) {
  MOcmmStaticSettings settings;
  // 40 is neither the default 25 nor a value in the document, so finding it again after the read
  // proves that the missing group was left alone and not reset to its default.
  settings.Triggering.MinTriggerFrequency = 40.0;
  const MString document =
      Document("QuorinOcmmStaticSettings",
               "<Version type=\"uint\">1</Version>\n"
               "<OrbisPath type=\"string\">p</OrbisPath>\n"
               "<OrbisCommandLineParameters type=\"string\">c</OrbisCommandLineParameters>\n"
               "<OrbisIPAddress type=\"string\">a</OrbisIPAddress>\n"
               "<ConnectionTimeoutMs type=\"uint\">7</ConnectionTimeoutMs>\n");
  // A missing group fails the read but does not end it: the path and the timeout that follow are
  // still taken. Compare the next test, where an element of the wrong type does end it.
  EXPECT_FALSE(settings.ReadXML(document, kStaticGroup));
  EXPECT_EQ(settings.Triggering.MinTriggerFrequency, 40.0);
  EXPECT_EQ(Utf8(settings.OrbisPath), "p");
  EXPECT_EQ(settings.GetConnectionTimeoutMs(), 7u);
}

TEST(OcmmStaticSettings, AWrongTypeForTheFirstSettingFailsEveryLaterOne) {
  MOcmmStaticSettings settings;
  // Triggering is present here, but as a string element where a group is expected. OrbisPath after
  // it is well formed and still not taken, so the path keeps its default.
  const MString document =
      Document("QuorinOcmmStaticSettings",
               "<Version type=\"uint\">1</Version>\n"
               "<Triggering type=\"string\">x</Triggering>\n"
               "<OrbisPath type=\"string\">p</OrbisPath>\n");
  EXPECT_FALSE(settings.ReadXML(document, kStaticGroup));
  EXPECT_EQ(Utf8(settings.OrbisPath), "C:\\Orbis\\bin\\Orbis.exe");
}

TEST(OcmmStaticSettings, TheLanguageArgumentFollowsTheLastLocale) {
  struct Case {
    const char* locale;
    const char* parameters;
  };
  // The locale is compared exactly, including case: "en-US" yields an argument while "en-us" is
  // treated like the unknown "xx-YY" and adds none. The argument's value is the language's name
  // and not the locale itself.
  const Case cases[] = {
      {"en-US", "-nosplash -CTRL=tcpserver -LANG=English"},
      {"fr-FR", "-nosplash -CTRL=tcpserver -LANG=Francais"},
      {"de-DE", "-nosplash -CTRL=tcpserver -LANG=Deutsch"},
      {"ja-JP", "-nosplash -CTRL=tcpserver -LANG=Japanese"},
      {"xx-YY", "-nosplash -CTRL=tcpserver"},
      {"en-us", "-nosplash -CTRL=tcpserver"},
  };
  for (const Case& c : cases) {
    MOcmmStaticSettings settings;
    settings.AppendLanguageArgument(T(c.locale));
    EXPECT_EQ(Utf8(settings.GetOrbisCommandLineParameters()), c.parameters) << c.locale;
  }
  // A second call replaces the language of the first. After "de-DE" and then "en-US" the line
  // holds one -LANG argument, English, and not both.
  MOcmmStaticSettings twice;
  twice.AppendLanguageArgument(T("de-DE"));
  twice.AppendLanguageArgument(T("en-US"));
  EXPECT_EQ(Utf8(twice.GetOrbisCommandLineParameters()),
            "-nosplash -CTRL=tcpserver -LANG=English");
  // The words are the same line split at its blanks, with the language argument as the last of
  // three.
  const std::vector<MString> words = twice.GetOrbisCommandLineWords();
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(Utf8(words[0]), "-nosplash");
  EXPECT_EQ(Utf8(words[1]), "-CTRL=tcpserver");
  EXPECT_EQ(Utf8(words[2]), "-LANG=English");
  // An unknown locale also takes away the argument set earlier, which leaves the line as it was
  // before any call.
  twice.AppendLanguageArgument(T("xx-YY"));
  EXPECT_EQ(Utf8(twice.GetOrbisCommandLineParameters()), "-nosplash -CTRL=tcpserver");
}

TEST(OcmmStaticSettings, CopiesCarryThePlainValuesOnly) {
  MOcmmStaticSettings source;
  // Every value is moved away from its default first, so each check below can tell a copied value
  // from an untouched one.
  source.Triggering.MinTriggerFrequency = 50.0;
  source.OrbisPath = T("/p");
  source.OrbisCommandLineParameters = T("-x");
  source.OrbisIPAddress = T("10.1.1.1");
  source.ConnectionTimeoutMs = 99;
  source.AppendLanguageArgument(T("en-US"));

  // The copy constructor leaves out the Triggering group: the copy starts with the default 25
  // although the source holds 50. The language argument does travel with the command line, so the
  // copy need not append it again.
  const MOcmmStaticSettings copy(source);
  EXPECT_EQ(copy.Triggering.MinTriggerFrequency, 25.0);
  EXPECT_EQ(Utf8(copy.OrbisPath), "/p");
  EXPECT_EQ(Utf8(copy.GetOrbisCommandLineParameters()), "-x -LANG=English");
  EXPECT_EQ(Utf8(copy.GetOrbisIPAddress()), "10.1.1.1");
  EXPECT_EQ(copy.GetConnectionTimeoutMs(), 99u);

  MOcmmStaticSettings target;
  // Assignment leaves the group out as well, but here the target already has a value, so it keeps
  // its own 33 and takes neither the source's 50 nor the default 25.
  target.Triggering.MinTriggerFrequency = 33.0;
  target = source;
  EXPECT_EQ(target.Triggering.MinTriggerFrequency, 33.0);
  EXPECT_EQ(Utf8(target.GetOrbisCommandLineParameters()), "-x -LANG=English");
  EXPECT_EQ(target.GetConnectionTimeoutMs(), 99u);
}

TEST(OcmmStaticSettings, WrittenThenReadRestoresEveryValue) {
  MOcmmStaticSettings written;
  // One third has no exact decimal form. Written with sixteen significant digits it comes back
  // within the tolerance of 1e-15, which is why this value is compared with EXPECT_NEAR and the
  // others exactly.
  written.Triggering.MinTriggerFrequency = 1.0 / 3.0;
  written.OrbisPath = T("/opt/orbis/bin/orbis");
  // 4000000000 is above 2147483647, the largest signed 32-bit value, so the round trip fails if
  // either direction treats the timeout as signed.
  written.ConnectionTimeoutMs = 4000000000u;
  MString text;
  ASSERT_TRUE(written.WriteXML(text, kStaticGroup));
  // Reading into a new object ensures that the values checked come from the document and are not
  // left over from the writer.
  MOcmmStaticSettings read;
  ASSERT_TRUE(read.ReadXML(text, kStaticGroup)) << Utf8(text);
  EXPECT_NEAR(read.Triggering.MinTriggerFrequency, 1.0 / 3.0, 1e-15);
  EXPECT_EQ(Utf8(read.OrbisPath), "/opt/orbis/bin/orbis");
  EXPECT_EQ(read.GetConnectionTimeoutMs(), 4000000000u);
}

TEST(OcmmMeasurementSettings, DocumentsAndTheirDeclaredDefaults) {
  MOcmmMeasurementSettings written(true, true);
  MString text;
  ASSERT_TRUE(written.WriteXML(text, MOcmmMeasurementSettings::kGroup));
  EXPECT_NE(Utf8(text).find("<QuorinOcmmMeasurementSettings>\n<Version type=\"uint\">1</Version>\n"
                            "<Scanning type=\"bool\">1</Scanning>\n"
                            "<Triggering type=\"bool\">1</Triggering>\n"),
            std::string::npos)
      << Utf8(text);
  // This object starts with the default arguments, so both flags being true afterwards can only
  // come from the document.
  MOcmmMeasurementSettings read;
  ASSERT_TRUE(read.ReadXML(text, MOcmmMeasurementSettings::kGroup));
  EXPECT_TRUE(read.IsScanning());
  EXPECT_TRUE(read.IsTriggering());
  // Neither object was given a frequency, so these are the starting values: 25 for untriggered
  // scanning and 0 for the expected trigger. A user of triggered scanning has to set the latter
  // first.
  EXPECT_EQ(read.GetUntriggeredFrequency(), 25.0);
  EXPECT_EQ(read.GetExpectedTriggerFrequency(), 0.0);

  // Without "Triggering": the read fails and Triggering takes its declared default.
  MOcmmMeasurementSettings partial(true, true);
  // Starting from true makes the reset visible. A missing flag here falls back to its declared
  // default, unlike the static settings' Triggering group, which keeps the value it had.
  EXPECT_FALSE(partial.ReadXML(Document("QuorinOcmmMeasurementSettings",
                                        "<Version type=\"uint\">1</Version>\n"
                                        "<Scanning type=\"bool\">1</Scanning>\n"),
                               MOcmmMeasurementSettings::kGroup));
  EXPECT_TRUE(partial.IsScanning());
  EXPECT_FALSE(partial.IsTriggering());

  MOcmmMeasurementSettings newer(true, true);
  // The refused version comes before Scanning, so the 0 in this document is not applied and the
  // flag stays true.
  EXPECT_FALSE(newer.ReadXML(Document("QuorinOcmmMeasurementSettings",
                                      "<Version type=\"uint\">2</Version>\n"
                                      "<Scanning type=\"bool\">0</Scanning>\n"),
                             MOcmmMeasurementSettings::kGroup));
  EXPECT_TRUE(newer.IsScanning());

  // Both flags were still true from the constructor, so this shows SetDefaults clearing them
  // without any document.
  newer.SetDefaults();
  EXPECT_FALSE(newer.IsScanning());
  EXPECT_FALSE(newer.IsTriggering());
}

TEST(OcmmConnectionSettings, HoldsOnlyItsVersion) {
  MOcmmConnectionSettings settings;
  MString text;
  ASSERT_TRUE(settings.WriteXML(text, MOcmmConnectionSettings::kGroup));
  // The closing tag directly after the version is part of the match, so a setting added to this
  // list fails the test until the expected text is changed too.
  EXPECT_NE(Utf8(text).find("<QuorinOcmmConnectionSettings>\n<Version type=\"uint\">1</Version>\n"
                            "</QuorinOcmmConnectionSettings>"),
            std::string::npos)
      << Utf8(text);
  EXPECT_TRUE(settings.ReadXML(
      Document("QuorinOcmmConnectionSettings", "<Version type=\"uint\">1</Version>\n"),
      MOcmmConnectionSettings::kGroup));
  EXPECT_FALSE(settings.ReadXML(
      Document("QuorinOcmmConnectionSettings", "<Version type=\"uint\">2</Version>\n"),
      MOcmmConnectionSettings::kGroup));
}

// --- Properties ---

std::string DeviceGroup(const MOcmmDeviceProperties& properties) {
  // MFilerTagged takes the reader first and the writer second; the unused direction is null. The
  // checks are EXPECT_TRUE because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns a string.
  MOutFilerTaggedXml writer(_T("Root"));
  MFilerTagged filer(nullptr, &writer);
  EXPECT_TRUE(properties.WriteImpTagged(filer, T("Device")));
  MString text;
  EXPECT_TRUE(writer.GetDocument(&text));
  return Utf8(text);
}

// The root name must match the one DeviceGroup writes. The last argument is a fresh set that
// supplies the defaults, so an element that is missing gets its value from there and not from what
// the caller's object held.
bool ReadDevice(const std::string& xml, MOcmmDeviceProperties& properties) {
  MInFilerTaggedXml reader(T(xml), _T("Root"));
  MFilerTagged filer(&reader, nullptr);
  return properties.ReadImpTagged(filer, T("Device"), MOcmmDeviceProperties());
}

// Only the first occurrence is changed, so the text passed in must identify the intended element.
// The assertion returns from this helper alone; the calling test is marked as failed but goes on
// with the unchanged document.
void Replace(std::string& xml, const std::string& from, const std::string& to) {
  const size_t at = xml.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << xml;
  xml.replace(at, from.size(), to);
}

// The optional-looking details matter to the text checks: the camera list ends with a blank that
// must survive, and the tip status 0xF0200000 is 4028628992 in decimal, which fits only an
// unsigned 32-bit value.
MOcmmDeviceProperties Reported() {
  MOcmmDeviceProperties p;
  p.type = T("ORBIS");
  p.configurationIdentity = T("H-17");
  p.displayName = T("Default OCMM device");
  p.ConnectedHalcySerial = T("H-17");
  p.ConnectedCameras = T("C-1 C-2 ");
  p.ConnectedVexscanProbeSerial = T("V-3");
  p.ActiveProbeSerial = T("H-17");
  p.ORBISversion = T("21332");
  p.MaxScanningFrequency = 500.0;
  p.HalcyTipNumber = 2;
  p.HalcyTipRadius = 1.5;
  p.HalcyTipStatus = 0xF0200000u;
  p.NumberOfLEDs = 24;
  return p;
}

TEST(OcmmDeviceProperties, WritesItsElementsInOrderAndReadsThemBack) {
  const std::string xml = DeviceGroup(Reported());
  // Two versions appear: 2 belongs to the common part and 1 to the device's own part that follows
  // it. The elements follow the writer's order and not the order of assignment in Reported, so the
  // scanner serial comes before the cameras.
  const char* order[] = {"<Version type=\"int\">2</Version>",
                         "<Type type=\"string\">ORBIS</Type>",
                         "<ConfigurationIdentity type=\"string\">H-17<",
                         "<DisplayName type=\"string\">Default OCMM device<",
                         "<Version type=\"int\">1</Version>",
                         "<ConnectedHalcySerial type=\"string\">H-17<",
                         "<ConnectedVexscanProbeSerial type=\"string\">V-3<",
                         "<ConnectedCameras type=\"string\">C-1 C-2 <",
                         "<ActiveProbeSerial type=\"string\">H-17<",
                         "<ORBISversion type=\"string\">21332<",
                         "<MaxScanningFrequency type=\"float\">5.000000000000000e+002<",
                         "<HalcyTipNumber type=\"int\">2<",
                         "<HalcyTipRadius type=\"float\">1.500000000000000e+000<",
                         "<HalcyTipStatus type=\"uint\">4028628992<",
                         "<NumberOfLEDs type=\"int\">24<"};
  size_t at = 0;
  for (const char* piece : order) {
    const size_t found = xml.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << " in " << xml;
    // Stepping one character past the match keeps a piece from being satisfied twice by the same
    // element.
    at = found + 1;
  }
  MOcmmDeviceProperties read;
  ASSERT_TRUE(ReadDevice(xml, read));
  // Writing the read set again and comparing the whole text covers every written element at once,
  // including those not listed above.
  EXPECT_EQ(DeviceGroup(read), xml);
}

TEST(OcmmDeviceProperties, AFreshSetWritesNoTipAndEmptySerials) {
  const std::string xml = DeviceGroup(MOcmmDeviceProperties());
  // A fresh set has tip number 12, not 0, and an empty string is written as a self-closed element
  // instead of an opening and a closing tag.
  EXPECT_NE(xml.find("<HalcyTipNumber type=\"int\">12<"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<ActiveProbeSerial type=\"string\"/>"),
            std::string::npos)
      << xml;
}

TEST(OcmmDeviceProperties, TheVersionRule) {
  for (const char* version : {"0", "-3", "2"}) {
    std::string xml = DeviceGroup(Reported());
    // The common part's version is 2, so the first text with a 1 is the device's own version and
    // the common part stays readable. Here 0 and -3 are accepted and only the newer 2 is refused,
    // a looser rule than the settings lists' exact match.
    Replace(xml, "<Version type=\"int\">1</Version>",
            std::string("<Version type=\"int\">") + version + "</Version>");
    MOcmmDeviceProperties read;
    EXPECT_EQ(ReadDevice(xml, read), std::string(version) != "2") << version;
  }
}

TEST(OcmmDeviceProperties, AMissingElementEndsTheRead) {
  std::string xml = DeviceGroup(Reported());
  Replace(xml, "<ORBISversion type=\"string\">21332</ORBISversion>", "");
  MOcmmDeviceProperties read;
  // These three values differ from both the defaults and the document, so the checks can separate
  // three outcomes: read, set to the default, or not touched.
  read.ORBISversion = T("old");
  read.MaxScanningFrequency = 7.0;
  read.NumberOfLEDs = 3;
  // Elements before the gap are read, the missing one gets its default, an empty text in place of
  // "old", and those after it keep 7 and 3 although the document holds 500 and 24.
  EXPECT_FALSE(ReadDevice(xml, read));
  EXPECT_EQ(Utf8(read.ActiveProbeSerial), "H-17");
  EXPECT_EQ(Utf8(read.ORBISversion), "");
  EXPECT_EQ(read.MaxScanningFrequency, 7.0);
  EXPECT_EQ(read.NumberOfLEDs, 3);
}

TEST(OcmmDeviceProperties, AFailedCommonPartFailsTheWhole) {
  std::string xml = DeviceGroup(Reported());
  // Type belongs to the common part, which is read first. Its failure stops the device's own
  // elements from being read, so the serial stays empty although the document holds H-17.
  Replace(xml, "<Type type=\"string\">ORBIS</Type>", "");
  MOcmmDeviceProperties read;
  EXPECT_FALSE(ReadDevice(xml, read));
  EXPECT_EQ(Utf8(read.ConnectedHalcySerial), "");
}

TEST(OcmmDriverProperties, WritesItsVersionAfterTheCommonPart) {
  MOcmmDriverProperties properties;
  properties.description = T("Quorin driver for OCMM");
  properties.driverVersion = T("1.0.0.1");
  properties.supportedDevices.Add(T("ORBIS"));
  MOutFilerTaggedXml writer(_T("Root"));
  MFilerTagged out(nullptr, &writer);
  ASSERT_TRUE(properties.WriteImpTagged(out, T("Driver")));
  MString text;
  ASSERT_TRUE(writer.GetDocument(&text));
  std::string xml = Utf8(text);
  // The driver's own version comes last, after the whole common part, and the closing tag in the
  // match fixes that position.
  EXPECT_NE(xml.find("</SupportedDevices>\n<Version type=\"int\">1</Version>\n</Driver>"),
            std::string::npos)
      << xml;
  MOcmmDriverProperties read;
  {
    MInFilerTaggedXml reader(T(xml), _T("Root"));
    MFilerTagged in(&reader, nullptr);
    EXPECT_TRUE(read.ReadImpTagged(in, T("Driver"), MOcmmDriverProperties()));
  }
  EXPECT_EQ(Utf8(read.description), "Quorin driver for OCMM");
  // The closing tag is included so that Replace hits the version at the end of the group and not
  // an equal element that might come earlier.
  Replace(xml, "<Version type=\"int\">1</Version>\n</Driver>",
          "<Version type=\"int\">2</Version>\n</Driver>");
  MInFilerTaggedXml reader(T(xml), _T("Root"));
  MFilerTagged in(&reader, nullptr);
  EXPECT_FALSE(read.ReadImpTagged(in, T("Driver"), MOcmmDriverProperties()));
}

}  // namespace
