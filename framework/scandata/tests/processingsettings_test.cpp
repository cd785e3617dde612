// The processing settings: the built-in default document, the tagged forms with their older
// versions and adjusting steps, and the binary forms with hand-written records.
#include "framework/scandata/mprocessingsettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/tests/support/testfiler.h"
#include "support/settingsfilers.h"

namespace {

using settings_test::Document;
using settings_test::OneLine;
using settings_test::T;
using settings_test::WrittenDocument;
using settings_test::XmlReader;
using Bytes = std::vector<std::uint8_t>;

// The lowest MinReflectivity that a tagged read leaves in place. Version 1 forms, tagged and
// binary, set it as the fixed lower limit.
constexpr double kMinReflectivity = 1.9185756494378574e-05;

// Little-endian record builder for hand-written binary forms.
class SettingsRecord {
 public:
  // Each appending method returns the record itself, so a whole layout can be written as one chain
  // in field order.
  SettingsRecord& Byte(std::uint8_t b) { m_bytes.push_back(b); return *this; }
  SettingsRecord& Short(std::int16_t v) { return Put(&v, 2); }
  SettingsRecord& UShort(std::uint16_t v) { return Put(&v, 2); }
  SettingsRecord& Long(std::int32_t v) { return Put(&v, 4); }
  SettingsRecord& Double(double v) { return Put(&v, 8); }
  // This returns a reference into the record. With a temporary record it is valid only until the
  // end of the full expression, so callers copy it or pass it straight to a function.
  const Bytes& Get() const { return m_bytes; }

 private:
  // Copies the value as it lies in memory, with no padding between fields. The little-endian order
  // therefore comes from the machine the tests run on, not from a conversion here.
  SettingsRecord& Put(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
    return *this;
  }
  Bytes m_bytes;
};

template <class T>
Bytes WriteSettingsBytes(const T& value, bool* result = nullptr) {
  // The bytes are returned whether or not the write succeeded. A caller that cares about success
  // has to pass result, which may be left null.
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  const bool ok = value.WriteBinary(filer);
  if (result != nullptr) *result = ok;
  return out.Bytes();
}

template <class T>
bool ReadSettingsBytes(T& value, const Bytes& bytes) {
  // The number of bytes read is not reported. Tests that check it build their own TestInFiler and
  // ask for its Position.
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  return value.ReadBinary(filer);
}

// The legacy block of the weighed-average form at its defaults, then UseArea.
SettingsRecord& LegacyBlockAndUseArea(SettingsRecord& r, bool useArea) {
  // The block is five single bytes and three 16-bit values, 11 bytes, and UseArea adds one more.
  // The bool is stored as 0 or 1.
  return r.Byte(0).Byte(30).Byte(0).Byte(0).Byte(0).UShort(10).UShort(15).UShort(6).Byte(useArea);
}

TEST(ProcessingSettingsDefaults, BuiltInDocumentValues) {
  const MProcessingSettings p = GetDefaultProcessingSettings();
  const MInterpolatorSettings& i = p.GetInterpolatorSettings();
  // Several values here differ from those a default-constructed object writes, such as MinRange 2
  // against 1 and BorderDistance 0.51 against 0.5. They show that the document was really applied.
  EXPECT_EQ(i.GetMultiplePeakDetectionSettings().KernelWidth, 11);
  EXPECT_EQ(i.GetMultiplePeakDetectionSettings().WindowSizeColumns, 7);
  EXPECT_EQ(i.GetMultiplePeakDetectionSettings().BlackLevelOffset, 0.2);
  EXPECT_EQ(i.GetReflectionFilterSettings().BorderWindowSizeX, 16);
  EXPECT_TRUE(i.GetImageInterpolatorSettings().Speckle.Enable);
  EXPECT_EQ(i.GetColumnInterpolatorSettings().MinRange, 2);
  // This is 80 degrees in radians, the unit in which the member is held.
  EXPECT_EQ(i.GetSpoilerSettings().Angle, 1.3962634015954636);
  EXPECT_EQ(i.GetSpoilerSettings().BorderDistance, 0.51);
  EXPECT_EQ(i.GetSpoilerSettings().CosOrientAngle, 0.258819);
  // The document's rounded 1.91858e-05 lies just above kMinReflectivity, so the lower limit leaves
  // it as it is.
  EXPECT_EQ(i.GetImageInterpolatorSettings().MinReflectivity, 1.91858e-05);
  EXPECT_FALSE(p.GetFilterSettings().GetSpeckle3DSettings().DynamicWindow);
  EXPECT_EQ(p.GetFilterSettings().GetSpeckle3DSettings().Degree, 1);
  // Values the document holds at their constructor defaults.
  EXPECT_EQ(i.GetColumnInterpolatorSettings().MinThreshold, 50);
  EXPECT_EQ(i.GetColumnInterpolatorSettings().DoublePeakFilter, 0.6);
  EXPECT_EQ(i.GetReflectionFilterSettings().KnotStripeWidthTolerance, 0.9);
  EXPECT_EQ(p.GetFilterSettings().GetSpeckle3DSettings().NoiseLevel, 0.5);
}

TEST(ProcessingSettingsDefaults, BuiltInDocumentReadsCompletely) {
  MProcessingSettings p;
  const MProcessingSettings defaults;
  XmlReader reader(settings_test::Utf8(GetDefaultProcessingSettingsText()));
  ASSERT_TRUE(reader.IsValid());
  // Read returns false when a required entry is missing, even though the default fills the gap. A
  // true result therefore says more than correct values would.
  EXPECT_TRUE(p.Read(reader.Filer(), T("ProcessingSettings"), defaults));
}

TEST(ProcessingSettingsTagged, SpoilerGroupText) {
  const MSpoilerSettings s;
  bool ok = false;
  const std::string text =
      OneLine(WrittenDocument([&](MFilerTagged& f) { return s.Write(f, T("OtherSettings")); }, &ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, Document("<OtherSettings>"
                           "<AR type=\"bool\">0</AR>"
                           "<Geom type=\"int\">1</Geom>"
                           "<Scale type=\"float\">4.000000000000000e+000</Scale>"
                           "<NumGeneration type=\"int\">0</NumGeneration>"
                           "<Angle type=\"float\">8.000000000000000e+001</Angle>"
                           "<BorderDistance type=\"float\">5.000000000000000e-001</BorderDistance>"
                           "<CosOrientAngle type=\"float\">2.588190451025207e-001</CosOrientAngle>"
                           "</OtherSettings>"));
}

TEST(ProcessingSettingsTagged, ImageInterpolatorGroupText) {
  const MImageInterpolatorSettings s;
  // The version comes first because it decides how the reflectivity entries are read. With 16
  // significant digits MinReflectivity is written slightly below kMinReflectivity, and the lower
  // limit applied on reading brings it back to the exact value.
  const std::string text = OneLine(
      WrittenDocument([&](MFilerTagged& f) { return s.Write(f, T("ImageInterpolatorSettings")); }));
  EXPECT_EQ(text, Document("<ImageInterpolatorSettings>"
                           "<Version type=\"int\">4</Version>"
                           "<Smooth type=\"float\">0.000000000000000e+000</Smooth>"
                           "<PerspectiveOnly type=\"int\">0</PerspectiveOnly>"
                           "<SpeckleSettings>"
                           "<Enable type=\"bool\">0</Enable>"
                           "<AutomaticDegree type=\"bool\">1</AutomaticDegree>"
                           "<Degree type=\"byte\">1</Degree>"
                           "<WindowSize type=\"byte\">9</WindowSize>"
                           "<NoiseLevel type=\"float\">1.000000000000000e-001</NoiseLevel>"
                           "<DeltaMax type=\"float\">1.000000000000000e-001</DeltaMax>"
                           "</SpeckleSettings>"
                           "<MinReflectivity type=\"float\">1.918575649437857e-005</MinReflectivity>"
                           "<MaxReflectivity type=\"float\">2.550000000000000e+002</MaxReflectivity>"
                           "<NoClipping type=\"bool\">1</NoClipping>"
                           "</ImageInterpolatorSettings>"));
}

TEST(ProcessingSettingsTagged, ColumnInterpolatorGroupTextHasNoDynamicBlackLevel) {
  const MColumnInterpolatorWeighedAverageSettings s;
  // DynamicBlackLevel is still accepted on reading but is no longer written, so old documents load
  // and new ones lack it.
  const std::string text = OneLine(
      WrittenDocument([&](MFilerTagged& f) { return s.Write(f, T("MaxIntensitySettings")); }));
  EXPECT_EQ(text, Document("<MaxIntensitySettings>"
                           "<MinThreshold type=\"byte\">50</MinThreshold>"
                           "<TruePeak type=\"bool\">1</TruePeak>"
                           "<DoublePeakFilter type=\"float\">6.000000000000000e-001</DoublePeakFilter>"
                           "<DoublePeakDistance type=\"int\">5</DoublePeakDistance>"
                           "<MinRange type=\"int\">1</MinRange>"
                           "<Columns type=\"int\">5</Columns>"
                           "<BlackLevelOffset type=\"float\">1.000000000000000e-001</BlackLevelOffset>"
                           "<UseArea type=\"bool\">0</UseArea>"
                           "<BackgroundRemovalType type=\"byte\">0</BackgroundRemovalType>"
                           "</MaxIntensitySettings>"));
}

TEST(ProcessingSettingsTagged, ChangedValuesRoundTrip) {
  MProcessingSettings p;
  MInterpolatorSettings& i = p.GetInterpolatorSettings();
  // Reading makes even column counts and window sizes odd, so the odd values 9 and 13 are chosen
  // to come back unchanged.
  i.GetColumnInterpolatorSettings().Columns = 9;
  i.GetColumnInterpolatorSettings().BackgroundRemovalType = 3;
  i.GetImageInterpolatorSettings().Smooth = 1.25;
  i.GetImageInterpolatorSettings().Speckle.WindowSize = 13;
  i.GetSpoilerSettings().Geom = 4;
  i.GetMultiplePeakDetectionSettings().SlopeThreshold = 2.5;
  i.GetReflectionFilterSettings().MaxInterSegmentDist = 17;
  p.GetFilterSettings().GetSpeckle3DSettings().C1Gap = 0.75;
  bool ok = false;
  const std::string text =
      WrittenDocument([&](MFilerTagged& f) { return p.Write(f, T("ProcessingSettings")); }, &ok);
  ASSERT_TRUE(ok);
  XmlReader reader(text);
  MProcessingSettings q;
  ASSERT_TRUE(q.Read(reader.Filer(), T("ProcessingSettings"), MProcessingSettings()));
  const MInterpolatorSettings& j = q.GetInterpolatorSettings();
  EXPECT_EQ(j.GetColumnInterpolatorSettings().Columns, 9);
  EXPECT_EQ(j.GetColumnInterpolatorSettings().BackgroundRemovalType, 3);
  EXPECT_EQ(j.GetImageInterpolatorSettings().Smooth, 1.25);
  EXPECT_EQ(j.GetImageInterpolatorSettings().Speckle.WindowSize, 13);
  EXPECT_EQ(j.GetSpoilerSettings().Geom, 4);
  // The angle goes from radians to degrees in the text and back, which can cost the last digits.
  // Values such as 1.25 and 0.75 are exact and can be compared with ==.
  EXPECT_NEAR(j.GetSpoilerSettings().Angle, 1.3962634015954636, 1e-14);
  EXPECT_EQ(j.GetMultiplePeakDetectionSettings().SlopeThreshold, 2.5);
  EXPECT_EQ(j.GetReflectionFilterSettings().MaxInterSegmentDist, 17);
  EXPECT_EQ(q.GetFilterSettings().GetSpeckle3DSettings().C1Gap, 0.75);
}

TEST(ProcessingSettingsTagged, InterpolatorVersion1KeepsLaterGroups) {
  MInterpolatorSettings s;
  // These values are set beforehand so that keeping them can be told apart from reading the
  // document or taking defaults.
  s.GetMultiplePeakDetectionSettings().KernelWidth = 21;
  s.GetReflectionFilterSettings().MinPeakWidth = 9;
  const std::string doc = Document(
      "<InterpolatorSettings><Version type=\"int\">1</Version>"
      "<MaxIntensitySettings/><ImageInterpolatorSettings/><OtherSettings/>"
      "<MultiplePeakDetectionSettings><KernelWidth type=\"int\">3</KernelWidth>"
      "</MultiplePeakDetectionSettings></InterpolatorSettings>");
  XmlReader reader(doc);
  // The result is false because the three groups that version 1 does read are empty, so their
  // values are missing.
  EXPECT_FALSE(s.Read(reader.Filer(), T("InterpolatorSettings"), MInterpolatorSettings()));
  // The document holds a KernelWidth of 3, but version 1 does not read that group. The 21 set
  // above stays.
  EXPECT_EQ(s.GetMultiplePeakDetectionSettings().KernelWidth, 21);
  EXPECT_EQ(s.GetReflectionFilterSettings().MinPeakWidth, 9);
}

// One adjusting case: the group to read, the member to look at and its value after the read. The
// members have different integer types, so the result is widened to LONG.
struct AdjustCase {
  const char* body;
  const char* what;
  LONG expected;
};

LONG AdjustedValue(const AdjustCase& c) {
  XmlReader reader(Document(c.body));
  // Converted to std::string because == on two char pointers would compare addresses rather than
  // text.
  const std::string what = c.what;
  if (what == "Columns") {
    MColumnInterpolatorWeighedAverageSettings s;
    // The result is ignored because each body holds a single entry and the others are missing.
    // Passing s as its own default leaves those at their constructor values.
    s.Read(reader.Filer(), T("MaxIntensitySettings"), s);
    return s.Columns;
  }
  if (what == "KernelWidth") {
    MMultiplePeakDetectionSettings s;
    s.Read(reader.Filer(), T("MultiplePeakDetectionSettings"), s);
    return s.KernelWidth;
  }
  MSpeckleSettings s;
  s.Read(reader.Filer(), T("SpeckleSettings"), s);
  // Any name other than the three compared here ends up as WindowSize. A new member in the table
  // needs its own branch.
  return what == "Degree" ? s.Degree : s.WindowSize;
}

TEST(ProcessingSettingsTagged, AdjustingStepsAfterRead) {
  // Columns becomes odd and at least 1: 4 gives 5, and -3 gives 1 although it is odd already.
  // KernelWidth becomes odd with no lower bound, so -4 gives -3. Degree is held to the range 1 to
  // 2, and an even WindowSize goes up by one, 8 to 9.
  const AdjustCase cases[] = {
      {"<MaxIntensitySettings><Columns type=\"int\">4</Columns></MaxIntensitySettings>", "Columns", 5},
      {"<MaxIntensitySettings><Columns type=\"int\">0</Columns></MaxIntensitySettings>", "Columns", 1},
      {"<MaxIntensitySettings><Columns type=\"int\">-3</Columns></MaxIntensitySettings>", "Columns", 1},
      {"<MaxIntensitySettings><Columns type=\"int\">7</Columns></MaxIntensitySettings>", "Columns", 7},
      {"<MultiplePeakDetectionSettings><KernelWidth type=\"int\">10</KernelWidth>"
       "</MultiplePeakDetectionSettings>", "KernelWidth", 11},
      {"<MultiplePeakDetectionSettings><KernelWidth type=\"int\">-4</KernelWidth>"
       "</MultiplePeakDetectionSettings>", "KernelWidth", -3},
      {"<SpeckleSettings><Degree type=\"byte\">0</Degree></SpeckleSettings>", "Degree", 1},
      {"<SpeckleSettings><Degree type=\"byte\">5</Degree></SpeckleSettings>", "Degree", 2},
      {"<SpeckleSettings><WindowSize type=\"byte\">8</WindowSize></SpeckleSettings>", "WindowSize", 9},
  };
  for (const AdjustCase& c : cases) EXPECT_EQ(AdjustedValue(c), c.expected) << c.body;
}

TEST(ProcessingSettingsTagged, AdjustingStepsRunEvenWhenTheGroupIsMissing) {
  MColumnInterpolatorWeighedAverageSettings s;
  // Target and default both hold 6, so the result is the same whichever of them is kept. The
  // change to 7 can only come from the adjusting step, which runs although Read returns false.
  s.Columns = 6;
  MColumnInterpolatorWeighedAverageSettings d;
  d.Columns = 6;
  XmlReader reader(Document("<Other/>"));
  EXPECT_FALSE(s.Read(reader.Filer(), T("MaxIntensitySettings"), d));
  EXPECT_EQ(s.Columns, 7);
}

TEST(ProcessingSettingsTagged, TrackingWindowRaisesMinPeakDistance) {
  XmlReader reader(Document("<ReflectionFilterSettings>"
                            "<TrackingWindowX type=\"int\">3</TrackingWindowX>"
                            "<TrackingWindowZ type=\"float\">5</TrackingWindowZ>"
                            "<MinPeakDistance type=\"float\">4</MinPeakDistance>"
                            "</ReflectionFilterSettings>"));
  MReflectionFilterSettings s;
  // The result is false because the group lacks the other entries, yet the values are still
  // adjusted.
  EXPECT_FALSE(s.Read(reader.Filer(), T("ReflectionFilterSettings"), MReflectionFilterSettings()));
  // MinPeakDistance may not be less than TrackingWindowZ: the 4 in the document is raised to 5.
  // TrackingWindowX, which is 3, has no part in this.
  EXPECT_EQ(s.MinPeakDistance, 5.0);
}

std::string ImageGroup(int version, const std::string& reflectivities, const char* noClipping) {
  // The smoothing value of -1 is out of range on purpose, so a read has something to raise to 0.
  // The caller supplies the reflectivity and NoClipping elements, which lets a test leave one out
  // or change it.
  return Document("<ImageInterpolatorSettings><Version type=\"int\">" + std::to_string(version) +
                  "</Version><Smooth type=\"float\">-1</Smooth>"
                  "<PerspectiveOnly type=\"int\">1</PerspectiveOnly><SpeckleSettings>"
                  "<Enable type=\"bool\">1</Enable><AutomaticDegree type=\"bool\">1</AutomaticDegree>"
                  "<Degree type=\"byte\">1</Degree><WindowSize type=\"byte\">9</WindowSize>"
                  "<NoiseLevel type=\"float\">0.1</NoiseLevel><DeltaMax type=\"float\">0.1</DeltaMax>"
                  "</SpeckleSettings>" +
                  reflectivities + noClipping + "</ImageInterpolatorSettings>");
}

TEST(ProcessingSettingsTagged, ImageInterpolatorClampsLimits) {
  XmlReader reader(ImageGroup(4,
                              "<MinReflectivity type=\"float\">0</MinReflectivity>"
                              "<MaxReflectivity type=\"float\">300</MaxReflectivity>",
                              "<NoClipping type=\"bool\">0</NoClipping>"));
  MImageInterpolatorSettings s;
  // Bringing a value into range does not count as a failure. Smooth goes from -1 to 0,
  // MinReflectivity from 0 up to kMinReflectivity and MaxReflectivity from 300 down to 255, and
  // Read still returns true.
  EXPECT_TRUE(s.Read(reader.Filer(), T("ImageInterpolatorSettings"), MImageInterpolatorSettings()));
  EXPECT_EQ(s.Smooth, 0.0);
  EXPECT_EQ(s.MinReflectivity, kMinReflectivity);
  EXPECT_EQ(s.MaxReflectivity, 255.0);
  EXPECT_FALSE(s.NoClipping);
  EXPECT_EQ(s.PerspectiveOnly, 1);
  EXPECT_TRUE(s.Speckle.Enable);
}

// The reflectivity tags of versions 2 and 3 hold a space, so they live in .cfg files only.
std::string ImageGroupCfg(int version) {
  // The text has no NoClipping entry, so the reader has to get that member from elsewhere. The
  // speckle group is complete, which keeps missing entries from affecting the result.
  return "BEGIN GROUP: ImageInterpolatorSettings\n"
         "\tVersion: " + std::to_string(version) + "\n"
         "\tSmooth: 0.5\n"
         "\tPerspectiveOnly: 0\n"
         "\tBEGIN GROUP: SpeckleSettings\n"
         "\t\tEnable: 1\n\t\tAutomaticDegree: 1\n\t\tDegree: 1\n\t\tWindowSize: 9\n"
         "\t\tNoiseLevel: 0.1\n\t\tDeltaMax: 0.1\n"
         "\tEND GROUP\n"
         "\tMin Reflectivity: 2\n"
         "\tMax Reflectivity: 20\n"
         "END GROUP\n";
}

TEST(ProcessingSettingsTagged, ImageInterpolatorVersion3ReflectivityTags) {
  MImageInterpolatorSettings d;
  // A default-constructed object has NoClipping true, so false can only come from this default
  // object.
  d.NoClipping = false;
  settings_test::CfgReader reader(ImageGroupCfg(3));
  MImageInterpolatorSettings s;
  // NoClipping is not expected before version 4, so its absence does not make the result false.
  EXPECT_TRUE(s.Read(reader.Filer(), T("ImageInterpolatorSettings"), d));
  EXPECT_EQ(s.Smooth, 0.5);
  EXPECT_TRUE(s.Speckle.Enable);
  EXPECT_EQ(s.MinReflectivity, 2.0);
  EXPECT_EQ(s.MaxReflectivity, 20.0);
  EXPECT_FALSE(s.NoClipping) << "taken from the default before version 4";
}

TEST(ProcessingSettingsTagged, ImageInterpolatorVersion1FixedLimits) {
  MImageInterpolatorSettings d;
  d.NoClipping = false;
  XmlReader reader(ImageGroup(1,
                              "<MinReflectivity type=\"float\">2</MinReflectivity>"
                              "<MaxReflectivity type=\"float\">20</MaxReflectivity>",
                              ""));
  MImageInterpolatorSettings s;
  // The entries 2 and 20 are in the document, but version 1 does not take them and sets the limits
  // to kMinReflectivity and 255. The return value is left unchecked.
  s.Read(reader.Filer(), T("ImageInterpolatorSettings"), d);
  EXPECT_EQ(s.MinReflectivity, kMinReflectivity);
  EXPECT_EQ(s.MaxReflectivity, 255.0);
  EXPECT_FALSE(s.NoClipping);
}

TEST(ProcessingSettingsTagged, MissingMaxReflectivityTakesTheDefault) {
  XmlReader reader(ImageGroup(4, "<MinReflectivity type=\"float\">2</MinReflectivity>",
                              "<NoClipping type=\"bool\">1</NoClipping>"));
  MImageInterpolatorSettings s;
  // The old value of 100 must not survive. A missing entry is replaced by the default, 255, and
  // not by what the target held.
  s.MaxReflectivity = 100;
  // One missing entry makes the result false but does not stop the read: NoClipping comes after
  // the gap and is still taken.
  EXPECT_FALSE(s.Read(reader.Filer(), T("ImageInterpolatorSettings"), MImageInterpolatorSettings()));
  EXPECT_EQ(s.MinReflectivity, 2.0);
  EXPECT_EQ(s.MaxReflectivity, 255.0);
  EXPECT_TRUE(s.NoClipping) << "later members are still read";
}

TEST(ProcessingSettingsTagged, AngleInDegreesHeldInRadians) {
  XmlReader reader(Document("<OtherSettings><AR type=\"bool\">1</AR><Geom type=\"int\">1</Geom>"
                            "<Scale type=\"float\">4</Scale><NumGeneration type=\"int\">0</NumGeneration>"
                            "<Angle type=\"float\">90</Angle>"
                            "<BorderDistance type=\"float\">0.5</BorderDistance>"
                            "<CosOrientAngle type=\"float\">0.25</CosOrientAngle></OtherSettings>"));
  MSpoilerSettings s;
  ASSERT_TRUE(s.Read(reader.Filer(), T("OtherSettings"), MSpoilerSettings()));
  // 90 degrees is pi / 2 = 1.5707963267948966 radians. The text checked below has 90 again, so the
  // conversion happens on both sides of the tagged form.
  EXPECT_EQ(s.Angle, 1.5707963267948966);
  EXPECT_TRUE(s.AR);
  const std::string text =
      WrittenDocument([&](MFilerTagged& f) { return s.Write(f, T("OtherSettings")); });
  EXPECT_NE(text.find("<Angle type=\"float\">9.000000000000000e+001</Angle>"), std::string::npos);
}

TEST(ProcessingSettingsTagged, MissingAngleTakesTheDefaultsAngle) {
  MSpoilerSettings d;
  // The default is in radians, like the member. If it were treated as degrees the result would be
  // about 0.0087 instead of 0.5.
  d.Angle = 0.5;
  XmlReader reader(Document("<OtherSettings/>"));
  MSpoilerSettings s;
  EXPECT_FALSE(s.Read(reader.Filer(), T("OtherSettings"), d));
  EXPECT_NEAR(s.Angle, 0.5, 1e-15);
}

TEST(ProcessingSettingsTagged, DynamicBlackLevelIsReadAndDropped) {
  const std::string withIt =
      "<MaxIntensitySettings><MinThreshold type=\"byte\">40</MinThreshold>"
      "<TruePeak type=\"bool\">0</TruePeak><DoublePeakFilter type=\"float\">0.5</DoublePeakFilter>"
      "<DoublePeakDistance type=\"int\">4</DoublePeakDistance>"
      "<DynamicBlackLevel type=\"float\">0.3</DynamicBlackLevel>"
      "<MinRange type=\"int\">3</MinRange><Columns type=\"int\">9</Columns>"
      "<BlackLevelOffset type=\"float\">0.2</BlackLevelOffset><UseArea type=\"bool\">1</UseArea>"
      "<BackgroundRemovalType type=\"byte\">2</BackgroundRemovalType></MaxIntensitySettings>";
  std::string without = withIt;
  // The cut runs from the start of the DynamicBlackLevel element to the start of MinRange, which
  // follows it directly. Exactly one element goes and the document stays well formed.
  without.erase(without.find("<DynamicBlackLevel"),
                without.find("<MinRange") - without.find("<DynamicBlackLevel"));
  for (const std::string& body : {withIt, without}) {
    XmlReader reader(Document(body));
    MColumnInterpolatorWeighedAverageSettings s;
    // Both forms must return true: the entry may be present or absent, and the entries after it
    // are read alike. Since s is its own default, a value not read would show up as a constructor
    // value.
    ASSERT_TRUE(s.Read(reader.Filer(), T("MaxIntensitySettings"), s)) << body;
    EXPECT_EQ(s.MinThreshold, 40);
    EXPECT_FALSE(s.TruePeak);
    EXPECT_EQ(s.MinRange, 3);
    EXPECT_EQ(s.Columns, 9);
    EXPECT_TRUE(s.UseArea);
    EXPECT_EQ(s.BackgroundRemovalType, 2);
  }
}

TEST(ProcessingSettingsTagged, CopiesCarryEveryMember) {
  MSpeckle3DSettings a;
  a.DynamicWindow = false;
  a.Degree = 1;
  MSpeckle3DSettings b(a);
  EXPECT_FALSE(b.DynamicWindow);
  MColumnInterpolatorWeighedAverageSettings c;
  // Legacy does not appear in the tagged text, so a copy that lost it would not be noticed by the
  // tagged round trip.
  c.Legacy.Level = 77;
  c.Columns = 11;
  MColumnInterpolatorWeighedAverageSettings e;
  e = c;
  EXPECT_EQ(e.Legacy.Level, 77);
  EXPECT_EQ(e.Columns, 11);
}

// Binary forms

TEST(ProcessingSettingsBinary, MaxIntensityVersion4Bytes) {
  MColumnInterpolatorMaxIntensitySettings s;
  s.MinRange = 3;
  s.DoublePeakFilter = 0.5;
  const Bytes expected =
      SettingsRecord().Byte(4).Byte(1).Short(3).Byte(1).Double(0.5).Short(5).Byte(50).Get();
  EXPECT_EQ(WriteSettingsBytes(s), expected);
}

TEST(ProcessingSettingsBinary, MaxIntensityOlderVersions) {
  MColumnInterpolatorMaxIntensitySettings s;
  // Version 1 carries only MinThreshold after its two leading bytes. MinRange stays at 1.
  ASSERT_TRUE(ReadSettingsBytes(s, SettingsRecord().Byte(1).Byte(1).Byte(70).Get()));
  EXPECT_EQ(s.MinThreshold, 70);
  EXPECT_EQ(s.MinRange, 1);

  MColumnInterpolatorMaxIntensitySettings t;
  ASSERT_TRUE(ReadSettingsBytes(
      t, SettingsRecord().Byte(2).Byte(1).Byte(0).Double(0.25).Short(8).Double(9.0).Byte(60).Get()));
  EXPECT_FALSE(t.TruePeak);
  EXPECT_EQ(t.DoublePeakFilter, 0.25);
  EXPECT_EQ(t.DoublePeakDistance, 8);
  EXPECT_EQ(t.MinThreshold, 60);

  MColumnInterpolatorMaxIntensitySettings u;
  ASSERT_TRUE(ReadSettingsBytes(
      u, SettingsRecord().Byte(3).Byte(1).Short(4).Byte(1).Double(0.75).Short(2).Double(9.0).Byte(10).Get()));
  EXPECT_EQ(u.MinRange, 4);
  EXPECT_EQ(u.DoublePeakFilter, 0.75);
  EXPECT_EQ(u.MinThreshold, 10);
}

TEST(ProcessingSettingsBinary, WeighedAverageKeepsColumnsAndOffset) {
  MColumnInterpolatorWeighedAverageSettings s;
  s.Columns = 9;
  s.BlackLevelOffset = 0.3;
  s.UseArea = true;
  s.BackgroundRemovalType = 2;
  bool ok = false;
  const Bytes bytes = WriteSettingsBytes(s, &ok);
  ASSERT_TRUE(ok);
  SettingsRecord expected;
  // The version byte is followed by the complete 16-byte version 4 record of the peak settings.
  // Then come the legacy block, UseArea, BackgroundRemovalType, Columns and BlackLevelOffset,
  // which makes 1 + 16 + 11 + 1 + 1 + 4 + 8 = 42 bytes.
  expected.Byte(3).Byte(4).Byte(1).Short(1).Byte(1).Double(0.6).Short(5).Byte(50);
  LegacyBlockAndUseArea(expected, true).Byte(2).Long(9).Double(0.3);
  EXPECT_EQ(bytes, expected.Get());
  MColumnInterpolatorWeighedAverageSettings r;
  // Columns is 9, so the value compared below is the same whether or not a read makes it odd.
  ASSERT_TRUE(ReadSettingsBytes(r, bytes));
  EXPECT_EQ(r.Columns, 9);
  EXPECT_EQ(r.BlackLevelOffset, 0.3);
  EXPECT_TRUE(r.UseArea);
  EXPECT_EQ(r.BackgroundRemovalType, 2);
}

TEST(ProcessingSettingsBinary, WeighedAverageVersion2LeavesColumnsAsTheyWere) {
  SettingsRecord r;
  r.Byte(2).Byte(4).Byte(1).Short(2).Byte(1).Double(0.6).Short(5).Byte(50);
  // Version 2 ends with BackgroundRemovalType. It is 12 bytes shorter than version 3, which adds
  // Columns and BlackLevelOffset.
  LegacyBlockAndUseArea(r, false).Byte(1);
  MColumnInterpolatorWeighedAverageSettings s;
  // Neither 7 nor 0.4 is a constructor value, so finding them afterwards shows that the members
  // were left alone and not reset to 5 and 0.1.
  s.Columns = 7;
  s.BlackLevelOffset = 0.4;
  ASSERT_TRUE(ReadSettingsBytes(s, r.Get()));
  EXPECT_EQ(s.Columns, 7);
  EXPECT_EQ(s.BlackLevelOffset, 0.4);
  EXPECT_EQ(s.MinRange, 2);
  EXPECT_EQ(s.BackgroundRemovalType, 1);
}

TEST(ProcessingSettingsBinary, SpoilerKeepsItsMembers) {
  MSpoilerSettings s;
  s.AR = true;
  s.Geom = 3;
  // The binary form holds the angle in radians exactly as the member does. Only the tagged form
  // converts it to degrees.
  s.Angle = 0.5;
  s.CosOrientAngle = 0.125;
  const Bytes bytes = WriteSettingsBytes(s);
  EXPECT_EQ(bytes, SettingsRecord().Byte(3).Byte(1).Long(3).Double(4.0).Long(0).Double(0.5).Double(0.5)
                               .Double(0.125).Get());
  MSpoilerSettings r;
  ASSERT_TRUE(ReadSettingsBytes(r, bytes));
  EXPECT_TRUE(r.AR);
  EXPECT_EQ(r.Geom, 3);
  EXPECT_EQ(r.Angle, 0.5);
  EXPECT_EQ(r.CosOrientAngle, 0.125);
}

TEST(ProcessingSettingsBinary, SpoilerOlderVersionsChangeNothing) {
  // Versions 1 and 2 are accepted with a true result, but nothing is read after the version byte.
  for (std::uint8_t version : {1, 2}) {
    MSpoilerSettings s;
    s.Geom = 9;
    // The four bytes after the version would give a Geom of 5 if they were read. They stay in the
    // stream, so whoever reads on starts right behind the version byte.
    const Bytes bytes = SettingsRecord().Byte(version).Long(5).Get();
    TestInFiler in(bytes);
    MFiler filer(&in, nullptr);
    EXPECT_TRUE(s.ReadBinary(filer));
    EXPECT_EQ(s.Geom, 9);
    EXPECT_EQ(in.Position(), 1u) << "only the version byte";
  }
}

TEST(ProcessingSettingsBinary, MultiplePeakDetectionReportsFailedReads) {
  MMultiplePeakDetectionSettings s;
  // The record stops after KernelWidth, so the next read fails and the result is false. The 8 that
  // was read is still raised to 9, as after a tagged read.
  EXPECT_FALSE(ReadSettingsBytes(s, SettingsRecord().Byte(1).Long(8).Get()));
  EXPECT_EQ(s.KernelWidth, 9) << "the width read is still made odd";

  TestOutFiler out;
  // The version and KernelWidth take 5 of the 6 bytes, so the write starts well and fails later.
  // WriteBinary must report this rather than only the result of its first field.
  out.SetLimit(6);
  MFiler filer(nullptr, &out);
  EXPECT_FALSE(MMultiplePeakDetectionSettings().WriteBinary(filer));
}

TEST(ProcessingSettingsBinary, ImageInterpolatorVersion1UsesFixedLimits) {
  MImageInterpolatorSettings s;
  // Both limits differ from the fixed ones beforehand, so the read has to overwrite them even
  // though version 1 stores no reflectivity.
  s.MinReflectivity = 3;
  s.MaxReflectivity = 30;
  s.Speckle.WindowSize = 21;
  // Version 1 consists of the version, Smooth and PerspectiveOnly, 13 bytes. The speckle settings
  // are not part of it and keep their window size of 21.
  ASSERT_TRUE(ReadSettingsBytes(s, SettingsRecord().Byte(1).Double(-2.0).Long(1).Get()));
  EXPECT_EQ(s.Smooth, -2.0) << "no clamping after a binary read";
  EXPECT_EQ(s.MinReflectivity, kMinReflectivity);
  EXPECT_EQ(s.MaxReflectivity, 255.0);
  EXPECT_EQ(s.Speckle.WindowSize, 21);
}

TEST(ProcessingSettingsBinary, ImageInterpolatorVersion2HasNoNoClipping) {
  MImageInterpolatorSettings s;
  // The constructor sets NoClipping to true, so false here shows that version 2 leaves the member
  // alone.
  s.NoClipping = false;
  // The speckle part lies between PerspectiveOnly and the two reflectivities. Its window size of 8
  // and the upper limit of 400 are values that a tagged read would change to 9 and 255, while the
  // binary read keeps them.
  const Bytes bytes = SettingsRecord().Byte(2).Double(1.0).Long(0)
                                  .Byte(1).Byte(1).Byte(0).Byte(4).Byte(8).Double(0.2).Double(0.3)
                                  .Double(0.5).Double(400.0).Get();
  ASSERT_TRUE(ReadSettingsBytes(s, bytes));
  EXPECT_FALSE(s.NoClipping);
  EXPECT_EQ(s.Speckle.Degree, 4) << "no normalisation after a binary read";
  EXPECT_EQ(s.Speckle.WindowSize, 8);
  EXPECT_EQ(s.MaxReflectivity, 400.0);
}

TEST(ProcessingSettingsBinary, Speckle3DVersion1KeepsLaterMembers) {
  MSpeckle3DSettings s;
  s.DynamicWindow = false;
  s.Degree = 5;
  // Version 1 ends after Enable, three 32-bit values and three doubles. The third 32-bit value is
  // WindowSizeC1, and DynamicWindow and Degree keep what was set above.
  ASSERT_TRUE(ReadSettingsBytes(s, SettingsRecord().Byte(1).Byte(1).Long(3).Long(4).Long(5).Double(0.1)
                                               .Double(0.2).Double(0.3).Get()));
  EXPECT_TRUE(s.Enable);
  EXPECT_EQ(s.WindowSizeC1, 5);
  EXPECT_FALSE(s.DynamicWindow);
  EXPECT_EQ(s.Degree, 5);
}

TEST(ProcessingSettingsBinary, UnknownVersionsAreRefusedUnchanged) {
  MProcessingSettings p;
  // The written record holds a Geom of 6 while a new object has 1. Finding 1 in q after the
  // refusal shows that nothing from the record got through.
  p.GetInterpolatorSettings().GetSpoilerSettings().Geom = 6;
  const Bytes good = WriteSettingsBytes(p);
  // Each position holds the version byte of one part.
  for (std::uint8_t bad : {0, 9}) {
    Bytes bytes = good;
    bytes[0] = bad;
    MProcessingSettings q;
    EXPECT_FALSE(ReadSettingsBytes(q, bytes));
    EXPECT_EQ(q.GetInterpolatorSettings().GetSpoilerSettings().Geom, 1);
  }
  MColumnInterpolatorWeighedAverageSettings w;
  // The version written for these settings is 3, so 4 is refused. The parts below are likewise
  // given a version they do not know, each checked on its own and not through the whole record.
  EXPECT_FALSE(ReadSettingsBytes(w, SettingsRecord().Byte(4).Get()));
  MReflectionFilterSettings rf;
  // The 99 behind the unknown version would land in TrackingWindowX if the read went on. The
  // member keeps its 3.
  EXPECT_FALSE(ReadSettingsBytes(rf, SettingsRecord().Byte(2).Long(99).Get()));
  EXPECT_EQ(rf.TrackingWindowX, 3);
  MSpeckle3DSettings s3;
  EXPECT_FALSE(ReadSettingsBytes(s3, SettingsRecord().Byte(3).Get()));
  MInterpolatorSettings i;
  EXPECT_FALSE(ReadSettingsBytes(i, SettingsRecord().Byte(3).Get()));
}

TEST(ProcessingSettingsBinary, WholeDocumentRoundTrip) {
  MProcessingSettings p = GetDefaultProcessingSettings();
  p.GetInterpolatorSettings().GetColumnInterpolatorSettings().Columns = 13;
  p.GetInterpolatorSettings().GetReflectionFilterSettings().KnotDetectionWindow = 12;
  p.GetFilterSettings().GetSpeckle3DSettings().Degree = 3;
  bool ok = false;
  const Bytes bytes = WriteSettingsBytes(p, &ok);
  ASSERT_TRUE(ok);
  MProcessingSettings q;
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  ASSERT_TRUE(q.ReadBinary(filer));
  // The whole record must be used up. Since the parts follow one another without lengths, a part
  // that read too little would shift all those after it.
  EXPECT_EQ(in.Position(), bytes.size());
  const MInterpolatorSettings& i = q.GetInterpolatorSettings();
  EXPECT_EQ(i.GetColumnInterpolatorSettings().Columns, 13);
  // MinRange 2, BorderDistance 0.51 and an enabled speckle filter come from the built-in document
  // and differ from the constructor values in q. They can only have come through the bytes.
  EXPECT_EQ(i.GetColumnInterpolatorSettings().MinRange, 2);
  EXPECT_EQ(i.GetMultiplePeakDetectionSettings().KernelWidth, 11);
  EXPECT_EQ(i.GetReflectionFilterSettings().KnotDetectionWindow, 12);
  EXPECT_EQ(i.GetReflectionFilterSettings().BorderWindowSizeX, 16);
  EXPECT_EQ(i.GetSpoilerSettings().BorderDistance, 0.51);
  EXPECT_TRUE(i.GetImageInterpolatorSettings().Speckle.Enable);
  EXPECT_EQ(q.GetFilterSettings().GetSpeckle3DSettings().Degree, 3);
}

TEST(ProcessingSettingsBinary, InterpolatorVersion1KeepsLaterParts) {
  MInterpolatorSettings source;
  Bytes bytes = WriteSettingsBytes(source);
  // Version 1 ends after the spoiler settings: cut the last two parts.
  bytes[0] = 1;
  TestOutFiler tail;
  MFiler tailFiler(nullptr, &tail);
  // The last two parts are written again on their own just to learn their length. This relies on
  // them being the last ones in the record and on writing the same number of bytes there as here.
  source.GetMultiplePeakDetectionSettings().WriteBinary(tailFiler);
  source.GetReflectionFilterSettings().WriteBinary(tailFiler);
  // Cutting by the measured length avoids a fixed offset that would have to follow every change in
  // the parts.
  bytes.resize(bytes.size() - tail.Bytes().size());
  MInterpolatorSettings s;
  // A width of 31 differs from what source wrote and is odd already, so finding it afterwards
  // means the part was not touched.
  s.GetMultiplePeakDetectionSettings().KernelWidth = 31;
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  ASSERT_TRUE(s.ReadBinary(filer));
  // Version 1 must stop exactly where the spoiler settings end. With the true result above, this
  // shows that the reader did not look for the parts that were cut off.
  EXPECT_EQ(in.Position(), bytes.size());
  EXPECT_EQ(s.GetMultiplePeakDetectionSettings().KernelWidth, 31);
}

}  // namespace
