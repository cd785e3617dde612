// The scanner state: channel accessors, the binary form in every version (hand-written
// records) and the tagged .cfg form with its older shapes.
#include "framework/scandata/mscannerstate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/tests/support/testfiler.h"
#include "support/settingsfilers.h"

namespace {

using settings_test::CfgReader;
using settings_test::T;
using settings_test::WrittenCfg;
using Bytes = std::vector<std::uint8_t>;

// Appends the four bytes in the byte order of the machine. Looking at an object through a byte
// pointer is allowed by the aliasing rules.
void PutLong(Bytes& b, std::int32_t v) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  b.insert(b.end(), p, p + 4);
}

// Builds version byte, power byte, the longs in the given order and, unless dlpc is negative, one
// closing flag byte. Version 4 with seven longs and a flag gives 2 + 28 + 1 = 31 bytes. The
// default of -1 leaves the flag out for records that end with their longs.
Bytes StateRecord(std::uint8_t version, bool power, std::initializer_list<std::int32_t> longs,
                  int dlpc = -1) {
  Bytes b{version, static_cast<std::uint8_t>(power)};
  for (std::int32_t v : longs) PutLong(b, v);
  if (dlpc >= 0) b.push_back(static_cast<std::uint8_t>(dlpc));
  return b;
}

// Tells only whether the read succeeded. Bytes left over at the end go unnoticed, which the
// version 3 record below relies on.
bool ReadBytes(MScannerState& s, const Bytes& bytes) {
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  return s.ReadBinary(filer);
}

// Each channel value differs from its default and from its neighbours, so a kept value, a reset
// one and a swapped channel can be told apart. The mask stays at 7 and the DLPC flag off. The
// largest intensity is in the middle channel.
MScannerState SampleState() {
  MScannerState s;
  s.SetPower(true);
  s.SetLaserIntensity(0, 10);
  s.SetLaserIntensity(1, 40);
  s.SetLaserIntensity(2, 20);
  s.SetExposureTime(0, 100);
  s.SetExposureTime(1, 200);
  s.SetExposureTime(2, 300);
  return s;
}

// Both lists must hold three entries, as they are indexed without a check.
void ExpectChannels(const MScannerState& s, std::vector<int> intensities,
                    std::vector<int> exposures) {
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(s.GetLaserIntensity(c), intensities[c]) << "channel " << c;
    EXPECT_EQ(s.GetExposureTime(c), exposures[c]) << "channel " << c;
  }
}

TEST(ScannerState, Defaults) {
  const MScannerState s;
  EXPECT_FALSE(s.GetPower());
  EXPECT_FALSE(s.GetDLPCEnabled());
  EXPECT_EQ(s.GetChannelModeMask(), 7);
  ExpectChannels(s, {0, 0, 0}, {1, 1, 1});
}

TEST(ScannerState, ChannelSetters) {
  MScannerState s = SampleState();
  EXPECT_EQ(s.GetMaxLaserIntensity(), 40);
  // Index 3 is one past the last channel. The refused 10 and 99 must not land in a neighbouring
  // channel, which the check of all three below would show.
  EXPECT_FALSE(s.SetExposureTime(3, 10));
  EXPECT_FALSE(s.SetLaserIntensity(3, 99));
  EXPECT_TRUE(s.SetExposureTime(2, 10));
  ExpectChannels(s, {10, 40, 20}, {100, 200, 10});
  // With all channels at -5 the maximum is -5, so the search for it must not start from 0. The
  // setter takes negative values as they are.
  s.SetAllLaserIntensities(-5);
  EXPECT_EQ(s.GetMaxLaserIntensity(), -5);
}

TEST(ScannerStateBinary, Version4Bytes) {
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  ASSERT_TRUE(SampleState().WriteBinary(filer));
  // The seven longs are three intensities, the mask 7 and three exposure times. The mask stands
  // between the two groups, and the DLPC byte closes the record.
  EXPECT_EQ(out.Bytes(), StateRecord(4, true, {10, 40, 20, 7, 100, 200, 300}, 0));
  MScannerState r;
  ASSERT_TRUE(ReadBytes(r, out.Bytes()));
  EXPECT_TRUE(r.GetPower());
  EXPECT_EQ(r.GetChannelModeMask(), 7);
  ExpectChannels(r, {10, 40, 20}, {100, 200, 300});
}

// Version 1 has one intensity, which goes to all three channels: 80 becomes 80, 80, 80. Version 2
// has three and a mask. Neither stores exposure times, so these are reset to 1 and the sample's
// 100, 200 and 300 do not survive.
TEST(ScannerStateBinary, OlderVersions) {
  MScannerState v1 = SampleState();
  ASSERT_TRUE(ReadBytes(v1, StateRecord(1, true, {80})));
  ExpectChannels(v1, {80, 80, 80}, {1, 1, 1});
  EXPECT_EQ(v1.GetChannelModeMask(), 7);

  MScannerState v2 = SampleState();
  ASSERT_TRUE(ReadBytes(v2, StateRecord(2, false, {1, 2, 3, 5})));
  ExpectChannels(v2, {1, 2, 3}, {1, 1, 1});
  EXPECT_EQ(v2.GetChannelModeMask(), 5);

  MScannerState v3;
  // The record ends with a byte of 1, where version 4 keeps its flag. Version 3 must leave it
  // alone.
  ASSERT_TRUE(ReadBytes(v3, StateRecord(3, true, {1, 2, 3, 4, 7, 8, 9}, 1)));
  ExpectChannels(v3, {1, 2, 3}, {7, 8, 9});
  EXPECT_FALSE(v3.GetDLPCEnabled()) << "version 3 has no DLPC flag";
}

TEST(ScannerStateBinary, RefusedAndShortRecords) {
  for (std::uint8_t version : {0, 5}) {
    MScannerState s = SampleState();
    // The record has the full length, so only the version can make the read fail, and the state
    // must come through unchanged.
    EXPECT_FALSE(ReadBytes(s, StateRecord(version, false, {1, 2, 3, 4, 5, 6, 7}, 1)));
    ExpectChannels(s, {10, 40, 20}, {100, 200, 300});
    EXPECT_TRUE(s.GetPower());
  }
  MScannerState s;
  // Version 4 needs seven longs and the flag; this record ends after two longs.
  EXPECT_FALSE(ReadBytes(s, StateRecord(4, true, {1, 2})));
}

TEST(ScannerStateTagged, CfgText) {
  MScannerState s = SampleState();
  bool ok = false;
  const std::string text = WrittenCfg([&](MFilerTagged& f) { return s.Write(f, T("State")); }, &ok);
  EXPECT_TRUE(ok);
  // The version stands after the mask, not at the top: the older shape without it holds just the
  // lines above it. Exposure times and the DLPC flag follow, and lines end with CR LF.
  EXPECT_EQ(text,
            "BEGIN GROUP: State\r\n"
            "\tPower: 1\r\n"
            "\tLaser Intensity Channel 0: 10\r\n"
            "\tLaser Intensity Channel 1: 40\r\n"
            "\tLaser Intensity Channel 2: 20\r\n"
            "\tChannel Mode Mask: 7\r\n"
            "\tVersion: 4\r\n"
            "\tExposure Time Channel 0: 100\r\n"
            "\tExposure Time Channel 1: 200\r\n"
            "\tExposure Time Channel 2: 300\r\n"
            "\tDLPC Enabled: 0\r\n"
            "END GROUP\r\n");
}

TEST(ScannerStateTagged, DefaultStateRoundTrip) {
  const MScannerState d;
  const std::string text = WrittenCfg([&](MFilerTagged& f) { return d.Write(f, T("State")); });
  CfgReader reader(text);
  // The target starts with the sample values, so the expected zeros and ones must have been set by
  // the read.
  MScannerState s = SampleState();
  ASSERT_TRUE(s.Read(reader.Filer(), T("State"), d));
  EXPECT_FALSE(s.GetPower());
  EXPECT_EQ(s.GetChannelModeMask(), 7);
  ExpectChannels(s, {0, 0, 0}, {1, 1, 1});
}

// The body is the text between the group's first and last line. The lists, the mask and the flag
// give the state after the read, also where the result is false.
struct TaggedCase {
  const char* what;
  const char* body;
  bool result;
  std::vector<int> intensities;
  std::vector<int> exposures;
  int mask;
  bool dlpc;
};

// Without a version the exposure times are reset to 1 and the DLPC flag is kept. Version 3 reads
// the times but ignores its DLPC line; version 4 takes it. Without the power line nothing changes,
// not even the intensity of 150. With channel 1 missing, the read goes on to channel 2 and the
// mask but leaves the exposure times alone.
TEST(ScannerStateTagged, OlderAndBrokenForms) {
  const TaggedCase cases[] = {
      {"single intensity", "\tPower: 1\n\tLaser Intensity: 150\n", true, {150, 150, 150},
       {1, 1, 1}, 7, true},
      {"no version", "\tPower: 1\n\tLaser Intensity Channel 0: 4\n\tLaser Intensity Channel 1: 5\n"
       "\tLaser Intensity Channel 2: 6\n\tChannel Mode Mask: 2\n", true, {4, 5, 6}, {1, 1, 1}, 2,
       true},
      {"version 3", "\tPower: 0\n\tLaser Intensity Channel 0: 4\n\tLaser Intensity Channel 1: 5\n"
       "\tLaser Intensity Channel 2: 6\n\tChannel Mode Mask: 1\n\tVersion: 3\n"
       "\tExposure Time Channel 0: 7\n\tExposure Time Channel 1: 8\n"
       "\tExposure Time Channel 2: 9\n\tDLPC Enabled: 0\n", true, {4, 5, 6}, {7, 8, 9}, 1, true},
      {"version 4", "\tPower: 0\n\tLaser Intensity Channel 0: 4\n\tLaser Intensity Channel 1: 5\n"
       "\tLaser Intensity Channel 2: 6\n\tChannel Mode Mask: 1\n\tVersion: 4\n"
       "\tExposure Time Channel 0: 7\n\tExposure Time Channel 1: 8\n"
       "\tExposure Time Channel 2: 9\n\tDLPC Enabled: 0\n", true, {4, 5, 6}, {7, 8, 9}, 1, false},
      {"no power", "\tLaser Intensity: 150\n", false, {10, 40, 20}, {100, 200, 300}, 7, true},
      {"channel missing", "\tPower: 1\n\tLaser Intensity Channel 0: 4\n"
       "\tLaser Intensity Channel 2: 6\n\tChannel Mode Mask: 1\n", false, {4, 40, 6},
       {100, 200, 300}, 1, true},
  };
  // The defaults equal the values the target starts with, so the 40 of the missing channel fits
  // both a kept value and a default.
  MScannerState d = SampleState();
  for (const TaggedCase& c : cases) {
    CfgReader reader(std::string("BEGIN GROUP: State\n") + c.body + "END GROUP\n");
    MScannerState s = SampleState();
    // The DLPC flag has no setter: it comes from a version 4 document.
    CfgReader on("BEGIN GROUP: State\n\tPower: 1\n\tLaser Intensity Channel 0: 10\n"
                 "\tLaser Intensity Channel 1: 40\n\tLaser Intensity Channel 2: 20\n"
                 "\tChannel Mode Mask: 7\n\tVersion: 4\n\tExposure Time Channel 0: 100\n"
                 "\tExposure Time Channel 1: 200\n\tExposure Time Channel 2: 300\n"
                 "\tDLPC Enabled: 1\nEND GROUP\n",
                 "on.cfg");
    ASSERT_TRUE(s.Read(on.Filer(), T("State"), d));
    // If the flag were not on at this point, the cases that expect it to be kept would prove
    // nothing.
    ASSERT_TRUE(s.GetDLPCEnabled());
    EXPECT_EQ(s.Read(reader.Filer(), T("State"), d), c.result) << c.what;
    ExpectChannels(s, c.intensities, c.exposures);
    EXPECT_EQ(s.GetChannelModeMask(), c.mask) << c.what;
    EXPECT_EQ(s.GetDLPCEnabled(), c.dlpc) << c.what;
  }
}

}  // namespace
