// The pipeline queue: delivery in order on its worker, flush, stop, destruction, errors.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "api/QuorinApi/pipeline/mqueue.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;
using PositionQueue = MPipeline::MQueue<MPositionInfo>;

TEST(MQueue, DeliversEveryRecordInOrderOnItsWorker) {
  RecordingErrorHandler handler;
  RecordSink<MPositionInfo> sink;
  PositionQueue queue(&handler);
  queue.SetSink(&sink);
  queue.Start();
  for (LONG i = 1; i <= 50; ++i) queue.Add(Position(i, i));
  queue.Flush();
  std::vector<LONG> expected;
  for (LONG i = 1; i <= 50; ++i) expected.push_back(i);
  EXPECT_EQ(sink.Indices(), expected);
  // Element 9 is the tenth record, built with x = 10; this checks the pose as well as the index.
  EXPECT_EQ(sink.Records()[9].GetMachineLocation()(0, 3), 10.0) << "records arrive whole";
  for (auto id : sink.Threads()) EXPECT_NE(id, std::this_thread::get_id());
  queue.Stop();
  EXPECT_TRUE(handler.Errors().empty());
}

TEST(MQueue, FlushWaitsForASlowSink) {
  RecordingErrorHandler handler;
  RecordSink<MPositionInfo> sink;
  PositionQueue queue(&handler);
  queue.SetSink(&sink);
  queue.Start();
  sink.gate.Close();
  for (LONG i = 1; i <= 5; ++i) queue.Add(Position(i));
  // Waiting here makes sure that the worker is inside the sink with record 1 before Flush is
  // called, so Flush really has something to wait for.
  ASSERT_TRUE(sink.gate.WaitUntilHeld());
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    sink.gate.Open();
  });
  queue.Flush();
  EXPECT_EQ(sink.Count(), 5u) << "Flush returns only once the sink has every record";
  opener.join();
  queue.Stop();
}

TEST(MQueue, SetSinkIsRefusedWhileTheWorkerRuns) {
  RecordingErrorHandler handler;
  RecordSink<MPositionInfo> sink, other;
  PositionQueue queue(&handler);
  queue.SetSink(&sink);
  queue.Start();
  EXPECT_EQ(Raised([&] { queue.SetSink(&other); }), "MQueue.SetSink:ThreadRunning");
  queue.Add(Position(1));
  queue.Flush();
  queue.Stop();
  // The same call succeeds once the worker has stopped. Record 1 had already gone to the first
  // sink.
  queue.SetSink(&other);
  EXPECT_EQ(sink.Count(), 1u);
}

TEST(MQueue, DestructionDoesNotDeliverWhatIsLeft) {
  RecordingErrorHandler handler;
  RecordSink<MPositionInfo> sink;
  {
    PositionQueue queue(&handler);
    queue.SetSink(&sink);
    queue.Start();
    queue.Add(Position(1));
    queue.Flush();
    queue.Stop();
    // Add also works on a stopped queue: the three records wait there, and the destructor drops
    // them instead of delivering them.
    for (LONG i = 2; i <= 4; ++i) queue.Add(Position(i));
    EXPECT_EQ(queue.GetCount(), 3u);
  }
  EXPECT_EQ(sink.Indices(), std::vector<LONG>{1});
}

TEST(MQueue, AStopRequestEndsTheDeliveryBetweenTwoRecords) {
  RecordingErrorHandler handler;
  RecordSink<MPositionInfo> sink;
  PositionQueue queue(&handler);
  queue.SetSink(&sink);
  queue.Start();
  sink.gate.Close();
  for (LONG i = 1; i <= 4; ++i) queue.Add(Position(i));
  ASSERT_TRUE(sink.gate.WaitUntilHeld());
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sink.gate.Open();
  });
  // Stop blocks until the sink call for record 1 returns, which the opener brings about. The stop
  // request is looked at before the next record is taken, so 2 to 4 remain in the queue.
  queue.Stop();
  opener.join();
  EXPECT_EQ(sink.Indices(), std::vector<LONG>{1});
  EXPECT_EQ(queue.GetCount(), 3u);
}

TEST(MQueue, WithoutASinkRecordsStayQueued) {
  RecordingErrorHandler handler;
  PositionQueue queue(&handler);
  queue.Start();
  queue.Add(Position(1));
  queue.Add(Position(2));
  // Flush must return although both records are still queued: without a sink the worker can never
  // empty the queue, and waiting for that would hang.
  queue.Flush();
  EXPECT_EQ(queue.GetCount(), 2u);
  queue.Stop();
}

TEST(MQueue, ASinkErrorEndsTheWorkerAndKeepsTheRestQueued) {
  RecordingErrorHandler handler;
  RecordSink<MPositionInfo> sink;
  PositionQueue queue(&handler);
  queue.SetSink(&sink);
  sink.raise = true;
  queue.Start();
  queue.Add(Position(1));
  ASSERT_TRUE(handler.WaitForErrors(1));
  EXPECT_EQ(handler.Outer(), std::vector<std::string>{"RecordSink.Add:Refused"});
  queue.Add(Position(2));
  // Record 1 left the queue before it was handed to the sink, so it is not offered again after the
  // failure.
  EXPECT_EQ(queue.GetCount(), 1u) << "the failed record is gone, the new one waits";
  // With the worker gone nothing could finish the flush, so it raises instead of waiting forever.
  EXPECT_EQ(Raised([&] { queue.Flush(); }), "MEngineThread.Flush:ThreadExitedUnexpectedly");
}

TEST(MThreadSafeFifoSink, AddPushesOnTheCallersThread) {
  MPipeline::MThreadSafeFifoSink<MScanStripe2D*> fifo;
  MPipeline::ISink<MScanStripe2D*>& sink = fifo;
  // The unique_ptrs own the stripes while the fifo carries bare pointers. Both are popped again
  // before the stripes are deleted at the end of the test.
  std::unique_ptr<MScanStripe2D> a(Stripe(1)), b(Stripe(2));
  sink.Add(a.get());
  sink.Add(b.get());
  MScanStripe2D* out = nullptr;
  ASSERT_TRUE(fifo.Pop(out));
  EXPECT_EQ(out, a.get());
  ASSERT_TRUE(fifo.Pop(out));
  EXPECT_EQ(out, b.get());
  EXPECT_TRUE(fifo.IsEmpty());
}
