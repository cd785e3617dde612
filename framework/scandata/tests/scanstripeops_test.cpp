// Scan stripe operations: construction, copies, accessors, point filters, pose setters, the
// derived machine location, the tagged form and the stripe position for the stripe filters.
#include "framework/scandata/mscanstripe2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "framework/math/mstripefilter.h"
#include "framework/scandata/mscanstripepixel.h"
#include "support/scanstripes.h"

namespace {

// y, z and the capture time are 0 and EALP is 1, so the tests can tell points apart by x alone and
// vary only what the filters look at.
MScanPoint2D Point(double x, float intensity, float quality, BYTE info = 0) {
  return MScanPoint2D(MPoint3D(x, 0, 0), intensity, quality, 1, info, 0.0);
}

// Each x is computed as step * i, not by repeated addition, so rounding errors do not build up
// along the line.
MScanStripe2D Line(int n, double step) {
  MScanStripe2D s;
  for (int i = 0; i < n; ++i) s.AddPoint(Point(step * i, 100.0f, 1.0f));
  return s;
}

// Reduces a stripe to its x values in order, so one comparison shows which points were kept and in
// what sequence.
std::vector<double> Xs(const MScanStripe2D& s) {
  std::vector<double> xs;
  for (int i = 0; i < s.GetSize(); ++i) xs.push_back(s[i].GetCoordinate().x);
  return xs;
}

// All 32 mask bits are set, so the channel test lets every stripe through and only the other
// criteria decide.
const ULONG kAllChannels = 0xFFFFFFFFu;

TEST(ScanStripe, DefaultClearAndCopies) {
  MScanStripe2D fresh;
  EXPECT_EQ(fresh.GetSize(), 0);
  EXPECT_EQ(fresh.GetTemperature(), -273.15);
  EXPECT_EQ(fresh.GetImageNumber(), -1);
  EXPECT_EQ(fresh.GetChannelNumber(), 0);
  EXPECT_EQ(fresh.GetTriggerNumber(), -1);
  EXPECT_EQ(fresh.GetPointType(), 0);
  EXPECT_EQ(fresh.GetRSW(), 1);
  EXPECT_EQ(fresh.GetFrequency(), 0.0);
  EXPECT_FALSE(fresh.GetOriented() || fresh.GetEALP() || fresh.GetDLPC());
  EXPECT_EQ(fresh.GetPositionInfo().GetMachineLocationStatus(), StatusNoData);
  EXPECT_EQ(fresh.GetGrowBy(), 1);
  EXPECT_EQ(fresh.GetGrowthFactor(), 1.0);

  const MScanStripe2D sample = SampleStripe(10);
  MScanStripe2D copy(sample);
  EXPECT_EQ(StripeBytes(copy), StripeBytes(sample));
  MScanStripe2D assigned;
  assigned = sample;
  EXPECT_EQ(StripeBytes(assigned), StripeBytes(sample));

  // Clear resets what belongs to one frame, namely points, numbers, flags, region, field of view
  // and position info, and leaves the storage and three settings alone.
  copy.Clear();
  EXPECT_EQ(copy.GetSize(), 0);
  EXPECT_GE(copy.GetCapacity(), 10);  // storage kept
  EXPECT_EQ(copy.GetImageNumber(), -1);
  EXPECT_EQ(copy.GetTriggerNumber(), -1);
  EXPECT_EQ(copy.GetChannelNumber(), 0);
  EXPECT_FALSE(copy.GetOriented() || copy.GetEALP());
  EXPECT_EQ(copy.GetRegionOfInterest().GetSize(), 0);
  EXPECT_EQ(copy.GetFieldOfView().GetWidth(), 0.0);
  EXPECT_EQ(copy.GetFieldOfView().GetHeight(), 0.0);
  EXPECT_EQ(copy.GetPositionInfo().GetMachineLocationStatus(), StatusNoData);
  EXPECT_EQ(copy.GetTemperature(), 31.5);  // kept
  // Like the 31.5 above, 7 and 300 differ from the fresh values 1 and 0, so these lines can tell a
  // kept value from a reset one.
  EXPECT_EQ(copy.GetRSW(), 7);
  EXPECT_EQ(copy.GetFrequency(), 300.0);
}

TEST(ScanStripe, ConstructedFromPointsTakesOnlyThePoints) {
  const MScanStripe2D sample = SampleStripe(4);
  // The arguments after the source are image number, trigger number, point type, temperature and
  // oriented flag. The rest of the header does not come from the source, whose channel is 2 and
  // whose RSW is 7.
  const MScanStripe2D s(sample, 5, 6, 1, 20.0, true);
  EXPECT_EQ(Xs(s), Xs(sample));
  EXPECT_EQ(s.GetImageNumber(), 5);
  EXPECT_EQ(s.GetTriggerNumber(), 6);
  EXPECT_EQ(s.GetPointType(), 1);
  EXPECT_EQ(s.GetTemperature(), 20.0);
  EXPECT_TRUE(s.GetOriented());
  EXPECT_EQ(s.GetChannelNumber(), 0);
  EXPECT_EQ(s.GetRSW(), 1);
  // This constructor starts the frequency at 25, while the default constructor starts it at 0.
  EXPECT_EQ(s.GetFrequency(), 25.0);
  EXPECT_EQ(s.GetRegionOfInterest().GetSize(), 0);
  EXPECT_EQ(s.GetPositionInfo().GetIndex(), -1);
  EXPECT_TRUE(s.GetFieldOfView().GetName() == _T(""));
}

TEST(ScanStripe, AppendAndCopyPoints) {
  MScanStripe2D a = Line(3, 1.0);
  const MScanStripe2D b = Line(2, 10.0);
  EXPECT_TRUE(a.AppendPoints(b));
  EXPECT_EQ(Xs(a), (std::vector<double>{0, 1, 2, 0, 10}));
  EXPECT_TRUE(a.AppendPoints(a));  // itself
  // Appending a stripe to itself must add the 5 points it had at the start, although the source
  // grows and may move in memory meanwhile. The last point is then a copy of the fifth, with x =
  // 10.
  EXPECT_EQ(a.GetSize(), 10);
  EXPECT_EQ(a[9].GetCoordinate().x, 10.0);

  MScanStripe2D target = Line(1, 0.0);
  // true appends to the target's points, false replaces them.
  EXPECT_TRUE(b.CopyPointsTo(target, true));
  EXPECT_EQ(Xs(target), (std::vector<double>{0, 0, 10}));
  EXPECT_TRUE(b.CopyPointsTo(target, false));
  EXPECT_EQ(Xs(target), (std::vector<double>{0, 10}));
}

TEST(ScanStripe, BufferAccessorsNeedRoomForEveryValue) {
  MScanStripe2D s;
  s.AddPoint(MScanPoint2D(MPoint3D(1, 2, 3), 10.0f, 0.5f, -7, 0x81, 2.9));
  s.AddPoint(MScanPoint2D(MPoint3D(4, 5, 6), 20.0f, 0.25f, 8, 0x02, -2.9));
  s.AddPoint(MScanPoint2D(MPoint3D(7, 8, 9), 30.0f, 0.125f, 9, 0x03, 1e12));

  double d[9];
  std::fill(std::begin(d), std::end(d), -1.0);
  // Three points need 9 doubles. With room for 8 the call returns 0 and writes nothing, so a
  // caller never gets part of the data. The result counts values, not points.
  EXPECT_EQ(s.GetCoordinates(d, 8), 0);
  EXPECT_EQ(d[0], -1.0);  // nothing written
  EXPECT_EQ(s.GetCoordinates(d, 9), 9);
  EXPECT_EQ(std::vector<double>(d, d + 9), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

  EXPECT_EQ(s.GetQualities(d, 2), 0);
  EXPECT_EQ(s.GetQualities(d, 3), 3);
  EXPECT_EQ(d[2], 0.125);
  EXPECT_EQ(s.GetIntensities(d, 3), 3);
  EXPECT_EQ(d[1], 20.0);

  LONG l[3] = {0, 0, 0};
  EXPECT_EQ(s.GetEALPs(l, 2), 0);
  EXPECT_EQ(s.GetEALPs(l, 3), 3);
  EXPECT_EQ(l[0], -7);
  EXPECT_EQ(s.GetCaptureTimes(l, 3), 3);
  // The conversion to whole numbers cuts towards zero: 2.9 becomes 2 and -2.9 becomes -2.
  EXPECT_EQ(l[0], 2);
  EXPECT_EQ(l[1], -2);
  EXPECT_EQ(l[2], 2147483647);  // saturated, not undefined

  BYTE b[3] = {0, 0, 0};
  EXPECT_EQ(s.GetInfos(b, 2), 0);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(s.GetInfos(b, 3), 3);
  EXPECT_EQ(b[0], 0x81);

  MDoubleArray intensities;
  intensities.Add(99.0);
  // The array overload replaces the content: 99 is gone and the third intensity sits at index 2.
  // The coordinate overload below appends when its flag is true, giving 1 + 3 = 4.
  EXPECT_EQ(s.GetIntensities(intensities), 3);
  EXPECT_EQ(intensities[2], 30.0);

  MArray<MPoint3D> coords;
  coords.Add(MPoint3D(-1, -1, -1));
  EXPECT_EQ(s.GetCoordinates(coords, true), 3);
  EXPECT_EQ(coords.GetSize(), 4);
  EXPECT_EQ(s.GetCoordinates(coords, false), 3);
  EXPECT_EQ(coords.GetSize(), 3);
  EXPECT_TRUE(coords[2] == MPoint3D(7, 8, 9));

  const MScanStripe2D empty;
  // No points need no room, so 0 is the right count here. A return of 0 alone does not tell an
  // empty stripe from a buffer that is too small.
  EXPECT_EQ(empty.GetCoordinates(d, 0), 0);
}

TEST(ScanStripe, CountAcceptedAppliesQualityAndIntensityOnly) {
  MScanStripe2D s;
  s.AddPoint(Point(0, 10.0f, 0.1f));
  s.AddPoint(Point(1, 50.0f, 0.5f));
  s.AddPoint(Point(2, 90.0f, 0.9f, 0x80));
  s.AddPoint(Point(3, 0.0f, 0.0f));
  struct Case {
    double minI, maxI, minQ;
    int expected;
  };
  // A bound of -1 is off. A minimum quality of 0 is off as well: applied strictly it would drop
  // the point of quality 0 and leave 3, not 4. At 0.5 only the 0.9 point passes, while the
  // intensity limits 10 and 50 include the points that lie on them.
  const Case cases[] = {
      {-1, -1, 0, 4},     // no bounds
      {-1, -1, 0.5, 1},   // quality strictly above
      {50, -1, 0, 2},     // intensity at or above
      {-1, 50, 0, 3},     // intensity at or below
      {10, 50, -1, 2},
  };
  for (const Case& c : cases) {
    const MScanPointFilter f(c.minI, c.maxI, c.minQ, kAllChannels, -1, 2 /* info never */);
    EXPECT_EQ(s.CountAccepted(f), c.expected) << c.minI << " " << c.maxI << " " << c.minQ;
  }
  s.SetChannelNumber(3);
  // Channel 3 belongs to mask bit 3. 0x7 has bits 0 to 2, so the whole stripe is rejected whatever
  // its points are, and 0x8 lets it in.
  EXPECT_EQ(s.CountAccepted(MScanPointFilter(-1, -1, 0, 0x7u, -1, 0)), 0);
  EXPECT_EQ(s.CountAccepted(MScanPointFilter(-1, -1, 0, 0x8u, -1, 0)), 4);
  s.SetChannelNumber(35);  // the mask bit is taken modulo 32
  EXPECT_EQ(s.CountAccepted(MScanPointFilter(-1, -1, 0, 0x8u, -1, 0)), 4);
}

TEST(ScanStripe, CopyAcceptedThinsToTheMinimumSpacing) {
  const MScanStripe2D source = Line(11, 0.1);
  MScanStripe2D s;
  // From 0.0 the next point at least 0.25 away is 0.3, then 0.6 and 0.9. The last point, 1.0, is
  // kept although it is only 0.1 further on, so the line keeps its full length.
  EXPECT_EQ(s.CopyAccepted(source, MScanPointFilter(-1, -1, 0, kAllChannels, 0.25, 0)), 5);
  const std::vector<double> kept = Xs(s);
  const std::vector<double> expected = {0.0, 0.3, 0.6, 0.9, 1.0};
  ASSERT_EQ(kept.size(), expected.size());
  // Compared with a tolerance because 0.1 * 3 is not exactly the double 0.3. The gap case below
  // can compare exactly, as its values are copied literals.
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_NEAR(kept[i], expected[i], 1e-12);

  EXPECT_EQ(s.CopyAccepted(source, MScanPointFilter(-1, -1, 0, kAllChannels, -1, 0)), 11);

  // A gap of twice the spacing keeps the point before it.
  MScanStripe2D gap;
  for (double x : {0.0, 0.1, 0.2, 1.0, 1.1}) gap.AddPoint(Point(x, 1, 1));
  // 0.1 and 0.2 are too close to 0.0, but the step to 1.0 exceeds 2 * 0.25, so 0.2 is kept as the
  // near edge of the gap. 1.1 stays as the last point.
  s.CopyAccepted(gap, MScanPointFilter(-1, -1, 0, kAllChannels, 0.25, 0));
  EXPECT_EQ(Xs(s), (std::vector<double>{0.0, 0.2, 1.0, 1.1}));
}

TEST(ScanStripe, CopyAcceptedInfoModesAndHeader) {
  // A sample stripe without points still brings a full header, which shows what is copied besides
  // the points.
  MScanStripe2D source = SampleStripe(0);
  source.AddPoint(Point(0, 1, 1, 0x80));
  source.AddPoint(Point(1, 1, 1, 0x00));
  source.AddPoint(Point(2, 1, 1, 0x81));
  MScanStripe2D s;
  // Info mode 1 keeps the two points whose info has bit 0x80 set, 0x80 and 0x81.
  EXPECT_EQ(s.CopyAccepted(source, MScanPointFilter(-1, -1, 0, kAllChannels, -1, 1)), 2);
  EXPECT_EQ(Xs(s), (std::vector<double>{0, 2}));
  // Mode 7 accepts no point here, yet the header is copied all the same, as the lines below check.
  EXPECT_EQ(s.CopyAccepted(source, MScanPointFilter(-1, -1, 0, kAllChannels, -1, 7)), 0);
  EXPECT_EQ(s.GetImageNumber(), source.GetImageNumber());
  EXPECT_EQ(s.GetTriggerNumber(), source.GetTriggerNumber());
  EXPECT_EQ(s.GetRSW(), source.GetRSW());
  EXPECT_EQ(s.GetFrequency(), source.GetFrequency());
  EXPECT_TRUE(s.GetFieldOfView().GetName() == _T("Ch2"));
  EXPECT_EQ(s.GetRegionOfInterest().GetSize(), 2);
  EXPECT_EQ(s.GetPositionInfo().GetIndex(), 42);

  // Filtering a stripe into itself.
  EXPECT_EQ(source.CopyAccepted(source, MScanPointFilter(-1, -1, 0, kAllChannels, -1, 1)), 2);
  EXPECT_EQ(Xs(source), (std::vector<double>{0, 2}));
}

TEST(ScanStripe, CopyAcceptedFromADisabledChannelKeepsNoStalePoints) {
  MScanStripe2D source = SampleStripe(3);  // channel 2
  MScanStripe2D s = Line(4, 1.0);
  // Mask 0x3 covers channels 0 and 1 only, so the channel 2 source is rejected as a whole. Its
  // header still goes over to the target.
  EXPECT_EQ(s.CopyAccepted(source, MScanPointFilter(-1, -1, 0, 0x3u, -1, 0)), 0);
  EXPECT_EQ(s.GetSize(), 0);  // the old frame's points do not stay under the new header
  EXPECT_EQ(s.GetImageNumber(), source.GetImageNumber());
  EXPECT_EQ(s.GetChannelNumber(), 2);
}

TEST(ScanStripe, CopyAboveQuality) {
  MScanStripe2D source = SampleStripe(0);
  source.AddPoint(Point(0, 10, 0.5f));
  source.AddPoint(Point(1, 0, 0.9f));
  source.AddPoint(Point(2, 10, 0.2f));
  source.AddPoint(Point(3, 10, 0.6f));
  MScanStripe2D s = Line(9, 1.0);
  // The limit is strict, so the point with quality exactly 0.5 is left out. The flag set to true
  // also drops points of zero intensity, which removes x = 1 in the next call.
  s.CopyAboveQuality(source, 0.5, false);
  EXPECT_EQ(Xs(s), (std::vector<double>{1, 3}));
  EXPECT_EQ(s.GetImageNumber(), 1001);
  s.CopyAboveQuality(source, 0.5, true);
  EXPECT_EQ(Xs(s), (std::vector<double>{3}));
  // Source and target are the same stripe, so points must be moved down without overwriting any
  // that are still to be read.
  source.CopyAboveQuality(source, 0.1, true);
  EXPECT_EQ(Xs(source), (std::vector<double>{0, 2, 3}));
}

TEST(ScanStripe, PoseSettersRefuseBadTransformsWithUsableStatus) {
  MScanStripe2D s;
  MTransform3D skewed = MTransform3D::Translation(1, 2, 3);
  // The bottom right entry of a rigid transform is 1. With a usable status such as 0 the value
  // 1.02 is refused and the old status stays. With StatusNoData the same transform is stored as it
  // is.
  skewed(3, 3) = 1.02;
  EXPECT_FALSE(s.SetLaserPlaneLocation(skewed, 0));
  EXPECT_EQ(s.GetPositionInfo().GetLaserPlaneLocationStatus(), StatusNoData);
  EXPECT_TRUE(s.SetLaserPlaneLocation(skewed, StatusNoData));
  EXPECT_EQ(s.GetPositionInfo().GetLaserPlaneLocation()(3, 3), 1.02);

  MTransform3D scaled = MTransform3D::Translation(1, 2, 3);
  scaled.Scale(1.5);
  // 0x10000000 counts as usable just like 0, so the transform is tested, and the scaling by 1.5
  // makes it fail.
  EXPECT_FALSE(s.SetMachineLocation(scaled, 0x10000000u));
  EXPECT_FALSE(s.IsMachineLocationUsable());
  EXPECT_TRUE(s.SetMachineLocation(scaled, 0x20000000u));  // not usable: stored untested
  EXPECT_FALSE(s.IsMachineLocationUsable());
  EXPECT_TRUE(s.SetMachineLocation(MTransform3D::RotationXYZ(0.3, 0.2, 0.1), 0));
  EXPECT_TRUE(s.IsMachineLocationUsable());

  // The position info's own setter takes the bad transform without complaint, so the stripe has to
  // test both locations when it is handed a whole position info, and must change nothing if either
  // fails.
  MPositionInfoScanning bad;
  bad.SetMachineLocation(scaled, 0);
  MScanStripe2D target = SampleStripe(1);
  const auto before = StripeBytes(target);
  EXPECT_FALSE(target.SetPositionInfo(bad));
  MPositionInfoScanning badPlane;
  badPlane.SetLaserPlaneLocation(skewed, 0);
  EXPECT_FALSE(target.SetPositionInfo(badPlane));
  EXPECT_EQ(StripeBytes(target), before);
  // The same scaled transform passes once its status says there is no data, because only usable
  // locations are tested.
  MPositionInfoScanning unusable;
  unusable.SetMachineLocation(scaled, StatusNoData);
  unusable.Index = 3;
  EXPECT_TRUE(target.SetPositionInfo(unusable));
  EXPECT_EQ(target.GetPositionInfo().GetIndex(), 3);
}

class DeriveMachineLocation : public testing::Test {
 protected:
  // The laser plane turns about another axis than channel 1 does, so multiplying in the wrong
  // order would give a different machine location. Channel numbers index the array directly.
  DeriveMachineLocation() {
    channels.Add(MTransform3D::Translation(0, 0, 100));
    channels.Add(MTransform3D::RotationXYZ(0, 0, 0.5));
    laserPlane = Multiply(MTransform3D::Translation(10, 20, 30), MTransform3D::RotationXYZ(0.1, 0, 0));
    stripe.SetLaserPlaneLocation(laserPlane, 0x10000007u);
  }
  MArray<MTransform3D> channels;
  MTransform3D laserPlane;
  MScanStripe2D stripe;
};

TEST_F(DeriveMachineLocation, LaserPlaneTimesTheInverseChannelTransform) {
  stripe.SetChannelNumber(1);
  ASSERT_TRUE(stripe.DeriveMachineLocation(channels));
  const MPositionInfoScanning& info = stripe.GetPositionInfo();
  // The derived location takes over the laser plane's status word, including its low bits, and not
  // a plain 0.
  EXPECT_EQ(info.GetMachineLocationStatus(), 0x10000007u);
  // machine x channel gives the laser plane back.
  const MTransform3D back = Multiply(info.GetMachineLocation(), channels[1]);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(back(r, c), laserPlane(r, c), 1e-12);
  }
}

TEST_F(DeriveMachineLocation, NothingWhenUsableOrIdentity) {
  stripe.SetMachineLocation(MTransform3D::Translation(1, 1, 1), 0);
  // A usable machine location is left alone, and that counts as success.
  EXPECT_TRUE(stripe.DeriveMachineLocation(channels));
  EXPECT_EQ(stripe.GetPositionInfo().GetMachineLocation()(0, 3), 1.0);

  MScanStripe2D identity;
  identity.SetLaserPlaneLocation(MTransform3D(), 0);
  // An identity laser plane also returns true but derives nothing: the status stays StatusNoData.
  // A true result therefore does not promise a usable machine location, and callers have to look
  // at the status.
  EXPECT_TRUE(identity.DeriveMachineLocation(channels));
  EXPECT_EQ(identity.GetPositionInfo().GetMachineLocationStatus(), StatusNoData);
}

TEST_F(DeriveMachineLocation, AChannelWithoutTransformChangesNothing) {
  // The array has two transforms, so 2 is the first index past its end. 31 is the last channel of
  // the mask, and -1 must not be used as an index.
  for (LONG channel : {2, 31, -1}) {
    stripe.SetChannelNumber(channel);
    EXPECT_FALSE(stripe.DeriveMachineLocation(channels));
    EXPECT_EQ(stripe.GetPositionInfo().GetMachineLocationStatus(), StatusNoData);
  }
  EXPECT_FALSE(stripe.DeriveMachineLocation(MArray<MTransform3D>()));
}

TEST(ScanStripe, PixelsBecomePointsAndBack) {
  MScanStripePixel pixels;
  MScanPixel px(MPoint2D(640.5, 300.25), 77.0f, 0.5f, 9, 0x80);
  px.SetReflectivity(3);
  px.SetRelativeCaptureTime(0.5);
  pixels.GetPixels().Add(px);
  pixels.GetPixels().Add(MScanPixel(MPoint2D(641.5, 301.0), 78.0f, 0.6f, 10, 0));
  pixels.SetImageNumber(4);
  pixels.SetTriggerNumber(5);
  pixels.SetChannelNumber(1);
  pixels.SetTemperature(30.0);
  pixels.SetEALP(true);
  pixels.SetDLPC(true);
  pixels.SetRSW(6);
  pixels.SetFrequency(400.0);
  pixels.GetRegionOfInterest().Add(MPoint2D(1, 2));

  // Starts from a filled stripe, so that the test can tell which parts are replaced, which reset
  // and which kept.
  MScanStripe2D s = SampleStripe(5);
  s.SetFromPixels(pixels);
  ASSERT_EQ(s.GetSize(), 2);
  // The image coordinates become x and z with y = 0: (640.5, 300.25) turns into (640.5, 0,
  // 300.25). Point type 1 and the cleared oriented flag go with such points.
  EXPECT_TRUE(s[0].GetCoordinate() == MPoint3D(640.5, 0, 300.25));
  EXPECT_EQ(s[0].GetReflectivity(), 3);
  EXPECT_EQ(s[0].GetRelativeCaptureTime(), 0.5);
  EXPECT_EQ(s.GetPointType(), 1);
  EXPECT_FALSE(s.GetOriented());
  EXPECT_EQ(s.GetImageNumber(), 4);
  EXPECT_EQ(s.GetTriggerNumber(), 5);
  EXPECT_EQ(s.GetChannelNumber(), 1);
  EXPECT_EQ(s.GetTemperature(), 30.0);
  EXPECT_TRUE(s.GetEALP() && s.GetDLPC());
  EXPECT_EQ(s.GetRSW(), 6);
  EXPECT_EQ(s.GetFrequency(), 400.0);
  EXPECT_EQ(s.GetRegionOfInterest().GetSize(), 1);
  EXPECT_EQ(s.GetPositionInfo().GetIndex(), -1);              // reset
  EXPECT_TRUE(s.GetFieldOfView().GetName() == _T("Ch2"));     // kept
  EXPECT_EQ(MScanStripe2D(pixels).GetSize(), 2);

  MScanStripePixel again;
  // One pixel with a background level is there beforehand. Points carry no such value, so
  // SetFromStripe writes the fields it has into the existing pixel and leaves this one.
  again.GetPixels().Add(MScanPixel());
  again.GetPixels()[0].SetBackgroundLevel(44);
  s[0].SetCoordinate(MPoint3D(1, 99, 2));
  again.SetFromStripe(s);
  ASSERT_EQ(again.GetPixels().GetSize(), 2);
  EXPECT_TRUE(again.GetPixels()[0].GetCoordinate() == MPoint2D(1, 2));  // y dropped
  EXPECT_EQ(again.GetPixels()[0].GetIntensity(), 77.0f);
  EXPECT_EQ(again.GetPixels()[0].GetEALP(), 9);
  EXPECT_EQ(again.GetPixels()[0].GetBackgroundLevel(), 44);  // kept
  EXPECT_EQ(again.GetImageNumber(), 4);
  EXPECT_EQ(again.GetFrequency(), 400.0);
  EXPECT_EQ(again.GetRegionOfInterest().GetSize(), 1);
}

// A file in the test's private root folder (QUORIN_ROOT is fresh for each test process).
MString TestFile(const char* name) {
  // Falls back to the current folder when the variable is not set.
  const char* root = std::getenv("QUORIN_ROOT");
  const std::string path = std::string(root != nullptr ? root : ".") + "/" + name;
  MString text;
  // Widens one character at a time, which is right for plain ASCII paths only.
  for (char c : path) text += static_cast<TCHAR>(c);
  return text;
}

// Through the tagged text (.cfg) filers: the XML reader does not take the transforms' element
// names "00" to "33".
TEST(ScanStripe, TaggedRoundTrip) {
  const MScanStripe2D sample = SampleStripe(3);
  const MString file = TestFile("stripe.cfg");
  {
    // The writer lives in its own block, so it is destroyed before the same file is opened for
    // reading.
    IOutFilerTaggedAscii out(file);
    MFilerTagged writer(nullptr, &out);
    ASSERT_TRUE(sample.Write(writer, _T("Stripe")));
  }
  IInFilerTaggedAsciiSeq in(file);
  MFilerTagged reader(&in, nullptr);
  MScanStripe2D back;
  // The last argument is the stripe that supplies defaults for elements the file lacks. The result
  // is true only when the elements are there, as the next test shows from the other side.
  ASSERT_TRUE(back.Read(reader, _T("Stripe"), MScanStripe2D()));
  EXPECT_EQ(back.GetSize(), 3);
  EXPECT_EQ(back.GetImageNumber(), 1001);
  EXPECT_EQ(back.GetChannelNumber(), 2);
  EXPECT_EQ(back.GetTriggerNumber(), 2002);
  EXPECT_EQ(back.GetRSW(), 7);
  EXPECT_EQ(back.GetFrequency(), 300.0);
  EXPECT_TRUE(back.GetOriented() && back.GetEALP());
  EXPECT_EQ(back.GetRegionOfInterest().GetSize(), 2);
  EXPECT_EQ(back.GetRegionOfInterest()[1].y, 140.0);
  EXPECT_TRUE(back.GetFieldOfView().GetName() == _T("Ch2"));
  EXPECT_EQ(back.GetFieldOfView().GetWidth(), 80.0);
  EXPECT_EQ(back.GetPositionInfo().GetIndex(), 42);
  EXPECT_EQ(back.GetPositionInfo().GetLaserPlaneLocationStatus(), 0x10000005u);
  EXPECT_EQ(back.GetPositionInfo().GetMachineLocation()(1, 3), 20.0);
  for (int i = 0; i < 3; ++i) {
    // z goes through decimal text, hence the small tolerance. The fields below must come back
    // exactly.
    EXPECT_NEAR(back[i].GetCoordinate().z, sample[i].GetCoordinate().z, 1e-12);
    EXPECT_EQ(back[i].GetIntensity(), sample[i].GetIntensity());
    EXPECT_EQ(back[i].GetEALP(), sample[i].GetEALP());
    EXPECT_EQ(back[i].GetInfo(), sample[i].GetInfo());
  }
}

TEST(ScanStripe, TaggedDefaultsForMissingElements) {
  MOutFilerTaggedXml out(_T("Doc"));
  MFilerTagged writer(nullptr, &out);
  // The group holds the image number alone, so all other elements are missing when it is read.
  writer.BeginGroup(_T("Stripe"));
  writer.WriteLong(_T("ImageNumber"), 3);
  writer.EndGroup();
  MString text;
  ASSERT_TRUE(out.GetDocument(&text));
  MInFilerTaggedXml in(text, _T("Doc"));
  MFilerTagged reader(&in, nullptr);
  MScanStripe2D s = SampleStripe(2);
  // Read reports the missing elements with false but still stores what it found and sets the rest
  // to defaults, so the sample's old values do not survive.
  EXPECT_FALSE(s.Read(reader, _T("Stripe")));
  EXPECT_EQ(s.GetImageNumber(), 3);
  // Without a default stripe the missing channel number becomes -1 and RSW becomes 0, unlike the 0
  // and 1 of a fresh stripe.
  EXPECT_EQ(s.GetChannelNumber(), -1);
  EXPECT_EQ(s.GetTriggerNumber(), -1);
  EXPECT_EQ(s.GetTemperature(), -273.15);
  EXPECT_EQ(s.GetRSW(), 0);
  EXPECT_EQ(s.GetFrequency(), 0.0);
  EXPECT_FALSE(s.GetOriented());
}

TEST(ScanStripe, StripePositionIsTheMachineLocation) {
  MScanStripe2D s;
  ASSERT_TRUE(s.SetMachineLocation(MTransform3D::Translation(5, 6, 7), 0x10000002u));
  // A different, equally usable laser plane, so a mix-up of the two locations would show as x = -1
  // in place of 5.
  s.SetLaserPlaneLocation(MTransform3D::Translation(-1, -1, -1), 0);
  DWORD status = 0;
  MTransform3D pose;
  GetStripePosition(s, status, pose);
  EXPECT_EQ(status, 0x10000002u);
  EXPECT_EQ(pose.GetTranslation().x, 5.0);

  // The straightness filter sees it through the stripe.
  mstripefilter::MFilterStripeMoveStraightness filter(161, 163, 3, 1.0, 50.0, 0.1);
  LONG code = -1;
  bool passed = false;
  filter.Filter(s, code, passed);
  EXPECT_TRUE(passed);
  EXPECT_EQ(filter.GetPositions().GetSize(), 1);
  EXPECT_EQ(filter.GetPositions()[0].z, 7.0);

  MScanStripe2D unusable;
  unusable.SetMachineLocation(MTransform3D::Translation(5, 6, 7), 0x20000000u);
  // A status that is not usable fails the stripe. code was last passed to the successful call, and
  // 0 is expected from this one.
  filter.Filter(unusable, code, passed);
  EXPECT_FALSE(passed);
  EXPECT_EQ(code, 0);
}

}  // namespace
