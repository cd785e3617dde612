// The hand-held scanning channels over fake capture runs: the trigger channel turns every line
// of a patch into one cycle of that patch, none lost or duplicated and kept until retrieved;
// the tracking channel keeps the newest sample and notifies while it waits.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "api/QuorinApi/facets/mhandheldscanningtrackingchannel.h"
#include "api/QuorinApi/facets/mhandheldscanningtriggerchannel.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "api/QuorinApi/pipeline/tests/support/fakedriverdata.h"

using namespace pipelinetest;

namespace {

struct Settings : IScanningEngineSettings {
  ULONG GetMaximumReconstructedPositions() override { return 0; }
  ULONG GetSubSamplingFactor() override { return 1; }
};

// Keeps the raw pointer without owning it and produces nothing by itself: the tests push positions
// straight into sink, which is null until SetSink has been called.
struct Source : MPipeline::ISource<MPositionInfo> {
  void SetSink(MPipeline::ISink<MPositionInfo>* s) override { sink = s; }
  MPipeline::ISink<MPositionInfo>* sink = nullptr;
};

// Reads the patch number when patch is true, otherwise the cycle number. A failing call only
// records a test failure, and the value still goes back to the caller.
ULONG Number(const CComPtr<ICycleScanning>& cycle, bool patch = false) {
  ULONG number = 0;
  EXPECT_EQ(patch ? cycle->GetPatchNumber(&number) : cycle->GetCycleNumber(&number), S_OK);
  return number;
}

class ScanningChannels : public testing::Test {
 protected:
  // A patch of lines first..last with their positions.
  void Patch(LONG first, LONG last) {
    channel->StartPatch();
    // Fetched after StartPatch, so that the lines go to the newest capture run and not to that of
    // an earlier patch.
    CComPtr<FakeCaptureRun> run = runs.Last();
    for (LONG i = first; i <= last; ++i) {
      // The position goes in ahead of its line and under the same number, so that line i finds
      // position i.
      source.sink->Add(Position(i, 10.0 * i));
      // The stripe belongs to this loop and is freed at the end of each turn; the run gets it by
      // reference only.
      std::unique_ptr<MScanStripe2D> stripe(Stripe(i));
      run->AddLine(i, *stripe);
    }
    channel->StopPatch();
  }

  devicetest::Apartment apartment;
  facettest::CaptureRuns runs;
  facettest::ChannelEvents events;
  Settings settings;
  Source source;
  RecordingErrorHandler errors;
  // Declared last on purpose: members are destroyed in reverse order, so the channel goes before
  // the events, settings, source and error handler whose addresses it was given.
  std::unique_ptr<MHandheldScanningTriggerChannel> channel =
      std::make_unique<MHandheldScanningTriggerChannel>(&events, settings, &source, nullptr,
                                                        nullptr, &errors);
};

}  // namespace

TEST_F(ScanningChannels, EveryLineOfAPatchBecomesOneCycleOfThatPatch) {
  EXPECT_EQ(Raised([&] { channel->StartPatch(); }),
            "MHandheldScanningTriggerChannel.StartPatch:TriggerChannelDisabled");
  channel->Enable();
  Patch(1, 200);
  Patch(201, 300);
  // Read without waiting: the 200 + 100 lines must already be cycles when the second StopPatch
  // returns.
  EXPECT_EQ(channel->GetNumberOfRemainingCycles(), 300u);
  ASSERT_TRUE(Eventually([&] { return events.trigger >= 2; })) << "notified while cycles wait";
  std::vector<ULONG> numbers;
  // Patch 0 takes cycles of either patch, and a null cycle ends the loop. The size is read before
  // the push: the 200th cycle sees 199 and belongs to patch 1, the 201st sees 200 and belongs to
  // patch 2.
  while (CComPtr<ICycleScanning> cycle = channel->RetrieveCycle(0, 0)) {
    EXPECT_EQ(Number(cycle, true), numbers.size() < 200 ? 1u : 2u);
    numbers.push_back(Number(cycle));
  }
  ASSERT_EQ(numbers.size(), 300u);
  // Cycle numbers run on across the patch boundary, so a lost, doubled or reordered line shows as
  // the first index that differs.
  for (ULONG i = 1; i <= 300; ++i) ASSERT_EQ(numbers[i - 1], i);
  EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(ScanningChannels, ARetrievalByPatchDiscardsTheEarlierOnes) {
  channel->Enable();
  Patch(1, 5);
  Patch(6, 8);
  // Asking for patch 2 drops cycles 1 to 5 and returns 6, which leaves 7 and 8.
  CComPtr<ICycleScanning> cycle = channel->RetrieveCycle(0, 2);
  ASSERT_TRUE(cycle);
  EXPECT_EQ(Number(cycle), 6u);
  EXPECT_EQ(channel->GetNumberOfRemainingCycles(), 2u);
  channel->Disable();
  EXPECT_EQ(channel->GetNumberOfRemainingCycles(), 2u) << "a disabled channel keeps its cycles";
}

TEST_F(ScanningChannels, DisablingClosesAnOpenPatch) {
  channel->Enable();
  channel->StartPatch();
  CComPtr<FakeCaptureRun> run = runs.Last();
  EXPECT_EQ(Raised([&] { channel->StartPatch(); }),
            "MHandheldScanningTriggerChannel.StartPatch:PatchOpen");
  EXPECT_EQ(runs.Last(), run) << "no second capture run is readied";
  source.sink->Add(Position(1, 10.0));
  std::unique_ptr<MScanStripe2D> stripe(Stripe(1));
  run->AddLine(1, *stripe);
  channel->Disable();
  EXPECT_EQ(run->stops, 1);
  EXPECT_EQ(channel->GetNumberOfRemainingCycles(), 1u) << "the open patch's lines are delivered";
}

TEST_F(ScanningChannels, TrackingKeepsTheNewestSampleFromConstructionOn) {
  CComPtr<FakeDriverData> data = FakeDriverData::Create();
  // Set before the channel is built, because the constructor already starts the run and the
  // sampling.
  data->Set(Pose(1, 2, 3), Pose(1, 2, 3), Item1D{0.0, 0});
  MHandheldScanningTrackingChannel tracking(&events, data, nullptr, nullptr, &errors);
  CComPtr<FakeCaptureRun> run = runs.Last();
  EXPECT_EQ(run->starts, 1);
  ASSERT_TRUE(Eventually([&] { return data->calls >= 5 && events.tracking >= 2; }));
  tracking.Disable();
  EXPECT_EQ(run->stops, 1);
  // Read once the channel is disabled, so that the later comparison shows the effect of the direct
  // OnFifoNotEmpty call.
  const int notified = events.tracking;
  EXPECT_TRUE(tracking.RetrieveCycle(0)) << "the last sample stays retrievable";
  EXPECT_FALSE(tracking.RetrieveCycle(0)) << "one sample at most";
  tracking.OnFifoNotEmpty();
  EXPECT_EQ(events.tracking, notified) << "a disabled channel tells the facet nothing";
  EXPECT_EQ(Raised([&] {
              MHandheldScanningTrackingChannel none(&events, nullptr, nullptr, nullptr, &errors);
            }),
            "MHandheldScanningTrackingChannel.MHandheldScanningTrackingChannel:"
            "LocaliserDriverDataNull");
}

// The notification thread goes on telling the channel while the channel's destructors run.
TEST_F(ScanningChannels, AChannelIsDestroyedWhileItsNotificationThreadTellsIt) {
  CComPtr<FakeDriverData> data = FakeDriverData::Create();
  data->Set(Pose(1, 2, 3), Pose(1, 2, 3), Item1D{0.0, 0});
  auto tracking = std::make_unique<MHandheldScanningTrackingChannel>(&events, data, nullptr,
                                                                     nullptr, &errors);
  channel->Enable();
  // The three cycles are never retrieved, so the trigger channel still has something to notify
  // about when it is destroyed.
  Patch(1, 3);
  ASSERT_TRUE(Eventually([&] { return events.trigger >= 1 && events.tracking >= 1; }));
  // Notifications the destroying thread has not seen.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  channel.reset();
  tracking.reset();
  EXPECT_TRUE(errors.Errors().empty());
}
