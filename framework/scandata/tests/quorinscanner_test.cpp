// MQuorinScanner: the version-13 calibration file and its tagged ASCII form, the refusals of
// versions and channel counts, and the copy rules.
#include "framework/scandata/mquorinscanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "calibrationfile_testfiles.h"
#include "framework/core/mexception.h"
#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using namespace calibfile_test;

using testtext::T;

// QUORIN_ROOT must be set in the environment: getenv returns null for an unset variable, and
// std::string cannot be built from null. Tests that write files use different names here, so they
// do not overwrite one another.
std::string TempPath(const char* name) {
  return std::string(std::getenv("QUORIN_ROOT")) + "/" + name;
}

// Binary mode keeps line endings as stored, which the check for "\r\n" after the first group
// header relies on.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  // The temporary stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before a caller reopens it.
  std::ofstream(path, std::ios::binary) << text;
}

void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // A failed ASSERT returns from this helper only. The calling test is marked as failed but
  // carries on with the text unaltered.
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// The observable content of a description: its channel count, all three maps and the
// properties, as bytes.
Bytes ContentOf(const MQuorinScanner& s) {
  FileRecord r;
  r.Long(s.GetChannelCount());
  // Runs over all the maps whatever the channel count is, so a change to a map above the count
  // shows up too. The read version is not part of the result and has to be checked separately.
  for (int i = 0; i < MQuorinScanner::kMaxChannels; ++i) r.Object(s.GetCalibrationMap(i));
  r.Object(s.GetProperties());
  return r.Get();
}

class QuorinScannerChannels : public testing::TestWithParam<LONG> {};

TEST_P(QuorinScannerChannels, BinaryRoundTripHoldsOnlyTheUsedMaps) {
  const LONG channels = GetParam();
  const MQuorinScanner source = DistinctScanner(channels);
  const Bytes file = BytesOf(source);
  ASSERT_GE(file.size(), 5u);
  EXPECT_EQ(file[0], 13);
  LONG count = 0;
  // The count sits at offset 1, right after the version byte, so it is copied out rather than read
  // through a possibly misaligned LONG pointer.
  std::memcpy(&count, file.data() + 1, 4);
  EXPECT_EQ(count, channels);
  // The 5 is one version byte plus the four-byte count. The size then grows by the properties and
  // by one map per used channel, so a file with one channel must not carry the other two maps.
  std::size_t expected = 5 + BytesOf(source.GetProperties()).size();
  for (int i = 0; i < channels; ++i) expected += BytesOf(source.GetCalibrationMap(i)).size();
  EXPECT_EQ(file.size(), expected);

  // A description whose unused maps hold something else keeps them.
  MQuorinScanner target(1);
  const MCalibrationMap marker = DistinctMap(9);
  for (int i = 0; i < MQuorinScanner::kMaxChannels; ++i) target.SetCalibrationMap(i, marker);
  std::size_t consumed = 0;
  ASSERT_TRUE(ReadInto(file, target, &consumed));
  EXPECT_EQ(consumed, file.size());
  EXPECT_EQ(target.GetChannelCount(), channels);
  EXPECT_EQ(target.GetReadVersion(), 13);
  for (int i = 0; i < MQuorinScanner::kMaxChannels; ++i) {
    // With one channel, map 0 comes from the file while maps 1 and 2 must still equal the marker.
    // With three channels no marker survives.
    const MCalibrationMap& want = i < channels ? source.GetCalibrationMap(i) : marker;
    EXPECT_EQ(BytesOf(target.GetCalibrationMap(i)), BytesOf(want)) << i;
  }
  EXPECT_EQ(BytesOf(target.GetProperties()), BytesOf(source.GetProperties()));
}

INSTANTIATE_TEST_SUITE_P(OneAndThree, QuorinScannerChannels, testing::Values(1, 3));

TEST(QuorinScanner, RefusedVersionByteLeavesDescriptionUnchanged) {
  const Bytes good = BytesOf(DistinctScanner(1));
  // The value -1 is not a version but selects an empty file, where even the version byte is
  // missing. 14 is the first value above the accepted 13, and 200 does not fit a signed byte.
  for (int version : {0, 14, 200, -1}) {
    Bytes file = version < 0 ? Bytes() : good;
    if (version >= 0) file[0] = static_cast<std::uint8_t>(version);
    // The target has three channels and the file one, so a count taken over before the refusal
    // would change the content.
    MQuorinScanner s = DistinctScanner(3);
    const Bytes before = ContentOf(s);
    EXPECT_FALSE(ReadInto(file, s)) << version;
    EXPECT_EQ(ContentOf(s), before) << version;
    EXPECT_EQ(s.GetReadVersion(), -1) << version;
  }
}

TEST(QuorinScanner, ChannelCountOtherThanOneOrThreeIsRefusedAfterItIsRead) {
  for (LONG count : {0, 2, 4, -1, 0x7FFFFFFF}) {
    Bytes file = BytesOf(DistinctScanner(3));
    std::memcpy(file.data() + 1, &count, 4);
    MQuorinScanner s = DistinctScanner(1);
    // The maps are collected by hand because ContentOf includes the channel count, which this
    // refusal does change.
    Bytes maps;
    for (int i = 0; i < 3; ++i) {
      const Bytes m = BytesOf(s.GetCalibrationMap(i));
      maps.insert(maps.end(), m.begin(), m.end());
    }
    std::size_t consumed = 0;
    EXPECT_FALSE(ReadInto(file, s, &consumed)) << count;
    // Reading stops after the version byte and the four-byte count. The bad count is already
    // stored in the description by then, but no map has been touched.
    EXPECT_EQ(consumed, 5u);
    EXPECT_EQ(s.GetChannelCount(), count);
    Bytes after;
    for (int i = 0; i < 3; ++i) {
      const Bytes m = BytesOf(s.GetCalibrationMap(i));
      after.insert(after.end(), m.begin(), m.end());
    }
    EXPECT_EQ(after, maps) << count;
  }
}

TEST(QuorinScanner, TwoChannelsAreWrittenAsTheyAreAndRefusedOnRead) {
  MQuorinScanner s = DistinctScanner(3);
  // The setter accepts 2 and the writer follows it, giving a file with maps 0 and 1 plus the
  // properties. Only the reader insists on one or three channels.
  s.SetChannelCount(2);
  const Bytes file = BytesOf(s);
  const std::size_t expected = 5 + BytesOf(s.GetCalibrationMap(0)).size() +
                               BytesOf(s.GetCalibrationMap(1)).size() +
                               BytesOf(s.GetProperties()).size();
  EXPECT_EQ(file.size(), expected);
  MQuorinScanner r;
  EXPECT_FALSE(ReadInto(file, r));
}

TEST(QuorinScanner, CountBeyondTheThreeMapsIsNotWrittenAsSuccess) {
  MQuorinScanner s = DistinctScanner(3);
  s.SetChannelCount(7);
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  // Seven channels would need seven maps and only three exist, so the writer has to report
  // failure.
  EXPECT_FALSE(s.WriteBinary(filer));
  const MQuorinScanner copy(s);  // copies three maps, no more
  EXPECT_EQ(copy.GetChannelCount(), 7);
  EXPECT_EQ(BytesOf(copy.GetCalibrationMap(2)), BytesOf(s.GetCalibrationMap(2)));
}

TEST(QuorinScanner, EveryTruncationOfAFileFails) {
  const Bytes file = BytesOf(DistinctScanner(3));
  // The loop samples every seventh length from the empty file upwards and stops short of the full
  // size, which would be a valid file.
  for (std::size_t n = 0; n < file.size(); n += 7) {
    MQuorinScanner s;
    EXPECT_FALSE(ReadInto(Bytes(file.begin(), file.begin() + n), s)) << n;
  }
}

TEST(QuorinScanner, NumberOfChannelsFollowsTheScannerType) {
  for (LONG type = -1; type <= 40; ++type) {
    MQuorinScanner s(1);
    s.GetProperties().SetScannerType(type);
    const bool three = type == 2 || type == 4 || type == 16 || type == 17 || type == 18 ||
                       type == 22 || type == 23;
    // GetNumberOfChannels is derived from the scanner type, while GetChannelCount returns the
    // stored count. Setting a type changes the first and leaves the second at 1.
    EXPECT_EQ(s.GetNumberOfChannels(), three ? 3 : 1) << type;
    EXPECT_EQ(s.GetChannelCount(), 1);
  }
  // Type 22 with one channel: the file holds one map.
  MQuorinScanner s = DistinctScanner(1);
  s.GetProperties().SetScannerType(22);
  MQuorinScanner r;
  ASSERT_TRUE(ReadInto(BytesOf(s), r));
  EXPECT_EQ(r.GetChannelCount(), 1);
  EXPECT_EQ(r.GetNumberOfChannels(), 3);
}

TEST(QuorinScanner, CopyForgetsTheVersionAndKeepsMapsAboveTheCount) {
  MQuorinScanner read;
  ASSERT_TRUE(ReadInto(BytesOf(DistinctScanner(3)), read));
  ASSERT_EQ(read.GetReadVersion(), 13);
  const MQuorinScanner copy(read);
  EXPECT_EQ(copy.GetReadVersion(), -1);
  // Equal content and a different read version can both hold because ContentOf leaves the version
  // out.
  EXPECT_EQ(ContentOf(copy), ContentOf(read));

  MQuorinScanner one = DistinctScanner(1);
  MQuorinScanner target(3);
  const MCalibrationMap marker = DistinctMap(9);
  for (int i = 0; i < 3; ++i) target.SetCalibrationMap(i, marker);
  // Assignment copies only the maps below the source's count. With a count of 1, map 0 is replaced
  // and maps 1 and 2 keep the marker.
  target = one;
  EXPECT_EQ(target.GetChannelCount(), 1);
  EXPECT_EQ(BytesOf(target.GetCalibrationMap(0)), BytesOf(one.GetCalibrationMap(0)));
  EXPECT_EQ(BytesOf(target.GetCalibrationMap(1)), BytesOf(marker));
  EXPECT_EQ(BytesOf(target.GetCalibrationMap(2)), BytesOf(marker));
}

TEST(QuorinScanner, ChannelAccessorsRefuseIndicesOutsideTheThreeMaps) {
  MQuorinScanner s(3);
  // -1 and 3 are the nearest indices on either side of the valid range 0 to 2.
  for (int bad : {-1, 3, 1000}) {
    EXPECT_FALSE(MQuorinScanner::IsValidChannel(bad));
    EXPECT_THROW(s.GetCalibrationMap(bad), MException);
    EXPECT_THROW(s.SetCalibrationMap(bad, MCalibrationMap()), MException);
    EXPECT_THROW(s.GetFieldOfView(bad), MException);
    EXPECT_THROW(s.GetLaser2Scanner(bad), MException);
  }
  s.SetCalibrationMap(2, DistinctMap(4));
  EXPECT_EQ(s.GetFieldOfView(2).Min.x, -34);
  EXPECT_EQ(s.GetLaser2Scanner(2)(0, 0), 1.0);
}

TEST(QuorinScanner, PropertySettersKeepTheirRules) {
  MQuorinScanner s;
  // A refused value returns false and leaves the earlier one in place, here the 1 of a new
  // scanner. The frame rate below behaves alike and stays at 25.
  EXPECT_FALSE(s.SetLaserType(3));
  EXPECT_EQ(s.GetLaserType(), 1);
  EXPECT_TRUE(s.SetLaserType(2));
  EXPECT_FALSE(s.SetFrameRate(0));
  EXPECT_EQ(s.GetFrameRate(), 25);
  EXPECT_FALSE(s.GetHasTransfo());
  // Setting the joint transform is what switches GetHasTransfo from false to true.
  s.SetAutoJoint(MTransform3D::Translation(1, 2, 3));
  EXPECT_TRUE(s.GetHasTransfo());
}

TEST(QuorinScanner, AsciiFileNames) {
  // Case is ignored, a bare ".asc" counts, and a dot in a directory name does not matter.
  for (const char* yes : {"cal.asc", "CAL.ASC", "x.Asc", ".asc", "dir.bin/a.asc"}) {
    EXPECT_TRUE(MQuorinScanner::IsAsciiFileName(T(yes))) << yes;
  }
  // The dot is required and the extension has to end the name, so "a.asc.bak" is not ASCII.
  for (const char* no : {"asc", "a.asc.bak", "a.as", "", "a_asc", "a.bin"}) {
    EXPECT_FALSE(MQuorinScanner::IsAsciiFileName(T(no))) << no;
  }
}

TEST(QuorinScanner, AsciiFileRoundTripUnderCalibrationGroup) {
  const std::string path = TempPath("scanner.ASC");
  const MQuorinScanner source = DistinctScanner(3);
  ASSERT_TRUE(source.WriteFile(T(path)));
  const std::string text = ReadText(path);
  // rfind with position 0 can match only at the start of the text, so this is a prefix test.
  EXPECT_EQ(text.rfind("BEGIN GROUP: Calibration\r\n", 0), 0u) << text.substr(0, 80);
  const std::size_t version = text.find("Version: 13");
  const std::size_t channels = text.find("Channels: 3");
  const std::size_t properties = text.find("BEGIN GROUP: Properties");
  const std::size_t map0 = text.find("BEGIN GROUP: Map0");
  const std::size_t map2 = text.find("BEGIN GROUP: Map2");
  // Checking map2 alone is enough: npos is the largest size_t, so any other missing tag would
  // break the strictly rising chain below.
  ASSERT_NE(map2, std::string::npos);
  EXPECT_TRUE(version < channels && channels < properties && properties < map0 && map0 < map2);

  // Starts with one channel so that the 3 expected below has to come from the file.
  MQuorinScanner read(1);
  ASSERT_TRUE(read.ReadFile(T(path)));
  EXPECT_EQ(read.GetReadVersion(), 13);
  EXPECT_EQ(read.GetChannelCount(), 3);
  EXPECT_EQ(read.GetProperties().GetSerial(), MString(_T("SN-4711")));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read.GetCalibrationMap(i).GetSigma(), source.GetCalibrationMap(i).GetSigma());
    EXPECT_EQ(read.GetCalibrationMap(i).GetFieldOfView().Min.x,
              source.GetCalibrationMap(i).GetFieldOfView().Min.x);
  }
}

TEST(QuorinScanner, AsciiVersionAndChannelRules) {
  const std::string path = TempPath("rules.asc");
  ASSERT_TRUE(DistinctScanner(1).WriteFile(T(path)));
  const std::string original = ReadText(path);
  struct Case {
    const char* from;
    const char* to;
    bool ok;
    int version;
    LONG channels;
  };
  // Unlike the binary form, which refuses 14, the ASCII form accepts a later version such as 20
  // and refuses the older 12. The version is recorded even when the read fails, and so is a
  // refused channel count of 2.
  const Case cases[] = {
      {"Version: 13", "Version: 12", false, 12, 1},
      {"Version: 13", "Version: 20", true, 20, 1},
      {"Channels: 1", "Channels: 2", false, 13, 2},
  };
  for (const Case& c : cases) {
    // Each case edits a fresh copy of the original text, so exactly one value differs from a valid
    // file.
    std::string text = original;
    ReplaceOnce(text, c.from, c.to);
    WriteText(path, text);
    MQuorinScanner s(1);
    const MCalibrationMap marker = DistinctMap(9);
    s.SetCalibrationMap(0, marker);
    EXPECT_EQ(s.ReadFile(T(path)), c.ok) << c.to;
    EXPECT_EQ(s.GetReadVersion(), c.version) << c.to;
    EXPECT_EQ(s.GetChannelCount(), c.channels) << c.to;
    if (!c.ok) {
      EXPECT_EQ(BytesOf(s.GetCalibrationMap(0)), BytesOf(marker)) << c.to;
    }
  }
}

TEST(QuorinScanner, BinaryFileByName) {
  const std::string path = TempPath("scanner.bin");
  ASSERT_TRUE(DistinctScanner(1).WriteFile(T(path)));
  const std::string bytes = ReadText(path);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes[0], 13);
  MQuorinScanner s;
  EXPECT_TRUE(s.ReadFile(T(path)));
  // A file that cannot be opened gives false in both the binary and the ASCII branch, not an
  // exception.
  EXPECT_FALSE(s.ReadFile(T(TempPath("missing.bin"))));
  EXPECT_FALSE(s.ReadFile(T(TempPath("missing.asc"))));
}

TEST(QuorinScanner, PrintWithCountBeyondTheMapsStaysInBounds) {
  MQuorinScanner s = DistinctScanner(3);
  s.Print();
  // Nothing is compared here. The test passes when Print returns even though the count of 9
  // exceeds the three maps.
  s.SetChannelCount(9);
  s.Print();
}

}  // namespace
