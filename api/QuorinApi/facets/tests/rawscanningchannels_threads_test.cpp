// The raw scanning channels over fake capture runs and the raw cycle: every accepted line of a
// patch becomes one cycle of that patch, retrieved by patch; the tracking channel keeps the
// newest line from construction on; the raw cycle hands out its points as the scanner
// delivered them.
#include <gtest/gtest.h>

#include <memory>

#include "api/QuorinApi/facets/ccomcyclescanningraw.h"
#include "api/QuorinApi/facets/mscanningrawtrackingchannel.h"
#include "api/QuorinApi/facets/mscanningrawtriggerchannel.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"

using namespace pipelinetest;

namespace {

// Returns the cycle number, or the patch number when patch is true. EXPECT is used because the
// fatal ASSERT macros cannot stand in a function that returns a value. After a failed call the
// result is the initial 0.
ULONG Number(ICycleScanningRaw* cycle, bool patch = false) {
  ULONG number = 0;
  EXPECT_EQ(patch ? cycle->GetPatchNumber(&number) : cycle->GetCycleNumber(&number), S_OK);
  return number;
}

class RawChannels : public testing::Test {
 protected:
  // A patch of lines first..last.
  void Patch(LONG first, LONG last) {
    // Starting the patch readies its capture run, so runs.Last() may be read only after this call.
    // Read earlier, it would give the run of the patch before.
    channel->StartPatch();
    CComPtr<FakeCaptureRun> run = runs.Last();
    for (LONG i = first; i <= last; ++i) {
      std::unique_ptr<MScanStripe2D> stripe(Stripe(i));
      run->AddLine(i, *stripe);
    }
    channel->StopPatch();
  }
  // Patch 0 drains the queue until no cycle comes back, while any other patch number takes one
  // cycle at most. The time-out of 0 means an empty result is returned at once. With patches set,
  // the list holds patch numbers instead of cycle numbers.
  std::vector<ULONG> Retrieve(ULONG patch, bool patches = false) {
    std::vector<ULONG> numbers;
    while (CComPtr<ICycleScanningRaw> cycle = channel->RetrieveCycle(0, patch)) {
      numbers.push_back(Number(cycle, patches));
      if (patch != 0) break;
    }
    return numbers;
  }

  devicetest::Apartment apartment;
  facettest::CaptureRuns runs;
  facettest::ChannelEvents events;
  RecordingErrorHandler errors;
  // Declared last because it is built from the addresses of events and errors. Destruction runs in
  // reverse, so the channel is gone before the objects it reports to.
  std::unique_ptr<MScanningRawTriggerChannel> channel =
      std::make_unique<MScanningRawTriggerChannel>(&events, &errors);
};

}  // namespace

TEST_F(RawChannels, EveryLineOfAPatchBecomesOneCycleOfThatPatch) {
  // Must come before Enable: a channel that is not enabled refuses to open a patch.
  EXPECT_EQ(Raised([&] { channel->StartPatch(); }),
            "MScanningRawTriggerChannel.StartPatch:TriggerChannelDisabled");
  channel->Enable();
  Patch(1, 150);
  Patch(151, 200);
  // Read without waiting, so StopPatch must have queued the whole patch before it returned: 150
  // lines and then 50 make 200.
  EXPECT_EQ(channel->GetNumberOfRemainingCycles(), 200u);
  EXPECT_EQ(runs.Last()->ends, 1) << "the patch's run ended at its current frame";
  ASSERT_TRUE(Eventually([&] { return events.trigger >= 2; })) << "notified while cycles wait";
  std::vector<ULONG> numbers = Retrieve(0);
  ASSERT_EQ(numbers.size(), 200u);
  // Cycle i must sit at index i - 1, which checks the order across both patches as well as the
  // count.
  for (ULONG i = 1; i <= 200; ++i) ASSERT_EQ(numbers[i - 1], i) << "none lost or duplicated";
  EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(RawChannels, RetrievalByPatch) {
  channel->Enable();
  Patch(1, 2);   // patch 1
  Patch(3, 3);   // patch 2
  // Patch 0: the oldest of any patch; patch 1: the oldest of patch 1, the rest stays.
  EXPECT_EQ(Retrieve(1), std::vector<ULONG>{1});
  // Cycle 1 was taken, which leaves cycle 2 of patch 1 and cycle 3 of patch 2.
  EXPECT_EQ(channel->GetNumberOfRemainingCycles(), 2u);
  // Asking for a patch removes everything older than it, even when that patch has nothing to give.
  // Here cycles 2 and 3 are lost.
  EXPECT_EQ(Retrieve(3), std::vector<ULONG>{}) << "patch 3 has no line yet: nothing is waited for";
  EXPECT_EQ(channel->GetNumberOfRemainingCycles(), 0u) << "the older patches' lines were dropped";
  Patch(4, 5);  // patch 3
  EXPECT_EQ(Retrieve(2), std::vector<ULONG>{}) << "the oldest cycle belongs to a later patch";
  EXPECT_EQ(channel->GetNumberOfRemainingCycles(), 2u) << "and stays queued";
  EXPECT_EQ(Retrieve(3), std::vector<ULONG>{4});
  // Cycle 4 has just been taken, so only cycle 5 is left. The list shows its patch number, 3, and
  // not its cycle number.
  EXPECT_EQ(Retrieve(0, true), std::vector<ULONG>{3});
}

TEST_F(RawChannels, OnePatchAtATimeAndDisablingClosesIt) {
  channel->Enable();
  channel->StartPatch();
  CComPtr<FakeCaptureRun> run = runs.Last();
  EXPECT_EQ(Raised([&] { channel->StartPatch(); }), "MScanningRawTriggerChannel.StartPatch:PatchOpen");
  EXPECT_EQ(runs.Made(), 1) << "no second capture run is readied";
  std::unique_ptr<MScanStripe2D> stripe(Stripe(1));
  run->AddLine(1, *stripe);
  // The patch is still open, so Disable has to stop its run and hand over the line added above.
  channel->Disable();
  EXPECT_EQ(run->stops, 1);
  EXPECT_EQ(channel->GetNumberOfRemainingCycles(), 1u) << "the open patch's lines are delivered";
  // The local run pointer keeps the fake run alive, so its running flag can still be read once the
  // channel is destroyed.
  channel.reset();
  EXPECT_FALSE(run->running) << "the run left the scanner service";
}

TEST_F(RawChannels, TrackingKeepsTheNewestLineFromConstructionOn) {
  // Constructing the channel is enough to start its run. Enable is not called in this test.
  MScanningRawTrackingChannel tracking(&events, &errors);
  CComPtr<FakeCaptureRun> run = runs.Last();
  EXPECT_EQ(run->starts, 1);
  // Lines of 1, 2 and 3 points; the captured data keeps only the newest.
  for (LONG i = 1; i <= 3; ++i) {
    // The last argument sets the number of points, so the point count tells which line a cycle
    // came from.
    std::unique_ptr<MScanStripe2D> stripe(Stripe(i, 100.0, 0, i));
    run->AddLine(i, *stripe);
  }
  ASSERT_TRUE(Eventually([&] { return events.tracking >= 2; }));
  CComPtr<ICycleScanningRaw> cycle;
  ASSERT_TRUE(Eventually([&] {
    // An older line may still be the newest one converted, so each try fetches again until the
    // cycle has 3 points. Asking with length 0 and no buffer only yields the point count. That
    // call answers E_INVALIDARG when points exist, so only E_FAIL is taken as having no answer.
    cycle = tracking.RetrieveCycle();
    ULONG length = 0, points = 0;
    return cycle && cycle->GetScannerPointsRaw(0, &length, nullptr, &points) != E_FAIL &&
           points == 3;
  })) << "the newest line";
  EXPECT_EQ(Number(cycle, true), 0u) << "tracking cycles have no patch";
  tracking.Disable();
  EXPECT_EQ(run->stops, 1);
  // Taken after Disable, so the direct call to OnFifoNotEmpty is the only thing that could raise
  // it.
  const int notified = events.tracking;
  tracking.OnFifoNotEmpty();
  EXPECT_EQ(events.tracking, notified) << "a disabled channel tells the facet nothing";
  EXPECT_TRUE(errors.Errors().empty());
}

TEST(RawCycle, PointsAsTheScannerDeliveredThem) {
  // The stripe starts without points, so the hundred added below are all it has. Its 9 and 2 come
  // back later as cycle number and channel number.
  MScanStripe2D* stripe = Stripe(9, 100.0, 2, 0);
  for (int i = 0; i < 100; ++i) {
    stripe->AddPoint(MScanPoint2D(MPoint3D(i, 0.5, 100.0), 255.0f, 0.75f, 0, 0, 0.25 * i));
  }
  CComObject<CCoMCycleScanningRaw>* object = nullptr;
  // A new CComObject starts with a reference count of zero. The CComPtr takes the first reference
  // and keeps object valid for SetCycle.
  ASSERT_EQ(CComObject<CCoMCycleScanningRaw>::CreateInstance(&object), S_OK);
  CComPtr<ICycleScanningRaw> cycle(object);
  object->SetCycle(stripe, 4);
  std::vector<ScanPointRaw> points(100);
  // The 7 is there to be overwritten: a refused call must set the length to 0, and still report
  // how many points are needed.
  ULONG length = 7, required = 0;
  EXPECT_EQ(cycle->GetScannerPointsRaw(0, &length, points.data(), &required), E_INVALIDARG);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(required, 100u);
  ASSERT_EQ(cycle->GetScannerPointsRaw(100, &length, points.data(), &required), S_OK);
  EXPECT_EQ(length, 100u);
  // Position and time stamp grow with the index, so point 3 has x = 3.0 and time stamp 0.25 * 3 =
  // 0.75. A shifted copy would show.
  EXPECT_EQ(points[3].position[0], 3.0);
  EXPECT_EQ(points[3].position[1], 0.5);
  EXPECT_EQ(points[3].intensity, 1.0) << "255 is exactly 1";
  EXPECT_EQ(points[3].quality, 0.75);
  EXPECT_EQ(points[3].timestamp, 0.75);
  EXPECT_EQ(cycle->GetScannerPointsRaw(100, nullptr, points.data(), &required), E_POINTER);
  EXPECT_EQ(Number(cycle), 9u);
  EXPECT_EQ(Number(cycle, true), 4u);
  ULONG channelNumber = 0;
  EXPECT_EQ(cycle->GetChannelNumber(&channelNumber), S_OK);
  EXPECT_EQ(channelNumber, 2u);
  CComPtr<ICycleScanningInternal> blob;
  EXPECT_EQ(cycle.QueryInterface(&blob), S_OK);
  CComPtr<ICycleScanning> posed;
  EXPECT_EQ(cycle.QueryInterface(&posed), E_NOINTERFACE) << "a raw cycle has no poses";

  CComObject<CCoMCycleScanningRaw>* empty = nullptr;
  ASSERT_EQ(CComObject<CCoMCycleScanningRaw>::CreateInstance(&empty), S_OK);
  // This cycle never gets a stripe through SetCycle, so both its points and its number are refused
  // with E_FAIL.
  CComPtr<ICycleScanningRaw> none(empty);
  EXPECT_EQ(none->GetScannerPointsRaw(100, &length, points.data(), &required), E_FAIL);
  EXPECT_EQ(none->GetCycleNumber(&channelNumber), E_FAIL);
}
