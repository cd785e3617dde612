// Pixel conversion through a calibration map: the chain against a closed form built from a
// legacy perspective, Greville-reproduced corrections, a known line-of-sight shift, a known
// temperature drift and a rigid reference transform; the domain and field-of-view checks;
// divisions that cannot be made; the approximate inverse across the sensor; stripes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "framework/scandata/mcalibrationevaluator.h"
#include "framework/scandata/mcalibrationevaluatorinverse.h"
#include "framework/scandata/mscanpixel.h"
#include "framework/scandata/mscanpoint2d.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mscanstripepixel.h"
#include "framework/scandata/tests/support/greville.h"

namespace {

using bspline_test::Greville;

// Legacy perspective: origin (640, -500), Phi 0, width 100, height -1000, so that
// x = 100 (u - 640) / (v + 500) and z = 100000 / (v + 500) over the sensor.
constexpr double kOx = 640, kOy = -500, kW = 100, kH = -1000;
// Upper limits of the pixel box. They also scale pixels to the spline parameters: s = u / 1280 and
// t = v / 1024, so the box maps to 0..1 in both directions.
constexpr double kUMax = 1280, kVMax = 1024;

// Pixel (0, 0) has du = -640 and dv = 500, giving x = -128 and z = 200. Within the sensor dv is at
// least 500, so the division is sound for the pixels used here.
MPoint3D PerspectiveOf(const MPoint2D& px) {
  const double du = px.x - kOx, dv = px.y - kOy;
  return MPoint3D(kW * du / dv, 0.0, -kW * kH / dv);
}

// x gets ax * s, z gets az * t (linear precision of the Greville control points).
MMapping2D LinearXZ(double ax, double az) {
  // The last two arguments are the control point counts, so this mapping takes 7 * 5 = 35 points.
  MMapping2D xz(4, 3, 7, 5);
  const std::vector<double> gu = Greville(xz.GetUSpline()), gv = Greville(xz.GetVSpline());
  MPoint2DArray points;
  // The u index runs in the outer loop and v in the inner one. Swapping them would put the values
  // at the wrong control points and the surface would no longer be linear in s and t.
  for (double su : gu)
    for (double tv : gv) points.Add(MPoint2D(ax * su, az * tv));
  xz.SetControlPoints(points);
  return xz;
}

// B-spline basis functions sum to one, so 16 equal coefficients give the value a at every
// parameter.
MMapping1D ConstantY(double a) {
  MMapping1D y(3, 3, 4, 4);
  MDoubleArray values;
  for (int i = 0; i < 16; ++i) values.Add(a);
  y.SetControlPoints(values);
  return y;
}

// The base map for the tests, with corrections, drift and reference transform left as they are in
// a new map. The pinhole lies 250 mm out of the laser plane y = 0, which keeps the line-of-sight
// division away from zero.
MCalibrationMap PerspectiveOnlyMap() {
  MCalibrationMap map;
  MPerspective p;
  p.SetFromParameters(MPoint2D(kOx, kOy), 0.0, kW, kH);
  map.SetPerspective(p);
  map.SetFieldOfViewUV(0, 0, kUMax, kVMax);
  map.SetPinhole(MPoint3D(0, 250, 0));
  map.SetFieldOfView(MFieldOfView(MPoint2D(-200, 0), MPoint2D(200, 250)));
  return map;
}

// dx = 0.05 mm / K drift in x with Tref 20.
MParametersCompensatorTemperature Drift() {
  MParametersCompensatorTemperature t;
  // The fourth column acts as an offset per kelvin and (2, 2) as a factor on z. At 45 degrees the
  // difference is 25 K, so x moves by 1.25 mm and z grows by the factor 1.0025.
  t(0, 3) = 0.05;
  t(2, 2) = 1e-4;
  t.SetReferenceTemperature(20.0);
  return t;
}

MTransform3D Rigid() {
  // The three angles and the translation are all non-zero and differ, so a swapped axis or a
  // skipped part of the transform shows up in the results.
  MTransform3D r = MTransform3D::RotationXYZ(0.1, -0.2, 0.3);
  r.SetTranslation(5, -7, 11);
  return r;
}

MCalibrationMap FullMap() {
  MCalibrationMap map = PerspectiveOnlyMap();
  // Each stage gets a different size or sign, which keeps an error in one from being cancelled by
  // another.
  map.SetXZMapping(LinearXZ(0.3, -0.2));
  map.SetYMapping(ConstantY(0.4));
  map.SetTemperature(Drift());
  map.SetRefSystem(Rigid());
  return map;
}

// The four sensor corners put s and t exactly on 0 and 1, the ends of the spline range; the centre
// and the uneven positions fall inside it.
const MPoint2D kPixels[] = {MPoint2D(0, 0),      MPoint2D(1280, 1024), MPoint2D(640, 512),
                            MPoint2D(100.25, 900), MPoint2D(1200, 37.5), MPoint2D(0, 1024),
                            MPoint2D(1280, 0),   MPoint2D(333.3, 666.6)};

TEST(PixelConversion, ZeroCorrectionsGiveThePerspectivePoint) {
  const MCalibrationMap map = PerspectiveOnlyMap();
  MCalibrationEvaluator ev(&map);
  for (const MPoint2D& px : kPixels) {
    MPoint3D p;
    // 35 degrees must change nothing, since this map was given no drift.
    ASSERT_TRUE(ev.ConvertPoint(px, p, 35.0, kFovCheckNone));
    const MPoint3D q = PerspectiveOf(px);
    EXPECT_NEAR(p.x, q.x, 1e-12);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_NEAR(p.z, q.z, 1e-12);
  }
}

TEST(PixelConversion, FullChainMatchesClosedForm) {
  const MCalibrationMap map = FullMap();
  MCalibrationEvaluator ev(&map);
  const MPoint3D pinhole(0, 250, 0);
  for (double temperature : {-273.15, 20.0, 45.0}) {
    for (const MPoint2D& px : kPixels) {
      MPoint3D expected = PerspectiveOf(px);
      // The line of sight is taken from the uncorrected perspective point. Computing d after the x
      // and z corrections would tilt the shift and miss the 1e-9 tolerance.
      const MPoint3D d = expected - pinhole;
      expected.x += 0.3 * px.x / kUMax;
      expected.z += -0.2 * px.y / kVMax;
      // d.y is -250, so the factor is -0.0016 and y moves from 0 to exactly the wanted 0.4, with x
      // and z following along the line of sight.
      expected.AddScaled(d, 0.4 / d.y);
      // -273.15 stands for an unknown temperature, so no drift is added. Without this guard the
      // expected x would be shifted by -293.15 * 0.05, or about -14.7 mm.
      if (temperature > -273.0) {
        const double dt = temperature - 20.0;
        expected.x += dt * 0.05;
        // The z term scales the value already corrected by the mapping and the line-of-sight
        // shift, so it has to come after both.
        expected.z += dt * 1e-4 * expected.z;
      }
      // The reference transform comes last, because the drift is defined along the axes before
      // rotation.
      Rigid().Transform(expected);
      MPoint3D p;
      ASSERT_TRUE(ev.ConvertPoint(px, p, temperature, kFovCheckNone)) << px.x << "," << px.y;
      EXPECT_NEAR(p.x, expected.x, 1e-9);
      EXPECT_NEAR(p.y, expected.y, 1e-9);
      EXPECT_NEAR(p.z, expected.z, 1e-9);
    }
  }
}

TEST(PixelConversion, PixelBoxLimitsAreInclusive) {
  const MCalibrationMap map = FullMap();
  MCalibrationEvaluator ev(&map);
  MPoint3D p;
  EXPECT_TRUE(ev.ConvertPoint(MPoint2D(kUMax, kVMax), p, 20.0, kFovCheckNone));
  // A millionth of a pixel beyond the limit is refused, so the box has no tolerance.
  EXPECT_FALSE(ev.ConvertPoint(MPoint2D(kUMax + 1e-6, kVMax), p, 20.0, kFovCheckNone));
  EXPECT_FALSE(ev.ConvertPoint(MPoint2D(-1e-6, 0), p, 20.0, kFovCheckNone));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN compares false with both limits. A check that only looks for values below or above them
  // would let it through.
  EXPECT_FALSE(ev.ConvertPoint(MPoint2D(nan, 10), p, 20.0, kFovCheckNone));

  MArray<MPoint2D> pixels;
  pixels.Add(MPoint2D(10, 10));
  pixels.Add(MPoint2D(kUMax + 1, 10));
  pixels.Add(MPoint2D(20, 20));
  MArray<MPoint3D> out;
  // The middle pixel lies outside the box and leaves no gap: the count is 2 and the third pixel
  // ends up at out[1].
  EXPECT_EQ(ev.ConvertPoints(pixels, out, kFovCheckNone), 2);
  ASSERT_EQ(out.GetSize(), 2);
  MPoint3D second;
  ASSERT_TRUE(ev.ConvertPoint(MPoint2D(20, 20), second, kNoTemperature, kFovCheckNone));
  EXPECT_EQ(out[1], second);
}

TEST(PixelConversion, PointListsAreNeverCompensated) {
  const MCalibrationMap map = FullMap();
  MCalibrationEvaluator ev(&map);
  MArray<MPoint2D> pixels;
  pixels.Add(MPoint2D(500, 500));
  MArray<MPoint3D> out;
  ASSERT_EQ(ev.ConvertPoints(pixels, out, kFovCheckNone), 1);
  MPoint3D none, warm;
  ASSERT_TRUE(ev.ConvertPoint(MPoint2D(500, 500), none, kNoTemperature, kFovCheckNone));
  ASSERT_TRUE(ev.ConvertPoint(MPoint2D(500, 500), warm, 60.0, kFovCheckNone));
  EXPECT_EQ(out[0], none);
  // At 60 degrees the drift is 40 K * 0.05 = 2 mm along x. The rotation spreads most of it over x
  // and y, so a sum above 1 shows that the single point was compensated while the list was not.
  EXPECT_GT(std::fabs(out[0].x - warm.x) + std::fabs(out[0].y - warm.y), 1.0);
}

TEST(PixelConversion, FieldOfViewChecksAreStrict) {
  MCalibrationMap map = PerspectiveOnlyMap();
  // This pixel gives du = 160 and dv = 800, so q is x = 20 and z = 125 without rounding. That lets
  // the cases place a limit exactly on the point.
  const MPoint2D px(800, 300);
  const MPoint3D q = PerspectiveOf(px);
  struct Case {
    MFieldOfView fov;
    int mode;
    bool expected;
  };
  // A point lying on a checked limit is refused. The z-range mode ignores x, so the second limit
  // pair passes there although it fails as a rectangle; an unknown mode such as 7 checks nothing,
  // even with a default field of view.
  const Case cases[] = {
      {MFieldOfView(MPoint2D(q.x, 0), MPoint2D(200, 250)), kFovCheckRectangle, false},
      {MFieldOfView(MPoint2D(q.x, 0), MPoint2D(200, 250)), kFovCheckNone, true},
      {MFieldOfView(MPoint2D(q.x, 0), MPoint2D(200, 250)), kFovCheckZRange, true},
      {MFieldOfView(MPoint2D(-200, q.z), MPoint2D(200, 250)), kFovCheckZRange, false},
      {MFieldOfView(MPoint2D(-200, 0), MPoint2D(200, q.z)), kFovCheckRectangle, false},
      {MFieldOfView(MPoint2D(-200, 0), MPoint2D(200, 250)), kFovCheckRectangle, true},
      {MFieldOfView(), kFovCheckRectangle, false},
      {MFieldOfView(), 7, true},
  };
  for (const Case& c : cases) {
    map.SetFieldOfView(c.fov);
    // The evaluator is built after the field of view is set, so nothing taken from the previous
    // case can carry over.
    MCalibrationEvaluator ev(&map);
    MPoint3D p;
    EXPECT_EQ(ev.ConvertPoint(px, p, kNoTemperature, c.mode), c.expected)
        << c.fov.Min.x << " " << c.fov.Min.y << " " << c.fov.Max.y << " mode " << c.mode;
  }
}

TEST(PixelConversion, DivisionsThatCannotBeMadeAreNotValidPoints) {
  // The perspective's W vanishes on the line v = -500 ... so move the pixel box over it; and
  // a pinhole in the laser plane (y = 0) makes the line-of-sight factor divide by zero.
  MCalibrationMap onOrigin = PerspectiveOnlyMap();
  // The box now reaches down to v = -600. Otherwise the origin pixel would already fail the box
  // check and the division would never be tried.
  onOrigin.SetFieldOfViewUV(0, -600, kUMax, kVMax);
  MCalibrationEvaluator ev(&onOrigin);
  MPoint3D p;
  EXPECT_FALSE(ev.ConvertPoint(MPoint2D(kOx, kOy), p, kNoTemperature, kFovCheckNone));
  // The same column at v = 0 converts, which shows that the failure above comes from the vanishing
  // divisor and not from the enlarged box.
  EXPECT_TRUE(ev.ConvertPoint(MPoint2D(kOx, 0), p, kNoTemperature, kFovCheckNone));

  // With the pinhole at y = 0 the factor is a / 0: infinite for 0.4 and NaN for 0. The zero case
  // shows that even an empty correction does not make such a point valid.
  for (double a : {0.0, 0.4}) {
    MCalibrationMap flatPinhole = PerspectiveOnlyMap();
    flatPinhole.SetYMapping(ConstantY(a));
    flatPinhole.SetPinhole(MPoint3D(0, 0, 0));
    MCalibrationEvaluator flat(&flatPinhole);
    EXPECT_FALSE(flat.ConvertPoint(MPoint2D(500, 500), p, kNoTemperature, kFovCheckNone)) << a;
    MArray<MPoint2D> pixels;
    pixels.Add(MPoint2D(500, 500));
    MArray<MPoint3D> out;
    // The list version has to drop the pixel too instead of storing a point that is not finite.
    EXPECT_EQ(flat.ConvertPoints(pixels, out, kFovCheckNone), 0);
  }
}

TEST(PixelConversion, MapsThatCannotConvertFailToInitialise) {
  // An evaluator without a map must report failure, not reach for the map.
  MCalibrationEvaluator unbound;
  MPoint3D p;
  EXPECT_FALSE(unbound.ConvertPoint(MPoint2D(1, 1), p, kNoTemperature, kFovCheckNone));

  MCalibrationMap noBox = PerspectiveOnlyMap();
  noBox.SetFieldOfViewUV(MBoundingBox2D());  // the empty box
  MCalibrationEvaluator ev(&noBox);
  EXPECT_FALSE(ev.Initialise());
  // A conversion after the failed initialisation has to fail as well, so callers who do not call
  // Initialise themselves are still told.
  EXPECT_FALSE(ev.ConvertPoint(MPoint2D(1, 1), p, kNoTemperature, kFovCheckNone));

  MCalibrationMap badMapping = PerspectiveOnlyMap();
  MMapping2D xz;
  // The control points do not suit the mapping. The setters accept this, and the failure appears
  // when the evaluator is asked to convert.
  xz.SetControlPoints(MPoint2DArray(3));
  badMapping.SetXZMapping(xz);
  ev.SetMap(&badMapping);
  EXPECT_FALSE(ev.ConvertPoint(MPoint2D(1, 1), p, kNoTemperature, kFovCheckNone));

  ev.SetMap(&noBox);
  noBox.SetFieldOfViewUV(0, 0, kUMax, kVMax);
  // The map was repaired in place, so its address is unchanged. SetMap has to start over even for
  // the same pointer, or the evaluator could keep what it found with the empty box.
  ev.SetMap(&noBox);
  EXPECT_TRUE(ev.ConvertPoint(MPoint2D(1, 1), p, kNoTemperature, kFovCheckNone));
}

TEST(PixelConversion, EvaluatorsMatchDirectEvaluation) {
  const MMapping2D xz = LinearXZ(0.7, 0.9);
  MMapping1D y(4, 2, 6, 3);
  MDoubleArray values;
  // 6 * 3 = 18 uneven values, so that swapped u and v indices give a visibly different result;
  // equal or linear values could hide that.
  for (int i = 0; i < 18; ++i) values.Add(std::sin(0.7 * i));
  y.SetControlPoints(values);
  MEvaluatorMapping2D exz(xz);
  MEvaluatorMapping1D ey(y);
  // The parameters include both ends and inner positions. At 1.0 the last spline span has to be
  // used, as there is none after it.
  for (double s : {0.0, 0.125, 0.5, 0.8, 1.0}) {
    for (double t : {0.0, 1.0 / 3, 0.99, 1.0}) {
      MPoint3D a, b;
      ASSERT_TRUE(xz.Evaluate(MPoint2D(s, t), a));
      ASSERT_TRUE(exz.Evaluate(MPoint2D(s, t), b));
      EXPECT_NEAR(a.x, b.x, 1e-14);
      EXPECT_NEAR(a.z, b.z, 1e-14);
      double c = 0, d = 0;
      ASSERT_TRUE(y.Evaluate(MPoint2D(s, t), c));
      ASSERT_TRUE(ey.Evaluate(MPoint2D(s, t), d));
      EXPECT_NEAR(c, d, 1e-14);
    }
  }
  // Preset to ones so that the check below proves the failed call wrote zero, not that the value
  // was zero before.
  MPoint3D out(1, 1, 1);
  EXPECT_FALSE(exz.Evaluate(MPoint2D(1.0000001, 0.5), out));
  EXPECT_EQ(out.x, 0.0);
  double v = 1;
  // The lower limit has no tolerance either, and the scalar result is also cleared on failure.
  EXPECT_FALSE(ey.Evaluate(MPoint2D(0.5, -1e-9), v));
  EXPECT_EQ(v, 0.0);
  MEvaluatorMapping2D unbound;
  EXPECT_FALSE(unbound.Evaluate(MPoint2D(0.5, 0.5), out));
}

// Back from millimetres to the pixel: the rigid reference transform and, at a known
// temperature, the compensation are undone first; the inverse then recovers the pixel up to
// the change of the (x, z) correction between the pixel and the first estimate (below 1e-4 mm
// here: a few hundredths of a pixel at most, while leaving the correction in would cost more
// than a pixel). Pixels are taken inside the border, where the first estimate stays within
// the pixel box.
class RoundTrip : public ::testing::TestWithParam<double> {};

TEST_P(RoundTrip, PixelsAcrossTheSensorComeBack) {
  const double temperature = GetParam();
  MCalibrationMap map = PerspectiveOnlyMap();
  // No y mapping is set, so the points stay in the plane y = 0 before drift and reference
  // transform, and (x, z) is enough to find the pixel.
  map.SetXZMapping(LinearXZ(0.3, -0.2));
  map.SetTemperature(Drift());
  map.SetRefSystem(Rigid());
  MCalibrationEvaluator forward(&map);
  MCompensatorTemperature compensator;
  compensator.SetParameters(Drift());
  MCalibrationMap inPlane = map;
  // The loop undoes the rigid transform itself, so the copy for the inverse has it replaced;
  // keeping it would bring it in twice.
  inPlane.SetRefSystem(MTransform3D(true));
  MCalibrationEvaluatorInverse inverse(&inPlane);
  // The steps give u = 80 to 1200 and v = 64 to 960, 8 by 8 pixels, half a step away from the
  // borders.
  for (double u = 80; u < kUMax; u += 160) {
    for (double v = 64; v < kVMax; v += 128) {
      MPoint3D p;
      ASSERT_TRUE(forward.ConvertPoint(MPoint2D(u, v), p, temperature, kFovCheckNone));
      // Undoing runs in the reverse order of the conversion: first the reference transform, then
      // the drift, which applies to coordinates before rotation.
      Rigid().Inverse().Transform(p);
      MPoint3D plane;
      compensator.Uncompensate(p, plane, temperature);
      MPoint2D pixel;
      ASSERT_TRUE(inverse.Invert(MPoint2D(plane.x, plane.z), pixel));
      EXPECT_NEAR(pixel.x, u, 0.05) << u << "," << v;
      EXPECT_NEAR(pixel.y, v, 0.05) << u << "," << v;
    }
  }
}

// The three values cover compensation switched off, a difference of 0 K at the reference
// temperature, and 35 K, where x has drifted by 1.75 mm.
INSTANTIATE_TEST_SUITE_P(Temperatures, RoundTrip, ::testing::Values(-273.15, 20.0, 55.0));

TEST(PixelConversion, InverseOfZeroMappingsIsExact) {
  const MCalibrationMap map = PerspectiveOnlyMap();
  MCalibrationEvaluator forward(&map);
  MCalibrationEvaluatorInverse inverse(&map);
  EXPECT_TRUE(inverse.IsValid());
  // With no corrections the first estimate is already right, so the corner pixels can be included
  // and the tolerance drops from 0.05 to 1e-8.
  for (const MPoint2D& px : kPixels) {
    MPoint3D p;
    ASSERT_TRUE(forward.ConvertPoint(px, p, kNoTemperature, kFovCheckNone));
    MPoint2D back;
    ASSERT_TRUE(inverse.Invert(p, back));
    EXPECT_NEAR(back.x, px.x, 1e-8);
    EXPECT_NEAR(back.y, px.y, 1e-8);
  }
  MPoint2D pixel;
  EXPECT_FALSE(MCalibrationEvaluatorInverse().Invert(MPoint3D(1, 0, 100), pixel));
  // v + 500 = 100000 / z has no solution at z = 0, so there is no pixel to return.
  EXPECT_FALSE(inverse.Invert(MPoint3D(1, 0, 0), pixel)) << "z = 0";
}

MScanStripePixel PixelStripe(const std::vector<MPoint2D>& coordinates, double temperature) {
  MScanStripePixel s;
  s.SetTemperature(temperature);
  s.SetImageNumber(77);
  s.SetChannelNumber(0);
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    // Intensity 10 + i and time 0.001 * i depend on the position in the list, so a test can tell
    // which source pixel a converted point came from.
    MScanPixel px(coordinates[i], static_cast<float>(10 + i), 0.5f, 3, 0x80);
    px.SetRelativeCaptureTime(0.001 * static_cast<double>(i));
    s.GetPixels().Add(px);
  }
  return s;
}

TEST(PixelConversion, StripeKeepsOrderAndDropsFailedPixels) {
  const MCalibrationMap map = FullMap();
  MCalibrationEvaluator ev(&map);
  const MScanStripePixel pixels = PixelStripe(
      {MPoint2D(10, 10), MPoint2D(-5, 10), MPoint2D(300, 400), MPoint2D(2000, 5), MPoint2D(1280, 1024)},
      31.0);
  MScanStripe2D stripe;
  // Pixels 1 and 3 lie outside the box (u = -5 and u = 2000), leaving three of five; (1280, 1024)
  // sits on the limit and counts.
  ASSERT_EQ(ev.ConvertStripe(pixels, stripe, kFovCheckNone), 3);
  ASSERT_EQ(stripe.GetSize(), 3);
  EXPECT_EQ(stripe.GetImageNumber(), 77);
  EXPECT_EQ(stripe.GetTemperature(), 31.0);
  const int sourceIndex[] = {0, 2, 4};
  for (int k = 0; k < 3; ++k) {
    const MScanPixel& px = pixels.GetPixels()[sourceIndex[k]];
    MPoint3D expected;
    // The expected point uses the stripe's own 31 degrees: unlike point lists, stripes are
    // compensated.
    ASSERT_TRUE(ev.ConvertPoint(px.GetCoordinate(), expected, 31.0, kFovCheckNone));
    EXPECT_EQ(stripe[k].GetCoordinate(), expected);
    EXPECT_EQ(stripe[k].GetRelativeCaptureTime(), px.GetRelativeCaptureTime());
    EXPECT_EQ(stripe[k].GetIntensity(), px.GetIntensity());
  }
  EXPECT_EQ(stripe.GetFieldOfView().Max, map.GetFieldOfView().Max);
}

TEST(PixelConversion, StripeRegionNarrowsTheFieldOfViewInZRangeMode) {
  const MCalibrationMap map = PerspectiveOnlyMap();  // the approximate conversion is exact here
  MCalibrationEvaluator ev(&map);
  // (640, 500) gives x = 0 and z = 100, well within the field of view, so the pixel survives the
  // z-range check.
  MScanStripePixel pixels = PixelStripe({MPoint2D(640, 500)}, kNoTemperature);
  const MPoint2D roi[] = {MPoint2D(300, 100), MPoint2D(1000, 100), MPoint2D(900, 900),
                          MPoint2D(400, 900)};
  for (const MPoint2D& v : roi) pixels.GetRegionOfInterest().Add(v);
  MScanStripe2D stripe;
  ASSERT_EQ(ev.ConvertStripe(pixels, stripe, kFovCheckZRange), 1);
  ASSERT_EQ(stripe.GetRegionOfInterest().GetSize(), 4);
  for (int i = 0; i < 4; ++i) {
    const MPoint3D q = PerspectiveOf(roi[i]);
    EXPECT_NEAR(stripe.GetRegionOfInterest()[i].x, q.x, 1e-12);
    // The region is stored in two dimensions, with z of the laser plane in its y member.
    EXPECT_NEAR(stripe.GetRegionOfInterest()[i].y, q.z, 1e-12);
  }
  // Edges through region vertices 0-3 and 1-2, cut at z = 0 and z = 250 of the map's box.
  auto cut = [](const MPoint3D& a, const MPoint3D& b, double z) {
    // Straight line through a and b, extended beyond them where z lies outside. It needs a.z and
    // b.z to differ, which rules out edges 0-1 and 2-3, whose ends share the same v.
    return a.x + (b.x - a.x) * (z - a.z) / (b.z - a.z);
  };
  const MPoint3D p0 = PerspectiveOf(roi[0]), p1 = PerspectiveOf(roi[1]);
  const MPoint3D p2 = PerspectiveOf(roi[2]), p3 = PerspectiveOf(roi[3]);
  // The vertices lie between z = 71.4 and 166.7, so both cuts are extensions. Edge 0-3 gives x =
  // 12.5 at z = 0 and -91.25 at z = 250; edge 1-2 gives -12.5 and 96.25. The expected x range is
  // therefore -91.25 to 96.25.
  const double xs[] = {cut(p0, p3, 0), cut(p0, p3, 250), cut(p1, p2, 0), cut(p1, p2, 250)};
  double minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  stripe.GetFieldOfView().GetRange(minX, maxX, minZ, maxZ);
  EXPECT_NEAR(minX, *std::min_element(std::begin(xs), std::end(xs)), 1e-9);
  EXPECT_NEAR(maxX, *std::max_element(std::begin(xs), std::end(xs)), 1e-9);
  // The z limits come straight from the map's box, hence the exact comparison.
  EXPECT_EQ(minZ, 0.0);
  EXPECT_EQ(maxZ, 250.0);

  // Modes 0 and 1 keep the map's field of view.
  ASSERT_EQ(ev.ConvertStripe(pixels, stripe, kFovCheckRectangle), 1);
  EXPECT_EQ(stripe.GetFieldOfView().Min, map.GetFieldOfView().Min);
}

TEST(PixelConversion, StripeModesThatCannotBeServedConvertNothing) {
  const MCalibrationMap map = PerspectiveOnlyMap();
  MCalibrationEvaluator ev(&map);
  MScanStripePixel pixels = PixelStripe({MPoint2D(640, 500), MPoint2D(700, 500)}, kNoTemperature);
  // Three vertices are one short of the four needed to form the two cut edges, so z-range mode
  // cannot be served.
  for (const MPoint2D& v : {MPoint2D(300, 100), MPoint2D(1000, 100), MPoint2D(900, 900)})
    pixels.GetRegionOfInterest().Add(v);
  // A stripe refuses modes -1 and 3, whereas ConvertPoint treats an unknown mode as no check.
  for (int mode : {kFovCheckZRange, -1, 3}) {
    MScanStripe2D stripe;
    EXPECT_EQ(ev.ConvertStripe(pixels, stripe, mode), 0) << mode;
    EXPECT_EQ(stripe.GetSize(), 0) << "no points the result does not count";
  }
}

TEST(PixelConversion, ReconvertMovesWholePoints) {
  const MCalibrationMap map = FullMap();
  MCalibrationEvaluator ev(&map);
  MScanStripe2D stripe;
  stripe.SetTemperature(25.0);
  stripe.SetPointType(1);
  // The first pixel is off the sensor, so the survivors move down one place within the same
  // stripe. Without a failing first entry, data left behind at its old index would go unnoticed.
  const MPoint2D px[] = {MPoint2D(5000, 10), MPoint2D(100, 200), MPoint2D(900, 800)};
  for (int i = 0; i < 3; ++i) {
    // Before reconversion the point holds the pixel, with u in x and v in z.
    MScanPoint2D p(MPoint3D(px[i].x, 0, px[i].y), 5.0f * static_cast<float>(i), 0.25f, 2, 0, 0.5 * i);
    stripe.AddPoint(p);
  }
  ASSERT_EQ(ev.ReconvertStripe(stripe, kFovCheckNone), 2);
  // The type was 1 going in and must be 0 afterwards, as the coordinates are no longer pixels.
  EXPECT_EQ(stripe.GetPointType(), 0);
  for (int k = 0; k < 2; ++k) {
    MPoint3D expected;
    ASSERT_TRUE(ev.ConvertPoint(px[k + 1], expected, 25.0, kFovCheckNone));
    EXPECT_EQ(stripe[k].GetCoordinate(), expected);
    // Intensity and time must travel with their coordinate: slot k now holds source point k + 1,
    // so slot 0 carries intensity 5 and time 0.5.
    EXPECT_EQ(stripe[k].GetIntensity(), 5.0f * static_cast<float>(k + 1));
    EXPECT_EQ(stripe[k].GetRelativeCaptureTime(), 0.5 * (k + 1));
  }
}

}  // namespace
