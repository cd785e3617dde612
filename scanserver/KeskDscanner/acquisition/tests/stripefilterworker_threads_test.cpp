// Stripe-filter worker: its thread filters what comes in, per channel with separate histories;
// flush, reset, the frame-number step and destruction while the thread waits.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mstripefilterworker.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/fakescanner.h"

namespace {

// Makes a flat stripe of 50 points, columns 0 to 49 at row 100, so the tests tell stripes apart by
// channel and image number alone.
std::unique_ptr<MScanStripePixel> Stripe(LONG number, LONG channel) {
  auto s = std::make_unique<MScanStripePixel>();
  s->SetImageNumber(number);
  s->SetChannelNumber(channel);
  for (int x = 0; x < 50; ++x) {
    MScanPixel p;
    p.SetCoordinate(MPoint2D(x, 100.0));
    s->GetPixels().Add(p);
  }
  return s;
}

// Takes stripes out until Pop reports none, giving pairs of channel and image number in queue
// order. The stripes are gone afterwards, so a second call lists only later arrivals.
std::vector<std::pair<LONG, LONG>> Drain(MStripeQueue& queue) {
  std::vector<std::pair<LONG, LONG>> out;
  std::unique_ptr<MScanStripePixel> s;
  while (queue.Pop(s)) out.push_back({s->GetChannelNumber(), s->GetImageNumber()});
  return out;
}

// The filters' delay with the default windows (7, 6, 7) is 9 stripes.
TEST(StripeFilterWorker, ChannelsKeepSeparateHistories) {
  MStripeFilterWorker worker;
  worker.Reset();
  // Nine stripes stay within the delay, so channel 0 gives nothing, while the tenth on channel 1
  // lets its number 1 out. With one shared history the 19 stripes would give ten.
  for (LONG n = 1; n <= 9; ++n) worker.GetInputQueue().Push(Stripe(n, 0));
  for (LONG n = 1; n <= 10; ++n) worker.GetInputQueue().Push(Stripe(n, 1));
  // The output count alone could be 1 only in passing while stripes are still queued, so the input
  // must be empty too.
  ASSERT_TRUE(fake::WaitUntil([&] { return worker.GetOutputQueue().GetCount() == 1 && worker.GetInputQueue().GetCount() == 0; }));
  EXPECT_EQ(Drain(worker.GetOutputQueue()), (std::vector<std::pair<LONG, LONG>>{{1, 1}}));
}

TEST(StripeFilterWorker, FlushEmptiesTheFiltersInChannelOrder) {
  MStripeFilterWorker worker;
  worker.Reset();
  std::unique_ptr<MScanStripePixel> s;
  // Channel 2 goes in first each round, so the expected 0 before 2 can only come from the flush.
  // Three stripes per channel are fewer than the delay, so none comes out earlier.
  for (LONG n = 1; n <= 3; ++n) {
    worker.GetInputQueue().Push(Stripe(n, 2));
    worker.GetInputQueue().Push(Stripe(n, 0));
  }
  EXPECT_TRUE(worker.Flush());
  EXPECT_EQ(worker.GetInputQueue().GetCount(), 0);
  EXPECT_EQ(Drain(worker.GetOutputQueue()),
            (std::vector<std::pair<LONG, LONG>>{{0, 1}, {0, 2}, {0, 3}, {2, 1}, {2, 2}, {2, 3}}));
}

TEST(StripeFilterWorker, ResetDestroysQueuedStripes) {
  MStripeFilterWorker worker;
  worker.Reset();
  for (LONG n = 1; n <= 12; ++n) worker.GetInputQueue().Push(Stripe(n, 0));
  // Waiting for one output makes sure that Reset finds a stripe in the output queue and histories
  // already filled.
  ASSERT_TRUE(fake::WaitUntil([&] { return worker.GetOutputQueue().GetCount() >= 1; }));
  worker.Reset();
  EXPECT_EQ(worker.GetInputQueue().GetCount(), 0);
  EXPECT_EQ(worker.GetOutputQueue().GetCount(), 0);
  // The filters start a new stream: nothing they held comes out.
  EXPECT_TRUE(worker.Flush());
  EXPECT_EQ(worker.GetOutputQueue().GetCount(), 0);
}

TEST(StripeFilterWorker, FrameNumberStep) {
  MStripeFilterWorker worker;
  for (int step : {0, 4, -1}) EXPECT_FALSE(worker.SetFrameNumberStep(step));
  // The last accepted value stays in force, so the stripes below are filtered with step 3.
  for (int step : {1, 2, 3}) EXPECT_TRUE(worker.SetFrameNumberStep(step));
  // With step 3, numbers 3, 6, 9 follow each other: no bridge stripes, so the delay stays 9.
  worker.Reset();
  for (LONG n = 1; n <= 10; ++n) worker.GetInputQueue().Push(Stripe(3 * n, 0));
  ASSERT_TRUE(fake::WaitUntil([&] { return worker.GetOutputQueue().GetCount() == 1 && worker.GetInputQueue().GetCount() == 0; }));
}

TEST(StripeFilterWorker, StripeOfAChannelWithoutFilterIsDropped) {
  MStripeFilterWorker worker;
  worker.Reset();
  worker.GetInputQueue().Push(Stripe(1, 3));
  // Pushed after the stripe of channel 3, this one shows that the worker goes on after a drop.
  worker.GetInputQueue().Push(Stripe(1, 0));
  EXPECT_TRUE(worker.Flush());
  EXPECT_EQ(Drain(worker.GetOutputQueue()), (std::vector<std::pair<LONG, LONG>>{{0, 1}}));
}

// Enabled filters smooth the rows (noise goes down) and move no point by NoiseLevel or more.
TEST(StripeFilterWorker, FilteringFollowsTheSettings) {
  MStripeFilterWorker worker;
  MSpeckle3DSettings settings;
  settings.Enable = true;
  worker.SetFilterSettings(settings);
  worker.Reset();
  laserimage::Noise noise(5);
  std::vector<std::vector<double>> rows;
  for (LONG n = 1; n <= 20; ++n) {
    auto s = Stripe(n, 0);
    rows.emplace_back();
    for (int i = 0; i < s->GetPixels().GetSize(); ++i) {
      // The noisy rows are kept here because the stripe itself is moved into the queue.
      rows.back().push_back(100.0 + 0.1 * noise.Next());
      s->GetPixels()[i].SetCoordinate(MPoint2D(i, rows.back().back()));
    }
    worker.GetInputQueue().Push(std::move(s));
  }
  EXPECT_TRUE(worker.Flush());
  std::unique_ptr<MScanStripePixel> s;
  int count = 0;
  double before = 0.0;
  double after = 0.0;
  while (worker.GetOutputQueue().Pop(s)) {
    // Image numbers start at 1 and rows at 0, so stripe 20 is compared with rows[19], whatever the
    // output order.
    const std::vector<double>& in = rows[s->GetImageNumber() - 1];
    ++count;
    for (int i = 0; i < s->GetPixels().GetSize(); ++i) {
      const double y = s->GetPixels()[i].GetCoordinate().y;
      EXPECT_LT(std::fabs(y - in[i]), settings.NoiseLevel);
      before += (in[i] - 100.0) * (in[i] - 100.0);
      after += (y - 100.0) * (y - 100.0);
    }
  }
  // Without this count, lost stripes would go unnoticed, since both sums cover only what came out.
  EXPECT_EQ(count, 20);
  EXPECT_LT(after, 0.5 * before);
}

TEST(StripeFilterWorker, DestroyedWhileItsThreadWaits) {
  // Nothing waits for the stripe to be taken, so the thread may be at a different point each time
  // the destructor runs.
  for (int i = 0; i < 5; ++i) {
    MStripeFilterWorker worker;
    worker.GetInputQueue().Push(Stripe(1, 0));
  }
}

}  // namespace
