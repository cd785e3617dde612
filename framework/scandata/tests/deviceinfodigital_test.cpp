// The digital device infos: scanner and channel parts with their older binary versions, the
// array forms (bounded by the data, tolerant in tagged form), the KeskD and BrioD records,
// and the percentage conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/core/mexception.h"
#include "framework/scandata/mdeviceinfoarrays.h"
#include "framework/scandata/mdeviceinfobriod.h"
#include "framework/scandata/mdeviceinfodigitalchannel.h"
#include "framework/scandata/mdeviceinfodigitalscanner.h"
#include "framework/scandata/mdeviceinfokeskd.h"
#include "deviceinfo_testsupport.h"

namespace {

using namespace devinfo_test;

// The body of a channel record up to and including LaserPower, with a 2-entry LUT.
InfoRecord& ChannelHead(InfoRecord& r) {
  // The caller writes the version byte first, because this part is the same in versions 1 to 3. It
  // takes 52 bytes: 8 for the video window, 6 for the LUT, 5 for gains and low light, 12 for the
  // times, 5 for subsampling, 9 for compression, 5 for DROI and 2 for the laser power.
  r.U16(100).U16(20).U16(640).U16(480);
  r.I32(2).U8(7).U8(9);                // IntensityLUT
  r.U8(1).U8(2).U8(3).U8(4);           // gains
  r.U8(1);                             // IntensityLowLight
  r.U32(4000).U32(11).U32(12);         // integration, row and frame delay
  r.U8(5).U8(6).U8(7).U8(8).U8(9);     // subsampling
  r.U8(0).U8(2).U8(90).U8(70).U32(64).U8(3);  // compression
  r.U8(1).U32(50);                     // DROI
  return r.U16(2000);                  // LaserPower
}

InfoRecord& Dlpc(InfoRecord& r) {
  // Present from version 2 on, after the linearization table. The tests check the first, middle
  // and last fields: 300 is DLPC_RSW, 201 DLPC_OE_THRESHOLD, 41 DLPC_PEAK_WIDTH and 4000
  // DLPC_MAX_LP. A field read with the wrong width would shift those after it.
  r.U8(1).U16(300).U8(11).U16(1000);
  for (std::uint8_t b : {201, 101, 151, 31, 2, 1, 1, 41}) r.U8(b);
  return r.U16(4000);
}

// The 1024 LUT entries spread over the byte range as i / 4 rounded down: entry 7 is 1, not 2, and
// entry 1023 is 255. The linearization table maps each checked index to itself.
TEST(DeviceInfoDigitalChannel, DefaultsFillBothTables) {
  const MDeviceInfoDigitalChannel c;
  ASSERT_EQ(c.IntensityLUT.GetSize(), 1024);
  EXPECT_EQ(c.IntensityLUT[0], 0);
  EXPECT_EQ(c.IntensityLUT[7], 1);
  EXPECT_EQ(c.IntensityLUT[1023], 255);
  ASSERT_EQ(c.LaserPowerLinearizTable.GetSize(), 4096);
  EXPECT_EQ(c.LaserPowerLinearizTable[4095], 4095);
  EXPECT_EQ(c.VideoWin_x1, 300);
  EXPECT_EQ(c.VideoWin_H, 1024);
  EXPECT_EQ(c.DROISkippedFrames, 100u);
  EXPECT_EQ(c.LaserPowerRange, 4095);

  // Comparing the binary forms covers every field that is written, so a field that SetDefaults
  // forgot shows up here once a test changes it.
  MDeviceInfoDigitalChannel changed;
  changed.IntensityLUT.SetSize(3);
  changed.RowDelay = 1;
  changed.SetDefaults();
  EXPECT_EQ(ToBytes(changed), ToBytes(c));
}

// Version 1 holds an extra array between LaserPower and the linearization table. It has to be read
// past by its own count, or the table would start at the wrong byte. The following record proves
// that the read stops in the right place.
TEST(DeviceInfoDigitalChannel, Version1RecordWithDroppedArrayThenNextRecord) {
  InfoRecord r;
  r.U8(1);
  ChannelHead(r);
  r.I32(2).U16(1024).U16(1024);  // the dropped array
  r.I32(3).U16(0).U16(10).U16(20);
  r.U8(4).Str("10.0.0.5").Str("info").U32(1);  // the scanner record that follows (v4, cut)
  MDeviceInfoDigitalChannel c;
  // The presets tell untouched fields from reset ones: DLPC_RSW must keep 77, while both ranges
  // must go back to their defaults although the record does not hold them.
  c.DLPC_RSW = 77;
  c.LaserPowerRange = 1;
  c.ExposureRange_us = 2;
  std::size_t used = 0;
  ASSERT_TRUE(FromBytes(c, r.bytes, &used));
  // The channel takes 1 + 52 + 8 + 10 = 71 bytes, so byte 71 is the version byte of the next
  // record.
  EXPECT_EQ(r.bytes[used], 4) << "the next record starts right after the channel";
  EXPECT_EQ(c.VideoWin_W, 640);
  ASSERT_EQ(c.IntensityLUT.GetSize(), 2);
  EXPECT_EQ(c.IntensityLUT[1], 9);
  EXPECT_EQ(c.LaserPower, 2000);
  ASSERT_EQ(c.LaserPowerLinearizTable.GetSize(), 3);
  EXPECT_EQ(c.LaserPowerLinearizTable[2], 20);
  EXPECT_EQ(c.DLPC_RSW, 77) << "version 1 has no DLPC fields";
  EXPECT_EQ(c.LaserPowerRange, 4095);
  EXPECT_EQ(c.ExposureRange_us, 10000u);
}

// Version 2 has no dropped array and ends after the DLPC block. The ranges came later, so the
// preset 1 must give way to 4095 instead of surviving the read.
TEST(DeviceInfoDigitalChannel, Version2ReadsDlpcAndDefaultsTheRanges) {
  InfoRecord r;
  r.U8(2);
  ChannelHead(r);
  // A count of zero is valid and replaces the default 4096 entries with an empty table.
  r.I32(0);
  Dlpc(r);
  MDeviceInfoDigitalChannel c;
  c.LaserPowerRange = 1;
  ASSERT_TRUE(FromBytes(c, r.bytes));
  EXPECT_TRUE(c.DLPCEnabled);
  EXPECT_EQ(c.DLPC_RSW, 300);
  EXPECT_EQ(c.DLPC_OE_THRESHOLD, 201);
  EXPECT_EQ(c.DLPC_PEAK_WIDTH, 41);
  EXPECT_EQ(c.DLPC_MAX_LP, 4000);
  EXPECT_EQ(c.LaserPowerRange, 4095);
  EXPECT_EQ(c.LaserPowerLinearizTable.GetSize(), 0);
}

// Version 3 adds the two ranges at the end. Reading the record and writing it again must give the
// same bytes, which ties the reader and the writer to one field order.
TEST(DeviceInfoDigitalChannel, Version3IsTheWrittenForm) {
  InfoRecord r;
  r.U8(3);
  ChannelHead(r);
  r.I32(1).U16(5);
  Dlpc(r);
  r.U16(1023).U32(20000);
  MDeviceInfoDigitalChannel c;
  ASSERT_TRUE(FromBytes(c, r.bytes));
  EXPECT_EQ(c.LaserPowerRange, 1023);
  EXPECT_EQ(c.ExposureRange_us, 20000u);
  EXPECT_EQ(ToBytes(c), r.bytes);
}

// The version is judged before any field is stored, so a refused record leaves the object as it
// was: RowDelay keeps 3.
TEST(DeviceInfoDigitalChannel, RefusedVersionsAndHostileCounts) {
  for (std::uint8_t version : {0, 4}) {
    MDeviceInfoDigitalChannel c;
    c.RowDelay = 3;
    EXPECT_FALSE(FromBytes(c, InfoRecord().U8(version).U16(1).bytes));
    EXPECT_EQ(c.RowDelay, 3u);
  }
  // A LUT count far beyond the data, and a negative one: false, nothing huge allocated.
  for (std::int32_t count : {2147483647, -5}) {
    InfoRecord r;
    // The record ends two bytes into the LUT, so neither count can be satisfied.
    r.U8(3).U16(1).U16(2).U16(3).U16(4).I32(count).U8(1).U8(2);
    MDeviceInfoDigitalChannel c;
    EXPECT_FALSE(FromBytes(c, r.bytes)) << count;
    // The size after a failed read is not fixed, only bounded: it must not follow the stored
    // count.
    EXPECT_LE(c.IntensityLUT.GetSize(), 4096);
  }
}

// Each version is the version 4 layout with some fields added or missing, and the flags say which.
// Version 1 has a dropped byte and a dropped long but no skip count and no spot laser block;
// version 3 still has the dropped long besides both newer parts.
TEST(DeviceInfoDigitalScanner, EveryBinaryVersion) {
  struct Case {
    std::uint8_t version;
    bool droppedByte, droppedLong, skipCount, spot;
  };
  for (const Case& k : {Case{1, true, true, false, false}, Case{2, false, true, false, true},
                        Case{3, false, true, true, true}, Case{4, false, false, true, true}}) {
    InfoRecord r;
    r.U8(k.version).Str("info").Str("10.1.2.3").U32(1350);
    if (k.droppedByte) r.U8(9);
    if (k.droppedLong) r.U32(99);
    // The active state is followed by both delays, then both widths, then the count. The five
    // different values catch a mix-up with the order of the XML text in the next test, where each
    // delay stands beside its width.
    r.U8(1).U32(10).U32(20).U32(30).U32(40).U32(50);
    if (k.skipCount) r.U32(6);
    if (k.spot) r.U8(2).U32(100).U32(200).U32(300);
    MDeviceInfoDigitalScanner s;
    std::size_t used = 0;
    ASSERT_TRUE(FromBytes(s, r.bytes, &used)) << int{k.version};
    // Reading every byte shows that the dropped fields were skipped with their full width.
    EXPECT_EQ(used, r.bytes.size()) << int{k.version};
    EXPECT_EQ(Utf8(s.SensorInfo), "info");
    EXPECT_EQ(Utf8(s.SensorIP), "10.1.2.3");
    EXPECT_EQ(s.FPGA_CounterPrescaller, 1350u);
    EXPECT_TRUE(s.TrigrActiveState);
    EXPECT_EQ(s.TrigrSinglePulseDelay, 10u);
    EXPECT_EQ(s.TrigrRepeatPulseDelay, 20u);
    EXPECT_EQ(s.TrigrSinglePulseWidth, 30u);
    EXPECT_EQ(s.TrigrRepeatPulseWidth, 40u);
    EXPECT_EQ(s.TrigrRepeatPulseCount, 50u);
    // Fields that a version lacks show the defaults of the fresh object: skip count 0, spot mode 1
    // and 500 samples.
    EXPECT_EQ(s.TrigrSkipCount, k.skipCount ? 6u : 0u);
    EXPECT_EQ(s.SpotLaserMode, k.spot ? 2 : 1);
    EXPECT_EQ(s.SpotLaserAvrSamples, k.spot ? 300u : 500u);
    // Only the newest version can come back byte for byte, since WriteBinary writes no older
    // layout.
    if (k.version == 4) {
      EXPECT_EQ(ToBytes(s), r.bytes);
    }
  }
  MDeviceInfoDigitalScanner s;
  // A version above 4 is refused, and the address keeps its default.
  EXPECT_FALSE(FromBytes(s, InfoRecord().U8(5).Str("x").bytes));
  EXPECT_EQ(Utf8(s.SensorIP), "192.168.1.70");
}

TEST(DeviceInfoDigitalScanner, TaggedReadDropsTrigrModeAndUsesDefaults) {
  const std::string xml = InfoDocument(
      "<S><SensorInfo type=\"string\">i</SensorInfo><SensorIP type=\"string\">1.2.3.4</SensorIP>"
      "<FPGA_CounterPrescaller type=\"uint\">9</FPGA_CounterPrescaller>"
      "<TrigrMode type=\"uint\">3</TrigrMode><TrigrActiveState type=\"bool\">1</TrigrActiveState>"
      "<TrigrSinglePulseDelay type=\"uint\">1</TrigrSinglePulseDelay>"
      "<TrigrSinglePulseWidth type=\"uint\">2</TrigrSinglePulseWidth>"
      "<TrigrRepeatPulseDelay type=\"uint\">3</TrigrRepeatPulseDelay>"
      "<TrigrRepeatPulseWidth type=\"uint\">4</TrigrRepeatPulseWidth>"
      "<TrigrRepeatPulseCount type=\"uint\">5</TrigrRepeatPulseCount>"
      "<TrigrSkipCount type=\"uint\">6</TrigrSkipCount><SpotLaserMode type=\"byte\">0</SpotLaserMode>"
      "<SpotLaserAutoMinPower type=\"uint\">7</SpotLaserAutoMinPower>"
      "<SpotLaserAutoMaxPower type=\"uint\">8</SpotLaserAutoMaxPower></S>");
  MDeviceInfoDigitalScanner deflt;
  // 42 differs from the type's own default of 500, so the value found after the read must have
  // come from the deflt argument.
  deflt.SpotLaserAvrSamples = 42;
  MDeviceInfoDigitalScanner s;
  // One missing element makes the result false but does not stop the read: SpotLaserAutoMaxPower
  // is still taken from the text. A caller can therefore get false together with a usable object.
  EXPECT_FALSE(FromXml(s, xml, "S", deflt)) << "SpotLaserAvrSamples is missing";
  EXPECT_EQ(s.SpotLaserAvrSamples, 42u);
  EXPECT_EQ(s.TrigrRepeatPulseDelay, 3u);
  EXPECT_EQ(s.SpotLaserAutoMaxPower, 8u);

  MDeviceInfoDigitalScanner back;
  // The written form holds every element the reader asks for, so this read returns true, unlike
  // the one above.
  EXPECT_TRUE(FromXml(back, ToXml(s, "S"), "S", MDeviceInfoDigitalScanner()));
  EXPECT_EQ(ToBytes(back), ToBytes(s));
}

TEST(DeviceInfoDigitalChannel, TaggedRoundTripAndWrittenTables) {
  MDeviceInfoDigitalChannel c;
  // Short tables keep the text small, and their sizes differ from the defaults, so the round trip
  // also shows that the reader replaces the default tables.
  c.IntensityLUT.SetSize(5);
  c.LaserPowerLinearizTable.SetSize(2);
  c.DLPC_FREEZE = 1;
  c.LaserPowerRange = 2047;
  c.ExposureRange_us = 30000;
  const std::string xml = ToXml(c, "C");
  EXPECT_NE(xml.find("<IntensityLUTSize type=\"int\">5</IntensityLUTSize>\n"
                     "<IntensityLUT0 type=\"byte\">0</IntensityLUT0>"),
            std::string::npos);
  // The tagged form contains a LaserPowerTable of 1024 entries that this test never filled. It
  // stands right before the linearization table, and the searches below fix its size, its last
  // entry and its place.
  EXPECT_NE(xml.find("<LaserPowerTableSize type=\"int\">1024</LaserPowerTableSize>"),
            std::string::npos);
  EXPECT_NE(xml.find("<LaserPowerTable1023 type=\"uint\">1024</LaserPowerTable1023>\n"
                     "<LaserPowerLinearizTableSize type=\"int\">2</LaserPowerLinearizTableSize>"),
            std::string::npos);
  // Version does not open the group here: it follows the DLPC fields and is followed only by the
  // two ranges. The next test depends on this order.
  EXPECT_NE(xml.find("<DLPC_MAX_LP type=\"uint\">4095</DLPC_MAX_LP>\n<Version type=\"byte\">3"
                     "</Version>\n<LaserPowerRange type=\"uint\">2047</LaserPowerRange>\n"
                     "<ExposureRange_us type=\"uint\">30000</ExposureRange_us>\n</C>"),
            std::string::npos);
  MDeviceInfoDigitalChannel back;
  ASSERT_TRUE(FromXml(back, xml, "C", MDeviceInfoDigitalChannel()));
  EXPECT_EQ(ToBytes(back), ToBytes(c));
}

// The older tagged form ends before Version. Here the ranges keep what the object held, 1000 and
// 7, and do not take the defaults. The binary reader differs: for versions 1 and 2 it resets them.
TEST(DeviceInfoDigitalChannel, TaggedGroupWithoutVersionKeepsTheRanges) {
  MDeviceInfoDigitalChannel c;
  std::string xml = ToXml(c, "C");
  const std::size_t at = xml.find("<Version");
  // Cuts from Version up to the closing tag, which removes exactly Version, LaserPowerRange and
  // ExposureRange_us as long as these stay last in the group.
  xml.erase(at, xml.find("</C>") - at);
  MDeviceInfoDigitalChannel back;
  back.LaserPowerRange = 1000;
  back.ExposureRange_us = 7;
  EXPECT_TRUE(FromXml(back, xml, "C", MDeviceInfoDigitalChannel()));
  EXPECT_EQ(back.LaserPowerRange, 1000);
  EXPECT_EQ(back.ExposureRange_us, 7u);
}

// Without a count the elements are read until one is missing. A count of 3 stops the read early,
// and a count of 9 gives only the 5 elements that exist.
TEST(DeviceInfoDigitalChannel, TaggedArraysWithAndWithoutCount) {
  std::string elements;
  for (int i = 0; i < 5; ++i) {
    elements += "<IntensityLUT" + std::to_string(i) + " type=\"byte\">" + std::to_string(10 + i) +
                "</IntensityLUT" + std::to_string(i) + ">";
  }
  struct Case {
    const char* size;
    int expected;
  };
  for (const Case& k : {Case{"", 5}, Case{"<IntensityLUTSize type=\"int\">3</IntensityLUTSize>", 3},
                        Case{"<IntensityLUTSize type=\"int\">9</IntensityLUTSize>", 5}}) {
    MDeviceInfoDigitalChannel c;
    const std::string xml = InfoDocument(std::string("<C>") + k.size + elements + "</C>");
    // The group lacks nearly all other fields, so the result is not asserted; only the arrays
    // matter here.
    FromXml(c, xml, "C", MDeviceInfoDigitalChannel());
    ASSERT_EQ(c.IntensityLUT.GetSize(), k.expected) << k.size;
    // Element i holds 10 + i, so the last entry read is 12 for a size of 3 and 14 for a size of 5.
    EXPECT_EQ(c.IntensityLUT[k.expected - 1], 10 + k.expected - 1);
    EXPECT_EQ(c.LaserPowerLinearizTable.GetSize(), 0) << "the missing table reads empty";
  }
}

// A stored count that the elements do not reach fails the array read (and so the record).
TEST(DeviceInfoDigitalChannel, TaggedArrayShortOfItsCountFails) {
  struct Case {
    const char* size;
    int present;
    bool ok;
  };
  // Two elements with a stored count of 3 fail. A count of 1 succeeds although a second element is
  // present, and no count at all accepts whatever is there.
  for (const Case& k : {Case{"", 2, true}, Case{"<LSize type=\"int\">2</LSize>", 2, true},
                        Case{"<LSize type=\"int\">3</LSize>", 2, false},
                        Case{"<LSize type=\"int\">1</LSize>", 2, true}}) {
    std::string body = std::string("<C>") + k.size;
    for (int i = 0; i < k.present; ++i) {
      body += "<L" + std::to_string(i) + " type=\"byte\">7</L" + std::to_string(i) + ">";
    }
    MInFilerTaggedXml reader(T(InfoDocument(body + "</C>").c_str()), Root());
    MFilerTagged filer(&reader, nullptr);
    // The array functions look names up in the current group, so C has to be entered first.
    ASSERT_TRUE(filer.BeginGroup(T("C")));
    MArray<BYTE> lut;
    EXPECT_EQ(deviceinfo_arrays::ReadTagged(filer, T("L"), lut), k.ok) << k.size;
  }
}

// Version 2 is one version byte followed by the complete scanner and channel records, each with
// its own version byte. A change to the layout of either part therefore needs no new version here.
TEST(DeviceInfoKeskD, BinaryVersion2IsBothParts) {
  MDeviceInfoKeskD info;
  info.GetScannerSettings().SensorIP = T("10.0.0.9");
  info.GetChannelSettings().VideoWin_W = 1280;
  InfoRecord expected;
  expected.U8(2)
      .Append(ToBytes(info.GetScannerSettings()))
      .Append(ToBytes(info.GetChannelSettings()));
  EXPECT_EQ(ToBytes(info), expected.bytes);
  MDeviceInfoKeskD back;
  ASSERT_TRUE(FromBytes(back, expected.bytes));
  EXPECT_EQ(Utf8(back.GetScannerSettings().SensorIP), "10.0.0.9");
  EXPECT_EQ(back.GetChannelSettings().VideoWin_W, 1280);
  EXPECT_FALSE(FromBytes(back, InfoRecord().U8(3).bytes));
}

// Version 1 has a single version byte and mixes the fields of both parts, so it cannot be built
// from the two part records. It is written by a separate member, while ReadBinary picks the layout
// from the first byte.
TEST(DeviceInfoKeskD, FlatVersion1RecordWrittenAndRead) {
  MDeviceInfoKeskD info;
  MDeviceInfoDigitalScanner& s = info.GetScannerSettings();
  MDeviceInfoDigitalChannel& c = info.GetChannelSettings();
  s.SensorInfo = T("si");
  s.SensorIP = T("1.1.1.1");
  s.FPGA_CounterPrescaller = 33;
  s.TrigrRepeatPulseCount = 4;
  c.IntensityLUT.SetSize(1);
  c.IntensityLUT[0] = 8;
  c.LaserPowerLinearizTable.SetSize(1);
  c.LaserPowerLinearizTable[0] = 16;
  c.LaserPower = 77;
  c.DROISkippedFrames = 5;

  InfoRecord r;
  // The strings use the older string record, with one byte for each character, unlike those of the
  // version 2 form.
  r.U8(1).Str1("si").Str1("1.1.1.1");
  r.U16(300).U16(0).U16(600).U16(1024).I32(1).U8(8);
  r.U8(0).U8(0).U8(0).U8(0).U8(0).U32(5000).U32(8).U32(8);
  r.U8(0).U8(0).U8(0).U8(0).U8(0);
  r.U8(0).U32(0);  // dropped
  // The trigger block comes from the scanner part and ends with the repeat count 4, set above. It
  // stands between channel fields, so the reader has to switch between the parts.
  r.U8(0).U32(0).U32(0).U32(6000).U32(1000).U32(4);
  r.U16(77).I32(1024);
  // This table is no member of the channel part: the writer fills in 1024 equal entries, and the
  // reader has to pass over them to reach the linearization table.
  for (int i = 0; i < 1024; ++i) r.U16(1024);
  r.I32(1).U16(16);
  r.U8(1).U8(0).U8(96).U8(76).U32(32).U8(4);
  // The scanner's prescaler comes near the end, just before the two DROI fields, so a mistake in
  // any earlier width would spoil it.
  r.U32(33).U8(0).U32(5);
  EXPECT_EQ(ToBytes(info, &MDeviceInfoKeskD::WriteBinaryVersion1), r.bytes);

  MDeviceInfoKeskD back;
  back.GetScannerSettings().TrigrSkipCount = 9;
  ASSERT_TRUE(FromBytes(back, r.bytes));
  EXPECT_EQ(Utf8(back.GetScannerSettings().SensorInfo), "si");
  EXPECT_EQ(back.GetScannerSettings().FPGA_CounterPrescaller, 33u);
  EXPECT_EQ(back.GetScannerSettings().TrigrSkipCount, 9u) << "not in the flat record";
  EXPECT_EQ(back.GetChannelSettings().LaserPower, 77);
  EXPECT_EQ(back.GetChannelSettings().LaserPowerLinearizTable[0], 16);
  EXPECT_EQ(back.GetChannelSettings().DROISkippedFrames, 5u);
}

// The tagged form has the same two layouts as the binary one, but here a missing Version element
// marks the old one.
TEST(DeviceInfoKeskD, TaggedVersion2AndFlatVersion1) {
  MDeviceInfoKeskD info;
  info.GetScannerSettings().TrigrSkipCount = 3;
  info.GetChannelSettings().FrameDelay = 12;
  const std::string xml = ToXml(info, "MDeviceInfoKeskD");
  EXPECT_EQ(xml.find("<MDeviceInfoKeskD>\n<Version type=\"int\">2</Version>\n<ScannerSettings>"),
            xml.find("<MDeviceInfoKeskD>"));
  EXPECT_NE(xml.find("</ScannerSettings>\n<ChannelSettings>"), std::string::npos);
  MDeviceInfoKeskD back;
  ASSERT_TRUE(FromXml(back, xml, "MDeviceInfoKeskD", MDeviceInfoKeskD()));
  EXPECT_EQ(ToBytes(back), ToBytes(info));

  // A group without "Version" is the flat list.
  const std::string flat = InfoDocument(
      "<K><SensorInfo type=\"string\">old</SensorInfo><SensorIP type=\"string\">2.2.2.2</SensorIP>"
      "<VideoWin_x1 type=\"uint\">4</VideoWin_x1><VideoWin_y1 type=\"uint\">5</VideoWin_y1>"
      "<VideoWin_W type=\"uint\">6</VideoWin_W><VideoWin_H type=\"uint\">7</VideoWin_H>"
      "<IntensityLUTSize type=\"int\">1</IntensityLUTSize><IntensityLUT0 type=\"byte\">3</IntensityLUT0>"
      "<IntensityGain0 type=\"byte\">1</IntensityGain0><IntensityGain1 type=\"byte\">1</IntensityGain1>"
      "<IntensityGain2 type=\"byte\">1</IntensityGain2><IntensityGain3 type=\"byte\">1</IntensityGain3>"
      "<IntensityLowLight type=\"bool\">1</IntensityLowLight>"
      "<IntergrationTime type=\"uint\">900</IntergrationTime><RowDelay type=\"uint\">1</RowDelay>"
      "<FrameDelay type=\"uint\">2</FrameDelay><SubsamplMode type=\"byte\">0</SubsamplMode>"
      "<SubsamplHSub type=\"byte\">0</SubsamplHSub><SubsamplVSub type=\"byte\">0</SubsamplVSub>"
      "<SubsamplHAvr type=\"byte\">0</SubsamplHAvr><SubsamplVAvr type=\"byte\">0</SubsamplVAvr>"
      "<TrigrActiveState type=\"bool\">1</TrigrActiveState>"
      "<TrigrSinglePulseDelay type=\"uint\">1</TrigrSinglePulseDelay>"
      "<TrigrSinglePulseWidth type=\"uint\">2</TrigrSinglePulseWidth>"
      "<TrigrRepeatPulseDelay type=\"uint\">3</TrigrRepeatPulseDelay>"
      "<TrigrRepeatPulseWidth type=\"uint\">4</TrigrRepeatPulseWidth>"
      "<TrigrRepeatPulseCount type=\"uint\">5</TrigrRepeatPulseCount>"
      "<LaserPower type=\"uint\">100</LaserPower>"
      "<LaserPowerTableSize type=\"int\">1</LaserPowerTableSize><LaserPowerTable0 type=\"uint\">1"
      "</LaserPowerTable0><LaserPowerLinearizTableSize type=\"int\">1</LaserPowerLinearizTableSize>"
      "<LaserPowerLinearizTable0 type=\"uint\">9</LaserPowerLinearizTable0>"
      "<HWImgComprEnabled type=\"bool\">0</HWImgComprEnabled>"
      "<HWImgComprMethod type=\"byte\">1</HWImgComprMethod>"
      "<HWImgComprFixedThreshold type=\"byte\">2</HWImgComprFixedThreshold>"
      "<HWImgComprDynamicThreshold type=\"byte\">3</HWImgComprDynamicThreshold>"
      "<HWImgComprMaxSegmentWidth type=\"uint\">4</HWImgComprMaxSegmentWidth>"
      "<HWImgComprMaxSegmentsPerLine type=\"byte\">5</HWImgComprMaxSegmentsPerLine>"
      "<FPGA_CounterPrescaller type=\"uint\">6</FPGA_CounterPrescaller>"
      "<DROIEnabled type=\"bool\">1</DROIEnabled><DROISkippedFrames type=\"uint\">7</DROISkippedFrames>"
      "</K>");
  MDeviceInfoKeskD old;
  // The result is not asserted; the checks below instead take fields from the start, middle and
  // end of the list and show that each reached the right part.
  FromXml(old, flat, "K", MDeviceInfoKeskD());
  EXPECT_EQ(Utf8(old.GetScannerSettings().SensorInfo), "old");
  EXPECT_EQ(old.GetChannelSettings().VideoWin_H, 7);
  EXPECT_EQ(old.GetChannelSettings().IntensityLUT.GetSize(), 1);
  EXPECT_EQ(old.GetChannelSettings().IntergrationTime, 900u);
  EXPECT_EQ(old.GetScannerSettings().TrigrRepeatPulseCount, 5u);
  EXPECT_EQ(old.GetChannelSettings().LaserPowerLinearizTable[0], 9);
  EXPECT_EQ(old.GetChannelSettings().HWImgComprMaxSegmentsPerLine, 5);
  EXPECT_EQ(old.GetScannerSettings().FPGA_CounterPrescaller, 6u);
  EXPECT_EQ(old.GetChannelSettings().DROISkippedFrames, 7u);

  // A version above 2 is refused, not read as the flat list.
  MDeviceInfoKeskD newer;
  EXPECT_FALSE(FromXml(newer, InfoDocument("<K><Version type=\"int\">3</Version></K>"), "K",
                       MDeviceInfoKeskD()));
}

TEST(DeviceInfoBrioD, ThreeChannelsInBothForms) {
  MDeviceInfoBrioD info;
  // The values 10, 11 and 12 differ by channel, so swapped or repeated channels would be noticed.
  for (int i = 0; i < 3; ++i) info.GetChannelSettings(i).VideoWin_x1 = static_cast<USHORT>(10 + i);
  info.GetScannerSettings().SensorInfo = T("brio");
  MDeviceInfoBrioD back;
  ASSERT_TRUE(FromBytes(back, ToBytes(info)));
  EXPECT_EQ(ToBytes(back), ToBytes(info));
  const std::string xml = ToXml(info, "B");
  EXPECT_NE(xml.find("<B>\n<Version type=\"int\">1</Version>\n<ScannerSettings>"),
            std::string::npos);
  EXPECT_NE(xml.find("</ChannelSettings1>\n<ChannelSettings2>"), std::string::npos);
  MDeviceInfoBrioD tagged;
  ASSERT_TRUE(FromXml(tagged, xml, "B", MDeviceInfoBrioD()));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tagged.GetChannelSettings(i).VideoWin_x1, 10 + i);
  MDeviceInfoBrioD refused;
  // This record counts its versions separately: 2 is current for MDeviceInfoKeskD but unknown
  // here.
  EXPECT_FALSE(FromBytes(refused, InfoRecord().U8(2).bytes));
}

// Valid indices are 0 to 2. Reading and writing both raise an exception outside them, and the last
// line checks that the upper limit itself is accepted.
TEST(DeviceInfoBrioD, ChannelIndexOutsideTheThreeRaises) {
  MDeviceInfoBrioD info;
  EXPECT_THROW(info.GetChannelSettings(3), MException);
  EXPECT_THROW(info.GetChannelSettings(-1), MException);
  EXPECT_THROW(info.SetChannelSettings(3, MDeviceInfoDigitalChannel()), MException);
  EXPECT_NO_THROW(info.SetChannelSettings(2, MDeviceInfoDigitalChannel()));
}

// The result is range * percentage / 100, rounded down and held between 0 and the range: 50
// percent of 4095 is 2047.5 and gives 2047. Not-a-number gives 0.
TEST(ChannelPercentages, LaserPower) {
  struct Case {
    double percentage;
    USHORT range, expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& k : {Case{50.0, 4095, 2047}, Case{-5.0, 4095, 0}, Case{150.0, 4095, 4095},
                        Case{100.0, 4095, 4095}, Case{20.0, 4095, 819},
                        // a large percentage does not wrap through 16 bits before the clamp
                        Case{1700.0, 4095, 4095}, Case{1e300, 65535, 65535}, Case{nan, 4095, 0},
                        Case{50.0, 0, 0}}) {
    EXPECT_EQ(LaserPowerFromPercentage(k.percentage, k.range), k.expected) << k.percentage;
  }
  // The way back divides by the same range: 819 / 4095 is 20 percent.
  EXPECT_DOUBLE_EQ(LaserPowerToPercentage(819, 4095), 20.0);
}

// Types 30 and 33 triple the range, while type 3 leaves it alone. The percentage applies to the
// resulting range, so 10 percent of 10000 is 3000 for type 30 but 1000 for type 3.
TEST(ChannelPercentages, Exposure) {
  EXPECT_EQ(ExposureRangeForType(10000, 30), 30000u);
  EXPECT_EQ(ExposureRangeForType(10000, 33), 30000u);
  EXPECT_EQ(ExposureRangeForType(10000, 3), 10000u);
  EXPECT_EQ(ExposureFromPercentage(10.0, 10000, 30), 3000u);
  EXPECT_EQ(ExposureFromPercentage(10.0, 10000, 3), 1000u);
  EXPECT_EQ(ExposureFromPercentage(1.0, 10000, 33), 300u);
  EXPECT_EQ(ExposureFromPercentage(-1.0, 10000, 3), 0u);
  // The clamp comes before the conversion to an integer, which could not hold 1e20.
  EXPECT_EQ(ExposureFromPercentage(1e20, 10000, 3), 10000u);
  // The same tripled range is used on the way back: 3000 of 30000 is 10 percent.
  EXPECT_DOUBLE_EQ(ExposureToPercentage(3000, 10000, 33), 10.0);
}

// Nothing is compared; the test passes if printing copes with the long default tables, an empty
// table and one of 20 entries.
TEST(DeviceInfoDigital, PrintRunsForShortAndLongTables) {
  MDeviceInfoKeskD info;
  info.Print();
  info.GetChannelSettings().IntensityLUT.SetSize(0);
  info.GetChannelSettings().LaserPowerLinearizTable.SetSize(20);
  info.Print();
  MDeviceInfoBrioD().Print();
}

}  // namespace
