// The capture runs of the scanning channels: a tracking channel readies one run for its life
// and runs it while enabled; a trigger channel readies one run per patch and numbers
// its patches from 1, skipping 0; both take every frame's line, not only the real-time ones.
#include <gtest/gtest.h>


#include "api/QuorinApi/facets/mscanningtrackingchannelbase.h"
#include "api/QuorinApi/facets/mscanningtriggerchannelbase.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"

using namespace pipelinetest;

namespace {

class BaseTrackingChannel : public MScanningTrackingChannelBase {
 public:
  using MScanningTrackingChannelBase::MScanningTrackingChannelBase;
  void Enable() override {
    MScanningTrackingChannelBase::Enable();
    SetEnabled(true);
  }
};

// A trigger channel whose patches only ready and finish their runs.
class BaseTriggerChannel : public MScanningTriggerChannelBase {
 public:
  using MScanningTriggerChannelBase::MScanningTriggerChannelBase;
  ULONG GetNumberOfRemainingCycles() override { return 0; }
  ULONG StartPatch() override {
    MMutexLock lock(GetLock());
    const ULONG patch = NextPatchNumber();
    ReadyScanner();
    return patch;
  }
  void StopPatch() override {
    MMutexLock lock(GetLock());
    FinishScanner();
  }
  ULONG Next() { return NextPatchNumber(); }
};

class ScanningChannelBases : public testing::Test {
 protected:
  devicetest::Apartment apartment;
  facettest::CaptureRuns runs;
  facettest::ChannelEvents events;
};

}  // namespace

TEST_F(ScanningChannelBases, ATrackingRunIsReadiedOnceAndRunsWhileEnabled) {
  BaseTrackingChannel channel(&events);
  CComPtr<FakeCaptureRun> run = runs.Last();
  ASSERT_TRUE(run);
  channel.OnFifoNotEmpty();
  EXPECT_EQ(events.tracking, 0) << "no notification while disabled";
  channel.Enable();
  channel.Enable();
  EXPECT_EQ(run->starts, 1);
  channel.OnFifoNotEmpty();
  EXPECT_EQ(events.tracking, 1);
  channel.Disable();
  channel.Disable();
  EXPECT_EQ(run->stops, 1);
  EXPECT_FALSE(run->wrongCookie) << "Stop gets the cookie of Start";
  channel.FinishScanner();
  EXPECT_EQ(runs.Made(), 1);
}

// A run of the default real-time mode takes only the lines sent out of turn for the newest
// image, which skip frames whenever the conversion falls behind: a patch would lose cycles.
TEST_F(ScanningChannelBases, EveryRunTakesTheLinesOfEveryFrameFromItsReadying) {
  BaseTrackingChannel tracking(&events);
  EXPECT_EQ(runs.Last()->modeWhenReadied, 0) << "the tracking run";
  BaseTriggerChannel trigger(&events);
  trigger.Enable();
  for (int patch = 0; patch < 2; ++patch) {
    trigger.StartPatch();
    EXPECT_EQ(runs.Last()->modeWhenReadied, 0) << "the run of patch " << patch + 1;
    trigger.StopPatch();
  }
}

TEST_F(ScanningChannelBases, ChannelFailuresNameTheStep) {
  EXPECT_EQ(Raised([&] { BaseTrackingChannel channel(nullptr); }),
            "MScanningTrackingChannelBase.MScanningTrackingChannelBase:FacetNull");
  EXPECT_EQ(Raised([&] { BaseTriggerChannel channel(nullptr); }),
            "MScanningTriggerChannelBase.MScanningTriggerChannelBase:FacetNull");
  BaseTrackingChannel channel(&events);
  runs.Last()->startResult = E_FAIL;
  EXPECT_EQ(Raised([&] { channel.Enable(); }),
            "MScanningTrackingChannelBase.Enable:CaptureRunStart");
}

TEST_F(ScanningChannelBases, EachPatchHasItsOwnRunAndNumber) {
  BaseTriggerChannel channel(&events);
  channel.Enable();
  EXPECT_EQ(channel.StartPatch(), 1u);
  channel.StopPatch();
  EXPECT_EQ(channel.StartPatch(), 2u);
  EXPECT_EQ(runs.Made(), 2);
  channel.Disable();
  channel.Disable();
  channel.OnFifoNotEmpty();
  EXPECT_EQ(events.trigger, 1) << "trigger notifications do not depend on the flag";
  BaseTriggerChannel fresh(&events);
  EXPECT_EQ(fresh.Next(), 1u) << "a new channel starts again at 1";
}
