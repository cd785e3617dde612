// The hardware settings profile: binary versions with and without a following frame-grabber
// record, the older writers, and the tagged form with its type names.
#include <gtest/gtest.h>

#include "framework/scandata/mfgprofile.h"
#include "deviceinfo_testsupport.h"

namespace {

using namespace devinfo_test;

TEST(FGProfile, BinaryHoldsTheNamedDeviceInfoOnly) {
  MFGProfile profile;
  profile.SetType(MFGProfile::TypeKeskD);
  profile.GetDeviceInfoKeskD().GetChannelSettings().RowDelay = 99;
  InfoRecord expected;
  // The record is the version, the type name and then the info of that one device. The other
  // device infos leave no trace in it.
  expected.U8(4).Str("KeskD").Append(ToBytes(profile.GetDeviceInfoKeskD()));
  EXPECT_EQ(ToBytes(profile), expected.bytes);
  MFGProfile back;
  ASSERT_TRUE(FromBytes(back, expected.bytes));
  EXPECT_EQ(back.GetType(), MFGProfile::TypeKeskD);
  EXPECT_EQ(back.GetDeviceInfoKeskD().GetChannelSettings().RowDelay, 99u);

  // A type number without a name is still written successfully, as UNKNOWN with no device record
  // behind it.
  for (LONG type : {0, 7, -1}) {
    MFGProfile unknown;
    unknown.SetType(type);
    EXPECT_EQ(ToBytes(unknown), InfoRecord().U8(4).Str("UNKNOWN").bytes) << type;
  }
}

// In version 1 an unknown name is followed by a frame-grabber record that must be consumed; in
// version 4 nothing follows the name. Reading the wrong way would leave the stream misplaced for
// whatever comes next.
TEST(FGProfile, UnknownTypeReadsTheFrameGrabberRecordOnlyInVersion1) {
  MDeviceInfoROZE roze;
  roze.FrameWidth = 640;
  for (std::uint8_t version : {1, 4}) {
    InfoRecord r;
    // The extra 0xAB stands for data that belongs to the next reader, so the byte count shows
    // exactly where the profile stops.
    r.U8(version).Str("UNKNOWN").Append(ToBytes(roze)).U8(0xAB);
    MFGProfile profile;
    // Set to another kind first, so that TypeUnknown afterwards must be the result of reading.
    profile.SetType(MFGProfile::TypeROZE);
    std::size_t used = 0;
    ASSERT_TRUE(FromBytes(profile, r.bytes, &used)) << int{version};
    EXPECT_EQ(profile.GetType(), MFGProfile::TypeUnknown);
    if (version == 1) {
      EXPECT_EQ(profile.GetDeviceInfoROZE().FrameWidth, 640);
      // All but the trailing 0xAB is consumed.
      EXPECT_EQ(used, r.bytes.size() - 1);
    } else {
      // The default width stays, because the 640 in the stream is not part of a version 4 profile.
      EXPECT_EQ(profile.GetDeviceInfoROZE().FrameWidth, 752);
      EXPECT_EQ(used, InfoRecord().U8(4).Str("UNKNOWN").bytes.size());
    }
  }
  MFGProfile other;
  // A name that matches no kind is accepted in the binary form and becomes TypeUnknown. The tagged
  // form refuses such a name.
  EXPECT_TRUE(FromBytes(other, InfoRecord().U8(2).Str("Something").bytes));
  EXPECT_EQ(other.GetType(), MFGProfile::TypeUnknown);
  // 5 is one above the current version and is refused even though the name after it is a known
  // one.
  EXPECT_FALSE(FromBytes(other, InfoRecord().U8(5).Str("ROZE").bytes));
  EXPECT_FALSE(FromBytes(other, InfoRecord().U8(0).bytes));
}

TEST(FGProfile, OlderWriters) {
  MFGProfile roze;
  roze.SetType(MFGProfile::TypeROZE);
  // Version 3 pairs the older string form with the legacy device record, while version 2 below
  // uses the current forms of both. The higher number does not mean the newer string layout.
  InfoRecord v3;
  v3.U8(3).Str1("ROZE").Append(ToBytes(roze.GetDeviceInfoROZE(), &MDeviceInfoROZE::WriteBinaryLegacy));
  EXPECT_EQ(ToBytes(roze, &MFGProfile::WriteBinaryVersion3), v3.bytes);
  InfoRecord v2;
  v2.U8(2).Str("ROZE").Append(ToBytes(roze.GetDeviceInfoROZE()));
  EXPECT_EQ(ToBytes(roze, &MFGProfile::WriteBinaryVersion2), v2.bytes);

  MFGProfile keskD;
  keskD.SetType(MFGProfile::TypeKeskD);
  keskD.GetDeviceInfoKeskD().GetScannerSettings().SensorIP = T("9.9.9.9");
  MFGProfile back;
  // The current reader has to accept what the version 3 writer produces, including the strings
  // nested in the device info.
  ASSERT_TRUE(FromBytes(back, ToBytes(keskD, &MFGProfile::WriteBinaryVersion3)));
  EXPECT_EQ(back.GetType(), MFGProfile::TypeKeskD);
  EXPECT_EQ(Utf8(back.GetDeviceInfoKeskD().GetScannerSettings().SensorIP), "9.9.9.9");

  // The kinds an older form cannot hold: an empty name and false.
  MFGProfile brio;
  brio.SetType(MFGProfile::TypeBrioD);
  // Takes the writer as a member pointer and returns the bytes even when it reports false, since a
  // refused kind still leaves a version and a name in the stream.
  const auto written = [](const MFGProfile& profile, bool (MFGProfile::*write)(MFiler&) const,
                          bool expected) {
    TestOutFiler writer;
    MFiler filer(nullptr, &writer);
    EXPECT_EQ((profile.*write)(filer), expected);
    return writer.Bytes();
  };
  // After the version 3 byte comes an empty string in the older form: its own version 1, a count
  // of 0 and one zero byte.
  EXPECT_EQ(written(brio, &MFGProfile::WriteBinaryVersion3, false),
            InfoRecord().U8(3).U8(1).I32(0).U8(0).bytes);
  // The two kinds differ in version 2: KeskD gives an empty name and false, whereas BrioD below is
  // written as UNKNOWN and counts as success.
  EXPECT_EQ(written(keskD, &MFGProfile::WriteBinaryVersion2, false), InfoRecord().U8(2).Str("").bytes);
  EXPECT_EQ(written(brio, &MFGProfile::WriteBinaryVersion2, true),
            InfoRecord().U8(2).Str("UNKNOWN").bytes);
}

TEST(FGProfile, TaggedFormsOfEveryKind) {
  MFGProfile brio;
  brio.SetType(MFGProfile::TypeBrioD);
  brio.GetDeviceInfoBrioD().GetChannelSettings(2).FrameDelay = 31;
  const std::string xml = ToXml(brio, "FGProfile");
  // The outer group carries the profile version 4 and the nested Profile group its own version 1,
  // so the two can change independently.
  EXPECT_NE(xml.find("<FGProfile>\n<Version type=\"int\">4</Version>\n<Type type=\"string\">BrioD"
                     "</Type>\n<Profile>\n<Version type=\"int\">1</Version>"),
            std::string::npos);
  MFGProfile back;
  ASSERT_TRUE(FromXml(back, xml, "FGProfile", MFGProfile()));
  EXPECT_EQ(back.GetType(), MFGProfile::TypeBrioD);
  EXPECT_EQ(back.GetDeviceInfoBrioD().GetChannelSettings(2).FrameDelay, 31u);

  MFGProfile roze;
  roze.SetType(MFGProfile::TypeROZE);
  // back still holds BrioD from the step before, so this also shows that reading switches an
  // already filled profile to another kind.
  ASSERT_TRUE(FromXml(back, ToXml(roze, "P"), "P", MFGProfile()));
  EXPECT_EQ(back.GetType(), MFGProfile::TypeROZE);

  // An unknown kind has no device info to store, so the Profile group is left out, and the read
  // below still succeeds without it.
  EXPECT_EQ(ToXml(MFGProfile(), "P").find("<Profile>"), std::string::npos);
  ASSERT_TRUE(FromXml(back, ToXml(MFGProfile(), "P"), "P", MFGProfile()));
  EXPECT_EQ(back.GetType(), MFGProfile::TypeUnknown);
}

TEST(FGProfile, TaggedRefusesNewerVersionsAndUnknownNames) {
  MFGProfile profile;
  profile.SetType(MFGProfile::TypeKeskD);
  EXPECT_FALSE(FromXml(profile,
                       InfoDocument("<P><Version type=\"int\">5</Version><Type type=\"string\">ROZE"
                                    "</Type></P>"),
                       "P", MFGProfile()));
  // The refusal comes before the type is assigned: the ROZE in the document must not replace
  // KeskD.
  EXPECT_EQ(profile.GetType(), MFGProfile::TypeKeskD);
  EXPECT_FALSE(FromXml(profile,
                       InfoDocument("<P><Version type=\"int\">4</Version><Type type=\"string\">Foo"
                                    "</Type></P>"),
                       "P", MFGProfile()));
  EXPECT_EQ(profile.GetType(), MFGProfile::TypeKeskD);
}

TEST(FGProfile, PrintRunsForEveryKind) {
  // Includes 0, which has no device info to print; it is the same value that is written as UNKNOWN
  // above.
  for (LONG type : {0, 1, 2, 3}) {
    MFGProfile profile;
    profile.SetType(type);
    profile.Print();
  }
}

}  // namespace
