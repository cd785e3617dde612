// The scanner profile: construction, the "Scanner Profile" group of the configuration file in
// its current and older versions, and the binary form in every version.
#include "framework/scandata/mscannerprofile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/tests/support/testfiler.h"
#include "support/settingsfilers.h"

namespace {

using settings_test::CfgReader;
using settings_test::T;
using settings_test::Utf8;
using settings_test::WrittenCfg;
using Bytes = std::vector<std::uint8_t>;

// The identifiers differ only in their last byte. IdText and PutId spell out the same GUID as text
// and as bytes, so the three must be changed together.
MGuid Id(std::uint8_t n) {
  return MGuid(GUID{0x12345678u, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, n}});
}

std::string IdText(std::uint8_t n) {
  char text[64];
  std::snprintf(text, sizeof text, "{12345678-9ABC-DEF0-0102-0304050607%02X}", n);
  return text;
}

// Each identifier gets its own number, in the order of kIdTags and Ids, so that two members
// swapped in reading or writing are noticed.
MScannerProfile SampleProfile() {
  MScannerProfile p;
  p.SetScannerModule(Id(1));
  p.SetCaptureImageStore(Id(2));
  p.SetFrameGrabber(Id(3));
  p.SetLaserControl(Id(4));
  p.SetPowerSwitch(Id(5));
  p.SetCaptureStore(Id(6));
  p.SetAquisitionSignaler(Id(7));
  p.SetVideoSwitch(Id(8));
  p.SetCalibrationMapFileName(T("map.cal"));
  p.SetPerspectiveCorrectionFileName(T("persp.dat"));
  p.SetROZEDeviceInfoFileName(T("roze.xml"));
  return p;
}

std::vector<MGuid> Ids(const MScannerProfile& p) {
  return {p.GetScannerModule(), p.GetCaptureImageStore(), p.GetFrameGrabber(),
          p.GetLaserControl(),  p.GetPowerSwitch(),       p.GetCaptureStore(),
          p.GetAquisitionSignaler(), p.GetVideoSwitch()};
}

// Lines end in LF here, while the writer produces CR LF. The reader takes both:
// WrittenFileReadsBack feeds it the written text.
std::string IdGroup(const char* name, const std::string& clsid) {
  return std::string("\tBEGIN GROUP: ") + name + "\n\t\tCLSID: " + clsid + "\n\tEND GROUP\n";
}

// The order matters: the entry at index k belongs to Id(k + 1), both in the text built here and in
// the text expected from the writer.
const char* const kIdTags[] = {"ScannerModule", "CaptureImageStore", "FrameGrabber",
                               "LaserControl",  "PowerSwitch",       "CaptureStore",
                               "AquisitionSignaler", "VideoSwitch"};

// A "Scanner Profile" group of version; the identifier k (1 to 8) is Id(k), the first
// skipped ones left out.
std::string ProfileGroup(int version, int firstId = 0, const std::string& videoSwitch = "") {
  // The replacement for the video switch applies only at k = 7, the last identifier, so that a bad
  // value there is followed by nothing but the file names.
  std::string g = "BEGIN GROUP: Scanner Profile\n\tVersion: " + std::to_string(version) + "\n";
  for (int k = firstId; k < 8; ++k) {
    const std::string clsid = (k == 7 && !videoSwitch.empty()) ? videoSwitch : IdText(k + 1);
    g += IdGroup(kIdTags[k], clsid);
  }
  return g +
         "\tCalibration Map File Name: map.cal\n"
         "\tPerspective Correction File Name: persp.dat\n"
         "\tROZE Device Info File Name: roze.xml\n"
         "END GROUP\n";
}

// The count is in UTF-16 units and leaves out the terminator, which follows as two zero bytes.
// "map.cal" gives 4 + 7 x 2 + 2 = 20 bytes. An empty string is the count 0 alone, without a
// terminator. The count is copied from memory, so its byte order is that of the machine.
void PutString(Bytes& b, const std::u16string& s) {
  const std::int32_t n = static_cast<std::int32_t>(s.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(&n);
  b.insert(b.end(), p, p + 4);
  if (n == 0) return;
  for (char16_t c : s) {
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
}

// A version byte 1 comes before the 16 bytes of the GUID. Its first three fields are stored low
// byte first, so 0x12345678 becomes 78 56 34 12, and the last eight bytes keep their order.
void PutId(Bytes& b, std::uint8_t n) {
  const Bytes id{1, 0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, n};
  b.insert(b.end(), id.begin(), id.end());
}

// A binary record of version with the identifiers from firstId + 1 to 8 and the file names.
Bytes BinaryRecord(std::uint8_t version, int firstId, bool extraString = false) {
  Bytes b{version};
  for (int k = firstId; k < 8; ++k) PutId(b, static_cast<std::uint8_t>(k + 1));
  PutString(b, u"map.cal");
  PutString(b, u"persp.dat");
  PutString(b, u"roze.xml");
  if (extraString) PutString(b, u"old");
  return b;
}

// True only if the read succeeds and also uses up the whole record. A false result can therefore
// mean bytes left over, which is why the refusal test also looks at the members.
bool ReadBytes(MScannerProfile& p, const Bytes& bytes) {
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  return p.ReadBinary(filer) && in.Position() == bytes.size();
}

// Two new profiles must differ in the capture image store, as each construction generates its own.
// Copying does not generate a new one but takes over the source's.
TEST(ScannerProfile, ConstructionGeneratesOnlyTheCaptureImageStore) {
  const MScannerProfile a;
  const MScannerProfile b;
  EXPECT_TRUE(a.GetCaptureImageStore().IsSet());
  EXPECT_NE(a.GetCaptureImageStore(), b.GetCaptureImageStore());
  for (const MGuid& id : {a.GetScannerModule(), a.GetFrameGrabber(), a.GetLaserControl(),
                          a.GetPowerSwitch(), a.GetCaptureStore(), a.GetAquisitionSignaler(),
                          a.GetVideoSwitch()}) {
    EXPECT_FALSE(id.IsSet());
  }
  EXPECT_EQ(a.GetCalibrationMapFileName().GetLength(), 0);
  const MScannerProfile c(a);
  EXPECT_EQ(c.GetCaptureImageStore(), a.GetCaptureImageStore());
}

// The identifiers differ between the two profiles and play no part in the result. The names are
// compared with case: "ROZE.xml" is not "roze.xml".
TEST(ScannerProfile, HasSameFiles) {
  MScannerProfile a = SampleProfile();
  MScannerProfile b;
  b.SetCalibrationMapFileName(T("map.cal"));
  b.SetPerspectiveCorrectionFileName(T("persp.dat"));
  b.SetROZEDeviceInfoFileName(T("roze.xml"));
  EXPECT_TRUE(a.HasSameFiles(b));
  b.SetROZEDeviceInfoFileName(T("ROZE.xml"));
  EXPECT_FALSE(a.HasSameFiles(b));
}

TEST(ScannerProfileTagged, CfgText) {
  bool ok = false;
  const MScannerProfile p = SampleProfile();
  const std::string text =
      WrittenCfg([&](MFilerTagged& f) { return p.Write(f, T("Scanner Profile")); }, &ok);
  EXPECT_TRUE(ok);
  std::string expected = "BEGIN GROUP: Scanner Profile\r\n\tVersion: 4\r\n";
  for (int k = 0; k < 8; ++k) {
    expected += std::string("\tBEGIN GROUP: ") + kIdTags[k] + "\r\n\t\tCLSID: " +
                IdText(static_cast<std::uint8_t>(k + 1)) + "\r\n\tEND GROUP\r\n";
  }
  expected +=
      "\tCalibration Map File Name: map.cal\r\n"
      "\tPerspective Correction File Name: persp.dat\r\n"
      "\tROZE Device Info File Name: roze.xml\r\n"
      "END GROUP\r\n";
  EXPECT_EQ(text, expected);
}

TEST(ScannerProfileTagged, ReadCurrentVersion) {
  CfgReader reader(ProfileGroup(4));
  MScannerProfile p;
  // The default object passed in has no file names and no identifiers but its own generated one,
  // so the expected values can only come from the text.
  ASSERT_TRUE(p.Read(reader.Filer(), T("Scanner Profile"), MScannerProfile()));
  EXPECT_EQ(Ids(p), Ids(SampleProfile()));
  EXPECT_TRUE(p.HasSameFiles(SampleProfile()));
}

// An empty file name has to survive writing and reading too. The profile is passed as its own
// default object, so Read must cope with both being the same.
TEST(ScannerProfileTagged, WrittenFileReadsBack) {
  MScannerProfile source = SampleProfile();
  source.SetPerspectiveCorrectionFileName(MString());
  const std::string text =
      WrittenCfg([&](MFilerTagged& f) { return source.Write(f, T("Scanner Profile")); });
  CfgReader reader(text);
  MScannerProfile p;
  ASSERT_TRUE(p.Read(reader.Filer(), T("Scanner Profile"), p));
  EXPECT_EQ(Ids(p), Ids(source));
  EXPECT_TRUE(p.HasSameFiles(source));
}

// A version 3 group has no ScannerModule. The member keeps the 42 it had before the call and does
// not take Id(1) from the default object.
TEST(ScannerProfileTagged, Version3KeepsTheScannerModule) {
  CfgReader reader(ProfileGroup(3, 1));
  MScannerProfile p;
  p.SetScannerModule(Id(42));
  ASSERT_TRUE(p.Read(reader.Filer(), T("Scanner Profile"), SampleProfile()));
  EXPECT_EQ(p.GetScannerModule(), Id(42));
  EXPECT_EQ(p.GetCaptureImageStore(), Id(2));
  EXPECT_EQ(p.GetVideoSwitch(), Id(8));
  EXPECT_EQ(Utf8(p.GetROZEDeviceInfoFileName()), "roze.xml");
}

// A CLSID that cannot be parsed makes Read return false, but reading goes on: the bad member
// becomes null, and the file names after it are still taken from the text. Callers can thus be
// left with a partly filled profile after a failure.
TEST(ScannerProfileTagged, BadIdentifiersBecomeNull) {
  const std::string withoutBraces = "12345678-9ABC-DEF0-0102-030405060708";
  for (const std::string& clsid : {withoutBraces, std::string("{not a guid}")}) {
    CfgReader reader(ProfileGroup(4, 0, clsid));
    MScannerProfile p = SampleProfile();
    EXPECT_FALSE(p.Read(reader.Filer(), T("Scanner Profile"), SampleProfile())) << clsid;
    EXPECT_FALSE(p.GetVideoSwitch().IsSet()) << "the default object is not used";
    EXPECT_EQ(p.GetAquisitionSignaler(), Id(7));
    EXPECT_EQ(Utf8(p.GetCalibrationMapFileName()), "map.cal") << "later members still read";
  }
}

// Only the CLSID line is removed and the group around it stays. The outcome is that of a bad
// identifier: a null member, a false result and the later names read.
TEST(ScannerProfileTagged, EmptyVideoSwitchGroup) {
  std::string text = ProfileGroup(4);
  const std::string line = "\t\tCLSID: " + IdText(8) + "\n";
  text.erase(text.find(line), line.size());
  CfgReader reader(text);
  MScannerProfile p = SampleProfile();
  EXPECT_FALSE(p.Read(reader.Filer(), T("Scanner Profile"), SampleProfile()));
  EXPECT_FALSE(p.GetVideoSwitch().IsSet());
  EXPECT_EQ(Utf8(p.GetPerspectiveCorrectionFileName()), "persp.dat");
}

TEST(ScannerProfileBinary, CurrentBytesAndRoundTrip) {
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  ASSERT_TRUE(SampleProfile().WriteBinary(filer));
  EXPECT_EQ(out.Bytes(), BinaryRecord(4, 0));
  MScannerProfile p;
  ASSERT_TRUE(ReadBytes(p, out.Bytes()));
  EXPECT_EQ(Ids(p), Ids(SampleProfile()));
  EXPECT_TRUE(p.HasSameFiles(SampleProfile()));
}

// Version 3 lacks the scanner module, and versions 2 and 1 lack the capture image store as well.
// Members missing from the record keep their earlier values, here 40 and 41. Version 1 ends with
// one more string, which has to be read past for ReadBytes to succeed.
TEST(ScannerProfileBinary, OlderVersions) {
  MScannerProfile v3;
  v3.SetScannerModule(Id(40));
  ASSERT_TRUE(ReadBytes(v3, BinaryRecord(3, 1)));
  EXPECT_EQ(v3.GetScannerModule(), Id(40));
  EXPECT_EQ(v3.GetCaptureImageStore(), Id(2));

  MScannerProfile v2;
  v2.SetScannerModule(Id(40));
  v2.SetCaptureImageStore(Id(41));
  ASSERT_TRUE(ReadBytes(v2, BinaryRecord(2, 2)));
  EXPECT_EQ(v2.GetScannerModule(), Id(40));
  EXPECT_EQ(v2.GetCaptureImageStore(), Id(41));
  EXPECT_EQ(v2.GetFrameGrabber(), Id(3));
  EXPECT_EQ(Utf8(v2.GetROZEDeviceInfoFileName()), "roze.xml");

  MScannerProfile v1;
  ASSERT_TRUE(ReadBytes(v1, BinaryRecord(1, 2, true))) << "the extra string is consumed";
  EXPECT_EQ(v1.GetVideoSwitch(), Id(8));
}

TEST(ScannerProfileBinary, RefusedAndCorruptRecords) {
  // Versions 0 and 5 lie just outside the range 1 to 4. The records are otherwise complete, so the
  // version byte alone causes the refusal.
  for (std::uint8_t version : {0, 5}) {
    MScannerProfile p = SampleProfile();
    EXPECT_FALSE(ReadBytes(p, BinaryRecord(version, 0)));
    EXPECT_EQ(Ids(p), Ids(SampleProfile()));
  }
  // All eight identifiers are good, and the record ends right after the length of the first file
  // name. Reading must fail on a length that no characters follow.
  Bytes huge{4};
  for (std::uint8_t k = 1; k <= 8; ++k) PutId(huge, k);
  for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0x7F}) huge.push_back(b);  // a count of 2^31 - 1
  MScannerProfile q;
  EXPECT_FALSE(ReadBytes(q, huge));
}

}  // namespace
