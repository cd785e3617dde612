// Purpose: the measured values' defaults, their assignment between like kinds only, their text
// form (written out by hand here) and the checks of the frame and vector reads.
#include "localisers/QuorinOcmmDriver/k/kvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "framework/k/kerrors.h"

namespace {

// The code at index 0 of the calling thread's error tree, which is its root.
int RootCode() { return KErrorHandler::GetForCurrentThread()->GetCode(0); }

TEST(KValue, Defaults) {
  const KValue1D one;
  EXPECT_EQ(one.GetKind(), 1);
  // NaN compares unequal to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(one.GetValue()));
  EXPECT_EQ(one.GetQuality(), kInfinity);
  EXPECT_EQ(one.GetStatus(), 32767);
  EXPECT_EQ(one.GetTimestamp(), -1);
  const KValue3D three;
  EXPECT_EQ(three.GetKind(), 2);
  EXPECT_TRUE(std::isnan(three.GetValue()(0, 0)));
  // The fourth component starts at 1 although the first is NaN.
  EXPECT_EQ(three.GetValue()(3, 0), 1.0);
  const KValue6D six;
  EXPECT_EQ(six.GetKind(), 3);
  // A determinant of 1 and a zero offset are what an identity frame gives.
  EXPECT_EQ(six.GetValue().Determinant3(), 1.0);
  EXPECT_EQ(six.GetValue()(0, 3), 0.0);
  const KValueTime time;
  EXPECT_EQ(time.GetKind(), 4);
  EXPECT_EQ(time.GetValue(), KValueTime::Bytes{});
  // Unlike the one-dimensional value, a time starts with scalar 0 and quality 0, not with NaN and
  // infinity.
  EXPECT_EQ(time.GetScalar(), 0.0);
  EXPECT_EQ(time.GetQuality(), 0.0);
  const KValueCentroid centroid;
  EXPECT_EQ(centroid.GetKind(), 5);
  EXPECT_EQ(centroid.GetMaxIntensity(), 0);
}

TEST(KValue, Scalars) {
  KValue3D three;
  // The scalar is the length of the first three components, sqrt(9 + 16 + 0) = 5. Counting the
  // fourth would give sqrt(26).
  three.SetValue(Vector(3, 4, 0, 1));
  EXPECT_EQ(three.GetScalar(), 5.0);
  KValue6D six;
  // Column 3 holds the frame's translation, and the scalar is its length: sqrt(4 + 9 + 36) = 7.
  six.GetValue()(0, 3) = 2;
  six.GetValue()(1, 3) = 3;
  six.GetValue()(2, 3) = 6;
  EXPECT_EQ(six.GetScalar(), 7.0);
}

TEST(KValue, AssignsOnlyBetweenLikeKinds) {
  KValue6D source;
  source.GetValue()(0, 3) = 12.5;
  source.SetQuality(0.02);
  source.SetStatus(3);
  source.SetTimestamp(900);
  KValue6D destination;
  ASSERT_EQ(destination.AssignFrom(source), 0);
  EXPECT_EQ(destination.GetValue()(0, 3), 12.5);
  EXPECT_EQ(destination.GetQuality(), 0.02);
  EXPECT_EQ(destination.GetStatus(), 3);
  EXPECT_EQ(destination.GetTimestamp(), 900);

  const KValueCentroid centroid;
  const KValue1D one;
  const KValueTime time;
  // The code depends on the destination's kind and not on the source's: 107500 for one dimension,
  // 107501 for three, 107502 for six, 107503 for a centroid and 107504 for a time.
  EXPECT_EQ(destination.AssignFrom(centroid), 107502);
  EXPECT_EQ(RootCode(), 107502);
  EXPECT_EQ(destination.GetValue()(0, 3), 12.5);  // unchanged
  KValue1D toOne;
  KValue3D toThree;
  KValueCentroid toCentroid;
  KValueTime toTime;
  EXPECT_EQ(toOne.AssignFrom(source), 107500);
  EXPECT_EQ(toThree.AssignFrom(one), 107501);
  EXPECT_EQ(toCentroid.AssignFrom(time), 107503);
  EXPECT_EQ(toTime.AssignFrom(centroid), 107504);
  // Five assignments have failed by now, but the tree still ends at index 0: each failure starts a
  // new tree.
  EXPECT_EQ(KErrorHandler::GetForCurrentThread()->GetLastIndex(), 0);

  KValueCentroid bounds;
  bounds.SetIntensities(10, 200);
  bounds.SetValue(4.5);
  // The clone is made through the base interface and owned by the caller. It has to keep its kind
  // and the intensities that a plain KValue does not have.
  std::unique_ptr<KValue> clone(bounds.Clone());
  ASSERT_EQ(clone->GetKind(), 5);
  EXPECT_EQ(static_cast<KValueCentroid&>(*clone).GetMaxIntensity(), 200);
  EXPECT_EQ(clone->GetScalar(), 4.5);
}

TEST(KValue, ReadsAOneLineText) {
  KValue1D one;
  // The timestamp comes from the second argument, as the text has none.
  ASSERT_EQ(one.ReadFrom("value = 2.5; quality = 0.1; status = 3;", 77), 0);
  EXPECT_EQ(one.GetValue(), 2.5);
  EXPECT_EQ(one.GetQuality(), 0.1);
  EXPECT_EQ(one.GetStatus(), 3);
  EXPECT_EQ(one.GetTimestamp(), 77);
  KValue1D noStatus;
  ASSERT_EQ(noStatus.ReadFrom("value = 2.5; quality = 0.1;", 78), 0);
  // A text without a status gives 0, which differs from the 32767 of a value that was not read at
  // all.
  EXPECT_EQ(noStatus.GetStatus(), 0);
  KValue1D missing;
  EXPECT_EQ(missing.ReadFrom("quality = 0.1;", 79), 107600);
  // A failed read leaves the timestamp at its default, so the value does not look like a measured
  // one.
  EXPECT_EQ(missing.GetTimestamp(), -1);

  KValueCentroid centroid;
  ASSERT_EQ(centroid.ReadFrom("value = 1.5; quality = 2; maxIntensity = 900; status = 1;", 5), 0);
  // A missing minIntensity is accepted and stays 0.
  EXPECT_EQ(centroid.GetMinIntensity(), 0);
  EXPECT_EQ(centroid.GetMaxIntensity(), 900);
}

TEST(KValue, WritesItsNamesInOrder) {
  KValue1D one;
  one.SetValue(2.5);
  one.SetQuality(0.125);
  one.SetStatus(3);
  one.SetTimestamp(77);
  std::ostringstream out;
  ASSERT_EQ(one.WriteOn(out), 0);
  // Reals carry four decimals and the timestamp is padded on the left, so comparing the whole
  // string also fixes order and spacing.
  EXPECT_EQ(out.str(),
            "value = 2.5000;\nquality = 0.1250;\nstatus = 3;\ntimestamp =         77;\n");

  KValueCentroid centroid;
  centroid.SetValue(1);
  centroid.SetQuality(2);
  centroid.SetIntensities(3, 4);
  std::ostringstream centroidOut;
  ASSERT_EQ(centroid.WriteOn(centroidOut), 0);
  // The intensities stand between quality and status. The two fields not set here are written with
  // their defaults.
  EXPECT_EQ(centroidOut.str(),
            "value = 1.0000;\nquality = 2.0000;\nminIntensity = 3;\nmaxIntensity = 4;\n"
            "status = 32767;\ntimestamp =         -1;\n");
}

TEST(KValue, TimeBytesRoundTrip) {
  KValueTime time;
  // The bytes are written as signed numbers, so values from 128 up turn negative: 250 becomes 250
  // - 256 = -6, 128 becomes -128 and 255 becomes -1. Reading has to undo this.
  time.SetValue({1, 2, 3, 250, 0, 127, 128, 255});
  time.SetQualityBytes({9, 8, 7, 6, 5, 4, 3, 2});
  std::ostringstream out;
  ASSERT_EQ(time.WriteOn(out), 0);
  // Forty characters cover the whole value and the first two letters of the quality that follows.
  EXPECT_EQ(out.str().substr(0, 40), "value = [ \n1\n2\n3\n-6\n0\n127\n-128\n-1\n]';\nqu");
  KValueTime back;
  ASSERT_EQ(back.ReadFrom(out.str(), 4), 0);
  EXPECT_EQ(back.GetValue(), time.GetValue());
  EXPECT_EQ(back.GetQualityBytes(), time.GetQualityBytes());
  EXPECT_EQ(back.GetStatus(), 32767);
}

// One matrix text with the components and the code expected of it; the components are not looked
// at when the code is not 0.
struct VectorCase {
  const char* matrix;
  double x, y, z, w;
  int code;
};

TEST(KValue, VectorReads) {
  // A fourth component other than 0 divides the rest, so 2 4 6 2 becomes 1 2 3 1, while 0 is kept
  // as it is. Three rows get a 1 added. A row counts as a column only with the transposing quote,
  // so the plain row of four is refused like the column of two.
  const VectorCase cases[] = {
      {"[ 2 ; 4 ; 6 ; 2 ]", 1, 2, 3, 1, 0}, {"[ 2 ; 4 ; 6 ; 0 ]", 2, 4, 6, 0, 0},
      {"[ 2 ; 4 ; 6 ]", 2, 4, 6, 1, 0},     {"[ 2 4 6 1 ]'", 2, 4, 6, 1, 0},
      {"[ 2 ; 4 ]", 0, 0, 0, 0, 107701},    {"[ 1 2 3 1 ]", 0, 0, 0, 0, 107701},
  };
  for (const VectorCase& c : cases) {
    SCOPED_TRACE(c.matrix);
    KValue3D three;
    const int code = three.ReadFrom(std::string("value = ") + c.matrix + "; quality = 0.5;", 1);
    EXPECT_EQ(code, c.code);
    if (code != 0) continue;
    const Vector& v = three.GetValue();
    EXPECT_EQ(v(0, 0), c.x);
    EXPECT_EQ(v(1, 0), c.y);
    EXPECT_EQ(v(2, 0), c.z);
    EXPECT_EQ(v(3, 0), c.w);
    EXPECT_EQ(three.GetQuality(), 0.5);
  }
}

// A frame's text with its rotation block scaled by scale and the given bottom row.
std::string FrameText(double scale, const char* bottom) {
  // A rotation by 0.3 rad about z, multiplied by scale, with the translation 10, 20, 30.
  const double c = std::cos(0.3) * scale, s = std::sin(0.3) * scale;
  std::ostringstream text;
  // Seventeen significant digits bring a double back unchanged, which the 1e-15 checks rely on.
  text.precision(17);
  text << "value = [ " << c << " " << -s << " 0 10 ;\n " << s << " " << c << " 0 20 ;\n 0 0 "
       << scale << " 30 ;\n " << bottom << " ]; quality = 0.25; status = 2;";
  return text.str();
}

TEST(KValue, FrameReadsAreChecked) {
  KValue6D six;
  ASSERT_EQ(six.ReadFrom(FrameText(1.0, "0 0 0 1"), 3), 0);
  EXPECT_NEAR(six.GetValue()(0, 0), std::cos(0.3), 1e-15);
  EXPECT_NEAR(six.GetValue()(1, 0), std::sin(0.3), 1e-15);
  EXPECT_EQ(six.GetValue()(2, 3), 30.0);
  EXPECT_EQ(six.GetQuality(), 0.25);
  EXPECT_EQ(six.GetStatus(), 2);

  // Within the tolerance the block becomes the nearest rotation.
  KValue6D near;
  // The determinant of this block is 1.02 cubed, about 1.061; after the read it must be 1 again
  // with the angle kept.
  ASSERT_EQ(near.ReadFrom(FrameText(1.02, "0 0 0 1"), 3), 0);
  EXPECT_NEAR(near.GetValue()(0, 0), std::cos(0.3), 1e-14);
  EXPECT_NEAR(near.GetValue().Determinant3(), 1.0, 1e-14);

  KValue6D scaled;
  // At 1.2 the block is too far from a rotation and the read fails. The matrix is stored all the
  // same, with determinant 1.2 cubed = 1.728, so callers must go by the result.
  EXPECT_EQ(scaled.ReadFrom(FrameText(1.2, "0 0 0 1"), 3), 107802);
  EXPECT_NEAR(scaled.GetValue().Determinant3(), 1.728, 1e-12);  // left as read
  KValue6D bottom;
  // The rotation is sound here, but a bottom row other than 0 0 0 1 gives the same code.
  EXPECT_EQ(bottom.ReadFrom(FrameText(1.0, "0 0 1 1"), 3), 107802);
  KValue6D small;
  // A matrix of the wrong size has a code of its own, and the timestamp stays unset.
  EXPECT_EQ(small.ReadFrom("value = [ 1 0 0 ; 0 1 0 ; 0 0 1 ]; quality = 1;", 3), 107801);
  EXPECT_EQ(small.GetTimestamp(), -1);
}

TEST(KValue, FrameTextRoundTrip) {
  KValue6D six;
  ASSERT_EQ(six.ReadFrom(FrameText(1.0, "0 0 0 1"), 3), 0);
  six.SetTimestamp(12);
  std::ostringstream out;
  ASSERT_EQ(six.WriteOn(out), 0);
  KValue6D back;
  ASSERT_EQ(back.ReadFrom(out.str(), 12), 0);
  // Four decimals in the text: the nearest rotation of the rounded block.
  EXPECT_NEAR(back.GetValue()(0, 1), -std::sin(0.3), 1e-4);
  // 20 and 0.25 survive four decimals exactly, so they are compared for equality, unlike the
  // rotated entry above.
  EXPECT_EQ(back.GetValue()(1, 3), 20.0);
  EXPECT_EQ(back.GetQuality(), 0.25);
}

}  // namespace
