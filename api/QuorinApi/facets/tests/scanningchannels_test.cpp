// The scanning channels' stages: the cycle creator stamps each stripe's cycle with the patch,
// the tracking buffer keeps only the newest cycle, and the retrieval by patch discards earlier
// patches and never takes a later one.
#include <gtest/gtest.h>

#include <chrono>

#include "api/QuorinApi/facets/mhandheldscanningcyclecreator.h"
#include "api/QuorinApi/facets/mtrackingcyclebuffer.h"
#include "api/QuorinApi/facets/retrievepatchcycle.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;

namespace {

using CycleFifo = MPipeline::MThreadSafeFifoSink<CComPtr<ICycleScanning>>;

// Pushes a cycle of the given trigger and patch into sink.
void AddCycle(MPipeline::ISink<CComPtr<ICycleScanning>>& sink, LONG trigger, ULONG patch) {
  // The creator lives only for this call. Sink and patch number must both be set before Add, which
  // throws without a sink and stamps the number onto the cycle it makes.
  MHandheldScanningCycleCreator creator;
  creator.SetSink(&sink);
  creator.SetPatchNumber(patch);
  creator.Add(Stripe(trigger));
}

// Gives back the number the stripe was made with, which is how the tests tell one cycle from
// another.
ULONG Trigger(const CComPtr<ICycleScanning>& cycle) {
  ULONG number = 0;
  EXPECT_EQ(cycle->GetCycleNumber(&number), S_OK);
  return number;
}

}  // namespace

TEST(ScanningCycleCreator, StampsThePatchAndNeedsASink) {
  CycleFifo fifo;
  // Trigger and patch get different numbers so that a mix-up of the two would show.
  AddCycle(fifo, 5, 3);
  CComPtr<ICycleScanning> cycle;
  ASSERT_TRUE(fifo.Pop(cycle));
  ULONG patch = 0;
  ASSERT_EQ(cycle->GetPatchNumber(&patch), S_OK);
  EXPECT_EQ(patch, 3u);
  EXPECT_EQ(Trigger(cycle), 5u);
  MHandheldScanningCycleCreator unlinked;
  EXPECT_EQ(Raised([&] { unlinked.Add(Stripe(1)); }), "MHandheldScanningCycleCreator.Add:NoSink");
}

TEST(TrackingCycleBuffer, KeepsOnlyTheNewestCycle) {
  MTrackingCycleBuffer<CComPtr<ICycleScanning>> buffer;
  // Each Add replaces the cycle before it, so of triggers 1, 2 and 3 only 3 can be popped, and a
  // second Pop finds nothing.
  for (LONG i = 1; i <= 3; ++i) AddCycle(buffer, i, 0);
  EXPECT_EQ(buffer.GetCount(), 1u);
  CComPtr<ICycleScanning> cycle;
  ASSERT_TRUE(buffer.Pop(cycle));
  EXPECT_EQ(Trigger(cycle), 3u);
  EXPECT_FALSE(buffer.Pop(cycle));
  EXPECT_TRUE(buffer.IsEmpty());
}

TEST(RetrievePatchCycle, DiscardsEarlierPatchesAndLeavesLaterOnes) {
  CycleFifo fifo;
  AddCycle(fifo, 1, 1);
  AddCycle(fifo, 2, 1);
  AddCycle(fifo, 3, 2);
  const TCHAR* name = _T("MHandheldScanningTriggerChannel");
  // Takes one cycle and no more: trigger 2 of the same patch and trigger 3 of patch 2 stay queued.
  EXPECT_EQ(Trigger(RetrievePatchCycle(fifo, 0, 1, name)), 1u);
  EXPECT_EQ(fifo.GetCount(), 2u);
  CComPtr<ICycleScanning> cycle = RetrievePatchCycle(fifo, 0, 2, name);
  ASSERT_TRUE(cycle);
  EXPECT_EQ(Trigger(cycle), 3u) << "the remaining cycle of patch 1 was discarded";
  EXPECT_EQ(fifo.GetCount(), 0u);

  AddCycle(fifo, 4, 2);
  // The queue holds only trigger 4, of patch 2. A call for patch 1 has to look at it without
  // removing it.
  EXPECT_FALSE(RetrievePatchCycle(fifo, 0, 1, name)) << "a later patch ends the call";
  EXPECT_EQ(fifo.GetCount(), 1u) << "and stays queued";
  AddCycle(fifo, 5, 3);
  // Triggers 4 and 5 belong to patches 2 and 3. With patch 0 the patch is not compared, so they
  // come out one after the other.
  EXPECT_EQ(Trigger(RetrievePatchCycle(fifo, 0, 0, name)), 4u) << "patch 0: arrival order";
  EXPECT_EQ(Trigger(RetrievePatchCycle(fifo, 0, 0, name)), 5u);
}

TEST(RetrievePatchCycle, TheTimeOutCoversTheWholeCall) {
  CycleFifo fifo;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RetrievePatchCycle(fifo, 100, 0, _T("X")));
  // The limit is 95 and not 100 to allow for a little timer inaccuracy.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
  AddCycle(fifo, 1, 1);
  // Dropping the cycle of patch 1 does not end the call. It goes on waiting for patch 2 until the
  // 50 ms are over and then returns null, with the queue empty.
  EXPECT_FALSE(RetrievePatchCycle(fifo, 50, 2, _T("X"))) << "an earlier patch is dropped, then waited";
  EXPECT_EQ(fifo.GetCount(), 0u);
}
