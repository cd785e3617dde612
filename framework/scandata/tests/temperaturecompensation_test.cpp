// Temperature compensation: the drift model p + (T - Tref)(A p + t) against hand-worked
// values, the "no temperature" cases in both directions, the in-plane inverse, and the
// binary and tagged forms.
#include <gtest/gtest.h>

#include "calibmap_testfilers.h"
#include "framework/scandata/mcompensatortemperature.h"

namespace {

using calibtest::CfgDocument;
using calibtest::FilerBytes;

// A tolerance of 0 demands exact equality, which the tests use where the point must come through
// untouched rather than nearly so.
void ExpectPoint(const MPoint3D& p, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

// A = [[1e-3, 0, 2e-4], [0, 0, 0], [-5e-4, 0, 2e-3]], t = (0.01, 0, -0.02), Tref 20.
MParametersCompensatorTemperature InPlaneModel() {
  // Row 1 and column 1 of A stay zero, as does the y part of t. The drift therefore neither
  // changes y nor depends on it, which the in-plane inverse relies on.
  MParametersCompensatorTemperature p;
  p(0, 0) = 1e-3;
  p(0, 2) = 2e-4;
  p(0, 3) = 0.01;
  p(2, 0) = -5e-4;
  p(2, 2) = 2e-3;
  p(2, 3) = -0.02;
  p.SetReferenceTemperature(20.0);
  return p;
}

TEST(TemperatureCompensation, DefaultParametersChangeNothing) {
  const MParametersCompensatorTemperature p;
  EXPECT_EQ(p.GetReferenceTemperature(), -273.15);
  // The default matrix is zero except for a 1 in the corner, so A and t contribute no drift
  // whatever the temperature.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(p(r, c), r == 3 && c == 3 ? 1.0 : 0.0);
  MCompensatorTemperature comp;
  for (double t : {-273.15, 0.0, 25.0, 80.0}) {
    MPoint3D q(1.5, -2.0, 120.0);
    comp.Compensate(q, t);
    ExpectPoint(q, 1.5, -2.0, 120.0, 0.0);
  }
}

TEST(TemperatureCompensation, TranslationDriftWorkedExample) {
  MParametersCompensatorTemperature p;
  p(0, 3) = 0.001;
  p.SetReferenceTemperature(20.0);
  MCompensatorTemperature comp;
  comp.SetParameters(p);
  MPoint3D q(1, 2, 3);
  // The temperature difference is 30 - 20 = 10, so x moves by 10 * 0.001 = 0.01 and the other
  // coordinates stay.
  comp.Compensate(q, 30.0);
  ExpectPoint(q, 1.01, 2, 3);
}

TEST(TemperatureCompensation, FullMatrixAgainstHandValues) {
  MParametersCompensatorTemperature p;
  // A = [[1, 2, 3], [4, 5, 6], [7, 8, 9]] * 1e-3, t = (1, 2, 3) * 1e-2; row 3 is not used.
  for (int r = 0; r < 3; ++r) {
    // Numbers the elements 1 to 9 row by row, so that a transposed matrix would give other
    // results: r = 1, c = 2 yields 6e-3.
    for (int c = 0; c < 3; ++c) p(r, c) = (3 * r + c + 1) * 1e-3;
    p(r, 3) = (r + 1) * 1e-2;
  }
  // A large value in the last row would spoil the result visibly if the compensation read it.
  p(3, 0) = 99.0;
  p.SetReferenceTemperature(25.0);
  MCompensatorTemperature comp;
  comp.SetParameters(p);
  const MPoint3D src(10, -20, 30);
  MPoint3D dst;
  // A src = (0.06, 0.12, 0.18); + t = (0.07, 0.14, 0.21); d = -5.
  const MPoint3D& result = comp.Compensate(src, dst, 20.0);
  // When a correction is applied, the returned reference is the destination; without a usable
  // temperature it is the source.
  EXPECT_EQ(&result, &dst);
  ExpectPoint(dst, 10 - 0.35, -20 - 0.7, 30 - 1.05);
}

// One pairing of reference and measured temperature in which either is at or below -273.15, which
// counts as no temperature.
struct NoTemperatureCase {
  double reference;
  double temperature;
};

class NoTemperature : public ::testing::TestWithParam<NoTemperatureCase> {};

TEST_P(NoTemperature, LeavesPointUnchangedBothWays) {
  MParametersCompensatorTemperature p = InPlaneModel();
  p.SetReferenceTemperature(GetParam().reference);
  MCompensatorTemperature comp;
  comp.SetParameters(p);
  const MPoint3D src(3, 0, 100);
  // The -1 values show that dst still receives a copy of the point, even though the call returns a
  // reference to src.
  MPoint3D dst(-1, -1, -1);
  EXPECT_EQ(&comp.Compensate(src, dst, GetParam().temperature), &src);
  ExpectPoint(dst, 3, 0, 100, 0.0);
  MPoint3D back;
  comp.Uncompensate(src, back, GetParam().temperature);
  ExpectPoint(back, 3, 0, 100, 0.0);
}

// Each side is tried at exactly -273.15 and below it, with the other side valid, so both the limit
// and the range under it are covered.
INSTANTIATE_TEST_SUITE_P(Cases, NoTemperature,
                         ::testing::Values(NoTemperatureCase{20.0, -273.15},
                                           NoTemperatureCase{20.0, -300.0},
                                           NoTemperatureCase{-273.15, 30.0},
                                           NoTemperatureCase{-300.0, 30.0}));

TEST(TemperatureCompensation, UncompensateInvertsInPlaneModel) {
  MCompensatorTemperature comp;
  comp.SetParameters(InPlaneModel());
  // With the reference at 20 the differences are -30, -20, 15 and 40, so the inverse is tried for
  // cooling as well as warming. Its result is compared within 1e-9 because it is subject to
  // rounding.
  for (double t : {-10.0, 0.0, 35.0, 60.0}) {
    for (const MPoint3D& p : {MPoint3D(0, 0, 0), MPoint3D(-45, 0, 80), MPoint3D(60, 0, 250)}) {
      MPoint3D c = p;
      comp.Compensate(c, t);
      EXPECT_EQ(c.y, 0.0);
      MPoint3D back;
      comp.Uncompensate(c, back, t);
      ExpectPoint(back, p.x, 0, p.z, 1e-9);
    }
  }
}

TEST(TemperatureCompensation, SingularInverseLeavesPoint) {
  MParametersCompensatorTemperature p;
  p(0, 0) = -0.1;  // 1 + d m00 = 0 at d = 10
  p.SetReferenceTemperature(20.0);
  MCompensatorTemperature comp;
  comp.SetParameters(p);
  MPoint3D back;
  // The difference is 10, so the x factor is 1 + 10 * -0.1 = 0 and many x values map to one. No
  // inverse exists, and the input is handed back as it is.
  comp.Uncompensate(MPoint3D(5, 0, 7), back, 30.0);
  ExpectPoint(back, 5, 0, 7, 0.0);
}

TEST(TemperatureCompensation, BinaryRoundTripAndVersion) {
  const MParametersCompensatorTemperature p = InPlaneModel();
  FilerBytes bytes;
  ASSERT_TRUE(bytes.Write([&](MFiler& f) { return p.WriteBinary(f); }));
  // Version byte, matrix record (version byte and 16 doubles), reference temperature.
  ASSERT_EQ(bytes.Get().size(), 1u + 1u + 16u * 8u + 8u);
  EXPECT_EQ(bytes.Get()[0], 1);
  MParametersCompensatorTemperature q;
  ASSERT_TRUE(bytes.Read([&](MFiler& f) { return q.ReadBinary(f); }));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(q(r, c), p(r, c));
  EXPECT_EQ(q.GetReferenceTemperature(), 20.0);

  // An unknown version must make the read fail and leave the reference temperature of the fresh
  // object at its initial value.
  bytes.Get()[0] = 2;
  MParametersCompensatorTemperature r;
  EXPECT_FALSE(bytes.Read([&](MFiler& f) { return r.ReadBinary(f); }));
  EXPECT_EQ(r.GetReferenceTemperature(), -273.15);
}

TEST(TemperatureCompensation, TaggedRoundTripWithoutVersionAndMissingValue) {
  const MParametersCompensatorTemperature p = InPlaneModel();
  CfgDocument doc;
  ASSERT_TRUE(doc.Write([&](MFilerTagged& f) { return p.WriteTagged(f, _T("Temperature")); }));
  ASSERT_TRUE(doc.RemoveValue("Version"));
  MParametersCompensatorTemperature q;
  // These defaults hold -273.15 as reference, so the 20 expected below can come from the document
  // alone.
  const MParametersCompensatorTemperature defaults;
  ASSERT_TRUE(doc.Read([&](MFilerTagged& f) { return q.ReadTagged(f, _T("Temperature"), defaults); }));
  EXPECT_EQ(q(0, 2), 2e-4);
  EXPECT_EQ(q(2, 3), -0.02);
  EXPECT_EQ(q.GetReferenceTemperature(), 20.0);

  // The document now lacks both values. A missing version is tolerated, but a missing reference
  // temperature makes the read return false while still storing the caller's default.
  ASSERT_TRUE(doc.RemoveValue("ReferenceTemperature"));
  MParametersCompensatorTemperature r;
  MParametersCompensatorTemperature withDefault;
  // 15 differs from both the written 20 and the initial -273.15, which identifies the default as
  // the source of the result.
  withDefault.SetReferenceTemperature(15.0);
  EXPECT_FALSE(doc.Read([&](MFilerTagged& f) { return r.ReadTagged(f, _T("Temperature"), withDefault); }));
  EXPECT_EQ(r.GetReferenceTemperature(), 15.0);
}

}  // namespace
