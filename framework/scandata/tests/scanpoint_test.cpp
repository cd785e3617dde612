// MScanPoint2D: its binary layout, older versions read, unknown versions refused and the encoded
// form.
#include "framework/scandata/mscanpoint2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "framework/core/tests/support/testfiler.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "framework/scandata/mscanpixel.h"
#include "support/scanbytes.h"

namespace {

// Works for points and pixels alike. The check inside is an EXPECT because a fatal ASSERT can't be
// used in a function that returns a value.
template <class T>
std::vector<std::uint8_t> Written(const T& value) {
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  EXPECT_TRUE(value.WriteBinary(filer));
  return out.Bytes();
}

// The position is stored on failure as well, so a test can see how far a refused read got. The
// pointer must not be null.
template <class T>
bool ReadFrom(const std::vector<std::uint8_t>& bytes, T& value, std::size_t* used) {
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  const bool ok = value.ReadBinary(filer);
  *used = in.Position();
  return ok;
}

// A point whose every field differs from the initial state, to see what a read sets.
MScanPoint2D DirtyPoint() {
  MScanPoint2D p(MPoint3D(-9, -9, -9), -9.0f, -9.0f, -9, 0xFF, -9.0);
  // The constructor has no argument for reflectivity, so it needs its own call.
  p.SetReflectivity(-9);
  return p;
}

// The pixel's constructor leaves reflectivity at 1 and both background level and capture time at
// 0, so these three are set by hand to make every field differ from its initial value.
MScanPixel DirtyPixel() {
  MScanPixel p(MPoint2D(-9, -9), -9.0f, -9.0f, -9, 0xFF);
  p.SetReflectivity(-9);
  p.SetBackgroundLevel(99);
  p.SetRelativeCaptureTime(-9.0);
  return p;
}

// EALP and reflectivity start at 1, not 0. Older point records that lack them are expected to give
// these same values.
TEST(ScanPoint, InitialState) {
  const MScanPoint2D p;
  EXPECT_EQ(p.GetRelativeCaptureTime(), 0.0);
  EXPECT_EQ(p.GetInfo(), 0);
  EXPECT_EQ(p.GetEALP(), 1);
  EXPECT_EQ(p.GetReflectivity(), 1);
  const MScanPixel px;
  EXPECT_EQ(px.GetRelativeCaptureTime(), 0.0);
  EXPECT_EQ(px.GetInfo(), 0);
  EXPECT_EQ(px.GetEALP(), 1);
  EXPECT_EQ(px.GetReflectivity(), 1);
  EXPECT_EQ(px.GetBackgroundLevel(), 0);
  const MScanPixel made(MPoint2D(1, 2), 3.0f, 4.0f, 5, 6);
  EXPECT_EQ(made.GetReflectivity(), 1);
  EXPECT_EQ(made.GetBackgroundLevel(), 0);
  EXPECT_EQ(made.GetRelativeCaptureTime(), 0.0);
}

TEST(ScanPoint, WritesFortySevenBytesQualityBeforeIntensity) {
  MScanPoint2D p(MPoint3D(1.5, -2.0, 300.25), 200.0f, 0.75f, -7, 0x81, 12.5);
  p.SetReflectivity(42);
  const auto bytes = Written(p);
  ScanBytes expected;
  // The record puts quality before intensity, while the constructor takes intensity first: 200 and
  // 0.75 go in, 0.75 and 200 come out. The size is 1 for the version, 25 for the coordinate with
  // its own version byte, 4 + 4 for the floats, 1 for the info, 2 + 2 for the shorts and 8 for the
  // time, 47 in all.
  expected.Byte(8).Point3D(1.5, -2.0, 300.25).Float(0.75f).Float(200.0f).Byte(0x81).Short(-7);
  expected.Short(42).Double(12.5);
  EXPECT_EQ(bytes, expected.bytes);
  EXPECT_EQ(bytes.size(), static_cast<std::size_t>(MScanPoint2D::kBinarySize));

  // Starting from a dirty point shows that the read sets each field and doesn't just agree with an
  // initial value.
  MScanPoint2D back = DirtyPoint();
  std::size_t used = 0;
  ASSERT_TRUE(ReadFrom(bytes, back, &used));
  EXPECT_EQ(used, bytes.size());
  EXPECT_TRUE(back.GetCoordinate() == MPoint3D(1.5, -2.0, 300.25));
  EXPECT_EQ(back.GetQuality(), 0.75f);
  EXPECT_EQ(back.GetIntensity(), 200.0f);
  EXPECT_EQ(back.GetInfo(), 0x81);
  EXPECT_EQ(back.GetEALP(), -7);
  EXPECT_EQ(back.GetReflectivity(), 42);
  EXPECT_EQ(back.GetRelativeCaptureTime(), 12.5);
}

// One record of an older version and the point it must give. The test writes the version byte
// itself, so the body starts with the coordinate.
struct PointCase {
  const char* name;
  std::function<void(ScanBytes&)> body;  // the record after its version byte
  std::uint8_t version;
  MPoint3D coordinate;
  float quality, intensity;
  BYTE info;
  SHORT ealp, reflectivity;
  double time;
};

// Fields that a version lacks take their initial values, 1 for EALP and reflectivity and 0 for
// info and time, and don't keep the dirty -9. A 2D coordinate goes to x and z, so (3.5, 7.25)
// becomes (3.5, 0, 7.25). Up to version 6 quality and intensity are doubles that end up as floats,
// and a reflectivity stored as a double is rounded, with halves away from zero.
TEST(ScanPoint, ReadsEveryOlderVersion) {
  const PointCase cases[] = {
      {"v1: 2D coordinate", [](ScanBytes& b) { b.Point2D(3.5, 7.25).Double(0.5).Double(100); },
       1, MPoint3D(3.5, 0, 7.25), 0.5f, 100.0f, 0, 1, 1, 0.0},
      {"v2: a dropped double",
       [](ScanBytes& b) { b.Point2D(1, 2).Double(0.5).Double(10).Double(77); }, 2,
       MPoint3D(1, 0, 2), 0.5f, 10.0f, 0, 1, 1, 0.0},
      {"v3: info",
       [](ScanBytes& b) { b.Point2D(1, 2).Double(0.5).Double(10).Double(77).Byte(0x85); }, 3,
       MPoint3D(1, 0, 2), 0.5f, 10.0f, 0x85, 1, 1, 0.0},
      {"v4: 3D coordinate",
       [](ScanBytes& b) { b.Point3D(1, 2, 3).Double(0.5).Double(10).Byte(0x40); }, 4,
       MPoint3D(1, 2, 3), 0.5f, 10.0f, 0x40, 1, 1, 0.0},
      {"v5: EALP as a Long, low 16 bits kept",
       [](ScanBytes& b) { b.Point3D(1, 2, 3).Double(0.5).Double(10).Byte(1).Long(0x12345); }, 5,
       MPoint3D(1, 2, 3), 0.5f, 10.0f, 1, 0x2345, 1, 0.0},
      {"v6: reflectivity 2.5 rounds to 3",
       [](ScanBytes& b) { b.Point3D(1, 2, 3).Double(0.5).Double(10).Byte(1).Long(7).Double(2.5); },
       6, MPoint3D(1, 2, 3), 0.5f, 10.0f, 1, 7, 3, 0.0},
      {"v6: -2.5 rounds to -3",
       [](ScanBytes& b) { b.Point3D(1, 2, 3).Double(0.5).Double(10).Byte(1).Long(7).Double(-2.5); },
       6, MPoint3D(1, 2, 3), 0.5f, 10.0f, 1, 7, -3, 0.0},
      {"v6: 0.49 rounds to 0",
       [](ScanBytes& b) { b.Point3D(1, 2, 3).Double(0.5).Double(10).Byte(1).Long(7).Double(0.49); },
       6, MPoint3D(1, 2, 3), 0.5f, 10.0f, 1, 7, 0, 0.0},
      {"v6: a huge reflectivity saturates",
       [](ScanBytes& b) { b.Point3D(1, 2, 3).Double(0.5).Double(10).Byte(1).Long(7).Double(1e300); },
       6, MPoint3D(1, 2, 3), 0.5f, 10.0f, 1, 7, 32767, 0.0},
      {"v6: NaN reflectivity gives 0",
       [](ScanBytes& b) {
         // NaN compares false with any bound, so a range check alone would not catch it before the
         // conversion to a short.
         b.Point3D(1, 2, 3).Double(0.5).Double(10).Byte(1).Long(7).Double(
             std::numeric_limits<double>::quiet_NaN());
       },
       6, MPoint3D(1, 2, 3), 0.5f, 10.0f, 1, 7, 0, 0.0},
      {"v7: floats, shorts, capture time as a Short",
       [](ScanBytes& b) {
         // EALP, reflectivity and capture time are three shorts in a row here; the time of 12
         // becomes the double 12.0.
         b.Point3D(1, 2, 3).Float(0.25f).Float(20).Byte(2).Short(-4).Short(5).Short(12);
       },
       7, MPoint3D(1, 2, 3), 0.25f, 20.0f, 2, -4, 5, 12.0},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScanBytes bytes;
    bytes.Byte(c.version);
    c.body(bytes);
    MScanPoint2D p = DirtyPoint();
    std::size_t used = 0;
    ASSERT_TRUE(ReadFrom(bytes.bytes, p, &used));
    // This also proves that the dropped double of versions 2 and 3 is consumed. If it were left
    // unread, the next record in a stream would start 8 bytes too early.
    EXPECT_EQ(used, bytes.bytes.size());
    EXPECT_TRUE(p.GetCoordinate() == c.coordinate);
    EXPECT_EQ(p.GetQuality(), c.quality);
    EXPECT_EQ(p.GetIntensity(), c.intensity);
    EXPECT_EQ(p.GetInfo(), c.info);
    EXPECT_EQ(p.GetEALP(), c.ealp);
    EXPECT_EQ(p.GetReflectivity(), c.reflectivity);
    EXPECT_EQ(p.GetRelativeCaptureTime(), c.time);
    // One byte short fails.
    bytes.bytes.pop_back();
    // The last field counts even if its value is thrown away: version 2 ends with the dropped
    // double, and the read still fails when one byte of it is missing.
    MScanPoint2D q;
    EXPECT_FALSE(ReadFrom(bytes.bytes, q, &used));
  }
}

// 0 and 9 lie just outside the known range of 1 to 8. The version is checked before anything else
// is read, so just one byte is used and the old field values stay.
TEST(ScanPoint, RefusesUnknownVersions) {
  for (std::uint8_t version : {0, 9, 200}) {
    auto bytes = Written(MScanPoint2D(MPoint3D(1, 2, 3), 1, 1, 1, 1, 1));
    bytes[0] = version;
    MScanPoint2D p = DirtyPoint();
    std::size_t used = 0;
    EXPECT_FALSE(ReadFrom(bytes, p, &used));
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(p.GetEALP(), -9);
    MScanPixel px = DirtyPixel();
    // A pixel can be tried on a point's bytes, because it must stop at the version byte, before
    // the layouts differ.
    EXPECT_FALSE(ReadFrom(bytes, px, &used));
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(px.GetEALP(), -9);
  }
}

TEST(ScanPoint, EncodedFormIsTheBinaryFormAndDecodesBack) {
  MScanPoint2D p(MPoint3D(-1.5, 2.25, 120.125), 90.5f, 0.75f, -300, 0xC3, 1e-3);
  p.SetReflectivity(-12);
  // The encoder gets only a pointer, so the caller must supply the full kBinarySize bytes.
  unsigned char encoded[MScanPoint2D::kBinarySize];
  p.EncodeBinary(encoded);
  EXPECT_EQ(std::vector<std::uint8_t>(encoded, encoded + sizeof encoded), Written(p));

  MScanPoint2D q = DirtyPoint();
  ASSERT_TRUE(q.DecodeBinary(encoded));
  // Comparing the written records covers every stored field, the sign of the shorts included.
  EXPECT_EQ(Written(q), Written(p));
}

// The decoder accepts just the current layout. Version 7 is refused although ReadBinary can read
// it, so a caller needs ReadBinary as its second way.
TEST(ScanPoint, DecodeLeavesOtherVersionsToReadBinary) {
  const MScanPoint2D p(MPoint3D(1, 2, 3), 4, 5, 6, 7, 8);
  struct Case {
    const char* name;
    int at;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"an older point version", 0, 7},
      {"an unknown point version", 0, 9},
      {"no version", 0, 0},
      {"an unknown coordinate version", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char encoded[MScanPoint2D::kBinarySize];
    p.EncodeBinary(encoded);
    // Byte 0 is the version of the point and byte 1 that of the coordinate inside it. One of them
    // is changed at a time while the rest stays valid.
    encoded[c.at] = c.value;
    MScanPoint2D q = DirtyPoint();
    EXPECT_FALSE(q.DecodeBinary(encoded));
    // A refused decode must not leave a half-filled point, so the whole record is compared with
    // that of an untouched one.
    EXPECT_EQ(Written(q), Written(DirtyPoint()));
  }
}

TEST(ScanPixel, WritesVersion8WithBackgroundLevel) {
  MScanPixel px(MPoint2D(640.5, 512.25), 180.0f, 0.5f, 33, 0x41);
  px.SetReflectivity(-3);
  px.SetBackgroundLevel(17);
  px.SetRelativeCaptureTime(0.125);
  ScanBytes expected;
  // Compared with a point, the coordinate is 2D and a background byte stands between the
  // reflectivity and the capture time.
  expected.Byte(8).Point2D(640.5, 512.25).Float(0.5f).Float(180.0f).Byte(0x41).Short(33);
  expected.Short(-3).Byte(17).Double(0.125);
  const auto bytes = Written(px);
  EXPECT_EQ(bytes, expected.bytes);

  MScanPixel back = DirtyPixel();
  std::size_t used = 0;
  ASSERT_TRUE(ReadFrom(bytes, back, &used));
  EXPECT_EQ(used, bytes.size());
  EXPECT_TRUE(back.GetCoordinate() == MPoint2D(640.5, 512.25));
  EXPECT_EQ(back.GetIntensity(), 180.0f);
  EXPECT_EQ(back.GetQuality(), 0.5f);
  EXPECT_EQ(back.GetEALP(), 33);
  EXPECT_EQ(back.GetReflectivity(), -3);
  EXPECT_EQ(back.GetBackgroundLevel(), 17);
  EXPECT_EQ(back.GetRelativeCaptureTime(), 0.125);
  EXPECT_EQ(back.GetInfo(), 0x41);
}

// Unlike a point, a pixel keeps its old reflectivity, background level and capture time when the
// version has none, and version 1 keeps the info too. EALP is the exception and becomes 1. Version
// 7 has no time for a pixel, where a point reads a short.
TEST(ScanPixel, OlderVersionsKeepWhatTheyLack) {
  struct Case {
    const char* name;
    std::function<void(ScanBytes&)> body;
    std::uint8_t version;
    BYTE info;
    SHORT ealp, reflectivity;
    BYTE background;
    double time;
  };
  const Case cases[] = {
      {"v1", [](ScanBytes& b) { b.Point2D(1, 2).Double(0.5).Double(10); }, 1, 0xFF, 1, -9, 99,
       -9.0},
      {"v3", [](ScanBytes& b) { b.Point2D(1, 2).Double(0.5).Double(10).Double(0).Byte(4); }, 3, 4,
       1, -9, 99, -9.0},
      {"v5", [](ScanBytes& b) { b.Point2D(1, 2).Double(0.5).Double(10).Byte(4).Long(-2); }, 5, 4,
       -2, -9, 99, -9.0},
      {"v6",
       [](ScanBytes& b) { b.Point2D(1, 2).Double(0.5).Double(10).Byte(4).Long(8).Double(1.5).Byte(6); },
       6, 4, 8, 2, 6, -9.0},
      {"v7",
       [](ScanBytes& b) { b.Point2D(1, 2).Float(0.5f).Float(10).Byte(4).Short(8).Short(9).Byte(6); },
       7, 4, 8, 9, 6, -9.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanBytes bytes;
    bytes.Byte(c.version);
    c.body(bytes);
    // The expected -9, 99 and 0xFF come from this dirty start. With a fresh pixel, a kept value
    // would look the same as a reset one.
    MScanPixel px = DirtyPixel();
    std::size_t used = 0;
    ASSERT_TRUE(ReadFrom(bytes.bytes, px, &used));
    EXPECT_EQ(used, bytes.bytes.size());
    EXPECT_TRUE(px.GetCoordinate() == MPoint2D(1, 2));
    EXPECT_EQ(px.GetQuality(), 0.5f);
    EXPECT_EQ(px.GetIntensity(), 10.0f);
    EXPECT_EQ(px.GetInfo(), c.info);
    EXPECT_EQ(px.GetEALP(), c.ealp);
    EXPECT_EQ(px.GetReflectivity(), c.reflectivity);
    EXPECT_EQ(px.GetBackgroundLevel(), c.background);
    EXPECT_EQ(px.GetRelativeCaptureTime(), c.time);
  }
}

TEST(ScanPoint, MadeFromAPixel) {
  MScanPixel px(MPoint2D(10.5, 20.25), 99.0f, 0.3f, 12, 0xC1);
  px.SetReflectivity(4);
  px.SetBackgroundLevel(50);
  px.SetRelativeCaptureTime(3.5);
  const MScanPoint2D p(px);
  // The pixel's second coordinate becomes z and y is 0, the same mapping as for the 2D records of
  // old points. The background level set above has no counterpart in the point's record.
  EXPECT_TRUE(p.GetCoordinate() == MPoint3D(10.5, 0, 20.25));
  EXPECT_EQ(p.GetIntensity(), 99.0f);
  EXPECT_EQ(p.GetQuality(), 0.3f);
  EXPECT_EQ(p.GetEALP(), 12);
  EXPECT_EQ(p.GetReflectivity(), 4);
  EXPECT_EQ(p.GetInfo(), 0xC1);
  EXPECT_EQ(p.GetRelativeCaptureTime(), 3.5);
}

// 0x15 with bit 7 set is 0x95; setting bit 6 and clearing bit 7 gives 0x55, so the lower bits stay
// as they were.
TEST(ScanPoint, InfoFlagsTouchOnlyTheirBit) {
  MScanPoint2D p;
  p.SetInfo(0x15);
  p.SetInfoBit7(true);
  EXPECT_EQ(p.GetInfo(), 0x95);
  EXPECT_TRUE(p.IsInfoBit7());
  EXPECT_FALSE(p.IsInfoBit6());
  p.SetInfoBit6(true);
  p.SetInfoBit7(false);
  EXPECT_EQ(p.GetInfo(), 0x55);
  // The second argument selects which bits of the first are added: 0xFF limited to 0x0A is 0x0A,
  // and 0x55 with that is 0x5F.
  p.OrInfo(0xFF, 0x0A);
  EXPECT_EQ(p.GetInfo(), 0x5F);

  MScanPixel px;
  px.SetInfoBit0(true);
  px.SetInfoBit7(true);
  EXPECT_EQ(px.GetInfo(), 0x81);
  px.SetInfoBit0(false);
  EXPECT_FALSE(px.IsInfoBit0());
  EXPECT_TRUE(px.IsInfoBit7());
  // The info is 0x80 here. Of 0x42 only the bit 0x40 passes the mask, so the result is 0xC0 and
  // not 0xC2. Bits are added and none cleared.
  px.OrInfo(0x42, 0x40);
  EXPECT_EQ(px.GetInfo(), 0xC0);
  EXPECT_TRUE(px.IsInfoBit6());
}

// The factor is the weight of the first point, so 1.0 gives a and not b. The capture time takes no
// part: the target keeps its own 7.0.
TEST(ScanPoint, Interpolate) {
  MScanPoint2D a(MPoint3D(1, 2, 3), 100.0f, 0.5f, 1, 0xC3, 1.0);
  a.SetReflectivity(1);
  MScanPoint2D b(MPoint3D(3, 4, 5), 200.0f, 1.5f, 2, 0x0C, 2.0);
  b.SetReflectivity(2);

  // The target needs an info bit and a time of its own to show what the call leaves alone. The
  // result 0x13 is 0x10 with the low bits 0x03 of a; b's 0x0C is not in it.
  MScanPoint2D p(MPoint3D(), 0, 0, 0, 0x10, 7.0);
  p.Interpolate(1.0, a, b);
  EXPECT_TRUE(p.GetCoordinate() == a.GetCoordinate());
  EXPECT_EQ(p.GetIntensity(), 100.0f);
  EXPECT_EQ(p.GetQuality(), 0.5f);
  EXPECT_EQ(p.GetEALP(), 1);
  EXPECT_EQ(p.GetReflectivity(), 1);
  EXPECT_EQ(p.GetInfo(), 0x13);  // own bits and a's six low bits, not a's bits 6 and 7
  EXPECT_EQ(p.GetRelativeCaptureTime(), 7.0);

  MScanPoint2D m;
  m.Interpolate(0.5, a, b);
  EXPECT_TRUE(m.GetCoordinate() == MPoint3D(2, 3, 4));
  EXPECT_EQ(m.GetIntensity(), 150.0f);
  EXPECT_EQ(m.GetEALP(), 2);          // 1.5 rounds away from zero
  EXPECT_EQ(m.GetReflectivity(), 1);  // 1.5 truncates

  // The same halves below zero: -1.5 becomes -2 for EALP, rounded away from zero, and -1 for
  // reflectivity, which is cut toward zero.
  a.SetEALP(-1);
  b.SetEALP(-2);
  a.SetReflectivity(-1);
  b.SetReflectivity(-2);
  m.Interpolate(0.5, a, b);
  EXPECT_EQ(m.GetEALP(), -2);
  EXPECT_EQ(m.GetReflectivity(), -1);
}

class ScanPointTagged : public testing::Test {
 protected:
  // Runs the body against a tagged writer and returns the finished XML as text. Its root is "Doc",
  // so a reader of the text must be opened with the same name.
  static MString Document(const std::function<void(MFilerTagged&)>& body) {
    MOutFilerTaggedXml out(_T("Doc"));
    MFilerTagged writer(nullptr, &out);
    body(writer);
    MString text;
    EXPECT_TRUE(out.GetDocument(&text));
    return text;
  }
};

TEST_F(ScanPointTagged, RoundTrip) {
  MScanPoint2D p(MPoint3D(1.25, -2, 3), 12.5f, 0.25f, -3, 0x80, 0.5);
  p.SetReflectivity(9);
  const MString text = Document([&](MFilerTagged& f) { EXPECT_TRUE(p.Write(f, _T("P"))); });
  for (const TCHAR* tag : {_T("<Coordinate>"), _T("<Intensity type=\"float\">"),
                           _T("<Quality type=\"float\">"), _T("<EALP type=\"int\">"),
                           _T("<Reflectivity"), _T("<Info type=\"byte\">"),
                           _T("<RelativeCaptureTime type=\"float\">")}) {
    // Find gives a negative index when the text is absent. The shorts appear as type "int" and the
    // double capture time as "float", and the type of the reflectivity is left open.
    EXPECT_GE(text.Find(tag), 0);
  }
  MInFilerTaggedXml in(text, _T("Doc"));
  MFilerTagged reader(&in, nullptr);
  MScanPoint2D back = DirtyPoint();
  ASSERT_TRUE(back.Read(reader, _T("P"), MScanPoint2D()));
  EXPECT_TRUE(back.GetCoordinate() == p.GetCoordinate());
  EXPECT_EQ(back.GetIntensity(), 12.5f);
  EXPECT_EQ(back.GetQuality(), 0.25f);
  EXPECT_EQ(back.GetEALP(), -3);
  EXPECT_EQ(back.GetReflectivity(), 9);
  EXPECT_EQ(back.GetInfo(), 0x80);
  EXPECT_EQ(back.GetRelativeCaptureTime(), 0.5);
}

TEST_F(ScanPointTagged, MissingQualityTakesItsDefaultAndTheRestIsRead) {
  const MString text = Document([](MFilerTagged& f) {
    // The group is written by hand, with the tags in the usual order and only the quality left
    // out.
    f.BeginGroup(_T("P"));
    MPoint3D(4, 5, 6).Write(f, _T("Coordinate"));
    f.WriteFloat(_T("Intensity"), 8.0f);
    f.WriteShort(_T("EALP"), 3);
    f.WriteShort(_T("Reflectivity"), 2);
    f.WriteByte(_T("Info"), 1);
    f.WriteDouble(_T("RelativeCaptureTime"), 4.5);
    f.EndGroup();
  });
  MInFilerTaggedXml in(text, _T("Doc"));
  MFilerTagged reader(&in, nullptr);
  MScanPoint2D p = DirtyPoint();
  // No default point is passed, so the quality falls back to -1, neither the old -9 nor a value
  // from the text. The result is false, but the tags after the gap must still be read, so a caller
  // can't take false to mean that the point is unchanged.
  EXPECT_FALSE(p.Read(reader, _T("P")));
  EXPECT_EQ(p.GetQuality(), -1.0f);
  EXPECT_TRUE(p.GetCoordinate() == MPoint3D(4, 5, 6));
  EXPECT_EQ(p.GetIntensity(), 8.0f);
  EXPECT_EQ(p.GetEALP(), 3);
  EXPECT_EQ(p.GetReflectivity(), 2);
  EXPECT_EQ(p.GetInfo(), 1);
  EXPECT_EQ(p.GetRelativeCaptureTime(), 4.5);
}

}  // namespace
