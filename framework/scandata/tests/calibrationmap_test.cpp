// The perspective (closed-form plane mapping, legacy parameters, exact inverse, its binary
// and tagged versions) and the calibration map (defaults, copies, binary versions, tagged
// form and refusal of records it cannot use).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "calibmap_testfilers.h"
#include "framework/core/mguid.h"
#include "framework/scandata/mcalibrationmap.h"

namespace {

using calibtest::CfgDocument;
using calibtest::FilerBytes;

// Shared by the formulas, the hand-built records and the expected matrices below. The angle goes
// to std::cos and std::sin, so it is in radians. Width times height is 200, which returns as the
// numerator of z and, negated, as H[2][2].
constexpr double kLegacyOx = 20, kLegacyOy = 30, kLegacyPhi = 0.4, kLegacyWidth = 10, kLegacyHeight = 20;

MPerspective Legacy() {
  MPerspective p;
  p.SetFromParameters(MPoint2D(kLegacyOx, kLegacyOy), kLegacyPhi, kLegacyWidth, kLegacyHeight);
  return p;
}

// With the default tolerance of 0, EXPECT_NEAR accepts equal values only. Callers pass a tolerance
// where the matrix has been through a derivation or a text form.
void ExpectSameMatrix(const MPerspective& a, const MPerspective& b, double tol = 0.0) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.GetElement(r, c), b.GetElement(r, c), tol) << r << c;
}

// Checks the matrix against the trigonometric formula written out here, then sends the plane point
// back through PlaneToPixel, so an error in either direction shows.
TEST(Perspective, PlaneMappingMatchesLegacyModel) {
  const MPerspective p = Legacy();
  const double c = std::cos(kLegacyPhi), s = std::sin(kLegacyPhi);
  for (const MPoint2D& px : {MPoint2D(100, 400), MPoint2D(640, 512), MPoint2D(1279, 1023),
                             MPoint2D(0, 900)}) {
    // For pixel (100, 400), du = 80 and dv = 370, so den is about 309.64, which gives x of about
    // 7.033 and z of about -0.646. None of the four pixels brings den near zero.
    const double du = px.x - kLegacyOx, dv = px.y - kLegacyOy, den = -s * du + c * dv;
    MPoint3D q;
    ASSERT_TRUE(p.PixelToPoint(px, q));
    EXPECT_NEAR(q.x, kLegacyWidth * (c * du + s * dv) / den, 1e-12);
    EXPECT_EQ(q.y, 0.0);
    EXPECT_NEAR(q.z, -kLegacyWidth * kLegacyHeight / den, 1e-12);
    MPoint2D back;
    ASSERT_TRUE(p.PlaneToPixel(q, back));
    EXPECT_NEAR(back.x, px.x, 1e-9);
    EXPECT_NEAR(back.y, px.y, 1e-9);
  }
}

// The three doubles start at 0, which differs from each expected value, so an output that
// GetParameters left unset would fail.
TEST(Perspective, ParametersRoundTrip) {
  MPoint2D origin;
  double phi = 0, width = 0, height = 0;
  Legacy().GetParameters(origin, phi, width, height);
  EXPECT_NEAR(origin.x, kLegacyOx, 1e-10);
  EXPECT_NEAR(origin.y, kLegacyOy, 1e-10);
  EXPECT_NEAR(phi, kLegacyPhi, 1e-12);
  EXPECT_NEAR(width, kLegacyWidth, 1e-12);
  EXPECT_NEAR(height, kLegacyHeight, 1e-12);
}

TEST(Perspective, DivisionsThatCannotBeMadeFail) {
  const MPerspective p = Legacy();
  MPoint2D plane;
  // At the origin pixel du and dv are both 0, so the denominator vanishes whatever the angle is.
  EXPECT_FALSE(p.PixelToPlane(MPoint2D(kLegacyOx, kLegacyOy), plane)) << "W = 0 at the origin";
  MPoint2D pixel;
  EXPECT_FALSE(p.PlaneToPixel(MPoint3D(5, 0, 0), pixel)) << "z = 0";
  // The point has z = 50, so the failure comes from the empty matrix and not from the z = 0 case
  // above.
  EXPECT_FALSE(MPerspective().PlaneToPixel(MPoint3D(5, 0, 50), pixel)) << "H[2][2] = 0";
}

TEST(Perspective, OffsetPixelShiftsTheInput) {
  MPerspective p = Legacy();
  // OffsetPixel changes the object in place, so the unshifted mapping has to be copied first.
  const MPerspective original = p;
  p.OffsetPixel(MPoint2D(3.5, -7));
  MPoint2D a, b;
  ASSERT_TRUE(p.PixelToPlane(MPoint2D(300, 600), a));
  // After the offset (3.5, -7), pixel (300, 600) must land where (303.5, 593) landed before: the
  // offset is added to the incoming pixel.
  ASSERT_TRUE(original.PixelToPlane(MPoint2D(303.5, 593), b));
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  const MMatrixDense m = p.GetMatrix();
  EXPECT_EQ(m(3, 2), p.GetElement(3, 2));
}

// Version 1 stores the parameters and version 2 the matrix elements. Both must load into the same
// matrix, and an unknown version must be refused.
TEST(Perspective, BinaryVersionOneGivesTheSameMatrix) {
  FilerBytes v1;
  v1.Byte(1);
  v1.Double(kLegacyPhi);
  v1.Double(kLegacyWidth);
  v1.Double(kLegacyHeight);
  // The origin is a nested record with a leading byte of its own, in front of its two coordinates.
  v1.Byte(1);
  v1.Double(kLegacyOx);
  v1.Double(kLegacyOy);
  v1.Byte(1);  // the GUID record, dropped
  for (int i = 0; i < 16; ++i) v1.Byte(static_cast<unsigned char>(i + 1));
  MPerspective fromV1;
  ASSERT_TRUE(v1.Read([&](MFiler& f) { return fromV1.ReadBinary(f); }));
  // No tolerance here: reading the parameters has to produce exactly the matrix that
  // SetFromParameters builds from the same numbers.
  ExpectSameMatrix(fromV1, Legacy());

  FilerBytes v2;
  ASSERT_TRUE(v2.Write([&](MFiler& f) { return Legacy().WriteBinary(f); }));
  // One version byte and the 4 x 3 matrix as doubles: 1 + 12 * 8 = 97 bytes.
  EXPECT_EQ(v2.Get().size(), 1u + 12u * 8u);
  EXPECT_EQ(v2.Get()[0], 2);
  MPerspective fromV2;
  ASSERT_TRUE(v2.Read([&](MFiler& f) { return fromV2.ReadBinary(f); }));
  ExpectSameMatrix(fromV2, Legacy());

  FilerBytes written;
  ASSERT_TRUE(written.Write([&](MFiler& f) { return Legacy().WriteBinaryVersion1(f); }));
  MPerspective again;
  ASSERT_TRUE(written.Read([&](MFiler& f) { return again.ReadBinary(f); }));
  // Writing version 1 has to get the parameters back from the matrix, and reading rebuilds the
  // matrix from them, so rounding needs a small tolerance.
  ExpectSameMatrix(again, Legacy(), 1e-9);

  // Patches the version byte of a record that was just read successfully, so the version is the
  // sole reason for the refusal.
  v2.Get()[0] = 3;
  EXPECT_FALSE(v2.Read([&](MFiler& f) { return fromV2.ReadBinary(f); }));
}

TEST(Perspective, TaggedVersionOneAndTwo) {
  CfgDocument legacy;
  ASSERT_TRUE(legacy.Write([&](MFilerTagged& f) {
    bool ok = f.BeginGroup(_T("Perspective"));
    // The call stands before "&& ok" so that it runs even after an earlier failure. With the
    // operands swapped, short-circuiting would skip the remaining values.
    ok = f.WriteLong(_T("Version"), 1) && ok;
    MGuid guid;
    ok = guid.Write(f, _T("Guid")) && ok;
    ok = MPoint2D(kLegacyOx, kLegacyOy).Write(f, _T("Origin")) && ok;
    ok = f.WriteDouble(_T("Phi"), kLegacyPhi) && ok;
    ok = f.WriteDouble(_T("W"), kLegacyWidth) && ok;
    ok = f.WriteDouble(_T("Z"), kLegacyHeight) && ok;
    // EndGroup comes first for the same reason: the group is closed even if a value could not be
    // written.
    return f.EndGroup() && ok;
  }));
  MPerspective p;
  ASSERT_TRUE(legacy.Read([&](MFilerTagged& f) { return p.ReadTagged(f, _T("Perspective"), MPerspective()); }));
  ExpectSameMatrix(p, Legacy(), 1e-12);

  CfgDocument current;
  ASSERT_TRUE(current.Write([&](MFilerTagged& f) { return Legacy().WriteTagged(f, _T("Perspective")); }));
  EXPECT_NE(current.Text().find("H32: "), std::string::npos);
  // A missing element makes the read return false, yet it takes its value from the defaults (42)
  // and the other elements still come from the document, such as H[2][2] = -10 * 20 = -200.
  ASSERT_TRUE(current.RemoveValue("H21"));
  MPerspective defaults;
  defaults.SetElement(2, 1, 42.0);
  MPerspective q;
  EXPECT_FALSE(current.Read([&](MFilerTagged& f) { return q.ReadTagged(f, _T("Perspective"), defaults); }));
  EXPECT_EQ(q.GetElement(2, 1), 42.0);
  EXPECT_NEAR(q.GetElement(2, 2), -kLegacyWidth * kLegacyHeight, 1e-12);
}

// Gives the members values that differ from those of a new map, so that a member lost in a copy or
// a record shows up in ExpectSameMap.
MCalibrationMap SampleMap() {
  MCalibrationMap map;
  map.SetPerspective(Legacy());
  map.SetSigma(0.0123);
  map.SetFieldOfViewUV(0, 0, 1280, 1024);
  map.SetPinhole(MPoint3D(1, 200, -3));
  MMapping2D xz(3, 3, 4, 4);
  MPoint2DArray points;
  // The number of control points has to match the node counts: 4 x 4 = 16 here and 3 x 4 = 12 for
  // the Y mapping below. BinaryReadCarriesOnAfterAFailedMember shows a mismatch failing on
  // reading.
  for (int i = 0; i < 16; ++i) points.Add(MPoint2D(0.01 * i, -0.02 * i));
  xz.SetControlPoints(points);
  map.SetXZMapping(xz);
  MMapping1D y(2, 3, 3, 4);
  MDoubleArray values;
  for (int i = 0; i < 12; ++i) values.Add(0.125 * i);
  y.SetControlPoints(values);
  map.SetYMapping(y);
  map.SetRefSystem(MTransform3D::Translation(10, -20, 30));
  map.SetLaser2Scanner(MTransform3D::RotationZ(0.5));
  MFieldOfView fov(MPoint2D(-40, 80), MPoint2D(40, 180));
  fov.SetName(_T("Main"));
  map.SetFieldOfView(fov);
  MParametersCompensatorTemperature t;
  t(0, 3) = 0.001;
  t(2, 2) = 0.0005;
  t.SetReferenceTemperature(21.5);
  map.SetTemperature(t);
  return map;
}

// Compares exactly, without tolerance, so it suits copies and binary records. A map that went
// through text with 16 digits may differ in the last bits.
void ExpectSameMap(const MCalibrationMap& a, const MCalibrationMap& b) {
  EXPECT_EQ(a.GetSigma(), b.GetSigma());
  ExpectSameMatrix(a.GetPerspective(), b.GetPerspective());
  EXPECT_EQ(a.GetFieldOfViewUV().Min, b.GetFieldOfViewUV().Min);
  EXPECT_EQ(a.GetFieldOfViewUV().Max, b.GetFieldOfViewUV().Max);
  EXPECT_EQ(a.GetPinhole(), b.GetPinhole());
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(a.GetRefSystem().GetData()[i], b.GetRefSystem().GetData()[i]);
    EXPECT_EQ(a.GetLaser2Scanner().GetData()[i], b.GetLaser2Scanner().GetData()[i]);
  }
  EXPECT_EQ(a.GetFieldOfView().Min, b.GetFieldOfView().Min);
  EXPECT_EQ(a.GetFieldOfView().Max, b.GetFieldOfView().Max);
  EXPECT_EQ(a.GetFieldOfView().GetName(), b.GetFieldOfView().GetName());
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(a.GetTemperature()(r, c), b.GetTemperature()(r, c));
  EXPECT_EQ(a.GetTemperature().GetReferenceTemperature(),
            b.GetTemperature().GetReferenceTemperature());
  // The mappings are compared by their results instead of their control points: XZ at (0, 1),
  // (0.4, 0.6) and (1, 0), Y at three points on the diagonal.
  for (double u : {0.0, 0.4, 1.0}) {
    MPoint3D pa, pb;
    ASSERT_TRUE(a.GetXZMapping().Evaluate(MPoint2D(u, 1 - u), pa));
    ASSERT_TRUE(b.GetXZMapping().Evaluate(MPoint2D(u, 1 - u), pb));
    EXPECT_EQ(pa.x, pb.x);
    EXPECT_EQ(pa.z, pb.z);
    double ya = 0, yb = 0;
    ASSERT_TRUE(a.GetYMapping().Evaluate(MPoint2D(u, u), ya));
    ASSERT_TRUE(b.GetYMapping().Evaluate(MPoint2D(u, u), yb));
    EXPECT_EQ(ya, yb);
  }
}

TEST(CalibrationMap, DefaultsSurviveTheBinaryForm) {
  const MCalibrationMap map;
  EXPECT_EQ(MCalibrationMap::GetVersion(), 9);
  FilerBytes b;
  ASSERT_TRUE(b.Write([&](MFiler& f) { return map.WriteBinary(f); }));
  EXPECT_EQ(b.Get()[0], 9);
  // Starts from a filled map, so the defaults expected below can only have come from the record.
  MCalibrationMap back = SampleMap();
  ASSERT_TRUE(b.Read([&](MFiler& f) { return back.ReadBinary(f); }));
  EXPECT_EQ(back.GetSigma(), -1.0);
  EXPECT_EQ(back.GetPinhole(), MPoint3D(-1, -1, -1));
  // The default pixel area is inverted, with Min at the largest double and Max at the lowest, and
  // it must pass through the record unchanged.
  EXPECT_EQ(back.GetFieldOfViewUV().Min, MPoint2D(1.7976931348623157e308, 1.7976931348623157e308));
  EXPECT_EQ(back.GetFieldOfViewUV().Max, MPoint2D(-1.7976931348623157e308, -1.7976931348623157e308));
  EXPECT_EQ(back.GetTemperature().GetReferenceTemperature(), -273.15);
  EXPECT_TRUE(back.IsXZMappingZero());
  EXPECT_TRUE(back.GetRefSystem().IsRigid());
}

TEST(CalibrationMap, BinaryVersions) {
  const MCalibrationMap map = SampleMap();
  FilerBytes b;
  ASSERT_TRUE(b.Write([&](MFiler& f) { return map.WriteBinary(f); }));
  for (unsigned char version : {1, 5, 9}) {
    // Only the version byte is changed; the body stays as written by version 9. Versions 1 and 5
    // must therefore read the same layout.
    b.Get()[0] = version;
    MCalibrationMap back;
    ASSERT_TRUE(b.Read([&](MFiler& f) { return back.ReadBinary(f); })) << int{version};
    ExpectSameMap(map, back);
  }
  for (unsigned char version : {0, 10}) {
    b.Get()[0] = version;
    MCalibrationMap back;
    EXPECT_FALSE(b.Read([&](MFiler& f) { return back.ReadBinary(f); })) << int{version};
    // Sigma still has its constructor value, so the version is checked before any member is
    // filled.
    EXPECT_EQ(back.GetSigma(), -1.0) << "nothing read";
  }
}

TEST(CalibrationMap, BinaryReadCarriesOnAfterAFailedMember) {
  MCalibrationMap map = SampleMap();
  MMapping1D broken;
  broken.SetControlPoints(MDoubleArray(4));  // 4 values for 3 x 3 nodes
  map.SetYMapping(broken);
  FilerBytes b;
  // Writing succeeds with the inconsistent mapping; the mismatch is reported on reading.
  ASSERT_TRUE(b.Write([&](MFiler& f) { return map.WriteBinary(f); }));
  MCalibrationMap back;
  EXPECT_FALSE(b.Read([&](MFiler& f) { return back.ReadBinary(f); }));
  // The failed mapping must still consume all its bytes, or the pinhole and the name would be read
  // from the wrong position.
  EXPECT_EQ(back.GetPinhole(), map.GetPinhole()) << "later members are still read";
  EXPECT_EQ(back.GetFieldOfView().GetName(), map.GetFieldOfView().GetName());
}

TEST(CalibrationMap, CopyKeepsTheTemperatureMatrixLastRow) {
  MCalibrationMap source = SampleMap();
  MParametersCompensatorTemperature t = source.GetTemperature();
  t(3, 0) = 5.0;  // a last row that is not (0, 0, 0, 1)
  MCalibrationMap odd;
  odd.SetTemperature(t);
  // The 5.0 placed in row 3 is dropped, and the element keeps the 0 of a new map.
  EXPECT_EQ(odd.GetTemperature()(3, 0), 0.0) << "the setter copies three rows";
  const MCalibrationMap copy(source);
  ExpectSameMap(source, copy);
  MCalibrationMap assigned;
  assigned = source;
  ExpectSameMap(source, assigned);
  EXPECT_FALSE(assigned.IsXZMappingZero());
}

TEST(CalibrationMap, TaggedRoundTripAndMissingSigma) {
  const MCalibrationMap map = SampleMap();
  CfgDocument doc;
  ASSERT_TRUE(doc.Write([&](MFilerTagged& f) { return map.WriteTagged(f, _T("Map0")); }));
  MCalibrationMap back;
  ASSERT_TRUE(doc.Read([&](MFilerTagged& f) { return back.ReadTagged(f, _T("Map0"), MCalibrationMap()); }));
  // The text form keeps 16 significant digits: compare through a second round trip.
  CfgDocument again;
  ASSERT_TRUE(again.Write([&](MFilerTagged& f) { return back.WriteTagged(f, _T("Map0")); }));
  // Equal text after a second round trip means that reading and writing again loses nothing beyond
  // the first rounding.
  EXPECT_EQ(again.Text(), doc.Text());
  EXPECT_NEAR(back.GetSigma(), 0.0123, 1e-15);
  EXPECT_EQ(back.GetPinhole(), MPoint3D(1, 200, -3));

  ASSERT_TRUE(doc.RemoveValue("Sigma"));
  MCalibrationMap defaults;
  // 0.5 differs from the stored 0.0123 and from the constructor's -1, so the value found later
  // shows which source was used.
  defaults.SetSigma(0.5);
  MCalibrationMap partial;
  // The read reports the missing value but still fills the rest, as the pinhole check shows.
  EXPECT_FALSE(doc.Read([&](MFilerTagged& f) { return partial.ReadTagged(f, _T("Map0"), defaults); }));
  EXPECT_EQ(partial.GetSigma(), 0.5);
  EXPECT_EQ(partial.GetPinhole(), MPoint3D(1, 200, -3));
}

}  // namespace
