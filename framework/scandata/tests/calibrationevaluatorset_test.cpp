// The per-channel converters of a scanner description: each channel converts through its own
// map, channels beyond the description's count and channel numbers outside 0 to 2 fail.
#include <gtest/gtest.h>

#include "framework/scandata/mcalibrationevaluatorset.h"
#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mscanpixel.h"
#include "framework/scandata/mscanpoint2d.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mscanstripepixel.h"

namespace {

// Builds maps that share one perspective and differ only in a translation along x, so any
// difference between channels equals the difference of their shifts.
MCalibrationMap ShiftedMap(double shift) {
  MCalibrationMap map;
  MPerspective p;
  p.SetFromParameters(MPoint2D(640, -500), 0.0, 100, -1000);
  map.SetPerspective(p);
  map.SetFieldOfViewUV(0, 0, 1280, 1024);
  map.SetRefSystem(MTransform3D::Translation(shift, 0, 0));
  return map;
}

TEST(CalibrationEvaluatorSet, ChannelsUseTheirOwnMaps) {
  MQuorinScanner scanner(2);
  scanner.SetCalibrationMap(0, ShiftedMap(0));
  scanner.SetCalibrationMap(1, ShiftedMap(5));
  scanner.SetCalibrationMap(2, ShiftedMap(9));  // beyond the channel count
  MCalibrationEvaluatorSet set(scanner);
  EXPECT_EQ(set.GetScanner(), &scanner);
  MPoint3D p0, p1, p2;
  ASSERT_TRUE(set.ConvertPoint(MPoint2D(700, 300), p0, kNoTemperature, 0, kFovCheckNone));
  ASSERT_TRUE(set.ConvertPoint(MPoint2D(700, 300), p1, kNoTemperature, 1, kFovCheckNone));
  // The same pixel goes through the same perspective on both channels, so its own x cancels and
  // only 5 - 0 remains.
  EXPECT_NEAR(p1.x - p0.x, 5.0, 1e-12);
  EXPECT_FALSE(set.ConvertPoint(MPoint2D(700, 300), p2, kNoTemperature, 2, kFovCheckNone));
  // One value just below the valid range, one just above it and one far beyond.
  for (int channel : {-1, 3, 1000}) {
    EXPECT_FALSE(set.ConvertPoint(MPoint2D(700, 300), p2, kNoTemperature, channel, kFovCheckNone));
    MScanPoint2D point;
    EXPECT_FALSE(set.ConvertPixel(MScanPixel(MPoint2D(700, 300), 1, 1, 1, 0), point,
                                  kNoTemperature, channel, kFovCheckNone));
  }
}

TEST(CalibrationEvaluatorSet, StripeGoesThroughItsChannel) {
  MQuorinScanner scanner(3);
  scanner.SetCalibrationMap(2, ShiftedMap(7));
  MCalibrationEvaluatorSet set(scanner);
  MScanStripePixel pixels;
  // The pixel's u equals the 640 given to the perspective, so x is 0 before the translation and
  // the expected 7 is the shift alone.
  pixels.GetPixels().Add(MScanPixel(MPoint2D(640, 500), 1, 1, 1, 0));
  pixels.SetChannelNumber(2);
  MScanStripe2D stripe;
  ASSERT_EQ(set.ConvertStripe(pixels, stripe, kFovCheckNone), 1);
  EXPECT_NEAR(stripe[0].GetCoordinate().x, 7.0, 1e-12);
  EXPECT_EQ(stripe.GetChannelNumber(), 2);
  pixels.SetChannelNumber(5);
  // A channel number out of range gives a negative result, unlike the count of converted points
  // returned above.
  EXPECT_LT(set.ConvertStripe(pixels, stripe, kFovCheckNone), 0);
  // A set without a scanner converts nothing and reports 0, not an error, even though channel 0 is
  // a valid number.
  MCalibrationEvaluatorSet unbound;
  pixels.SetChannelNumber(0);
  EXPECT_EQ(unbound.ConvertStripe(pixels, stripe, kFovCheckNone), 0);
}

}  // namespace
