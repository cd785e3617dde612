// The scanner measurement and connection settings documents: versions and set flags, the
// converter into the device info (video window, LUT, percentages, trigger polarity), and the
// wrapper documents with their legacy form.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/mexception.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "framework/scandata/mdevicemeasurementsettings.h"
#include "framework/scandata/mdynamicscannersettings.h"
#include "framework/scandata/mkeskdconnectionsettings.h"
#include "framework/scandata/mkeskdmeasurementsettings.h"
#include "framework/scandata/mkeskdmeasurementsettingsconverter.h"
#include "deviceinfo_testsupport.h"

namespace {

using namespace devinfo_test;

// Uses EXPECT because the ASSERT macros need a function that returns void. After a failed write
// the test goes on with whatever text there is.
std::string Xml(const MKeskDMeasurementSettings& s) {
  MOutFilerTaggedXml writer(Root());
  MFilerTagged filer(nullptr, &writer);
  EXPECT_TRUE(s.Write(filer, T("KeskDMeasurementSettings")));
  MString text;
  EXPECT_TRUE(writer.GetDocument(&text));
  return Utf8(text);
}

bool Read(MKeskDMeasurementSettings& s, const std::string& xml) {
  MInFilerTaggedXml reader(T(xml.c_str()), Root());
  MFilerTagged filer(&reader, nullptr);
  return s.Read(filer, T("KeskDMeasurementSettings"), MKeskDMeasurementSettings());
}

// The document with the measurement settings' "Version" set to version and the element tag
// (with its content) removed.
std::string Edit(const std::string& xml, int version, const char* removed = nullptr) {
  std::string out = xml;
  // The search text includes the line break the writer puts between elements, so Edit only works
  // on documents in the form Xml returns. Starting at the outer element matters because nested
  // groups such as the trigger settings have a Version of their own.
  const std::string head = "<KeskDMeasurementSettings>\n<Version type=\"int\">";
  const std::size_t at = out.find(head) + head.size();
  out.replace(at, out.find('<', at) - at, std::to_string(version));
  if (removed != nullptr) {
    // Without a space or '>' at the end, the text matches groups as well as elements with a type
    // attribute. It also matches longer names that start the same way, so the first such element
    // in the document has to be the intended one.
    const std::string open = std::string("<") + removed;
    const std::string close = std::string("</") + removed + ">";
    const std::size_t from = out.find(open);
    std::size_t end = out.find(close, from);
    // An element without content may be closed by "/>" and have no end tag; the 2 covers those two
    // characters.
    end = end == std::string::npos ? out.find("/>", from) + 2 : end + close.size();
    out.erase(from, end - from);
  }
  return out;
}

TEST(KeskDMeasurementSettings, DefaultsAndFlags) {
  MKeskDMeasurementSettings s;
  EXPECT_EQ(s.IntensityLUTType, 3);
  EXPECT_EQ(s.VideoWin_ROIPercentX, 100);
  EXPECT_EQ(s.TrigrSinglePulseWidth_mcs, 6000u);
  EXPECT_EQ(s.HWImgComprFixedThreshold, 96);
  EXPECT_EQ(s.SpotLaserAutoMaxPower, 65535u);
  EXPECT_EQ(s.DLPC_MAX_LP, 4095);
  EXPECT_EQ(s.ExposureRange_us, 10000u);
  for (int i = 0; i < 44; ++i) EXPECT_TRUE(s.IsSet(i)) << i;
  // Flag 44 belongs to the laser profiles. It is clear in a new object and becomes set when a
  // document with the profiles is read.
  EXPECT_FALSE(s.IsSet(44));
  EXPECT_FALSE(s.IsSet(45));
  s.Unset(3);
  // An index far above the flags is passed as well; the call has to return normally.
  s.Unset(99);
  EXPECT_FALSE(s.IsSet(3));
}

TEST(KeskDMeasurementSettings, WrittenDocumentReadsBack) {
  MKeskDMeasurementSettings s;
  s.RowDelay = 17;
  s.DLPC_RSW = 444;
  const std::string xml = Xml(s);
  EXPECT_NE(xml.find("<KeskDMeasurementSettings>\n<Version type=\"int\">6</Version>\n"
                     "<TriggerSettingsFromLocaliser>\n<Version type=\"uint\">5</Version>\n"
                     "<PolarityActiveHigh type=\"bool\">1</PolarityActiveHigh>\n"
                     "<MinTriggerAssertTime_us type=\"uint\">0</MinTriggerAssertTime_us>\n"
                     "</TriggerSettingsFromLocaliser>\n<VideoWin_ROIPercentX type=\"byte\">100"),
            std::string::npos);
  EXPECT_NE(xml.find("<FrameDelay type=\"uint\">8</FrameDelay>\n<TrigrActiveState"),
            std::string::npos);
  EXPECT_NE(xml.find("<DLPC_RSW type=\"uint\">444</DLPC_RSW>"), std::string::npos);
  // The profiles group is written although a new object has flag 44 clear, which is why the flag
  // is set after reading back.
  EXPECT_NE(xml.find("<ExposureRange_us type=\"uint\">10000</ExposureRange_us>\n<LaserProfiles>"),
            std::string::npos);
  MKeskDMeasurementSettings back;
  EXPECT_TRUE(Read(back, xml)) << "a new object's document reads back";
  EXPECT_EQ(back.RowDelay, 17u);
  EXPECT_EQ(back.DLPC_RSW, 444);
  // After reading, flags 0 to 44 are set with the exception of 9. This differs from a new object,
  // where 9 is set and 44 is clear.
  for (int i = 0; i < 45; ++i) EXPECT_EQ(back.IsSet(i), i != 9) << i;
}

TEST(KeskDMeasurementSettings, UnsetMembersAreWrittenAsDefaults) {
  MKeskDMeasurementSettings s;
  // The member holds 9, but with its flag cleared the default 1 is written. The element itself
  // stays in the document, so an unset member does not shorten it.
  s.TrigrRepeatPulseCount = 9;
  s.Unset(15);
  EXPECT_NE(Xml(s).find("<TrigrRepeatPulseCount type=\"uint\">1</TrigrRepeatPulseCount>"),
            std::string::npos);
}

TEST(KeskDMeasurementSettings, OldWindowForm) {
  struct Case {
    int width, height;
    BYTE x, y;
  };
  const std::string base = Xml(MKeskDMeasurementSettings());
  // The percentage is not simply the share of the 600 x 1024 window: a width of 450 gives 100 and
  // not 75, and a height of 370 gives 24 where 380 gives 50. The cases lie on both sides of such
  // steps.
  for (const Case& k : {Case{300, 512, 50, 50}, Case{450, 1024, 100, 100}, Case{600, 370, 100, 24},
                        Case{600, 380, 100, 50}, Case{600, 800, 100, 77}}) {
    std::string xml = Edit(base, 1);
    // Everything from the X percentage up to the LUT type, and so the Y percentage too, is
    // replaced by the four window elements of the old form.
    const std::size_t at = xml.find("<VideoWin_ROIPercentX");
    const std::size_t end = xml.find("<IntensityLUTType");
    xml.replace(at, end - at,
                "<VideoWin_x1 type=\"int\">0</VideoWin_x1><VideoWin_y1 type=\"int\">0</VideoWin_y1>"
                "<VideoWin_W type=\"int\">" + std::to_string(k.width) +
                    "</VideoWin_W><VideoWin_H type=\"int\">" + std::to_string(k.height) +
                    "</VideoWin_H>");
    MKeskDMeasurementSettings s;
    Read(s, xml);
    EXPECT_EQ(s.VideoWin_ROIPercentX, k.x) << k.width;
    EXPECT_EQ(s.VideoWin_ROIPercentY, k.y) << k.height;
    EXPECT_TRUE(s.IsSet(1) && s.IsSet(2));
  }
  // Without VideoWin_H: false, both flags clear, both members unchanged.
  std::string xml = Edit(base, 1);
  const std::size_t at = xml.find("<VideoWin_ROIPercentX");
  xml.replace(at, xml.find("<IntensityLUTType") - at,
              "<VideoWin_x1 type=\"int\">0</VideoWin_x1><VideoWin_y1 type=\"int\">0</VideoWin_y1>"
              "<VideoWin_W type=\"int\">300</VideoWin_W>");
  MKeskDMeasurementSettings s;
  // 33 is not the default of 100, so a read that stored either a converted value or the default
  // would be noticed.
  s.VideoWin_ROIPercentX = 33;
  EXPECT_FALSE(Read(s, xml));
  EXPECT_FALSE(s.IsSet(1) || s.IsSet(2));
  EXPECT_EQ(s.VideoWin_ROIPercentX, 33);
}

TEST(KeskDMeasurementSettings, VersionsAndRequiredGroups) {
  const std::string base = Xml(MKeskDMeasurementSettings());
  MKeskDMeasurementSettings s;
  EXPECT_FALSE(Read(s, Edit(base, 7)));
  // A version above 6 is refused and also clears the flags, including 0 to 43, which were set in
  // the new object.
  for (int i = 0; i < 45; ++i) EXPECT_FALSE(s.IsSet(i)) << i;

  // Version 3 without laser profiles (and without the two ranges) reads true.
  const std::string v3 =
      Edit(Edit(Edit(base, 3, "LaserProfiles"), 3, "LaserPowerRange"), 3, "ExposureRange_us");
  MKeskDMeasurementSettings t;
  EXPECT_TRUE(Read(t, v3));
  EXPECT_FALSE(t.IsSet(44));
  // The inner call removes the profiles, the outer one only writes the version again. Both ranges
  // are still there, so the absent profiles alone make the read fail.
  EXPECT_FALSE(Read(t, Edit(Edit(base, 4, "LaserProfiles"), 4))) << "required from version 4";

  // Version 6 without LaserPowerRange: false, flag 42 clear, later members still read.
  MKeskDMeasurementSettings u;
  EXPECT_FALSE(Read(u, Edit(base, 6, "LaserPowerRange")));
  EXPECT_FALSE(u.IsSet(42));
  EXPECT_TRUE(u.IsSet(43));
  EXPECT_TRUE(u.IsSet(44));
}

TEST(KeskDMeasurementSettings, CopySetValuesNeverCopiesTheTrigger) {
  MKeskDMeasurementSettings other;
  other.UnsetAll();
  other.GetTriggerSettings().SetPolarityActiveHigh(false);
  MKeskDMeasurementSettings from;
  from.RowDelay = 99;
  // The polarity differs from the default and flag 0 is set in the source, yet the target keeps
  // its own polarity and a clear flag. Whoever needs the trigger has to transfer it separately.
  from.GetTriggerSettings().SetPolarityActiveHigh(false);
  MKeskDMeasurementSettings to;
  // With the flags cleared first, a set flag 7 can only come from the copy. Flag 44 stays clear
  // because it is clear in the source as well.
  to.UnsetAll();
  to.CopySetValuesFrom(from);
  EXPECT_EQ(to.RowDelay, 99u);
  EXPECT_TRUE(to.IsSet(7));
  EXPECT_FALSE(to.IsSet(0));
  EXPECT_TRUE(to.GetTriggerSettings().GetPolarityActiveHigh());
  EXPECT_FALSE(to.IsSet(44));
}

// Provides a converter that already holds a device info. Its sensor address, prescaler and table
// size have recognisable values, so the tests can tell what was taken from the held info and what
// from the settings.
class Converter : public ::testing::Test {
 protected:
  Converter() {
    MDeviceInfoKeskD held;
    held.GetScannerSettings().SensorIP = T("10.9.8.7");
    held.GetScannerSettings().FPGA_CounterPrescaller = 1234;
    held.GetChannelSettings().LaserPowerLinearizTable.SetSize(3);
    // The local info ends with the constructor, so the converter has to keep a copy of its own.
    converter.SetDeviceInfo(held);
  }
  MKeskDMeasurementSettingsConverter converter;
};

TEST_F(Converter, VideoWindow) {
  struct Case {
    BYTE x, y;
    USHORT x1, y1, w, h;
  };
  // The full window is 600 x 1024 starting at column 300. At 50 percent, 300 centred columns would
  // start at 450, which moves to 452, a multiple of 4; 512 rows start at 256. At 0 percent a
  // window of 8 x 10 remains, with its first row at (1024 - 10) / 2 = 507. 200 percent counts as
  // 100.
  for (const Case& k : {Case{100, 100, 300, 0, 600, 1024}, Case{50, 50, 452, 256, 300, 512},
                        Case{0, 0, 600, 507, 8, 10}, Case{200, 200, 300, 0, 600, 1024}}) {
    MKeskDMeasurementSettings s;
    s.VideoWin_ROIPercentX = k.x;
    s.VideoWin_ROIPercentY = k.y;
    MDeviceInfoDigitalChannel c;
    ASSERT_TRUE(converter.ComputeVideoWindow(s, c));
    EXPECT_EQ(c.VideoWin_x1, k.x1) << int{k.x};
    EXPECT_EQ(c.VideoWin_y1, k.y1) << int{k.y};
    EXPECT_EQ(c.VideoWin_W, k.w) << int{k.x};
    EXPECT_EQ(c.VideoWin_H, k.h) << int{k.y};
  }
  // Without a device info there is no full window to take a percentage of, so the computation is
  // refused.
  MKeskDMeasurementSettingsConverter empty;
  MDeviceInfoDigitalChannel c;
  EXPECT_FALSE(empty.ComputeVideoWindow(MKeskDMeasurementSettings(), c));
}

TEST_F(Converter, VideoWindowNeverPassesTheFullWindowsEdge) {
  MDeviceInfoKeskD held;
  // The full window ends at 301 + 600 = 901. Its start moves up from 301 to 304, which leaves 597
  // columns, so the width has to shrink to 596 or less to stay a multiple of 4 inside the edge.
  held.GetChannelSettings().VideoWin_x1 = 301;
  held.GetChannelSettings().VideoWin_W = 600;
  converter.SetDeviceInfo(held);
  MKeskDMeasurementSettings s;
  MDeviceInfoDigitalChannel c;
  ASSERT_TRUE(converter.ComputeVideoWindow(s, c));
  EXPECT_EQ(c.VideoWin_x1, 304);
  EXPECT_LE(c.VideoWin_x1 + c.VideoWin_W, 901);
  EXPECT_EQ(c.VideoWin_W % 4, 0);
}

// Replaces the text of the first element named tag.
std::string SetFirst(std::string xml, const char* tag, const char* value) {
  // The space at the end keeps "LaserPower" from matching "LaserPowerRange". The element therefore
  // needs an attribute, which the writer adds as its type.
  const std::string open = std::string("<") + tag + " ";
  const std::size_t at = xml.find('>', xml.find(open)) + 1;
  xml.replace(at, xml.find('<', at) - at, value);
  return xml;
}

TEST_F(Converter, PercentagesOfTheSelectedProfile) {
  struct Case {
    const char* power;
    const char* exposure;
    LONG type;
    USHORT laserPower;
    ULONG integration;
  };
  const std::string base = Xml(MKeskDMeasurementSettings());
  // 20 percent of 4095 is 819; 150 and -3 percent are limited to 4095 and 0. For type 3, 1 percent
  // of the 10000 exposure range is 100, while types 30 and 33 work with three times the range and
  // give 300 for the same percentage.
  for (const Case& k : {Case{"20", "1", 3, 819, 100}, Case{"150", "1", 33, 4095, 300},
                        Case{"-3", "-1", 30, 0, 0}, Case{"100", "100", 30, 4095, 30000}}) {
    MKeskDMeasurementSettings s;
    ASSERT_TRUE(
        Read(s, SetFirst(SetFirst(base, "LaserPower", k.power), "ExposureTime", k.exposure)));
    ASSERT_TRUE(s.IsSet(44)) << k.power;
    MLaserProfileSettings selected;
    s.GetLaserProfiles().GetProfile(s.GetLaserProfiles().GetSelectedProfileName(), selected);
    // The profile keeps 150 or -3 just as the document has them. Limiting happens in the
    // converter, so code that reads a profile directly has to expect values outside 0 to 100.
    ASSERT_EQ(selected.GetLaserPower(), std::stod(k.power)) << "the document's percentage";
    MDeviceInfoKeskD info;
    ASSERT_TRUE(converter.ApplyToDeviceInfo(s, info, k.type));
    EXPECT_EQ(info.GetChannelSettings().LaserPower, k.laserPower) << k.power;
    EXPECT_EQ(info.GetChannelSettings().IntergrationTime, k.integration) << k.exposure;
    EXPECT_EQ(info.GetChannelSettings().DLPCEnabled, selected.GetDLPCEnabled());
  }
}

TEST_F(Converter, SetMembersTransferAndTheScannersOwnConfigurationStays) {
  MKeskDMeasurementSettings s;
  s.IntensityGain01234 = 3;
  // Contradicts the polarity set on the next line on purpose: when both are present, the trigger
  // settings decide and the state becomes true.
  s.TrigrActiveState = false;
  s.GetTriggerSettings().SetPolarityActiveHigh(true);
  // The value needs 17 bits. The device info keeps the low 16, so 0x12FFF arrives as 0x2FFF
  // without an error.
  s.LaserPowerRange = 0x12FFF;
  s.IntensityLUTType = 0;
  MDeviceInfoKeskD info;
  ASSERT_TRUE(converter.ApplyToDeviceInfo(s, info, 3));
  const MDeviceInfoDigitalChannel& c = info.GetChannelSettings();
  EXPECT_EQ(c.IntensityGain0, 3);
  EXPECT_EQ(c.IntensityGain3, 3);
  EXPECT_EQ(c.LaserPowerRange, 0x2FFF) << "the low 16 bits";
  EXPECT_EQ(c.IntensityLUT[300], 255) << "type 0 LUT";
  EXPECT_TRUE(info.GetScannerSettings().TrigrActiveState) << "the trigger polarity wins";
  // The info passed in was new and the settings contain none of these three values, so they can
  // only come from the info held by the converter.
  EXPECT_EQ(Utf8(info.GetScannerSettings().SensorIP), "10.9.8.7");
  EXPECT_EQ(info.GetScannerSettings().FPGA_CounterPrescaller, 1234u);
  EXPECT_EQ(c.LaserPowerLinearizTable.GetSize(), 3);

  MKeskDMeasurementSettings odd;
  // An unknown type does not make the conversion fail. Entry 300 was 255 after the first
  // conversion and is 75 now, so the held table replaces what the target contained.
  odd.IntensityLUTType = 5;
  ASSERT_TRUE(converter.ApplyToDeviceInfo(odd, info, 3));
  EXPECT_EQ(info.GetChannelSettings().IntensityLUT[300], 75) << "the held LUT stays";
}

TEST_F(Converter, MissingSelectedProfileRaises) {
  MKeskDMeasurementSettings s;
  // Reading a document sets flag 44, so the converter goes on to look for the selected profile. In
  // the empty list there is none, and this case raises an exception instead of returning false.
  ASSERT_TRUE(Read(s, Xml(MKeskDMeasurementSettings())));
  MLaserProfileSettingsList list;
  list.Clear();
  s.GetLaserProfiles() = list;
  MDeviceInfoKeskD info;
  EXPECT_THROW(converter.ApplyToDeviceInfo(s, info, 3), MException);
}

TEST(IntensityLut, TypesAndTheBuiltInCurve) {
  MArray<BYTE> lut;
  ASSERT_TRUE(MKeskDMeasurementSettingsConverter::BuildIntensityLut(lut, 3));
  ASSERT_EQ(lut.GetSize(), 1024);
  // Pairs of input level and expected output. The curve maps 1024 levels to a byte; the entries
  // 944 and 945 fix the place where it first reaches 255.
  const int samples[][2] = {{0, 0},     {1, 1},     {2, 1},     {4, 3},     {8, 6},
                            {16, 11},   {32, 22},   {64, 43},   {96, 62},   {128, 81},
                            {192, 113}, {256, 142}, {320, 166}, {384, 187}, {448, 204},
                            {512, 218}, {576, 229}, {640, 238}, {704, 244}, {768, 249},
                            {832, 252}, {896, 254}, {944, 254}, {945, 255}, {1023, 255}};
  for (const auto& s : samples) EXPECT_EQ(lut[s[0]], s[1]) << s[0];
  // The samples leave gaps, so the table is also required never to fall from one level to the
  // next.
  for (int i = 1; i < 1024; ++i) ASSERT_GE(lut[i], lut[i - 1]) << i;
  ASSERT_TRUE(MKeskDMeasurementSettingsConverter::BuildIntensityLut(lut, 1));
  // The expected values agree with half the level, rounded down: 510 and 511 both give 255, and
  // 100 gives 50.
  EXPECT_EQ(lut[511], 255);
  EXPECT_EQ(lut[510], 255);
  EXPECT_EQ(lut[100], 50);
  ASSERT_TRUE(MKeskDMeasurementSettingsConverter::BuildIntensityLut(lut, 2));
  EXPECT_EQ(lut[1023], 255);
  MArray<BYTE> small(2);
  small[0] = 9;
  // An unknown type must be refused before the array is touched: it keeps its two entries and is
  // not resized to 1024.
  EXPECT_FALSE(MKeskDMeasurementSettingsConverter::BuildIntensityLut(small, -1));
  EXPECT_EQ(small.GetSize(), 2);
  EXPECT_EQ(small[0], 9);
}

TEST(FacetSettings, DocumentRoundTripAndLegacyForm) {
  MScanningMeasurementFacetSettings facet;
  facet.GetMeasurementSettings().FrameDelay = 21;
  MOutFilerTaggedXml writer(Root());
  MFilerTagged out(nullptr, &writer);
  ASSERT_TRUE(facet.Write(out, T("ScanningMeasurementFacetSettings")));
  MString text;
  ASSERT_TRUE(writer.GetDocument(&text));
  const std::string xml = Utf8(text);
  // The facet and the device settings inside it each carry their own version 1, independent of the
  // version 6 of the measurement settings further in.
  EXPECT_NE(xml.find("<ScanningMeasurementFacetSettings>\n<Version type=\"int\">1</Version>\n"
                     "<DeviceMeasurementSettings>\n<Version type=\"int\">1</Version>\n"
                     "<ProcessingSettings>"),
            std::string::npos);
  MScanningMeasurementFacetSettings back;
  ASSERT_TRUE(ReadScanningMeasurementFacetSettings(text, back));
  EXPECT_EQ(back.GetMeasurementSettings().FrameDelay, 21u);

  MString processing;
  ASSERT_TRUE(FacetSettingsXmlToProcessingSettingsXml(text, processing));
  EXPECT_EQ(Utf8(processing).find("<ProcessingSettings>") != std::string::npos, true);

  MKeskDMeasurementSettings legacyPart;
  legacyPart.FrameDelay = 5;
  MScanningMeasurementFacetSettings legacy;
  // The legacy form is the measurement settings element directly under the root, without the facet
  // and device wrappers.
  ASSERT_TRUE(ReadScanningMeasurementFacetSettings(T(Xml(legacyPart).c_str()), legacy));
  EXPECT_EQ(legacy.GetMeasurementSettings().FrameDelay, 5u);

  MScanningMeasurementFacetSettings none;
  // A well-formed document with neither the facet nor the legacy element counts as a failed read,
  // not as default settings.
  EXPECT_FALSE(ReadScanningMeasurementFacetSettings(T(InfoDocument("<X/>").c_str()), none));
}

TEST_F(Converter, DeviceInfoDocuments) {
  MScanningMeasurementFacetSettings facet;
  facet.GetMeasurementSettings().RowDelay = 44;
  MOutFilerTaggedXml writer(Root());
  MFilerTagged out(nullptr, &writer);
  ASSERT_TRUE(facet.Write(out, T("ScanningMeasurementFacetSettings")));
  MString text;
  ASSERT_TRUE(writer.GetDocument(&text));
  MString infoXml;
  // The row delay of 44 passes through both documents: from the facet settings into the device
  // info text, and from there into a second converter that had no info before.
  ASSERT_TRUE(converter.MeasurementSettingsXmlToDeviceInfoXml(text, infoXml, 3));
  MKeskDMeasurementSettingsConverter second;
  ASSERT_TRUE(second.SetDeviceInfoXml(infoXml));
  EXPECT_EQ(second.GetDeviceInfo()->GetChannelSettings().RowDelay, 44u);
  // The document has no device info in it. A failed call must not discard the info from the
  // earlier one, so the converter stays usable.
  EXPECT_FALSE(second.SetDeviceInfoXml(T(InfoDocument("<Nothing/>").c_str())));
  EXPECT_EQ(second.GetDeviceInfo()->GetChannelSettings().RowDelay, 44u) << "previous one kept";
  MKeskDMeasurementSettingsConverter empty;
  EXPECT_FALSE(empty.MeasurementSettingsXmlToDeviceInfoXml(text, infoXml, 3));
}

TEST(KeskDConnectionSettings, VersionsAndAddressCheck) {
  struct Case {
    const char* body;
    bool ok;
    const char* address;
  };
  // A document without a version is accepted like version 1, while version 2 is refused. The whole
  // text has to be an address: a number above 255, only three parts or extra text after a valid
  // address fail, and the object then holds its default.
  for (const Case& k :
       {Case{"<ServerIP type=\"string\">10.0.0.1</ServerIP>", true, "10.0.0.1"},
        Case{"<Version type=\"int\">1</Version><ServerIP type=\"string\">1.2.3.4</ServerIP>", true,
             "1.2.3.4"},
        Case{"<Version type=\"int\">2</Version><ServerIP type=\"string\">1.2.3.4</ServerIP>", false,
             "192.168.1.70"},
        Case{"<Version type=\"int\">1</Version>", false, "192.168.1.70"},
        Case{"<ServerIP type=\"string\">1.2.3.4; rm -rf /</ServerIP>", false, "192.168.1.70"},
        Case{"<ServerIP type=\"string\">256.1.1.1</ServerIP>", false, "192.168.1.70"},
        Case{"<ServerIP type=\"string\">1.2.3</ServerIP>", false, "192.168.1.70"}}) {
    MInFilerTaggedXml reader(T(InfoDocument(std::string("<C>") + k.body + "</C>").c_str()), Root());
    MFilerTagged filer(&reader, nullptr);
    MKeskDConnectionSettings s;
    EXPECT_EQ(s.Read(filer, T("C"), MKeskDConnectionSettings()), k.ok) << k.body;
    EXPECT_EQ(Utf8(s.GetServerIP()), k.address) << k.body;
  }
  MKeskDConnectionSettings s;
  // Null is accepted and stored as an empty string; it does not bring back the default address.
  s.SetServerIP(nullptr);
  EXPECT_EQ(s.GetServerIP().GetLength(), 0);
}

TEST(DynamicScannerSettings, BinaryForm) {
  MDynamicScannerSettings s;
  s.SetDLPC(true);
  s.SetRSW(12);
  // The record is a version byte of 1, the flag as one byte and the number as a 32-bit integer.
  EXPECT_EQ(ToBytes(s), InfoRecord().U8(1).U8(1).I32(12).bytes);
  MDynamicScannerSettings back;
  ASSERT_TRUE(FromBytes(back, ToBytes(s)));
  EXPECT_EQ(back.GetRSW(), 12);
  // The version is the only thing wrong with this record. The number must remain 12, so nothing
  // after an unknown version may be taken over.
  EXPECT_FALSE(FromBytes(back, InfoRecord().U8(2).U8(0).I32(1).bytes));
  EXPECT_EQ(back.GetRSW(), 12);
}

}  // namespace
