// Profiles: defaults, bad object and settings values, equality, and the tagged form both ways.
#include <gtest/gtest.h>

#include <cstring>

#include "api/QuorinApi/root/mprofile.h"
#include "api/QuorinApi/root/tests/support/roottest.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"

namespace {

using testtext::T;
using testtext::Utf8;

// The same identifier as the Scanner text in kClasses, field by field, so that a parsed class can
// be checked against a known value.
constexpr GUID kScannerClsid = {0x11223344, 0x5566, 0x7788,
                                {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
// The seven settings types, in the same order as the tags in FileText.
constexpr LONG kTypes[] = {LocaliserConnectionSettings,
                           ScannerConnectionSettings,
                           LocaliserReadySettingsForScanning,
                           LocaliserReadySettingsForTactile,
                           LocaliserMeasurementSettingsForScanning,
                           LocaliserMeasurementSettingsForTactile,
                           ScannerMeasurementSettings};

// Comparing bytes is exact because a GUID has no padding: 4 + 2 + 2 + 8 bytes make 16.
bool Same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

MString Write(const MProfile& profile, bool* ok = nullptr) {
  MOutFilerTaggedXml writer(T("MFilerTaggedXml"));
  MFilerTagged filer(nullptr, &writer);
  const bool written = profile.WriteTagged(filer, T("Quorin_API_Profile"));
  if (ok) *ok = written;
  MString text;
  // The document is fetched even when the write returned false, so a test can look at what was
  // written all the same.
  writer.GetDocument(&text);
  return text;
}

bool Read(const std::string& document, MProfile& profile) {
  MInFilerTaggedXml reader(T(document), T("MFilerTaggedXml"));
  MFilerTagged filer(&reader, nullptr);
  return profile.ReadTagged(filer, T("Quorin_API_Profile"));
}

// Fills the seven texts, since an empty one makes WriteTagged return false. The classes stay
// unset.
MProfile FilledProfile() {
  MProfile profile;
  for (LONG type : kTypes) profile.SetXmlInfo(type, T("<Doc><Value type=\"int\">7</Value></Doc>"));
  return profile;
}

// Builds a profile document by hand. Both arguments go in as raw text, so an empty version leaves
// the element out altogether. The settings tags must keep this order, because the reader does not
// find them in another.
std::string FileText(const std::string& version, const std::string& classes) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><Quorin_API_Profile>" +
                     version + classes;
  for (const char* tag : {"LocaliserConnectionSettings", "ScannerConnectionSettings",
                          "LocaliserReadySettingsForScanning", "LocaliserReadySettingsForTactile",
                          "LocaliserMeasurementSettingsForScanning",
                          "LocaliserMeasurementSettingsForTactile", "ScannerMeasurementSettings"}) {
    text += std::string("<") + tag + "><A type=\"int\">1</A></" + tag + ">";
  }
  return text + "</Quorin_API_Profile></MFilerTaggedXml>";
}

// Localiser stands before Scanner, as the reader expects. Tests cut this text at "<Scanner" to
// swap or replace one of the two elements.
const std::string kClasses =
    "<Localiser type=\"string\">{2D1ACC82-F402-4B4E-82F1-041AD31A16B3}</Localiser>"
    "<Scanner type=\"string\">{11223344-5566-7788-99AA-BBCCDDEEFF00}</Scanner>";

TEST(Profile, NewProfileHasUnsetClassesAndEmptyTexts) {
  const MProfile profile;
  EXPECT_TRUE(Same(profile.GetObjectCLSID(LocaliserClass), MProfile::kUnsetClass));
  EXPECT_TRUE(Same(profile.GetObjectCLSID(ScannerClass), MProfile::kUnsetClass));
  for (LONG type : kTypes) EXPECT_TRUE(profile.GetXmlInfo(type).IsEmpty());
  EXPECT_FALSE(profile.HasBothClasses());
}

TEST(Profile, BadValuesAreRefusedWithTheirMessages) {
  MProfile profile;
  // Values below, between and above the valid ones get the same message.
  for (LONG object : {0, 257, 1024}) {
    const MException chain = roottest::Caught([&] { profile.GetObjectCLSID(object); });
    EXPECT_EQ(Utf8(roottest::MessageOf(chain)),
              "There is no such settings object (bad input value).");
  }
  const MException get = roottest::Caught([&] { profile.GetXmlInfo(512); });
  // The error name carries the method that was called, so the same bad type reads differently for
  // getting and setting.
  EXPECT_EQ(Utf8(roottest::ErrorName(get)), "MProfile.GetXmlInfo:BadSettingsType");
  const MException set = roottest::Caught([&] { profile.SetXmlInfo(256, T("x")); });
  EXPECT_EQ(Utf8(roottest::ErrorName(set)), "MProfile.SetXmlInfo:BadSettingsType");
}

TEST(Profile, EqualityComparesClassesAndTextsExactly) {
  MProfile a = FilledProfile();
  MProfile b = a;
  EXPECT_TRUE(a.IsEqualTo(b));
  // Only the letter case of the tags differs from the text in a, which already makes the profiles
  // unequal.
  b.SetXmlInfo(ScannerMeasurementSettings, T("<doc><value type=\"int\">7</value></doc>"));
  EXPECT_FALSE(a.IsEqualTo(b));
  b = a;
  b.SetXmlInfo(ScannerMeasurementSettings, T("x"));
  // Changing b after the assignment must leave a alone: a copied profile has texts of its own.
  EXPECT_EQ(Utf8(a.GetXmlInfo(ScannerMeasurementSettings)),
            "<Doc><Value type=\"int\">7</Value></Doc>");
}

TEST(Profile, WrittenProfileReadsBack) {
  MProfile source = FilledProfile();
  // FilledProfile sets no classes, so source gets them by reading a document, which also replaces
  // its seven texts.
  ASSERT_TRUE(Read(FileText("<Version type=\"int\">1</Version>", kClasses), source));
  bool ok = false;
  const MString text = Write(source, &ok);
  ASSERT_TRUE(ok);
  const std::string document = Utf8(text);
  EXPECT_NE(document.find("<Version type=\"int\">1</Version>"), std::string::npos);
  EXPECT_NE(document.find("{2D1ACC82-F402-4B4E-82F1-041AD31A16B3}"), std::string::npos);
  MProfile copy;
  ASSERT_TRUE(Read(document, copy));
  // Equality covers both classes and the seven texts, so this one check compares the whole content
  // after the round trip.
  EXPECT_TRUE(copy.IsEqualTo(source));
  EXPECT_TRUE(Same(copy.GetObjectCLSID(ScannerClass), kScannerClsid));
  EXPECT_TRUE(copy.HasBothClasses());
}

TEST(Profile, EmptyTextMakesTheWriteFalse) {
  MProfile profile = FilledProfile();
  profile.SetXmlInfo(LocaliserReadySettingsForTactile, MString());
  bool ok = true;
  const std::string document = Utf8(Write(profile, &ok));
  EXPECT_FALSE(ok);
  // This tag comes after the empty one in the settings order, so finding it shows that the write
  // went on past the empty text and reported false at the end.
  EXPECT_NE(document.find("ScannerMeasurementSettings"), std::string::npos);
}

TEST(Profile, ReadRules) {
  // After the two version cases, an empty Localiser reads successfully but leaves that class
  // unset, so the result is true without both classes. Swapped class elements and a text that is
  // not an identifier make the read itself fail.
  const struct {
    std::string document;
    bool result;
    bool bothClasses;
  } cases[] = {
      {FileText("", kClasses), true, true},  // a missing Version reads as 0
      {FileText("<Version type=\"int\">0</Version>", kClasses), true, true},
      {FileText("<Version type=\"int\">1</Version>",
                "<Localiser type=\"string\"></Localiser>" + kClasses.substr(kClasses.find("<Scanner"))),
       true, false},
      {FileText("<Version type=\"int\">1</Version>",
                kClasses.substr(kClasses.find("<Scanner")) + kClasses.substr(0, kClasses.find("<Scanner"))),
       false, false},
      {FileText("<Version type=\"int\">1</Version>",
                "<Localiser type=\"string\">not a guid</Localiser>" +
                    kClasses.substr(kClasses.find("<Scanner"))),
       false, false},
  };
  for (const auto& c : cases) {
    // A new profile for each case, so classes read by one case cannot count for the next.
    MProfile profile;
    EXPECT_EQ(Read(c.document, profile), c.result) << c.document;
    EXPECT_EQ(profile.HasBothClasses(), c.bothClasses) << c.document;
  }
}

// The profile starts filled so that a partial read would show: the version has to be refused
// before any class or text is stored.
TEST(Profile, VersionTwoReadsNothing) {
  MProfile profile = FilledProfile();
  const MProfile before = profile;
  EXPECT_FALSE(Read(FileText("<Version type=\"int\">2</Version>", kClasses), profile));
  EXPECT_TRUE(profile.IsEqualTo(before));
}

TEST(Profile, SettingsOutOfOrderAreNotFound) {
  std::string document = FileText("<Version type=\"int\">1</Version>", kClasses);
  const std::string first = "<LocaliserConnectionSettings><A type=\"int\">1</A></LocaliserConnectionSettings>";
  const std::string second = "<ScannerConnectionSettings><A type=\"int\">1</A></ScannerConnectionSettings>";
  // The two elements stand next to each other in the document, so replacing their combined length
  // swaps them and touches nothing else.
  document.replace(document.find(first), first.size() + second.size(), second + first);
  MProfile profile;
  const MException chain = roottest::Caught([&] { Read(document, profile); });
  EXPECT_EQ(Utf8(roottest::ErrorName(chain)), "MProfile.ReadImpTagged:ReadSubdocument");
  // Finding LocaliserConnectionSettings takes the reader past ScannerConnectionSettings, and it
  // does not go back, so the second one is reported missing. This ends in an exception, not in a
  // false result as with swapped classes.
  EXPECT_EQ(Utf8(roottest::Parameter(chain, _T("category"))), "ScannerConnectionSettings");
}

}  // namespace
