// The capture runs of the scanning channels: a tracking channel readies one run for its life
// and runs it while enabled; a trigger channel readies one run per patch and numbers
// its patches from 1, skipping 0.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "api/QuorinApi/device/tests/support/comtest.h"
#include "api/QuorinApi/facets/mscanningtrackingchannelbase.h"
#include "api/QuorinApi/facets/mscanningtriggerchannelbase.h"
#include "api/QuorinApi/pipeline/tests/support/fakecapturerun.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;

namespace {

constexpr CLSID kFakeCaptureRunClsid = {
    0x3C1A86F0, 0x52D3, 0x4E0B, {0x9A, 0x61, 0x0D, 0x47, 0x21, 0x85, 0xC2, 0x19}};

// Serves the scanner service's capture-run ProgID with fake runs and keeps the last one made.
class CaptureRuns {
 public:
  CaptureRuns()
      : m_registration(
            kFakeCaptureRunClsid,
            [this](REFIID riid, void** object) {
              CComPtr<FakeCaptureRun> run = FakeCaptureRun::Create();
              {
                std::lock_guard lock(m_mutex);
                m_last = run;
                ++made;
              }
              return run->QueryInterface(riid, object);
            },
            kCaptureRunProgId) {}
  CComPtr<FakeCaptureRun> Last() {
    std::lock_guard lock(m_mutex);
    return m_last;
  }
  std::atomic<int> made{0};

 private:
  std::mutex m_mutex;
  CComPtr<FakeCaptureRun> m_last;
  devicetest::ClassRegistration m_registration;
};

class Events : public IHandheldTrackingChannelEventHandler,
               public IHandheldTriggerChannelEventHandler {
 public:
  void RaiseEventTrackingCycleAvailable() override { ++tracking; }
  void RaiseEventTriggerCycleAvailable() override { ++trigger; }
  std::atomic<int> tracking{0};
  std::atomic<int> trigger{0};
};

class TrackingChannel : public MScanningTrackingChannelBase {
 public:
  using MScanningTrackingChannelBase::MScanningTrackingChannelBase;
  void Enable() override {
    MScanningTrackingChannelBase::Enable();
    SetEnabled(true);
  }
};

// A trigger channel whose patches only ready and finish their runs.
class TriggerChannel : public MScanningTriggerChannelBase {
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

class ScanningChannels : public testing::Test {
 protected:
  devicetest::Apartment apartment;
  CaptureRuns runs;
  Events events;
};

}  // namespace

TEST_F(ScanningChannels, ATrackingRunIsReadiedOnceAndRunsWhileEnabled) {
  TrackingChannel channel(&events);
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
  EXPECT_EQ(runs.made, 1);
}

TEST_F(ScanningChannels, ChannelFailuresNameTheStep) {
  EXPECT_EQ(Raised([&] { TrackingChannel channel(nullptr); }),
            "MScanningTrackingChannelBase.MScanningTrackingChannelBase:FacetNull");
  EXPECT_EQ(Raised([&] { TriggerChannel channel(nullptr); }),
            "MScanningTriggerChannelBase.MScanningTriggerChannelBase:FacetNull");
  TrackingChannel channel(&events);
  runs.Last()->startResult = E_FAIL;
  EXPECT_EQ(Raised([&] { channel.Enable(); }),
            "MScanningTrackingChannelBase.Enable:CaptureRunStart");
}

TEST_F(ScanningChannels, EachPatchHasItsOwnRunAndNumber) {
  TriggerChannel channel(&events);
  channel.Enable();
  EXPECT_EQ(channel.StartPatch(), 1u);
  channel.StopPatch();
  EXPECT_EQ(channel.StartPatch(), 2u);
  EXPECT_EQ(runs.made, 2);
  channel.Disable();
  channel.Disable();
  channel.OnFifoNotEmpty();
  EXPECT_EQ(events.trigger, 1) << "trigger notifications do not depend on the flag";
  TriggerChannel fresh(&events);
  EXPECT_EQ(fresh.Next(), 1u) << "a new channel starts again at 1";
}
