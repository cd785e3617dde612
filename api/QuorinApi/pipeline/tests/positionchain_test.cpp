// The stages of the position chain: index upsampling, derivatives from three samples, the
// filling of missing indices, and the conversion of derivatives to per-second units.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "api/QuorinApi/pipeline/mpositioninfoderivativescalculator.h"
#include "api/QuorinApi/pipeline/mpositioninfoindexupsampler.h"
#include "api/QuorinApi/pipeline/mpositioninfointerpolator.h"
#include "api/QuorinApi/pipeline/positionderivatives.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;

namespace {

// A record at index i moving along x at x = speed * i, turned about z by rate * i.
MPositionInfo Moving(LONG i, double speed = 2.0, double rate = 0.0, DWORD status = 0) {
  MPositionInfo p = Position(i, speed * i, 0.0, 0.0, status);
  // The translation is written into the finished rotation, so the turn does not swing the
  // position: x stays speed * i at any rate.
  MTransform3D r = MTransform3D::RotationZ(rate * i);
  r.SetTranslation(speed * i, 0.0, 0.0);
  p.SetMachineLocation(r, status);
  return p;
}

// A record with valid derivatives: at index i, translation x, velocity v along x.
MPositionInfo WithVelocity(LONG i, double x, double v, DWORD derivativeStatus = 0) {
  MPositionInfo p = Position(i, x);
  // Acceleration and both turn rates are default-constructed and the orientation is the unit
  // quaternion, so a pose extrapolated from this record moves along x and does not turn.
  p.SetDerivatives(MPoint3D(v, 0.0, 0.0), MPoint3D(), MQuaternion(1.0, 0.0, 0.0, 0.0),
                   MQuaternion(), MQuaternion(), derivativeStatus);
  return p;
}

// Runs f and returns a copy of the last error in the exception's list, since the exception itself
// ends with the handler. If f raises nothing, a default-constructed MError comes back, and the
// name check in the caller has to notice that.
MError ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const MException& e) {
    return *e.GetError(e.GetCount() - 1);
  }
  return MError();
}

std::string Parameter(const MError& e, const TCHAR* name) {
  auto it = e.GetParameters().find(MString(name));
  return it == e.GetParameters().end() ? "<none>" : testtext::Utf8(it->second);
}

}  // namespace

TEST(MPositionInfoIndexUpsampler, RenumbersIntoTriggerNumbers) {
  // The expected numbers follow (index - 1) * factor + 1. Index 1 therefore stays 1 at any factor,
  // 2 with factor 4 becomes 5, 0 becomes -3, and 3 with factor -2 becomes 2 * -2 + 1 = -3. Zero
  // and negative indices and negative factors are legal input.
  struct Case {
    LONG factor;
    LONG index;
    LONG expected;
  } cases[] = {{4, 1, 1}, {4, 2, 5}, {4, 3, 9}, {1, 7, 7}, {4, 0, -3}, {-2, 3, -3}};
  for (const Case& c : cases) {
    RecordSink<MPositionInfo> sink;
    MPositionInfoIndexUpsampler upsampler;
    upsampler.SetFactor(c.factor);
    upsampler.SetSink(&sink);
    upsampler.Add(Moving(c.index));
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Records()[0].Index, c.expected) << c.factor << " " << c.index;
    // The pose was built from the original index: for index 2 and factor 4 the record is numbered
    // 5 but still lies at x = 4.
    EXPECT_EQ(sink.Records()[0].MachineLocation(0, 3), 2.0 * c.index) << "the rest is unchanged";
  }
}

TEST(MPositionInfoIndexUpsampler, RefusesAZeroFactorAMissingSinkAndAnOverflow) {
  MPositionInfoIndexUpsampler upsampler;
  EXPECT_EQ(Raised([&] { upsampler.SetFactor(0); }),
            "MPositionInfoIndexUpsampler.SetFactor:InvalidIndexUpsamplingFactor");
  // The refused zero must not overwrite the factor, which is still the initial 1.
  EXPECT_EQ(upsampler.GetFactor(), 1);
  EXPECT_EQ(Raised([&] { upsampler.Add(Moving(1)); }), "MPositionInfoIndexUpsampler.Add:NoSink");
  RecordSink<MPositionInfo> sink;
  upsampler.SetSink(&sink);
  upsampler.SetFactor(4);
  // LONG's maximum halved is 1073741823. Times 4 after subtracting 1, plus 1, that is 4294967289,
  // more than a 32-bit LONG holds. The upsampler has to raise rather than wrap round, report the
  // index it was given, and pass nothing to the sink.
  const MError e = ErrorOf([&] { upsampler.Add(Position(std::numeric_limits<LONG>::max() / 2)); });
  EXPECT_EQ(testtext::Utf8(e.GetName()), "MPositionInfoIndexUpsampler.Add:InvalidIndex");
  EXPECT_EQ(Parameter(e, _T("index")), std::to_string(std::numeric_limits<LONG>::max() / 2));
  EXPECT_EQ(sink.Count(), 0u);
}

TEST(EstimateDerivatives, GivesTheDerivativesOfTheParabolaThroughTheSamples) {
  MPoint3D first, second;
  // The arguments are the middle sample, then the earlier and later samples, each with its offset
  // in steps, then the period. With x = 10 + b t + c t^2, the samples 0 at t = -1 and 40 at t = 2
  // give c - b = -10 and 2b + 4c = 30. So c = 5/3 and b = 35/3, and the second derivative is 2c =
  // 10/3.
  EstimateDerivatives(MPoint3D(10, 0, 1), MPoint3D(0, 0, 1), -1, MPoint3D(40, 0, 1), 2, 1.0, first,
                      second);
  EXPECT_NEAR(first.x, 35.0 / 3.0, 1e-12);
  EXPECT_NEAR(second.x, 10.0 / 3.0, 1e-12);
  // z is 1 in all three samples, so both of its derivatives must be exactly zero, without rounding
  // residue.
  EXPECT_EQ(first.z, 0.0);
  EXPECT_EQ(second.z, 0.0);
  // Equal spacing: central differences; the period scales them.
  EstimateDerivatives(MPoint3D(4, 0, 0), MPoint3D(1, 0, 0), -2, MPoint3D(9, 0, 0), 2, 0.5, first,
                      second);
  // Offsets of two steps at a period of 0.5 put the samples at t = -1 and t = 1. The first
  // derivative is 8 / 2 = 4 and the second is 2 / 1 = 2, as for x = 4 + 4t + t^2.
  EXPECT_NEAR(first.x, (9.0 - 1.0) / (4 * 0.5), 1e-12);
  EXPECT_NEAR(second.x, (9.0 - 8.0 + 1.0) / (4 * 0.25), 1e-12);
}

TEST(MPositionInfoDerivativesCalculator, HoldsEachPositionUntilItsSuccessorArrives) {
  RecordSink<MPositionInfo> sink;
  MPositionInfoDerivativesCalculator calculator;
  calculator.SetSink(&sink);
  calculator.SetMaximumTimeBetweenPositions(8.0);
  MPositionInfo first = Moving(1);
  // The attitude is given two entries so that the check further down can tell a cleared record
  // from one that never had an attitude.
  first.Attitude.SetSize(2);
  calculator.Add(first);
  EXPECT_EQ(sink.Count(), 0u);
  calculator.Add(Moving(5));
  ASSERT_EQ(sink.Count(), 1u);
  EXPECT_EQ(sink.Records()[0].Index, 1);
  // Record 1 has no predecessor, so three samples are not available. It is still passed on, with
  // an error status in place of derivatives.
  EXPECT_EQ(sink.Records()[0].DerivativesStatus, 0xF0308000u);
  EXPECT_EQ(sink.Records()[0].Attitude.GetSize(), 0) << "cleared derivatives empty the attitude";
  calculator.Add(Moving(9));
  ASSERT_EQ(sink.Count(), 2u);
  const MPositionInfo five = sink.Records()[1];
  EXPECT_EQ(five.Index, 5);
  EXPECT_EQ(five.DerivativesStatus, 0u);
  // The neighbours of 5 lie at x = 2 and x = 18, eight index steps apart: (18 - 2) / 8 = 2. The
  // unit is the index step, not the second; ScaleDerivatives does that conversion.
  EXPECT_NEAR(five.Velocity.x, 2.0, 1e-12) << "per index step";
  EXPECT_NEAR(five.Acceleration.x, 0.0, 1e-12);
  EXPECT_NEAR(five.Orientation.w, 1.0, 1e-12);
  // Flush releases the held last record. It has no successor, so it gets the same status as the
  // first record of a run.
  calculator.Flush();
  ASSERT_EQ(sink.Count(), 3u);
  EXPECT_EQ(sink.Records()[2].Index, 9);
  EXPECT_EQ(sink.Records()[2].DerivativesStatus, 0xF0308000u);
  calculator.Flush();
  EXPECT_EQ(sink.Count(), 3u) << "nothing is held after a flush";
  // Record 10 is the first after the flush, so 9 must not serve as its predecessor although the
  // indices are adjacent. Record 11 is still held when the sink is read.
  calculator.Add(Moving(10));
  calculator.Add(Moving(11));
  EXPECT_EQ(sink.Records()[3].DerivativesStatus, 0xF0308000u) << "a flush starts a new run";
}

TEST(MPositionInfoDerivativesCalculator, TheWorstCountedStatusDecides) {
  // The numerically largest of the counted statuses becomes the derivatives' status, and a
  // neighbour that is too far away counts as 0xF0308000. In the last case that beats the next
  // record's 0xF00FFFFF. With a maximum of 2, the indices 4 and 6 are near 5, while 1 and 9 are
  // four steps away.
  struct Case {
    const char* what;
    LONG previous, next;
    DWORD previousStatus, currentStatus, nextStatus;
    DWORD expected;
  } cases[] = {
      {"both near", 4, 6, 0, 0, 0, 0},
      {"warning spreads", 4, 6, 0x10000005, 0, 0, 0x10000005},
      {"invalid neighbour spreads", 4, 6, 0, 0, 0x20000007, 0x20000007},
      {"previous too far", 1, 6, 0, 0, 0, 0xF0308000},
      {"next too far", 4, 9, 0, 0, 0, 0xF0308000},
      {"no data next door", 4, 6, 0xF00FFFFF, 0, 0, 0xF00FFFFF},
      {"compared as numbers", 1, 6, 0, 0, 0xF00FFFFF, 0xF0308000},
  };
  for (const Case& c : cases) {
    RecordSink<MPositionInfo> sink;
    MPositionInfoDerivativesCalculator calculator;
    calculator.SetSink(&sink);
    calculator.SetMaximumTimeBetweenPositions(2.0);
    calculator.Add(Moving(c.previous, 2.0, 0.0, c.previousStatus));
    calculator.Add(Moving(5, 2.0, 0.0, c.currentStatus));
    calculator.Add(Moving(c.next, 2.0, 0.0, c.nextStatus));
    // The previous record and record 5 have come out by now; the next one is still held.
    ASSERT_EQ(sink.Count(), 2u) << c.what;
    const MPositionInfo five = sink.Records()[1];
    EXPECT_EQ(five.DerivativesStatus, c.expected) << c.what;
    // A warning such as 0x10000005 still counts as valid, so the velocity is computed. With any
    // other expected status here the velocity must be cleared to zero.
    if (IsStatusValid(c.expected)) {
      EXPECT_NEAR(five.Velocity.x, 2.0, 1e-12) << c.what;
    } else {
      EXPECT_EQ(five.Velocity.x, 0.0) << c.what;
    }
  }
}

TEST(MPositionInfoDerivativesCalculator, OrientationRatesFollowTheTurnAcrossTheHemispheres) {
  // A turn about z through half a revolution, where the unit quaternion of the rotation (taken
  // with w >= 0) changes sign.
  const double rate = 0.05;  // radians per index step
  // Half a revolution is reached at pi / 0.05, about 62.8 steps. The samples round 62 and 63
  // therefore straddle the sign change, while those round 10 and 64 lie wholly on one side of it.
  // Differencing quaternions of opposite sign would give a rate near 1 instead of 0.025.
  for (LONG centre : {10, 62, 63, 64}) {
    RecordSink<MPositionInfo> sink;
    MPositionInfoDerivativesCalculator calculator;
    calculator.SetSink(&sink);
    calculator.SetMaximumTimeBetweenPositions(5.0);
    for (LONG i = centre - 1; i <= centre + 1; ++i) calculator.Add(Moving(i, 0.0, rate));
    ASSERT_EQ(sink.Count(), 2u);
    const MPositionInfo c = sink.Records()[1];
    const MQuaternion& q = c.Orientation;
    const MQuaternion& dq = c.AngularVelocity;
    // q(t) = (cos(a/2), 0, 0, sin(a/2)) up to sign: |dq| = rate / 2, along the turn's tangent.
    EXPECT_NEAR(std::sqrt(dq.SquaredNorm()), rate / 2.0, 1e-4) << centre;
    // The derivative of a unit quaternion is perpendicular to it. The tolerance here takes up the
    // error of the finite difference.
    EXPECT_NEAR(q.Dot(dq), 0.0, 1e-4) << centre;
    // This product keeps its value when q and dq change sign together, so it tests the direction
    // of the turn whichever of the two signs the calculator chose.
    EXPECT_NEAR(q.w * dq.z - q.z * dq.w, rate / 2.0, 1e-4) << "turning positively " << centre;
  }
}

TEST(MPositionInfoDerivativesCalculator, RefusalsLeaveItAsItWas) {
  MPositionInfoDerivativesCalculator calculator;
  EXPECT_EQ(Raised([&] { calculator.Add(Moving(1)); }),
            "MPositionInfoDerivativesCalculator.Add:NoSink");
  EXPECT_EQ(Raised([&] { calculator.Flush(); }), "MPositionInfoDerivativesCalculator.Flush:NoSink");
  const MError time = ErrorOf([&] { calculator.SetMaximumTimeBetweenPositions(0.0); });
  EXPECT_EQ(testtext::Utf8(time.GetName()),
            "MPositionInfoDerivativesCalculator.SetMaximumTimeBetweenPositions:InvalidTime");
  EXPECT_EQ(Parameter(time, _T("time")), "0");
  // The refused zero leaves the initial maximum of 1.0 in force.
  EXPECT_EQ(calculator.GetMaximumTimeBetweenPositions(), 1.0);

  RecordSink<MPositionInfo> sink;
  calculator.SetSink(&sink);
  calculator.SetMaximumTimeBetweenPositions(4.0);
  // Record 3 is now held. The two refused records that follow, one not Okay and one repeating
  // index 3, must neither replace it nor push it out to the sink.
  calculator.Add(Moving(3));
  MPositionInfo invalid = Moving(4);
  invalid.Okay = false;
  EXPECT_EQ(Raised([&] { calculator.Add(invalid); }),
            "MPositionInfoDerivativesCalculator.Add:InvalidPosition");
  const MError index = ErrorOf([&] { calculator.Add(Moving(3)); });
  EXPECT_EQ(testtext::Utf8(index.GetName()), "MPositionInfoDerivativesCalculator.Add:InvalidIndex");
  EXPECT_EQ(Parameter(index, _T("current")), "3");
  EXPECT_EQ(Parameter(index, _T("next")), "3");
  EXPECT_EQ(sink.Count(), 0u);
  // A valid successor is accepted after the refusals and releases record 3 exactly once.
  calculator.Add(Moving(4));
  EXPECT_EQ(sink.Indices(), std::vector<LONG>{3}) << "position 3 is still the held one";
}

TEST(ScaleDerivatives, TurnsPerStepIntoPerSecond) {
  MPositionInfo p = WithVelocity(1, 0.0, 2.0);
  p.Acceleration = MPoint3D(0.0, 3.0, 0.0);
  p.AngularVelocity = MQuaternion(0.0, 0.0, 0.0, 0.5);
  p.AngularAcceleration = MQuaternion(0.0, 0.0, 0.0, 0.25);
  // At 10 steps per second, first derivatives grow by 10 and second derivatives by 10 squared: the
  // acceleration 3 becomes 300 and the angular acceleration 0.25 becomes 25.
  ScaleDerivatives(p, 10.0);
  EXPECT_EQ(p.Velocity.x, 20.0);
  EXPECT_EQ(p.Acceleration.y, 300.0);
  EXPECT_EQ(p.AngularVelocity.z, 5.0);
  EXPECT_EQ(p.AngularAcceleration.z, 25.0);
  EXPECT_EQ(p.Orientation.w, 1.0) << "the orientation stays";

  MPositionInfo invalid = WithVelocity(1, 0.0, 2.0, 0xF0308000);
  ScaleDerivatives(invalid, 10.0);
  EXPECT_EQ(invalid.Velocity.x, 2.0) << "derivatives without a valid status are left alone";

  MPositionInfo zero = WithVelocity(1, 0.0, 2.0);
  zero.Attitude.SetSize(3);
  // A factor of zero yields no usable rate, so the derivatives are withdrawn: the status becomes
  // StatusNoData, the velocity is cleared and the attitude emptied.
  ScaleDerivatives(zero, 0.0);
  EXPECT_EQ(zero.DerivativesStatus, StatusNoData);
  EXPECT_EQ(zero.Velocity.x, 0.0);
  EXPECT_EQ(zero.Attitude.GetSize(), 0);
}

TEST(MPositionInfoInterpolator, FillsTheGapFromTheNearerNeighbour) {
  // A filled record is extrapolated from its source by the index distance times the velocity. From
  // N, index 7 is 90 - 2 * 2 = 86 and index 6 is 90 - 3 * 2 = 84; from L, index 8 is 50 + 3 * 1 =
  // 53. If neither side has valid derivatives the gap stays open, but L and N themselves are still
  // passed on.
  struct Case {
    const char* what;
    DWORD lastStatus, nextStatus;
    std::vector<LONG> indices;
    std::vector<double> x;  // of the filled records, then of the next record
  } cases[] = {
      // L at 5 (x 50, v 1), N at 9 (x 90, v 2): 6 from L; 7 is a tie, from N; 8 from N.
      {"both valid", 0, 0, {5, 6, 7, 8, 9}, {50, 51, 86, 88, 90}},
      {"only N valid", 0xF0308000, 0, {5, 6, 7, 8, 9}, {50, 84, 86, 88, 90}},
      {"only L valid", 0, 0xF0308000, {5, 6, 7, 8, 9}, {50, 51, 52, 53, 90}},
      {"neither valid", 0xF0308000, 0xF00FFFFF, {5, 9}, {50, 90}},
  };
  for (const Case& c : cases) {
    RecordSink<MPositionInfo> sink;
    MPositionInfoInterpolator interpolator;
    interpolator.SetSink(&sink);
    interpolator.Add(WithVelocity(5, 50.0, 1.0, c.lastStatus));
    interpolator.Add(WithVelocity(9, 90.0, 2.0, c.nextStatus));
    EXPECT_EQ(sink.Indices(), c.indices) << c.what;
    std::vector<double> x;
    for (const MPositionInfo& r : sink.Records()) x.push_back(r.MachineLocation(0, 3));
    // Exact comparison works because the positions and velocities are small whole numbers, which
    // doubles represent without rounding.
    EXPECT_EQ(x, c.x) << c.what;
  }
}

TEST(MPositionInfoInterpolator, RefusesARepeatedIndexAndAMissingSink) {
  MPositionInfoInterpolator interpolator;
  EXPECT_EQ(Raised([&] { interpolator.Add(Moving(1)); }), "MPositionInfoInterpolator.Add:NoSink");
  RecordSink<MPositionInfo> sink;
  interpolator.SetSink(&sink);
  interpolator.Add(Moving(4));
  const MError e = ErrorOf([&] { interpolator.Add(Moving(4)); });
  EXPECT_EQ(testtext::Utf8(e.GetName()), "MPositionInfoInterpolator.Add:InvalidIndex");
  EXPECT_EQ(Parameter(e, _T("index")), "4");
  EXPECT_EQ(Parameter(e, _T("previous")), "4");
  // Dropping the predecessor makes a lower index acceptable and also suppresses filling: nothing
  // appears between 4 and 2.
  interpolator.DiscardLastPosition();
  interpolator.Add(Moving(2));
  EXPECT_EQ(sink.Indices(), (std::vector<LONG>{4, 2})) << "without a predecessor any index goes";
}

TEST(MPositionInfoInterpolator, ExtrapolatesPoseVelocityAndOrientation) {
  MPositionInfo base = Position(10, 1.0, 2.0, 3.0, 0x10000000);
  base.SetDerivatives(MPoint3D(1.0, 0.0, 0.0), MPoint3D(0.0, 2.0, 0.0), MQuaternion(1, 0, 0, 0),
                      MQuaternion(0, 0, 0, 0.1), MQuaternion(0, 0, 0, 0.02), 0);
  base.Attitude.SetSize(1);
  MPositionInfo out;
  // The time is the index difference times the period: (12 - 10) * 0.5 = 1. It is counted from the
  // base record.
  MPositionInfoInterpolator::InterpolatedPosition(base, 12, 0.5, out);  // t = 1
  EXPECT_EQ(out.Index, 12);
  EXPECT_EQ(out.MachineLocationStatus, 0x10000000u);
  EXPECT_TRUE(out.Okay);
  EXPECT_EQ(out.Attitude.GetSize(), 1);
  // x = 1 + 1 * 1 = 2 and y = 2 + 2 * 1 / 2 = 3. The velocity gains acceleration times t, so its y
  // goes from 0 to 2.
  EXPECT_EQ(out.MachineLocation.GetTranslation(), MPoint3D(2.0, 3.0, 3.0));
  EXPECT_EQ(out.Velocity, MPoint3D(1.0, 2.0, 0.0));
  EXPECT_EQ(out.Acceleration, MPoint3D(0.0, 2.0, 0.0));
  EXPECT_NEAR(out.Orientation.z, 0.11, 1e-15) << "q + dq t + ddq t^2/2, not normalised";
  EXPECT_EQ(out.Orientation.w, 1.0);
  EXPECT_NEAR(out.AngularVelocity.z, 0.12, 1e-15);
  EXPECT_EQ(out.AngularAcceleration.z, 0.02);
  // The orientation (1, 0, 0, 0.11) is longer than 1, and atan2 uses just the ratio of z to w. The
  // pose must match the normalised rotation and stay rigid, although the Orientation field keeps
  // the raw sum.
  const double angle = 2.0 * std::atan2(0.11, 1.0);
  EXPECT_NEAR(out.MachineLocation(0, 0), std::cos(angle), 1e-12);
  EXPECT_NEAR(out.MachineLocation(1, 0), std::sin(angle), 1e-12);
  EXPECT_TRUE(out.MachineLocation.IsRigid(1e-10));
}
