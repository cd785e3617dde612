// Tactile measurement: the cycle consumer sampling tool, the trigger thread that forwards every
// probing cycle once and in order, and the tracking thread that samples the current position.
#include <gtest/gtest.h>

#include <thread>

#include "api/QuorinApi/pipeline/ccomcycleconsumersamplingtool.h"
#include "api/QuorinApi/pipeline/mtactiletrackingthread.h"
#include "api/QuorinApi/pipeline/mtactiletriggerthread.h"
#include "api/QuorinApi/pipeline/tests/support/fakedriverdata.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;

namespace {

// The fixture holds one tool by two routes: consumer, the COM side that adds cycles and owns the
// reference, and tool, the C++ side that takes them. The raw pointer is valid only while consumer
// holds the object.
class SamplingTool : public testing::Test {
 protected:
  void SetUp() override {
    consumer.Attach(CCoMCycleConsumerSamplingTool::Create());
    CComPtr<IGetPointer> pointer;
    ASSERT_EQ(consumer->QueryInterface(IID_IGetPointer, reinterpret_cast<void**>(&pointer)), S_OK);
    void* native = nullptr;
    ASSERT_EQ(pointer->GetPointer(&native), S_OK);
    // The untyped address is cast to the concrete class first and then converted to the interface,
    // so that the compiler can adjust for the position of the base; a direct cast from void to the
    // interface would skip that step.
    tool = static_cast<CCoMCycleConsumerSamplingTool*>(native);
  }
  // Returns -1 when the wait gives no cycle, which cannot be mistaken for a real one because these
  // tests number their cycles from 1. The default of 0 ms takes what is there without waiting.
  LONG Take(DWORD ms = 0) {
    LocaliserCycle cycle{};
    return tool->WaitCycle(ms, &cycle) ? cycle.index : -1;
  }

  CComPtr<ILocaliserCycleConsumer> consumer;
  IPositionSourceTactile* tool = nullptr;
};

using Tactile = RecordSink<MPositionInfoTactile>;

}  // namespace

TEST_F(SamplingTool, KeepsCyclesOnlyDuringARun) {
  EXPECT_EQ(consumer->AddCycle(Cycle(1)), S_FALSE);
  EXPECT_EQ(Take(), -1) << "a fresh tool is finished: the wait returns at once";
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  EXPECT_EQ(consumer->AddCycle(Cycle(2)), S_OK);
  ASSERT_EQ(consumer->SignalFinishAdding(), S_OK);
  EXPECT_EQ(consumer->AddCycle(Cycle(3)), S_FALSE);
  EXPECT_EQ(Take(), 2) << "stored cycles are taken after the run too";
  EXPECT_EQ(Take(), -1);
}

TEST_F(SamplingTool, CyclesThatArriveTogetherAreAllTaken) {
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  for (LONG i = 1; i <= 3; ++i) ASSERT_EQ(consumer->AddCycle(Cycle(i)), S_OK);
  EXPECT_EQ(Take(), 1);
  EXPECT_EQ(Take(), 2) << "the second waits in the list, not for another signal";
  EXPECT_EQ(Take(), 3);
  EXPECT_EQ(Take(), -1);
  // The list ran empty while the run was still open, so the failed take above must not have closed
  // the tool to further cycles.
  ASSERT_EQ(consumer->AddCycle(Cycle(4)), S_OK);
  ASSERT_EQ(consumer->SignalFinishAdding(), S_OK);
  EXPECT_EQ(Take(), 4) << "a cycle stored just before the end is not lost";
}

TEST_F(SamplingTool, AWaitEndsAtItsTimeOutOrWithTheRun) {
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Take(50), -1);
  // The bound is 45 ms for a wait of 50 ms, leaving room for the granularity of the system timer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
  std::thread driver([&] {
    // The pause makes it likely that the main thread is already waiting when the cycle comes, so
    // that the wake-up itself is tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    consumer->AddCycle(Cycle(8));
  });
  EXPECT_EQ(Take(kBound), 8) << "a cycle wakes the waiting taker";
  driver.join();
  std::thread finisher([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    consumer->SignalFinishAdding();
  });
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(Take(kBound), -1);
  // A time-out also gives -1, so only the elapsed time shows that the end of the run woke the
  // taker.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kBound / 2));
  finisher.join();
  LocaliserCycle* none = nullptr;
  // A null destination raises an error even with a zero time-out on a finished run; it is not
  // reported as a missing cycle.
  EXPECT_EQ(Raised([&] { tool->WaitCycle(0, none); }),
            "CCoMCycleConsumerSamplingTool.WaitCycle:NullPointer");
}

TEST_F(SamplingTool, ATriggerThreadForwardsEveryCycleOnceAndInOrder) {
  constexpr LONG kCycles = 2000;
  RecordingErrorHandler handler;
  Tactile sink;
  MTactileTriggerThread thread(tool, &sink, &handler);
  // The run must be open before the driver thread adds its first cycle: cycles offered outside a
  // run are refused, and the count would stay below 2000.
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  thread.Start();
  // Bursts from the driver's thread, while the sink is now and then slow.
  std::thread driver([&] {
    for (LONG i = 1; i <= kCycles; ++i) {
      consumer->AddCycle(Cycle(i, Pose(i, 0, 0)));
      if (i % 250 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    consumer->SignalFinishAdding();
  });
  for (int i = 0; i < 3; ++i) {
    sink.gate.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    sink.gate.Open();
  }
  driver.join();
  ASSERT_TRUE(sink.WaitForCount(kCycles));
  // Reaching the count does not rule out extra records. Flushing and stopping first lets a cycle
  // forwarded twice show up as a size above 2000.
  thread.Flush();
  thread.Stop();
  const std::vector<LONG> indices = sink.Indices();
  ASSERT_EQ(indices.size(), static_cast<size_t>(kCycles));
  for (LONG i = 1; i <= kCycles; ++i) ASSERT_EQ(indices[i - 1], i);
  EXPECT_TRUE(handler.Errors().empty());
}

TEST_F(SamplingTool, AFlushForwardsTheWaitingCyclesAtOnce) {
  RecordingErrorHandler handler;
  Tactile sink;
  MTactileTriggerThread thread(tool, &sink, &handler);
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  thread.Start();
  LocaliserCycle cycle = Cycle(5, Pose(1.0, 2.0, 3.0, 0.2, 0x10000000));
  // The probe's pose, status and radius differ from the localiser's values, so that a mix-up of
  // the two shows in the record.
  cycle.toolPose = Pose(4.0, 5.0, 6.0, 0.0, 7);
  cycle.toolTipRadius = Item1D{1.25, 3};
  ASSERT_EQ(consumer->AddCycle(cycle), S_OK);
  ASSERT_EQ(consumer->AddCycle(Cycle(6)), S_OK);
  // Both cycles must have reached the sink when Flush returns, which is why the indices are read
  // without waiting for a count.
  thread.Flush();
  EXPECT_EQ(sink.Indices(), (std::vector<LONG>{5, 6}));
  thread.Stop();
  const MPositionInfoTactile r = sink.Records()[0];
  EXPECT_EQ(r.MachineLocationStatus, 0x10000000u);
  EXPECT_EQ(r.MachineLocation(2, 3), 3.0);
  EXPECT_EQ(r.GetProbeStatus(), 7u);
  EXPECT_EQ(r.GetProbeTransform()(1, 3), 5.0);
  EXPECT_EQ(r.GetItem1DValue(), 1.25);
  EXPECT_EQ(r.GetItem1DStatus(), 3u);
  EXPECT_FALSE(r.Okay) << "the other members keep their defaults";
}

TEST(MTactileTrackingThread, SamplesTheCurrentPositionAtItsRate) {
  EXPECT_EQ(MTactileTrackingThread::PeriodOf(25.0), 40u);
  // The period is 1000 ms divided by the rate, in whole milliseconds: 1000 / 30 is 33.3 and gives
  // 33.
  EXPECT_EQ(MTactileTrackingThread::PeriodOf(30.0), 33u);
  RecordingErrorHandler handler;
  Tactile sink;
  CComPtr<FakeDriverData> driver = FakeDriverData::Create();
  driver->Set(Pose(1.0, 2.0, 3.0), Pose(4.0, 5.0, 6.0, 0.0, 2), Item1D{0.75, 1});
  MTactileTrackingThread thread(driver, &sink, &handler);
  EXPECT_FALSE(thread.SetFrequency(0.0));
  ASSERT_TRUE(thread.SetFrequency(200.0));
  thread.Start();
  EXPECT_FALSE(thread.SetFrequency(25.0));
  ASSERT_TRUE(sink.WaitForCount(3));
  thread.Stop();
  const MPositionInfoTactile r = sink.Records()[0];
  // A sampled position belongs to no numbered cycle and carries -1 instead.
  EXPECT_EQ(r.Index, -1);
  EXPECT_EQ(r.MachineLocation(0, 3), 1.0);
  EXPECT_EQ(r.GetProbeTransform()(2, 3), 6.0);
  EXPECT_EQ(r.GetProbeStatus(), 2u);
  EXPECT_EQ(r.GetItem1DValue(), 0.75);
  ASSERT_EQ(r.Attitude.GetSize(), 7);
  // Checking the last of the seven items catches a copy that stops short.
  EXPECT_EQ(r.Attitude[6].Value, 3.0);
}

TEST(MTactileTrackingThread, AFlushUsesUpTheRound) {
  RecordingErrorHandler handler;
  Tactile sink;
  CComPtr<FakeDriverData> driver = FakeDriverData::Create();
  MTactileTrackingThread thread(driver, &sink, &handler);
  ASSERT_TRUE(thread.SetFrequency(0.1));  // a sample every 10 s
  thread.Start();
  // Each flush must return long before the 10 s are over and without taking a sample of its own,
  // so the driver is not asked once.
  for (int i = 0; i < 3; ++i) thread.Flush();
  thread.Stop();
  EXPECT_EQ(driver->calls, 0);
}

TEST(MTactileTrackingThread, AFailingDriverEndsTheThread) {
  RecordingErrorHandler handler;
  Tactile sink;
  CComPtr<FakeDriverData> driver = FakeDriverData::Create();
  // The cast is needed because the literal is unsigned while HRESULT is signed; the set top bit
  // makes it a failure.
  driver->result = static_cast<HRESULT>(0x80010108);
  MTactileTrackingThread thread(driver, &sink, &handler);
  ASSERT_TRUE(thread.SetFrequency(200.0));
  thread.Start();
  ASSERT_TRUE(handler.WaitForErrors(1));
  // Comparing the whole list proves a single report: at 200 Hz a thread that went on would fail
  // again every 5 ms.
  EXPECT_EQ(handler.Outer(),
            std::vector<std::string>{
                "MTactileTrackingThread.GetLastCapturedPosition:GetCurrentPosition"});
  thread.ForceStop();
  EXPECT_EQ(sink.Count(), 0u);
}
