// The scan tracking thread: its rate, the newest line with the driver's current pose, the
// scanner pose with and without a qualification, settings only while stopped, and its errors.
#include <gtest/gtest.h>

#include <cmath>

#include "api/QuorinApi/pipeline/mscantrackingthread.h"
#include "api/QuorinApi/pipeline/tests/support/fakecapturerun.h"
#include "api/QuorinApi/pipeline/tests/support/fakedriverdata.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;

namespace {

// Each test starts with a stopped thread that has a run, a driver and a rate of 200 Hz, which
// keeps the wait for a sample near 5 ms.
class Tracking : public testing::Test {
 protected:
  void SetUp() override {
    // The probe pose of 9, 9, 9 is there to be told apart: a stripe must carry the first pose, the
    // localiser's.
    driver->Set(Pose(1.0, 2.0, 3.0, 0.3, 0x10000000), Pose(9.0, 9.0, 9.0), Item1D{2.0, 0});
    ASSERT_TRUE(thread.SetCaptureRun(run));
    ASSERT_TRUE(thread.SetFrequency(200.0));
  }

  RecordingErrorHandler handler;
  StripeSink sink;
  CComPtr<FakeCaptureRun> run = FakeCaptureRun::Create();
  CComPtr<FakeDriverData> driver = FakeDriverData::Create();
  // Declared last because it is built from the members above and destroyed before them, so the
  // thread is gone while its driver, sink and handler still exist.
  MScanTrackingThread thread{driver, &sink, &handler};
};

}  // namespace

TEST(MScanTrackingThread, PeriodAndWait) {
  EXPECT_EQ(MScanTrackingThread::PeriodOf(25.0), 40);
  EXPECT_EQ(MScanTrackingThread::PeriodOf(30.0), 33);
  // A rate of zero or below has no period; -1 marks that, and WaitAfter turns it into no wait.
  EXPECT_EQ(MScanTrackingThread::PeriodOf(0.0), -1);
  EXPECT_EQ(MScanTrackingThread::PeriodOf(-4.0), -1);
  struct Case {
    LONG period;
    // The wait is the rest of the period: 40 - 15 = 25. Both times in the overrun case need care,
    // since 40 - 60 in unsigned arithmetic would wrap to a wait of about 49 days instead of 0.
    DWORD elapsed, wait;
  } cases[] = {{40, 15, 25}, {40, 60, 0}, {40, 40, 0}, {-1, 0, 0}, {-1, 5, 0}, {40, 0, 40}};
  for (const Case& c : cases) {
    EXPECT_EQ(MScanTrackingThread::WaitAfter(c.period, c.elapsed), c.wait)
        << c.period << " " << c.elapsed;
  }
}

TEST_F(Tracking, WithoutALineTheStripeIsEmptyAndCarriesTheCurrentPose) {
  thread.Start();
  ASSERT_TRUE(sink.WaitForCount(1));
  thread.Stop();
  MScanStripe2D& stripe = sink.At(0);
  EXPECT_EQ(stripe.GetSize(), 0);
  EXPECT_EQ(stripe.GetTriggerNumber(), 0);
  EXPECT_FALSE(stripe.GetOriented());
  const MPositionInfoScanning& p = stripe.GetPositionInfo();
  EXPECT_EQ(p.MachineLocationStatus, 0x10000000u);
  EXPECT_EQ(p.MachineLocation(0, 3), 1.0);
  // A transposed rotation would give -sin(0.3) here, so the sign checks the layout of the matrix.
  EXPECT_NEAR(p.MachineLocation(1, 0), std::sin(0.3), 1e-15) << "axisX is the first column";
  ASSERT_EQ(p.Attitude.GetSize(), 7);
  EXPECT_EQ(p.Attitude[3].Value, 1.5);
  EXPECT_EQ(p.Attitude[3].Status, 3u);
  // No qualification is set in this test; the status is 0xF0000000, 0x300000 and 0x80000 combined.
  EXPECT_EQ(p.GetLaserPlaneLocationStatus(), 0xF0380000u);
  // NaN compares unequal to itself, so isnan is needed in place of an equality check.
  EXPECT_TRUE(std::isnan(p.GetLaserPlaneLocation()(0, 0)));
  EXPECT_GE(run->data->waits, 1);
  EXPECT_EQ(run->data->fixedSize, 1) << "the service keeps only the newest line";
}

TEST_F(Tracking, TheNewestLineCarriesThePoseAndTheScannerPose) {
  MQualificationInfo qualification;
  MScanReferenceSystem reference;
  reference.SetNew(true);
  // The channel's offset is 50 along z, which moves the scanner pose from z = 3 to z = 53.
  qualification.QualifyChannel(0, true, reference, MGuidVersioned(),
                               MTransform3D::Translation(0.0, 0.0, 50.0));
  ASSERT_TRUE(thread.SetQualification(&qualification));
  std::unique_ptr<MScanStripe2D> line(Stripe(77, 100.0, 0, 5));
  // The line is pushed before the start so that the first sample finds it.
  run->data->Push(3, Serialise(*line));
  thread.Start();
  ASSERT_TRUE(sink.WaitForCount(2));
  thread.Stop();
  MScanStripe2D& stripe = sink.At(0);
  EXPECT_EQ(stripe.GetSize(), 5);
  EXPECT_EQ(stripe.GetTriggerNumber(), 0) << "tracking stripes have no trigger number";
  const MPositionInfoScanning& p = stripe.GetPositionInfo();
  const MTransform3D expected = Multiply(p.MachineLocation, qualification.GetChannelTransform(0));
  EXPECT_EQ(p.GetLaserPlaneLocationStatus(), 0x10000000u);
  for (int r = 0; r < 4; ++r) {
    // Exact equality is meant: the thread has to form the same product from the same operands,
    // with the localiser pose on the left.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(p.GetLaserPlaneLocation()(r, c), expected(r, c));
  }
  // A line is used for one sample only; repeating it would show old points under a new pose.
  EXPECT_EQ(sink.At(1).GetSize(), 0) << "the next sample found no new line";
}

TEST_F(Tracking, ADriverThatFailsOrIsMissingGivesTheNoDataPose) {
  driver->result = E_FAIL;
  thread.Start();
  ASSERT_TRUE(sink.WaitForCount(1));
  thread.Stop();
  EXPECT_EQ(sink.At(0).GetPositionInfo().MachineLocationStatus, StatusNoData);
  EXPECT_TRUE(handler.Errors().empty()) << "not an error";

  StripeSink other;
  // This thread has neither a driver nor a capture run, and it must still deliver stripes at its
  // rate.
  MScanTrackingThread without(nullptr, &other, &handler);
  without.SetFrequency(200.0);
  without.Start();
  ASSERT_TRUE(other.WaitForCount(1));
  without.Stop();
  EXPECT_EQ(other.At(0).GetPositionInfo().MachineLocationStatus, StatusNoData);
}

TEST_F(Tracking, SettingsChangeOnlyWhileStopped) {
  thread.Start();
  EXPECT_FALSE(thread.SetFrequency(25.0));
  EXPECT_FALSE(thread.SetCaptureRun(nullptr));
  EXPECT_FALSE(thread.SetQualification(nullptr));
  thread.Stop();
  EXPECT_TRUE(thread.SetFrequency(25.0));
  EXPECT_TRUE(thread.SetQualification(nullptr));
  // Null is a valid setting for both: it takes the qualification or the run away.
  EXPECT_TRUE(thread.SetCaptureRun(nullptr));
}

TEST_F(Tracking, ARunWhoseDataCannotBeWaitedOnIsRefused) {
  CComPtr<FakeCaptureRun> broken = FakeCaptureRun::Create();
  broken->capturedDataResult = E_FAIL;
  // The result is false, yet the call is not without effect: the earlier run is dropped as well,
  // as the count of waits below shows.
  EXPECT_FALSE(thread.SetCaptureRun(broken));
  thread.Start();
  ASSERT_TRUE(sink.WaitForCount(1)) << "samples go on without lines";
  thread.Stop();
  EXPECT_EQ(run->data->waits, 0) << "the refused run replaced the old one";
}

TEST(MScanTrackingThread, ErrorsEndTheThread) {
  // Built anew for each case, so that a pushed line or a failing sink does not carry over to the
  // next one.
  struct Parts {
    CComPtr<FakeCaptureRun> run = FakeCaptureRun::Create();
    CComPtr<FakeDriverData> driver = FakeDriverData::Create();
    StripeSink sink;
  };
  struct Case {
    const char* what;
    std::function<void(Parts&)> make;
    std::string error;
  } cases[] = {
      {"bytes that are no stripe",
       [](Parts& p) {
         // Three bytes that cannot be read back as a stripe.
         p.run->data->Push(1, {19, 0, 1});
       },
       "MScanTrackingThread.GetLastCapturedStripe:InvalidStripe"},
      {"a line without bytes", [](Parts& p) { p.run->data->Push(1, {}, false); },
       "MScanTrackingThread.GetLastCapturedStripe:GetArray"},
      {"a pose that is not rigid",
       [](Parts& p) {
         Item6D scaled = Pose(1.0, 2.0, 3.0);
         // The x axis no longer has unit length, so the matrix scales as well as rotates.
         scaled.axisX[0] = 1.5;
         p.driver->Set(scaled, Pose(0, 0, 0), Item1D{0, 0});
       },
       "MScanTrackingThread.ProcessStripe:InvalidPosition"},
      {"a sink that refuses", [](Parts& p) { p.sink.raise = true; }, "StripeSink.Add:Refused"},
  };
  for (const Case& c : cases) {
    Parts parts;
    parts.driver->Set(Pose(1.0, 2.0, 3.0), Pose(9.0, 9.0, 9.0), Item1D{2.0, 0});
    c.make(parts);
    RecordingErrorHandler errors;
    MScanTrackingThread thread(parts.driver, &parts.sink, &errors);
    // The rate is not set here, so the thread runs at its default.
    ASSERT_TRUE(thread.SetCaptureRun(parts.run));
    thread.Start();
    ASSERT_TRUE(errors.WaitForErrors(1)) << c.what;
    // The full list is compared, so a thread that reported its error and then carried on would
    // fail the case.
    EXPECT_EQ(errors.Outer(), std::vector<std::string>{c.error}) << c.what;
    thread.ForceStop();
  }
}
