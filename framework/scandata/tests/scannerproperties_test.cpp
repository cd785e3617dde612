// The scanner properties: binary versions 1 to 5 with the derived orientation and noise
// reduction, setters, type classes, and the tagged form whose missing tags read as 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/scandata/mscannerproperties.h"
#include "deviceinfo_testsupport.h"

namespace {

using namespace devinfo_test;

// A record of version v with the given laser, scanner and lens type (first line 22, 286 lines).
Bytes PropertiesRecord(std::uint8_t v, LONG laser, LONG scanner, LONG lens, LONG orientation = 0,
                       bool noise = false) {
  // The field order here is the file layout, so it must follow what the reader expects. Sigma sits
  // between the two strings "info" and "upd", and the serial comes last among the fields that
  // every version has.
  InfoRecord r;
  r.U8(v).I32(22).I32(286).I32(laser).I32(30);
  r.Append(ToBytes(MFGProfile()));
  r.I32(lens).I32(scanner);
  r.Append(ToBytes(MTransform3D(true)));
  r.U8(1);
  r.Append(ToBytes(MGuidVersioned()));
  r.Str("info").F64(0.0123).Str("upd").Str("SN1");
  // Version 4 appends the orientation and version 5 the noise flag after it. For an older version
  // the arguments are dropped, so a version 3 record ends right after the serial.
  if (v >= 4) r.I32(orientation);
  if (v >= 5) r.U8(noise ? 1 : 0);
  return r.bytes;
}

// The unset marks differ by field: first line and sigma start at -1, the line count at 0, while
// laser and scanner type start at 1 and the frame rate at 25.
TEST(ScannerProperties, Defaults) {
  const MScannerProperties p;
  EXPECT_EQ(p.GetFirstLine(), -1);
  EXPECT_EQ(p.GetNumActiveLine(), 0);
  EXPECT_EQ(p.GetLaserType(), 1);
  EXPECT_EQ(p.GetFrameRate(), 25);
  EXPECT_EQ(p.GetScannerType(), 1);
  EXPECT_EQ(p.GetSigma(), -1.0);
  EXPECT_FALSE(p.GetHasTransfo());
  EXPECT_EQ(p.GetAutoJoint()(0, 0), 1.0);
  MFGProfile profile;
  EXPECT_EQ(p.GetFGProfile(profile).GetType(), MFGProfile::TypeUnknown);
}

// Before version 4 the orientation follows from scanner and lens: scanner 2 with lens 1 gives 1,
// while lens 0 or scanner 1 gives 0. Version 4 takes it from the record, so lens 1 with a stored 0
// stays 0. Noise reduction is still derived there: laser 2 with scanner 2 gives true, laser 1 with
// scanner 2 gives false.
TEST(ScannerProperties, OlderVersionsDeriveOrientationAndNoiseReduction) {
  struct Case {
    std::uint8_t version;
    LONG laser, scanner, lens, fileOrientation;
    LONG orientation;
    bool noise;
  };
  for (const Case& k : {Case{3, 2, 2, 1, 0, 1, true}, Case{3, 2, 2, 0, 0, 0, true},
                        Case{3, 2, 1, 1, 0, 0, false}, Case{1, 2, 2, 1, 0, 1, true},
                        Case{4, 2, 2, 1, 0, 0, true}, Case{4, 1, 2, 0, 1, 1, false}}) {
    MScannerProperties p;
    std::size_t used = 0;
    const Bytes bytes = PropertiesRecord(k.version, k.laser, k.scanner, k.lens, k.fileOrientation);
    ASSERT_TRUE(FromBytes(p, bytes, &used)) << int{k.version};
    // The reader must stop exactly at the end of the record. Reading an orientation that version 3
    // lacks, or skipping the one in version 4, would show here.
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(p.GetOrientation(), k.orientation) << int{k.version} << " lens " << k.lens;
    EXPECT_EQ(p.GetNoiseReduction(), k.noise) << int{k.version};
    EXPECT_EQ(p.GetFirstLine(), 22);
    EXPECT_EQ(p.GetFrameRate(), 30);
    EXPECT_EQ(Utf8(p.GetSerial()), "SN1");
    EXPECT_DOUBLE_EQ(p.GetSigma(), 0.0123);
  }
}

TEST(ScannerProperties, Version5IsTheWrittenFormAndOthersAreRefused) {
  const Bytes v5 = PropertiesRecord(5, 1, 22, 0, 1, true);
  MScannerProperties p;
  ASSERT_TRUE(FromBytes(p, v5));
  EXPECT_TRUE(p.GetNoiseReduction());
  EXPECT_EQ(p.GetOrientation(), 1);
  // Writing back what was read must give the same bytes, which covers the fields that have no
  // check of their own here.
  EXPECT_EQ(ToBytes(p), v5);
  for (std::uint8_t version : {0, 6}) {
    Bytes bytes = v5;
    // Only the version byte changes, so the refusal can come from nothing else. The first line of
    // 22 in the record must not reach the object, which keeps its -1.
    bytes[0] = version;
    MScannerProperties q;
    EXPECT_FALSE(FromBytes(q, bytes));
    EXPECT_EQ(q.GetFirstLine(), -1);
  }
  Bytes cut = v5;
  // Orientation and noise flag take 5 bytes together, so a cut of 30 reaches back into the fields
  // before them.
  cut.resize(cut.size() - 30);
  MScannerProperties q;
  EXPECT_FALSE(FromBytes(q, cut));
}

// A setter that refuses a value returns false and leaves the old one in place: laser type 3 leaves
// 1, and frame rate 0 leaves 25 although 1 is accepted.
TEST(ScannerProperties, Setters) {
  MScannerProperties p;
  EXPECT_FALSE(p.SetLaserType(3));
  EXPECT_EQ(p.GetLaserType(), 1);
  EXPECT_TRUE(p.SetLaserType(2));
  EXPECT_EQ(p.GetLaserType(), 2);
  EXPECT_FALSE(p.SetFrameRate(0));
  EXPECT_EQ(p.GetFrameRate(), 25);
  EXPECT_TRUE(p.SetFrameRate(1));
  EXPECT_EQ(p.GetFrameRate(), 1);
  // Setting the joint also raises the transform flag, which is false by default; no separate call
  // is needed.
  p.SetAutoJoint(MTransform3D(true));
  EXPECT_TRUE(p.GetHasTransfo());

  ASSERT_TRUE(p.RenewGuid());
  EXPECT_TRUE(p.GetGuid().IsSet());
  EXPECT_EQ(p.GetGuid().GetVersion(), 0);
  p.IncrementGuidVersion();
  p.IncrementGuidVersion();
  EXPECT_EQ(p.GetGuid().GetVersion(), 2);
  // Held as a copy, because the renewal below replaces the identifier inside the properties.
  // Renewing also takes the version back from 2 to 0.
  const MGuidVersioned first = p.GetGuid();
  ASSERT_TRUE(p.RenewGuid());
  EXPECT_EQ(p.GetGuid().GetVersion(), 0);
  EXPECT_NE(p.GetGuid(), first);
}

// The classes depend on type, frame rate and orientation together. Type 3 is plain at 25 Hz with
// orientation 0, becomes the 30 Hz variant at 30, and is both variants at 30 with orientation 1.
// Type 33 stays plain even at 30 with orientation 1. In each row, plain means digital and neither
// variant.
TEST(ScannerProperties, TypeClasses) {
  struct Case {
    LONG type, frameRate, orientation;
    bool digital, hz30, inverted, plain;
  };
  for (const Case& k : {Case{3, 25, 0, true, false, false, true}, Case{3, 30, 0, true, true, false, false},
                        Case{21, 30, 1, true, true, false, false}, Case{19, 25, 1, true, false, true, false},
                        Case{3, 30, 1, true, true, true, false}, Case{24, 25, 0, false, false, false, false},
                        Case{33, 30, 1, true, false, false, true}, Case{2, 25, 0, false, false, false, false},
                        Case{34, 25, 0, false, false, false, false}}) {
    MScannerProperties p;
    p.SetScannerType(k.type);
    p.SetFrameRate(k.frameRate);
    p.SetOrientation(k.orientation);
    EXPECT_EQ(p.IsDigitalType(), k.digital) << k.type;
    EXPECT_EQ(p.IsDigital30HzVariant(), k.hz30) << k.type;
    EXPECT_EQ(p.IsInvertedVariant(), k.inverted) << k.type;
    EXPECT_EQ(p.IsPlainDigital(), k.plain) << k.type;
  }
}

TEST(ScannerProperties, TaggedRoundTrip) {
  MScannerProperties p;
  p.SetScannerType(22);
  p.SetSerial(T("S-9"));
  p.SetSigma(0.02);
  p.SetNoiseReduction(true);
  MTransform3D joint(true);
  joint(0, 3) = 5.5;
  p.SetAutoJoint(joint);
  p.RenewGuid();
  MFGProfile profile;
  profile.SetType(MFGProfile::TypeBrioD);
  p.SetFGProfile(profile);
  const std::string xml = ToXml(p, "Properties");
  // The search text spans several adjacent elements, so it fixes their order as well as their
  // values: the version comes first, and the group of the identifier follows the serial.
  EXPECT_NE(xml.find("<Properties>\n<Version type=\"int\">5</Version>\n<ScannerType type=\"int\">"
                     "22</ScannerType>\n<Serial type=\"string\">S-9</Serial>\n<Guid>"),
            std::string::npos);
  // The flag is 1 because SetAutoJoint raised it, and it stands directly before the transform.
  EXPECT_NE(xml.find("<HasTransfo type=\"bool\">1</HasTransfo>\n<AutoJoint>"), std::string::npos);

  // Read back through the tagged text file of the calibration files (the XML reader refuses
  // the transform's digit-led element names).
  const char* root = std::getenv("QUORIN_ROOT");
  // This has to stop the test, since building a std::string from a null pointer is undefined.
  ASSERT_NE(root, nullptr);
  const MString path = T((std::string(root) + "/properties.asc").c_str());
  {
    // The inner block ends the writer's life before the reader opens the same path.
    IOutFilerTaggedAscii writer(path);
    MFilerTagged out(nullptr, &writer);
    ASSERT_TRUE(p.WriteTagged(out, T("Properties")));
  }
  IInFilerTaggedAsciiSeq reader(path);
  MFilerTagged in(&reader, nullptr);
  MScannerProperties back;
  ASSERT_TRUE(back.ReadTagged(in, T("Properties"), MScannerProperties()));
  // Comparing the binary forms checks all the fields they hold at once, the joint and profile
  // included.
  EXPECT_EQ(ToBytes(back), ToBytes(p));
}

TEST(ScannerProperties, TaggedMissingScalarsReadAsZeroAndTheDocumentStaysInStep) {
  const std::string xml = InfoDocument(
      "<Properties><ScannerType type=\"int\">22</ScannerType></Properties>"
      "<After type=\"int\">7</After>");
  MInFilerTaggedXml reader(T(xml.c_str()), Root());
  MFilerTagged filer(&reader, nullptr);
  MScannerProperties deflt;
  // This raises the transform flag in the defaults, so the false expected below shows that the
  // flag, too, reads as 0 and is not taken from them.
  deflt.SetAutoJoint(MTransform3D(true));
  MScannerProperties p;
  // The missing tags make the result false, yet the scanner type that is present is still stored.
  // The others become 0 and not the usual 25, 1 or -1.
  EXPECT_FALSE(p.ReadTagged(filer, T("Properties"), deflt));
  EXPECT_EQ(p.GetScannerType(), 22);
  EXPECT_EQ(p.GetFrameRate(), 0);
  EXPECT_EQ(p.GetLaserType(), 0);
  EXPECT_EQ(p.GetFirstLine(), 0);
  EXPECT_EQ(p.GetSigma(), 0.0);
  EXPECT_FALSE(p.GetHasTransfo());
  LONG after = 0;
  // The default passed is 0, so a 7 can only come from the element after the group. An absent
  // inner group that ended its parent anyway would leave the filer at the wrong level.
  EXPECT_TRUE(filer.ReadLong(T("After"), &after, 0)) << "the missing inner groups closed nothing";
  EXPECT_EQ(after, 7);
}

// Nothing is checked but that printing returns, once with the defaults and once with a sigma set
// and a scanner type that the table above doesn't list.
TEST(ScannerProperties, PrintRuns) {
  MScannerProperties p;
  p.Print();
  p.SetSigma(0.0123);
  p.SetScannerType(99);
  p.Print();
}

}  // namespace
