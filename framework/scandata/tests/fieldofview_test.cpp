// MFieldOfView: the empty box, borders, range setting and the binary versions written and read.
#include "framework/scandata/mfieldofview.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "framework/core/tests/support/testfiler.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "framework/math/mquad.h"
#include "support/scanbytes.h"

namespace {

// Passing the writer as a member pointer lets the current, version 1 and legacy forms share one
// path. A writer that reports failure fails the calling test.
std::vector<std::uint8_t> WriteWith(bool (MFieldOfView::*write)(MFiler&) const,
                                    const MFieldOfView& fov) {
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  EXPECT_TRUE((fov.*write)(filer));
  return out.Bytes();
}

// Takes the two corners, so the order is minX, minZ, maxX, maxZ. ExpectLimits groups by axis
// instead (minX, maxX, minZ, maxZ), and mixing them up compiles without a warning. The second
// coordinate of MPoint2D serves as z.
MFieldOfView Box(double minX, double minZ, double maxX, double maxZ, const TCHAR* name) {
  MFieldOfView fov(MPoint2D(minX, minZ), MPoint2D(maxX, maxZ));
  fov.SetName(name);
  return fov;
}

void ExpectLimits(const MFieldOfView& fov, double minX, double maxX, double minZ, double maxZ) {
  double a = 0, b = 0, c = 0, d = 0;
  // GetRange fills its arguments axis by axis: first both x limits, then both z limits.
  fov.GetRange(a, b, c, d);
  EXPECT_EQ(a, minX);
  EXPECT_EQ(b, maxX);
  EXPECT_EQ(c, minZ);
  EXPECT_EQ(d, maxZ);
}

// Reads bytes into fov; returns the result and reports how many bytes were consumed.
bool ReadFrom(const std::vector<std::uint8_t>& bytes, MFieldOfView& fov, std::size_t* used) {
  // The filer is created here for each call, so its final position equals the bytes consumed by
  // this one read.
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  const bool ok = fov.ReadBinary(filer);
  *used = in.Position();
  return ok;
}

TEST(FieldOfView, DefaultIsTheEmptyBoxAndContainsNothing) {
  const MFieldOfView fov;
  // The minimum lies above the maximum on both axes, so no coordinate can satisfy both limits.
  // This is what makes a default box contain nothing without a separate empty flag.
  ExpectLimits(fov, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX);
  EXPECT_TRUE(fov.GetName() == _T(""));
  // The extreme points equal one of the stored limits each and would slip through if only one side
  // were tested.
  for (const MPoint2D& p : {MPoint2D(0, 0), MPoint2D(DBL_MAX, DBL_MAX), MPoint2D(-DBL_MAX, -DBL_MAX)}) {
    EXPECT_FALSE(fov.Contains(p));
    EXPECT_FALSE(fov.ContainsZ(p));
    EXPECT_FALSE(fov.ContainsXZ(MPoint3D(p.x, 0, p.y)));
    EXPECT_FALSE(fov.ContainsZ(MPoint3D(p.x, 0, p.y)));
  }
}

// Contains includes its borders, while ContainsZ and ContainsXZ are strict. For x=-10, z=100 the
// box -10..10 by 80..120 gives true, true and false: x sits on its border, z is inside.
TEST(FieldOfView, BordersCountForContainsOnly) {
  const MFieldOfView fov = Box(-10, 80, 10, 120, _T("f"));
  struct Case {
    double x, z;
    bool contains, containsZ, containsXZ;
  };
  const Case cases[] = {
      {0, 100, true, true, true},      // inside
      {-10, 100, true, true, false},   // on the x border
      {10, 100, true, true, false},
      {0, 80, true, false, false},     // on the z border
      {0, 120, true, false, false},
      {-10, 80, true, false, false},   // corner
      {11, 100, false, true, false},   // outside in x only: z tests still pass
      {0, 121, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x=" << c.x << " z=" << c.z);
    EXPECT_EQ(fov.Contains(MPoint2D(c.x, c.z)), c.contains);
    EXPECT_EQ(fov.ContainsZ(MPoint2D(c.x, c.z)), c.containsZ);
    // The large y would fall outside any limit here, so a test that used y instead of z would
    // fail.
    EXPECT_EQ(fov.ContainsZ(MPoint3D(c.x, 1e9, c.z)), c.containsZ);
    EXPECT_EQ(fov.ContainsXZ(MPoint3D(c.x, 1e9, c.z)), c.containsXZ);  // y is ignored
  }
}

TEST(FieldOfView, RangeSizeSetAndClear) {
  MFieldOfView fov = Box(-10, 80, 10, 120, _T("near"));
  ExpectLimits(fov, -10, 10, 80, 120);
  EXPECT_EQ(fov.GetWidth(), 20);
  // Height is measured along z: 120 - 80 = 40.
  EXPECT_EQ(fov.GetHeight(), 40);
  // Set replaces the corners only; the name survives this and the Clear below.
  fov.Set(MPoint2D(1, 2), MPoint2D(3, 5));
  ExpectLimits(fov, 1, 3, 2, 5);
  // Clear gives a box of zeros, not the DBL_MAX box of a new object, so a cleared box and a
  // default one are different states.
  fov.Clear();
  ExpectLimits(fov, 0, 0, 0, 0);
  EXPECT_TRUE(fov.GetName() == _T("near"));
  fov.Print();  // goes to the debug output, which prints nothing

  const MFieldOfView copy(fov);
  EXPECT_TRUE(copy.GetName() == _T("near"));
  MFieldOfView assigned;
  // Assigning over a default object must carry both the limits and the name.
  assigned = Box(1, 2, 3, 4, _T("x"));
  ExpectLimits(assigned, 1, 3, 2, 4);
  EXPECT_TRUE(assigned.GetName() == _T("x"));
}

TEST(FieldOfView, WritesVersion3BoxThenName) {
  const auto bytes = WriteWith(&MFieldOfView::WriteBinary, Box(-10, 80, 10, 120, _T("AB")));
  ScanBytes expected;
  // The bytes 1 and 2 inside the record are the versions of the nested box and string, separate
  // from the leading 3 of the field of view itself.
  expected.Byte(3).Byte(1).Point2D(-10, 80).Point2D(10, 120).Byte(2).String("AB");
  EXPECT_EQ(bytes, expected.bytes);

  MFieldOfView back;
  std::size_t used = 0;
  ASSERT_TRUE(ReadFrom(bytes, back, &used));
  // Consuming exactly what was written matters because records follow one another in a stream
  // without a length in front.
  EXPECT_EQ(used, bytes.size());
  ExpectLimits(back, -10, 10, 80, 120);
  EXPECT_TRUE(back.GetName() == _T("AB"));
}

TEST(FieldOfView, OlderFormsWrittenForLegacyFiles) {
  const MFieldOfView fov = Box(-10, 80, 10, 120, _T("A"));
  ScanBytes v1;
  v1.Byte(1).Bool(true).Byte(1);
  // The four corners run around the rectangle from the minimum corner: along x first, then up in
  // z, then back. The same area follows once more as a box, and version 1 ends there without a
  // name.
  v1.Point2D(-10, 80).Point2D(10, 80).Point2D(10, 120).Point2D(-10, 120);
  v1.Byte(1).Point2D(-10, 80).Point2D(10, 120);
  EXPECT_EQ(WriteWith(&MFieldOfView::WriteBinaryVersion1, fov), v1.bytes);

  ScanBytes legacy;
  // The legacy form keeps the outer version 3 and changes only the string. A reader has to go by
  // the string's own version byte to tell the two apart.
  legacy.Byte(3).Byte(1).Point2D(-10, 80).Point2D(10, 120);
  legacy.Byte(1).Long(1).Bool(true).Byte('A').Byte(0);  // string version 1: bytes
  EXPECT_EQ(WriteWith(&MFieldOfView::WriteBinaryLegacy, fov), legacy.bytes);

  MFieldOfView back;
  std::size_t used = 0;
  ASSERT_TRUE(ReadFrom(legacy.bytes, back, &used));
  EXPECT_TRUE(back.GetName() == _T("A"));
  EXPECT_EQ(used, legacy.bytes.size());
}

TEST(FieldOfView, ReadsVersions1And2) {
  ScanBytes v1;
  v1.Byte(1).Bool(true).Byte(1);
  // These corners describe a different area from the box that follows, so the limits checked below
  // prove that the quadrilateral is read past and the box wins.
  for (int i = 0; i < 4; ++i) v1.Point2D(i, i);
  v1.Byte(1).Point2D(-5, 60).Point2D(5, 90);
  MFieldOfView fov = Box(0, 0, 1, 1, _T("old name"));
  std::size_t used = 0;
  ASSERT_TRUE(ReadFrom(v1.bytes, fov, &used));
  EXPECT_EQ(used, v1.bytes.size());
  ExpectLimits(fov, -5, 5, 60, 90);
  // Version 1 stores no name, and the old one must not remain attached to the new limits.
  EXPECT_TRUE(fov.GetName() == _T(""));

  ScanBytes v2;
  // The flag is false this time and the limits still come from the box, so it does not affect the
  // result. Version 2 differs from version 1 by the name at the end.
  v2.Byte(2).Bool(false).Byte(1);
  for (int i = 0; i < 4; ++i) v2.Point2D(i, -i);
  v2.Byte(1).Point2D(-1, 2).Point2D(3, 4).Byte(2).String("far");
  ASSERT_TRUE(ReadFrom(v2.bytes, fov, &used));
  EXPECT_EQ(used, v2.bytes.size());
  ExpectLimits(fov, -1, 3, 2, 4);
  EXPECT_TRUE(fov.GetName() == _T("far"));
}

TEST(FieldOfView, RefusesUnknownVersionsAndShortRecords) {
  const auto good = WriteWith(&MFieldOfView::WriteBinary, Box(-1, -2, 1, 2, _T("n")));
  for (std::uint8_t version : {0, 4, 255}) {
    auto bytes = good;
    bytes[0] = version;
    MFieldOfView fov = Box(7, 7, 8, 8, _T("kept"));
    std::size_t used = 0;
    EXPECT_FALSE(ReadFrom(bytes, fov, &used));
    // Reading stops right after the version byte, before the object is touched.
    EXPECT_EQ(used, 1u);
    ExpectLimits(fov, 7, 8, 7, 8);
    EXPECT_TRUE(fov.GetName() == _T("kept"));
  }
  // Tries every shorter length from 0 up to one byte less than the full record, so cuts inside the
  // version, the box and the name must all be reported.
  for (std::size_t n = 0; n < good.size(); ++n) {
    // The cast gives the iterator a signed offset, as it expects, instead of the unsigned loop
    // counter.
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    MFieldOfView fov;
    std::size_t used = 0;
    EXPECT_FALSE(ReadFrom(cut, fov, &used)) << n;
  }
}

// Shared path for the tagged tests. The written text is kept in document, so that a test can also
// search it or read it a second time.
class FieldOfViewTagged : public testing::Test {
 protected:
  // Writes through body inside the root "Doc" and reads the group "FOV" back into fov.
  template <class Body>
  bool RoundTrip(Body body, MFieldOfView& fov, const MFieldOfView& defaults) {
    // The root name has to match the one given to the reader below, or the group would not be
    // looked up in the right place.
    MOutFilerTaggedXml out(_T("Doc"));
    MFilerTagged writer(nullptr, &out);
    body(writer);
    MString text;
    // The text is fetched only after body has run and closed its groups.
    EXPECT_TRUE(out.GetDocument(&text));
    document = text;
    MInFilerTaggedXml in(text, _T("Doc"));
    MFilerTagged reader(&in, nullptr);
    // The result is passed on instead of being checked here, since some tests expect a failed read
    // that still fills fov.
    return fov.Read(reader, _T("FOV"), defaults);
  }
  MString document;
};

TEST_F(FieldOfViewTagged, RoundTripsVersion3) {
  const MFieldOfView source = Box(-10, 80, 10, 120, _T("main"));
  MFieldOfView fov;
  ASSERT_TRUE(RoundTrip([&](MFilerTagged& f) { EXPECT_TRUE(source.Write(f, _T("FOV"))); }, fov,
                        MFieldOfView()));
  ExpectLimits(fov, -10, 10, 80, 120);
  EXPECT_TRUE(fov.GetName() == _T("main"));
  for (const TCHAR* tag : {_T("<Version type=\"int\">3</Version>"), _T("<QuadPreferredFOV>"),
                           _T("<Min>"), _T("<Max>"), _T("<Name type=\"string\">main</Name>")}) {
    // Find gives a position, so 0 or more means that the text is present.
    EXPECT_GE(document.Find(tag), 0);
  }
  MFieldOfView viaOtherNames;
  // A new reader over the same text starts from the beginning, so ReadTagged sees the same group
  // that Read has already used.
  MInFilerTaggedXml in(document, _T("Doc"));
  MFilerTagged reader(&in, nullptr);
  EXPECT_TRUE(viaOtherNames.ReadTagged(reader, _T("FOV"), MFieldOfView()));
  EXPECT_TRUE(viaOtherNames.GetName() == _T("main"));
}

// A group without a version is treated like version 1: the limits come from QuadPreferredFOV, and
// a Name element is passed over even if present. The missing tag still makes the result false, so
// a caller can't take false to mean that nothing was loaded.
TEST_F(FieldOfViewTagged, GroupWithoutVersionReadsTheOldElementsAndTakesTheDefaultName) {
  MFieldOfView defaults = Box(0, 0, 1, 1, _T("from defaults"));
  MFieldOfView fov;
  const bool ok = RoundTrip(
      [](MFilerTagged& f) {
        f.BeginGroup(_T("FOV"));
        f.WriteBool(_T("IsRectangular"), true);
        MQuadrilateral2D quad;
        quad.SetRectangle(MPoint2D(-3, 50), MPoint2D(3, 70));
        quad.Write(f, _T("QuadFOV"));
        MBoundingBox2D(MPoint2D(-3, 50), MPoint2D(3, 70)).Write(f, _T("QuadPreferredFOV"));
        // Present on purpose: if the reader took it, the name would be "ignored" and not the one
        // from the defaults.
        f.WriteString(_T("Name"), _T("ignored"));
        f.EndGroup();
      },
      fov, defaults);
  EXPECT_FALSE(ok);  // "Version" is missing
  ExpectLimits(fov, -3, 3, 50, 70);
  EXPECT_TRUE(fov.GetName() == _T("from defaults"));
}

TEST_F(FieldOfViewTagged, Version2ReadsTheName) {
  MFieldOfView fov;
  const bool ok = RoundTrip(
      [](MFilerTagged& f) {
        f.BeginGroup(_T("FOV"));
        f.WriteLong(_T("Version"), 2);
        f.WriteBool(_T("IsRectangular"), false);
        // An unset quadrilateral is enough, because the limits 1..3 and 2..4 are taken from the
        // box element.
        MQuadrilateral2D().Write(f, _T("QuadFOV"));
        MBoundingBox2D(MPoint2D(1, 2), MPoint2D(3, 4)).Write(f, _T("QuadPreferredFOV"));
        f.WriteString(_T("Name"), _T("v2"));
        f.EndGroup();
      },
      fov, MFieldOfView());
  // With the version tag present the old layout reads without complaint, unlike the group without
  // one above.
  EXPECT_TRUE(ok);
  ExpectLimits(fov, 1, 3, 2, 4);
  EXPECT_TRUE(fov.GetName() == _T("v2"));
}

TEST_F(FieldOfViewTagged, MissingBoxTakesTheDefaultsAndFails) {
  const MFieldOfView defaults = Box(-1, -2, 1, 2, _T("d"));
  MFieldOfView fov;
  const bool ok = RoundTrip(
      [](MFilerTagged& f) {
        f.BeginGroup(_T("FOV"));
        f.WriteLong(_T("Version"), 3);
        // The version and name are valid, which leaves the absent box as the only cause of
        // failure.
        f.WriteString(_T("Name"), _T("only a name"));
        f.EndGroup();
      },
      fov, defaults);
  EXPECT_FALSE(ok);
  // The limits come from the defaults argument, not from the DBL_MAX state that fov started with.
  ExpectLimits(fov, -1, 1, -2, 2);
}

}  // namespace
