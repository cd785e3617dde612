// The tactile channels: the tracking channel keeps only the newest sample of the driver's
// current pose; the trigger channel turns every probing cycle of a run into one trigger cycle,
// kept in order until retrieved, also for a client that is slow to retrieve.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "api/QuorinApi/facets/mhandheldtactiletrackingchannel.h"
#include "api/QuorinApi/facets/mhandheldtactiletriggerchannel.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "api/QuorinApi/pipeline/tests/support/fakedriverdata.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;

namespace {

// Drives the two tactile channels directly, without a device. The tracking channel samples a fake
// driver data object on its own thread, while the trigger channel is fed through a cycle consumer
// that the fixture shares between the test, which plays the driver, and the channel. A trigger run
// goes in a fixed order: enable, start the measurement, signal the start of adding, add cycles,
// then stop or disable. Cycles are told apart by the numbers they were pushed with, so loss,
// repetition and order show in the numbers retrieved.
ULONG Number(const CComPtr<ICycleTactile>& cycle) {
  ULONG number = 0;
  EXPECT_EQ(cycle->GetCycleNumber(&number), S_OK);
  return number;
}

class TriggerChannel : public testing::Test {
 protected:
  void SetUp() override {
    // Attach takes over the pointer from Create without adding a reference.
    consumer.Attach(CCoMCycleConsumerSamplingTool::Create());
    CComPtr<IGetPointer> pointer;
    // The channel needs the native object besides the interface. GetPointer hands it out as a void
    // pointer, so the cast below is right only because the consumer was created as this very
    // class.
    ASSERT_EQ(consumer->QueryInterface(IID_IGetPointer, reinterpret_cast<void**>(&pointer)), S_OK);
    void* native = nullptr;
    ASSERT_EQ(pointer->GetPointer(&native), S_OK);
    channel = std::make_unique<MHandheldTactileTriggerChannel>(
        &events, consumer, static_cast<CCoMCycleConsumerSamplingTool*>(native), &errors);
  }
  void TearDown() override {
    // The channel goes before the check, so errors reported up to the end of its destruction count
    // too. The refusals that a test expects through Raised must therefore reach the caller without
    // being recorded here.
    channel.reset();
    EXPECT_TRUE(errors.Errors().empty());
  }
  void StartRun() {
    ASSERT_TRUE(channel->Enable());
    channel->StartMeasurement();
    ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  }
  // Every cycle waiting now, oldest first.
  std::vector<ULONG> RetrieveAll() {
    // Taking stops at the first null cycle and gives an empty list when nothing waits. A cycle
    // converted later would be missed, so callers first wait for the count or an event, or end the
    // run.
    std::vector<ULONG> numbers;
    while (CComPtr<ICycleTactile> cycle = channel->RetrieveCycle(0)) numbers.push_back(Number(cycle));
    return numbers;
  }

  // The channel holds pointers to the events and the error handler, so it is declared after them
  // and destroyed before them.
  facettest::ChannelEvents events;
  RecordingErrorHandler errors;
  CComPtr<ILocaliserCycleConsumer> consumer;
  std::unique_ptr<MHandheldTactileTriggerChannel> channel;
};

}  // namespace

TEST(TactileTrackingChannel, KeepsOnlyTheNewestSample) {
  CComPtr<FakeDriverData> data = FakeDriverData::Create();
  // The second pose is the one that comes back as the probe tip, hence the 4.0 expected below.
  data->Set(Pose(1, 2, 3), Pose(4, 5, 6), Item1D{2.0, 0});
  facettest::ChannelEvents events;
  RecordingErrorHandler errors;
  MHandheldTactileTrackingChannel channel(&events, data, &errors);
  EXPECT_FALSE(channel.RetrieveCycle(0)) << "no sampling before Enable";
  channel.Enable();
  channel.Enable();
  ASSERT_TRUE(Eventually([&] { return data->calls >= 10; }));
  ASSERT_TRUE(Eventually([&] { return events.tracking >= 2; }))
      << "the event repeats while the cycle waits";
  // Sampling has to end before the two retrievals below; otherwise a new sample could arrive
  // between them and the second would not be null.
  channel.Disable();
  channel.Disable();
  CComPtr<ICycleTactile> cycle = channel.RetrieveCycle(0);
  ASSERT_TRUE(cycle) << "the last sample stays retrievable after Disable";
  CycleItem6D tip{};
  ASSERT_EQ(cycle->GetProbeTipPose(&tip), S_OK);
  EXPECT_EQ(tip.position[0], 4.0);
  EXPECT_FALSE(channel.RetrieveCycle(0)) << "ten samples left one cycle, taken once";
  EXPECT_TRUE(errors.Errors().empty());
}

TEST(TactileTrackingChannel, AFailingDriverReachesTheErrorHandler) {
  CComPtr<FakeDriverData> data = FakeDriverData::Create();
  data->result = E_FAIL;
  facettest::ChannelEvents events;
  RecordingErrorHandler errors;
  MHandheldTactileTrackingChannel channel(&events, data, &errors);
  channel.Enable();
  // The failure happens on the sampling thread, so Enable itself does not show it and the test has
  // to wait for the report.
  ASSERT_TRUE(errors.WaitForErrors(1));
  EXPECT_EQ(errors.Outer()[0], "MTactileTrackingThread.GetLastCapturedPosition:GetCurrentPosition");
}

TEST_F(TriggerChannel, StartingNeedsAnEnabledIdleChannel) {
  EXPECT_EQ(Raised([&] { channel->StartMeasurement(); }),
            "MHandheldTactileTriggerChannel.StartMeasurement:TriggerChannelDisabled");
  ASSERT_TRUE(channel->Enable());
  channel->StartMeasurement();
  EXPECT_EQ(Raised([&] { channel->StartMeasurement(); }),
            "MHandheldTactileTriggerChannel.StartMeasurement:AlreadyStarted");
  // The second stop finds nothing running and must be harmless. The start after it shows that a
  // stop makes the channel idle but leaves it enabled.
  channel->StopMeasurement();
  channel->StopMeasurement();
  channel->StartMeasurement();
  // Disabling in the middle of a measurement must succeed and end it; the refusal below names the
  // disabled channel, not a running measurement.
  EXPECT_TRUE(channel->Disable());
  EXPECT_TRUE(channel->Disable());
  EXPECT_EQ(Raised([&] { channel->StartMeasurement(); }),
            "MHandheldTactileTriggerChannel.StartMeasurement:TriggerChannelDisabled");
}

TEST_F(TriggerChannel, TenProbingEventsGiveTenCyclesOldestFirst) {
  StartRun();
  for (LONG i = 1; i <= 10; ++i) ASSERT_EQ(consumer->AddCycle(Cycle(i)), S_OK);
  // Conversion goes on apart from AddCycle, so retrieving at once could find fewer than ten
  // cycles.
  ASSERT_TRUE(Eventually([&] { return channel->GetNumberOfRemainingCycles() == 10; }));
  const std::vector<ULONG> expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(RetrieveAll(), expected);
  EXPECT_EQ(channel->GetNumberOfRemainingCycles(), 0u);
}

TEST_F(TriggerChannel, ACycleJustBeforeTheStopIsConverted) {
  StartRun();
  ASSERT_EQ(consumer->AddCycle(Cycle(7)), S_OK);
  ASSERT_EQ(consumer->SignalFinishAdding(), S_OK);
  // Nothing waits between adding and stopping, so cycle 7 is found only if the stop returns after
  // the conversion.
  channel->StopMeasurement();
  EXPECT_EQ(RetrieveAll(), std::vector<ULONG>{7});
}

TEST_F(TriggerChannel, NotificationsRepeatUntilTheClientHasTakenEveryCycle) {
  StartRun();
  ASSERT_EQ(consumer->AddCycle(Cycle(1)), S_OK);
  ASSERT_TRUE(Eventually([&] { return events.trigger >= 3; }));
  EXPECT_EQ(RetrieveAll(), std::vector<ULONG>{1});
  // This pause lets a notification already under way arrive before the count is read; the longer
  // one after it must then add none.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const int drained = events.trigger;
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(events.trigger, drained) << "an empty FIFO is not reported";
}

TEST_F(TriggerChannel, ASlowClientLosesAndDuplicatesNoCycle) {
  constexpr LONG kCycles = 3000;
  StartRun();
  std::thread driver([&] {
    for (LONG i = 1; i <= kCycles; ++i) {
      consumer->AddCycle(Cycle(i));
      if (i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    consumer->SignalFinishAdding();
  });
  // Two client threads take cycles now and then, with pauses.
  std::mutex mutex;
  std::vector<ULONG> taken;
  auto client = [&] {
    // The deadline bounds both clients: a lost cycle ends in the failed size check below instead
    // of a loop without end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBound);
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (taken.size() >= static_cast<size_t>(kCycles)) return;
      }
      if (std::chrono::steady_clock::now() > deadline) return;
      for (int n = 0; n < 50; ++n) {
        // Retrieval is done outside the mutex, so the two clients really compete inside the
        // channel; the lock guards just the vector. A round takes at most 50 cycles before it
        // pauses.
        CComPtr<ICycleTactile> cycle = channel->RetrieveCycle(1);
        if (!cycle) break;
        std::lock_guard lock(mutex);
        taken.push_back(Number(cycle));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  std::thread first(client), second(client);
  // The driver is joined first, so the finish signal precedes the stop, while the clients may
  // still be retrieving during it.
  driver.join();
  channel->StopMeasurement();
  first.join();
  second.join();
  ASSERT_EQ(taken.size(), static_cast<size_t>(kCycles));
  // Two clients mix the order, so the numbers are sorted first. With the right size, a repeated
  // number implies a missing one: 1, 2, 2, 4 would show 2 where 3 is expected.
  std::sort(taken.begin(), taken.end());
  for (LONG i = 1; i <= kCycles; ++i) ASSERT_EQ(taken[i - 1], static_cast<ULONG>(i));
  EXPECT_FALSE(channel->RetrieveCycle(0));
}

TEST_F(TriggerChannel, CyclesOfAStoppedRunWaitForTheClient) {
  StartRun();
  for (LONG i = 1; i <= 3; ++i) ASSERT_EQ(consumer->AddCycle(Cycle(i)), S_OK);
  ASSERT_EQ(consumer->SignalFinishAdding(), S_OK);
  // No StopMeasurement comes first: Disable alone has to end the run and convert the three cycles
  // still waiting.
  ASSERT_TRUE(channel->Disable());
  EXPECT_EQ(channel->GetNumberOfRemainingCycles(), 3u);
  EXPECT_EQ(RetrieveAll(), (std::vector<ULONG>{1, 2, 3}));
}
