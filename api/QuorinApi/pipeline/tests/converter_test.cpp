// The conversion of posed 2D stripes to 3D points: which stripes and points are converted, the
// transform into the localiser frame, velocity compensation and the thinning to the interval.
#include <gtest/gtest.h>

#include <cmath>

#include "api/QuorinApi/mcompensatorvelocity.h"
#include "api/QuorinApi/pipeline/mconvertorscanstripe2dto3d.h"
#include "api/QuorinApi/pipeline/positionderivatives.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;

namespace {

// A stripe on the channel posed at mount M = rotation about z by 0.4 and a translation, with
// the tool pose T = M . (a translation by 50 along z), and derivatives per second.
MScanStripe2D MakePosed(LONG channel = 0, DWORD toolStatus = 0, DWORD derivativeStatus = 0) {
  // The tool pose is the mount followed by a shift of 50 along the mount's z, so the stripe point
  // (0, 0, 100) lands at (100, 200, 450): z is 300 + 50 + 100, and the turn about z leaves a point
  // on that axis where it is.
  MScanStripe2D stripe;
  stripe.SetChannelNumber(channel);
  MPositionInfoScanning position;
  MTransform3D mount = MTransform3D::RotationZ(0.4);
  mount.SetTranslation(100.0, 200.0, 300.0);
  position.SetMachineLocation(mount, 0);
  position.Okay = true;
  MTransform3D tool = Multiply(mount, MTransform3D::Translation(0.0, 0.0, 50.0));
  position.SetLaserPlaneLocation(tool, toolStatus);
  MQuaternion q;
  q.SetFromRotation(mount);
  // The arguments are velocity, acceleration, orientation, angular velocity and angular
  // acceleration, then their status. Both accelerations are zero here, so a delay t moves the
  // mount by 1000 x t along x and adds 0.5 x t to the quaternion's z.
  position.SetDerivatives(MPoint3D(1000.0, 0.0, 0.0), MPoint3D(), q, MQuaternion(0, 0, 0, 0.5),
                          MQuaternion(), derivativeStatus);
  stripe.SetPositionInfo(position);
  // The oriented flag follows the derivative status, so a stripe made with an invalid status also
  // counts as not oriented and the two never contradict each other.
  stripe.SetOriented(IsStatusValid(derivativeStatus));
  return stripe;
}

// Stripe points lie in the plane y = 0. The defaults let a test change just the value it is about;
// the capture time comes last because only the velocity tests need it.
MScanPoint2D Point(double x, double z, float intensity = 100.0f, float quality = 1.0f,
                   BYTE info = 0, double captureTime = 0.0) {
  return MScanPoint2D(MPoint3D(x, 0.0, z), intensity, quality, 0, info, captureTime);
}

// Gives the reference result for a point without compensation. Transform works in place, hence the
// copy: p is often a coordinate of the stripe under test and has to stay as it was.
MPoint3D ToolOf(const MScanStripe2D& stripe, const MPoint3D& p) {
  MPoint3D w = p;
  stripe.GetPositionInfo().GetLaserPlaneLocation().Transform(w);
  return w;
}

// The tolerance holds for each coordinate separately, not for the distance between the points.
void ExpectNear(const MPoint3D& a, const MPoint3D& b, double tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Fields of the parameter set other than these three keep their defaults.
MVelocityInfoVinta Vinta(LONG formula, double delay, double slope) {
  MParametersCompensatorVelocity set;
  set.Formula = formula;
  set.Delay = delay;
  set.Slope = slope;
  return MVelocityInfoVinta(set);
}

}  // namespace

TEST(MConvertorScanStripe2DTo3D, WithoutCompensationEveryPointGoesThroughTheToolPose) {
  MScanStripe2D stripe = MakePosed();
  for (int i = 0; i < 5; ++i) stripe.AddPoint(Point(i * 3.0, 100.0 + i));
  MConvertorScanStripe2DTo3D converter(&stripe, nullptr);
  MArray<MPoint3D> points;
  ASSERT_EQ(converter.GetConvertedData(points, false, false), 5);
  ASSERT_EQ(points.GetSize(), 5);
  for (int i = 0; i < 5; ++i)
    ExpectNear(points[i], ToolOf(stripe, stripe[i].GetCoordinate()), 1e-9);
  // The second argument chooses between appending and emptying first. The return value counts the
  // points of this call alone, so it is 5 again while the array has grown to 10.
  EXPECT_EQ(converter.GetConvertedData(points, true, false), 5) << "appended";
  EXPECT_EQ(points.GetSize(), 10);
  EXPECT_EQ(converter.GetConvertedData(points, false, false), 5) << "emptied first";
  EXPECT_EQ(points.GetSize(), 5);
}

// A stripe that cannot be converted is no error: the call returns 0 and adds nothing. Asking for
// compensation without velocity parameters is different, and raises an exception in the next test.
TEST(MConvertorScanStripe2DTo3D, UnusableStripesGiveNoPoints) {
  struct Case {
    const char* what;
    MScanStripe2D stripe;
    bool compensate;
  } cases[] = {
      {"no qualification", MakePosed(0, 0xF0380000), false},
      {"channel 8 outside the default mask", MakePosed(8), false},
      {"compensation without derivatives", MakePosed(0, 0, 0xF0308000), true},
  };
  // Passed in every case of the table, so that the third one returns 0 for its missing derivatives
  // and not because the parameters are absent.
  MVelocityInfoVinta velocity = Vinta(4, 0.0, 0.001);
  for (Case& c : cases) {
    c.stripe.AddPoint(Point(1.0, 100.0));
    MConvertorScanStripe2DTo3D converter(&c.stripe, &velocity);
    MArray<MPoint3D> points;
    // With a point already in the array and appending asked for, both an added point and an
    // unwanted clearing would show in the size.
    points.Add(MPoint3D(1, 2, 3));
    EXPECT_EQ(converter.GetConvertedData(points, true, c.compensate), 0) << c.what;
    EXPECT_EQ(points.GetSize(), 1) << c.what << ": the output is untouched";
  }
  // SetPositionInfo is not called on this one, so the converter meets the position the stripe was
  // constructed with.
  MScanStripe2D unposed;
  unposed.AddPoint(Point(1.0, 100.0));
  MArray<MPoint3D> points;
  EXPECT_EQ(MConvertorScanStripe2DTo3D(&unposed, nullptr).GetConvertedData(points, false, false), 0)
      << "a stripe without a position";
}

TEST(MConvertorScanStripe2DTo3D, CompensationMovesEachPointToItsInstant) {
  MScanStripe2D stripe = MakePosed();
  // The two points share their coordinates and differ only in capture time, 0 and 2, so whatever
  // separates the results comes from the delay.
  stripe.AddPoint(Point(0.0, 100.0, 100.0f, 1.0f, 0, 0.0));
  stripe.AddPoint(Point(0.0, 100.0, 100.0f, 1.0f, 0, 2.0));
  MArray<MPoint3D> points;
  // A delay of 0 gives the uncompensated point, up to the quaternion's round trip.
  MVelocityInfoVinta none = Vinta(0, 0.0, 0.0);
  ASSERT_EQ(MConvertorScanStripe2DTo3D(&stripe, &none).GetConvertedData(points, false, true), 2);
  ExpectNear(points[0], ToolOf(stripe, stripe[0].GetCoordinate()), 1e-9);
  // Formula 4: delay = capture time x slope; the mount moves 1000 per second along x.
  MVelocityInfoVinta timed = Vinta(4, 0.0, 0.001);
  ASSERT_EQ(MConvertorScanStripe2DTo3D(&stripe, &timed).GetConvertedData(points, false, true), 2);
  // The first point has capture time 0, so its delay is 0 x 0.001 = 0 and it stays where the tool
  // pose puts it, even with a slope set.
  ExpectNear(points[0], ToolOf(stripe, stripe[0].GetCoordinate()), 1e-9);
  // t = 0.002 s: the translation moves by 2 and the rotation turns by 2 x 0.5 x 0.002.
  MScanStripe2D moved = stripe;
  MPositionInfoScanning position = moved.GetPositionInfo();
  MTransform3D mount = position.MachineLocation;
  // Splits the tool pose into the mount and the fixed step from mount to scanner, here the shift
  // by 50 along z. Only the mount moves during the delay; the step is put back behind the moved
  // mount below.
  const MTransform3D scanner = Multiply(mount.Inverse(), position.GetLaserPlaneLocation());
  MQuaternion q = position.Orientation;
  // The derivative is added component by component, which raises z by 0.001. The expected pose has
  // to follow the same arithmetic to agree within 1e-9.
  q.z += 0.5 * 0.002;
  q.ApplyTo(mount);
  // The shift is velocity times delay, 1000 x 0.002 = 2.
  mount.Translate(2.0, 0.0, 0.0);
  MPoint3D expected = stripe[1].GetCoordinate();
  Multiply(mount, scanner).Transform(expected);
  ExpectNear(points[1], expected, 1e-9);
  // Compensation without velocity parameters raises instead of returning 0, so a missing set
  // cannot pass for an empty stripe.
  EXPECT_EQ(Raised([&] {
              MArray<MPoint3D> out;
              MConvertorScanStripe2DTo3D(&stripe, nullptr).GetConvertedData(out, false, true);
            }),
            "MConvertorScanStripe2DTo3D.InternalGetConvertedData:MissingVelocityInfo");
}

TEST(MConvertorScanStripe2DTo3D, ABrioScannerUsesTheSetOfTheStripesChannel) {
  // Each set gets its own slope, so the size of the shift tells which set was used.
  MVelocityInfoBrio brio;
  for (int i = 0; i < 3; ++i) {
    brio.parameters[i].Formula = 4;
    brio.parameters[i].Slope = 0.001 * (i + 1);  // 1000 / s x t: 2, 4, 6 along x
  }
  // Indexed by channel, with the last entry for channel 5. That channel has no set of its own and
  // is expected to move by 6, as channel 2 does.
  const double shift[] = {2.0, 4.0, 6.0, 6.0};
  for (LONG channel : {0, 1, 2, 5}) {
    MScanStripe2D stripe = MakePosed(channel);
    // With x = 0 the point lies on the axis the mount turns about, so its shift along x comes from
    // the velocity alone: on channel 1 that is 1000 x 0.002 x 2 = 4.
    stripe.AddPoint(Point(0.0, 100.0, 100.0f, 1.0f, 0, 2.0));
    MArray<MPoint3D> compensated, plain;
    MConvertorScanStripe2DTo3D converter(&stripe, &brio);
    ASSERT_EQ(converter.GetConvertedData(compensated, false, true), 1);
    ASSERT_EQ(converter.GetConvertedData(plain, false, false), 1);
    EXPECT_NEAR(compensated[0].x - plain[0].x, shift[channel == 5 ? 3 : channel], 0.05) << channel;
  }
}

TEST(MConvertorScanStripe2DTo3D, ThePointTestsOfTheExtractionParameters) {
  // Each row changes the default parameters through its function and sends one point through. The
  // rows pin the edges: the quality limit is exclusive, the minimum intensity inclusive and the
  // maximum intensity exclusive.
  struct Case {
    const char* what;
    std::function<void(MExtractionParameters&)> set;
    MScanPoint2D point;
    bool accepted;
  } cases[] = {
      {"defaults keep everything", [](MExtractionParameters&) {}, Point(0, 100, 0.0f, 0.0f), true},
      {"quality must be above", [](MExtractionParameters& p) { p.XQuality = 0.5; },
       Point(0, 100, 100.0f, 0.5f), false},
      {"quality above", [](MExtractionParameters& p) { p.XQuality = 0.5; },
       Point(0, 100, 100.0f, 0.6f), true},
      {"a quality limit of 0 is off", [](MExtractionParameters& p) { p.XQuality = 0.0; },
       Point(0, 100, 100.0f, 0.0f), true},
      {"intensity at the minimum", [](MExtractionParameters& p) { p.XMinIntensity = 50; },
       Point(0, 100, 50.0f), true},
      {"intensity below the minimum", [](MExtractionParameters& p) { p.XMinIntensity = 50; },
       Point(0, 100, 49.0f), false},
      {"intensity must be below the maximum", [](MExtractionParameters& p) { p.XIntensity = 50; },
       Point(0, 100, 50.0f), false},
      {"intensity below the maximum", [](MExtractionParameters& p) { p.XIntensity = 50; },
       Point(0, 100, 49.0f), true},
      {"masked flags differ",
       [](MExtractionParameters& p) {
         // Only the bits in the mask are compared: 0xF2 & 0x0F is 0x02, which differs from 0x03,
         // so the point is dropped.
         p.Mask = 0x0F;
         p.MaskValue = 0x03;
       },
       Point(0, 100, 100.0f, 1.0f, 0xF2), false},
      {"masked flags match",
       [](MExtractionParameters& p) {
         // 0xF3 & 0x0F is 0x03 and matches; the upper four bits play no part.
         p.Mask = 0x0F;
         p.MaskValue = 0x03;
       },
       Point(0, 100, 100.0f, 1.0f, 0xF3), true},
      {"border 1 without the top bit", [](MExtractionParameters& p) { p.ClippingBorder = 1; },
       Point(0, 100, 100.0f, 1.0f, 0x7F), false},
      {"border 1 with the top bit", [](MExtractionParameters& p) { p.ClippingBorder = 1; },
       Point(0, 100, 100.0f, 1.0f, 0x80), true},
      {"border 2 keeps none", [](MExtractionParameters& p) { p.ClippingBorder = 2; },
       Point(0, 100, 100.0f, 1.0f, 0x80), false},
      {"border 3 keeps all", [](MExtractionParameters& p) { p.ClippingBorder = 3; },
       Point(0, 100, 100.0f, 1.0f, 0x00), true},
  };
  for (const Case& c : cases) {
    MScanStripe2D stripe = MakePosed();
    stripe.AddPoint(c.point);
    // A new converter for every row starts from the defaults, so no setting carries over to the
    // next row.
    MConvertorScanStripe2DTo3D converter(&stripe, nullptr);
    // The parameters are changed in place through the returned reference, which has to happen
    // before the conversion reads them.
    c.set(converter.GetExtractionParameters());
    MArray<MPoint3D> points;
    EXPECT_EQ(converter.GetConvertedData(points, false, false), c.accepted ? 1 : 0) << c.what;
  }
}

// The interval is not a plain minimum distance. In the first row 0.8 is kept although it is less
// than 1.0 from 0.0, because the next point is as far away as 2.5; only 0.4 goes. An interval of 0
// or below turns thinning off, and even the repeated 0.0 stays.
TEST(MConvertorScanStripe2DTo3D, PointsAreThinnedToTheInterval) {
  struct Case {
    double interval;
    std::vector<double> x;
    std::vector<double> kept;
  } cases[] = {
      {1.0, {0.0, 0.4, 0.8, 2.5}, {0.0, 0.8, 2.5}},
      {0.0, {0.0, 0.0, 0.1}, {0.0, 0.0, 0.1}},
      {-1.0, {0.0, 0.0, 0.1}, {0.0, 0.0, 0.1}},
      {1.0, {0.0, 1.0, 1.5, 2.0}, {0.0, 1.0, 2.0}},
  };
  for (const Case& c : cases) {
    // Posed at the identity, so the world point is the scanner point.
    MScanStripe2D stripe;
    MPositionInfoScanning position;
    // Both poses are given with status 0; without a valid position the converter would return no
    // points, as for the unposed stripe above.
    position.SetMachineLocation(MTransform3D(), 0);
    position.SetLaserPlaneLocation(MTransform3D(), 0);
    stripe.SetPositionInfo(position);
    for (double x : c.x) stripe.AddPoint(Point(x, 0.0));
    MConvertorScanStripe2DTo3D converter(&stripe, nullptr);
    converter.GetExtractionParameters().XPointInterval = c.interval;
    MArray<MPoint3D> points;
    const int n = converter.GetConvertedData(points, false, false);
    std::vector<double> kept;
    for (int i = 0; i < points.GetSize(); ++i) kept.push_back(points[i].x);
    EXPECT_EQ(n, static_cast<int>(kept.size()));
    // Compared exactly, not within a tolerance: the identity pose leaves x as it is.
    EXPECT_EQ(kept, c.kept) << c.interval;
  }
}

TEST(ExtrapolatePose, GivesTheCompensatorsPoseAtTheDelay) {
  MScanStripe2D stripe = MakePosed();
  MPositionInfoScanning position = stripe.GetPositionInfo();
  // MakePosed leaves both accelerations zero. With values here, a difference in how the two
  // calculations treat them shows up as well.
  position.AngularAcceleration = MQuaternion(0.01, 0.02, 0.0, 0.03);
  position.Acceleration = MPoint3D(5.0, -3.0, 1.0);
  stripe.SetPositionInfo(position);
  MParametersCompensatorVelocity set;
  // The delays of the loop below are capture time x 0.01: 0, 0.005, 0.02 and -0.01. The last one
  // extrapolates backwards.
  set.Formula = 4;
  set.Slope = 0.01;
  MCompensatorVelocity compensator;
  compensator.SetParameters(&set);
  // The two have to agree for a stripe that is not oriented too, so a caller may replace one by
  // the other without looking at the flag.
  for (bool oriented : {true, false}) {
    stripe.SetOriented(oriented);
    for (double time : {0.0, 0.5, 2.0, -1.0}) {
      const MScanPoint2D point = Point(1.0, 100.0, 100.0f, 1.0f, 0, time);
      MTransform3D pose;
      ExtrapolatePose(stripe, set.GetDelay(point), pose);
      const MTransform3D& expected = compensator.Compensate(stripe, point);
      // Three rows of four cover the rotation and, in column 3, the translation.
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
          EXPECT_NEAR(pose(r, c), expected(r, c), 1e-12) << oriented << " " << time;
        }
      }
    }
  }
}
