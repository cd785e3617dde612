// The position-stripe aligner: pairing by index and trigger number, unpaired entries, the
// per-second derivatives, the tool pose with and without a qualification, flush and errors.
#include <gtest/gtest.h>

#include <cmath>

#include "api/QuorinApi/pipeline/mpositionstripealigner.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;

namespace {

using Pairs = std::vector<std::pair<LONG, LONG>>;

// Per-step values that tell the two scale factors apart: at 100 Hz the rates grow by 100 and the
// accelerations by 10000. The last argument, status 0, has to count as valid for the scaling to
// apply.
MPositionInfo WithDerivatives(LONG index) {
  MPositionInfo p = Position(index, index);
  p.SetDerivatives(MPoint3D(1.0, 0.0, 0.0), MPoint3D(0.0, 1.0, 0.0), MQuaternion(1, 0, 0, 0),
                   MQuaternion(0, 0, 0, 0.01), MQuaternion(0, 0, 0, 0.001), 0);
  return p;
}

// Qualifies one channel only, so that a test can ask for another and see it treated as
// unqualified.
MQualificationInfo Qualification(LONG channel, const MTransform3D& transform) {
  MQualificationInfo info;
  MScanReferenceSystem reference;
  reference.SetNew(true);
  info.QualifyChannel(channel, true, reference, MGuidVersioned(), transform);
  return info;
}

// The sink is declared before the aligner, so it is destroyed after it and the aligner's pointer
// stays good to the end.
class Aligner : public testing::Test {
 protected:
  void SetUp() override { aligner.SetSink(&sink); }
  StripeSink sink;
  MPositionStripeAligner aligner{1000, 1000};
};

}  // namespace

// Stripe 6 shows that position 5 can no longer get a partner, since both streams rise, so 5 leaves
// first with an empty stripe. In the pairs the first number is the position's index and the second
// the trigger number, -1 standing for none.
TEST_F(Aligner, PositionsBeforeAStripeLeaveWithEmptyStripes) {
  aligner.Add(Position(5));
  aligner.Add(Position(6));
  aligner.Add(Position(7));
  EXPECT_EQ(sink.Count(), 0u) << "positions wait for stripes";
  aligner.Add(Stripe(6));
  EXPECT_EQ(sink.Pairs(), (Pairs{{5, -1}, {6, 6}}));
  EXPECT_EQ(sink.At(0).GetSize(), 0) << "a new empty stripe carries position 5";
  EXPECT_EQ(sink.At(0).GetChannelNumber(), 0);
  EXPECT_EQ(sink.At(0).GetFrequency(), 0.0);
  EXPECT_EQ(sink.At(1).GetSize(), 3);
  EXPECT_EQ(aligner.GetQueuedPositions(), 1u) << "position 7 stays";
  EXPECT_EQ(aligner.GetQueuedStripes(), 0u);
}

// Stripe 3 is older than the oldest queued position, 5, so no match can still come and it leaves
// at once; -1 goes the same way. Neither may use up position 5, which could still find its own
// stripe.
TEST_F(Aligner, AStripeWhosePositionHasGoneLeavesWithTheDefaultPosition) {
  aligner.Add(Position(5));
  aligner.Add(Stripe(3));
  aligner.Add(Stripe(-1));
  ASSERT_EQ(sink.Count(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const MPositionInfoScanning& p = sink.At(i).GetPositionInfo();
    EXPECT_EQ(p.Index, -1);
    EXPECT_EQ(p.MachineLocationStatus, StatusNoData);
    EXPECT_EQ(p.DerivativesStatus, StatusNoData);
    EXPECT_EQ(p.MachineLocation(0, 0), 1.0) << "identity";
    EXPECT_EQ(p.MachineLocation(0, 3), 0.0);
    EXPECT_FALSE(sink.At(i).GetOriented());
  }
  EXPECT_EQ(sink.TriggerNumbers(), (std::vector<LONG>{3, -1}));
  EXPECT_EQ(aligner.GetQueuedPositions(), 1u);
}

// The mirror case: with no position queued, the stripes cannot tell whether theirs is still to
// come. Position 1 is older than the first waiting stripe, 2, so it leaves with an empty one, and
// 2 and 3 then pair as they arrive.
TEST_F(Aligner, AStripeWaitsForItsPosition) {
  aligner.Add(Stripe(2));
  aligner.Add(Stripe(3));
  EXPECT_EQ(sink.Count(), 0u);
  aligner.Add(Position(1));
  aligner.Add(Position(2));
  aligner.Add(Position(3));
  EXPECT_EQ(sink.Pairs(), (Pairs{{1, -1}, {2, 2}, {3, 3}}));
}

// At 100 Hz the velocity 1 becomes 100 and the acceleration 1 becomes 100 * 100 = 10000, both
// exact in a double. The angular values start from 0.01 and 0.001, which are not exact, hence the
// tolerance. The stripe counts as oriented only while its derivatives are valid.
TEST_F(Aligner, DerivativesGoPerSecondWithTheStripesFrequency) {
  aligner.Add(WithDerivatives(1));
  aligner.Add(Stripe(1, 100.0));
  aligner.Add(WithDerivatives(2));
  aligner.Add(Stripe(2, 0.0));
  ASSERT_EQ(sink.Count(), 2u);
  const MPositionInfoScanning& scaled = sink.At(0).GetPositionInfo();
  EXPECT_EQ(scaled.Velocity.x, 100.0);
  EXPECT_EQ(scaled.Acceleration.y, 10000.0);
  EXPECT_NEAR(scaled.AngularVelocity.z, 1.0, 1e-12);
  EXPECT_NEAR(scaled.AngularAcceleration.z, 10.0, 1e-12);
  EXPECT_TRUE(sink.At(0).GetOriented());
  const MPositionInfoScanning& cleared = sink.At(1).GetPositionInfo();
  EXPECT_EQ(cleared.DerivativesStatus, StatusNoData) << "a frequency of 0 clears them";
  EXPECT_EQ(cleared.Velocity.x, 0.0);
  EXPECT_FALSE(sink.At(1).GetOriented());
}

// Only the upper three rows are NaN; the corner element stays 1. The missing qualification spoils
// the tool pose alone, so the measured position must still come through with its 5.0.
TEST_F(Aligner, WithoutAQualificationTheToolPoseIsNaN) {
  aligner.Add(Position(1, 5.0));
  aligner.Add(Stripe(1));
  ASSERT_EQ(sink.Count(), 1u);
  const MPositionInfoScanning& p = sink.At(0).GetPositionInfo();
  EXPECT_EQ(p.GetLaserPlaneLocationStatus(), 0xF0380000u);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isnan(p.GetLaserPlaneLocation()(r, c)));
  }
  EXPECT_EQ(p.GetLaserPlaneLocation()(3, 3), 1.0);
  EXPECT_EQ(p.MachineLocation(0, 3), 5.0) << "the position itself is carried";
}

TEST_F(Aligner, TheToolPoseIsThePositionTimesTheChannelsTransform) {
  const MTransform3D channel0 = Multiply(MTransform3D::RotationXYZ(0.1, 0.2, 0.3),
                                         MTransform3D::Translation(10.0, 20.0, 30.0));
  const MQualificationInfo qualification = Qualification(0, channel0);
  aligner.SetQualification(&qualification);
  MPositionInfo position = Position(1, 1.0, 2.0, 3.0, 0x10000000);
  // With a rotation in both factors, the product in the wrong order would give a different matrix
  // and fail the comparison below.
  position.MachineLocation.PreMultiply(MTransform3D::RotationZ(0.5));
  aligner.Add(position);
  aligner.Add(Stripe(1, 100.0, 0));
  // Pair 1 was finished inside the Add of its stripe, so taking the qualification away now affects
  // pair 2 only.
  aligner.SetQualification(nullptr);
  aligner.Add(Position(2));
  aligner.Add(Stripe(2, 100.0, 0));
  ASSERT_EQ(sink.Count(), 2u);
  const MPositionInfoScanning& p = sink.At(0).GetPositionInfo();
  EXPECT_EQ(p.GetLaserPlaneLocationStatus(), 0x10000000u) << "the position's status";
  // Built from the same factors in the same order as the aligner's product, which is why the
  // elements are compared exactly.
  const MTransform3D expected =
      Multiply(position.MachineLocation, qualification.GetChannelTransform(0));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(p.GetLaserPlaneLocation()(r, c), expected(r, c));
  }
  EXPECT_EQ(sink.At(1).GetPositionInfo().GetLaserPlaneLocationStatus(), 0xF0380000u);
}

TEST_F(Aligner, AChannelTheQualificationDoesNotHoldIsNotQualified) {
  const MQualificationInfo qualification = Qualification(0, MTransform3D());
  aligner.SetQualification(&qualification);
  LONG index = 1;
  // Channel 0 is the qualified one. The others, including the negative number, must end as
  // unqualified instead of borrowing channel 0's transform or failing the pair.
  for (LONG channel : {1, 7, -1}) {
    aligner.Add(Position(index));
    aligner.Add(Stripe(index++, 100.0, channel));
  }
  ASSERT_EQ(sink.Count(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const MPositionInfoScanning& p = sink.At(i).GetPositionInfo();
    EXPECT_EQ(p.GetLaserPlaneLocationStatus(), 0xF0380000u);
    EXPECT_TRUE(std::isnan(p.GetLaserPlaneLocation()(0, 0)));
  }
}

// A flush does not wait for partners: leftover positions leave with empty stripes and leftover
// stripes with the default position, index -1. The sink keeps what it received, so the second
// expectation repeats the first three pairs.
TEST_F(Aligner, FlushSendsEverythingThatIsLeft) {
  aligner.Add(Position(1));
  aligner.Add(Position(2));
  aligner.Add(Position(3));
  aligner.Flush();
  EXPECT_EQ(sink.Pairs(), (Pairs{{1, -1}, {2, -1}, {3, -1}}));
  aligner.Add(Stripe(7));
  aligner.Add(Stripe(8));
  aligner.Flush();
  EXPECT_EQ(sink.Pairs(), (Pairs{{1, -1}, {2, -1}, {3, -1}, {-1, 7}, {-1, 8}}));
  EXPECT_EQ(aligner.GetQueuedPositions() + aligner.GetQueuedStripes(), 0u);
}

// The pair is taken off both queues before the missing sink is noticed, so pair 1 is lost and is
// not sent again once a sink is set. Position 2 is untouched and pairs normally.
TEST(MPositionStripeAligner, APairWithoutASinkFailsAndTheRestWaits) {
  MPositionStripeAligner aligner;
  aligner.Add(Position(1));
  aligner.Add(Position(2));
  EXPECT_EQ(Raised([&] { aligner.Add(Stripe(1)); }), "MPositionStripeAligner.ProcessStripe:NoSink");
  EXPECT_EQ(aligner.GetQueuedStripes(), 0u) << "the failed pair's stripe is gone";
  EXPECT_EQ(aligner.GetQueuedPositions(), 1u);
  StripeSink sink;
  aligner.SetSink(&sink);
  aligner.Add(Stripe(2));
  EXPECT_EQ(sink.Pairs(), (Pairs{{2, 2}}));
}

// Scaling by 1.01 leaves a matrix that is no longer a pure rotation and translation. Its pair is
// dropped with the error, while position 2, already queued, still meets its stripe.
TEST_F(Aligner, APoseThatIsNotRigidFailsItsPair) {
  MPositionInfo scaled = Position(1);
  scaled.MachineLocation.Scale(1.01);
  aligner.Add(scaled);
  aligner.Add(Position(2));
  EXPECT_EQ(Raised([&] { aligner.Add(Stripe(1)); }),
            "MPositionStripeAligner.ProcessStripe:InvalidPosition");
  aligner.Add(Stripe(2));
  EXPECT_EQ(sink.Pairs(), (Pairs{{2, 2}}));
}

// Here the error comes out of the sink itself and reaches the caller under the sink's own name.
// Pair 1 is not offered again, and the aligner must be usable afterwards: pair 2 goes through.
TEST_F(Aligner, ARefusingSinkKeepsTheQueuesIntact) {
  sink.raise = true;
  aligner.Add(Position(1));
  EXPECT_EQ(Raised([&] { aligner.Add(Stripe(1)); }), "StripeSink.Add:Refused");
  sink.raise = false;
  aligner.Add(Position(2));
  aligner.Add(Stripe(2));
  EXPECT_EQ(sink.Pairs(), (Pairs{{2, 2}}));
}
