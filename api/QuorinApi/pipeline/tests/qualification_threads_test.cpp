// The plate qualification's side of the pipeline: the stripe filter thread (shedding, the
// chain's outcomes, the progress reports), the linebuffer thread, and the engine that runs them.
#include <gtest/gtest.h>

#include <thread>

#include "api/QuorinApi/pipeline/mlinebufferthread.h"
#include "api/QuorinApi/pipeline/mqualificationlinebufferengine.h"
#include "api/QuorinApi/pipeline/mstripefilterthread.h"
#include "api/QuorinApi/pipeline/tests/support/fakecapturerun.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;

namespace {

// Gives the scripted outcomes in turn (accept with code 0 once the script is used up).
class ScriptedChain : public IStripeFilterChain {
 public:
  // The gate is passed before the mutex is taken, so Calls() still works on the test's thread
  // while a stripe is held here. Once the script is used up, code and accepted keep the values the
  // caller put in.
  void RunFilter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override {
    gate.Pass();
    std::lock_guard lock(m_mutex);
    if (m_calls < script.size()) {
      code = script[m_calls].first;
      accepted = script[m_calls].second;
    }
    ++m_calls;
    seen.push_back(stripe.GetTriggerNumber());
  }
  size_t Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

  std::vector<std::pair<DWORD, bool>> script;
  // Filled under the mutex but read directly by the tests, so read it once the filter thread has
  // been flushed or stopped.
  std::vector<LONG> seen;
  Gate gate;

 private:
  std::mutex m_mutex;
  size_t m_calls = 0;
};

struct Progress : IFilterStripeProgress {
  void OnFilterStripeMessage(DWORD code, bool accepted) override {
    reports.emplace_back(code, accepted);
  }
  std::vector<std::pair<DWORD, bool>> reports;  // the filter thread's; read after its flush
};

struct QualificationSettings : IScanningEngineSettings {
  ULONG GetMaximumReconstructedPositions() override { return 0; }
  ULONG GetSubSamplingFactor() override { return 1; }
};

// Keeps the sink it is given so that the test can push positions into it by hand. The pointer is
// null until the engine has been attached.
struct QualificationSource : MPipeline::ISource<MPositionInfo> {
  void SetSink(MPipeline::ISink<MPositionInfo>* s) override { sink = s; }
  MPipeline::ISink<MPositionInfo>* sink = nullptr;
};

// A stripe as the aligner leaves it, its position valid or not.
MScanStripe2D* Aligned(LONG trigger, bool valid = true) {
  MScanStripe2D* stripe = Stripe(trigger);
  MPositionInfoScanning position(Position(trigger, trigger, 0.0, 0.0, valid ? 0 : StatusNoData));
  stripe->SetPositionInfo(position);
  return stripe;
}

class FilterThread : public testing::Test {
 protected:
  RecordingErrorHandler handler;
  MPipeline::MThreadSafeFifoSink<MScanStripe2D*> input;
  StripeSink output;
  ScriptedChain chain;
  Progress progress;
  // Declared last because it takes the addresses of the members above, and is therefore destroyed
  // before them.
  MStripeFilterThread thread{&input, &output, &progress, &handler};
};

}  // namespace

TEST_F(FilterThread, ABurstIsShedUntilFewerThanSixWait) {
  thread.SetFilter(&chain);
  // All ten stripes are queued before the thread starts, which makes the backlog predictable.
  // Stripe 1 is taken with nine behind it and dropped; stripe 5 is the first with just five behind
  // it and goes to the chain.
  for (LONG i = 1; i <= 10; ++i) input.Add(Stripe(i));
  thread.Start();
  thread.Flush();
  thread.Stop();
  EXPECT_EQ(chain.seen, (std::vector<LONG>{5, 6, 7, 8, 9, 10}))
      << "1 to 4 went with 9, 8, 7 and 6 waiting behind them";
  EXPECT_EQ(output.TriggerNumbers(), chain.seen);
  EXPECT_TRUE(input.IsEmpty());
}

TEST_F(FilterThread, OnlyAChangedCodeIsReported) {
  // The code before the first stripe counts as 0, so the two leading zeros report nothing. The
  // fourth entry changes only accepted while the code stays 156, and that is not reported either.
  chain.script = {{0, true}, {0, true}, {156, true}, {156, false}, {0, true}};
  thread.SetFilter(&chain);
  thread.Start();
  for (LONG i = 1; i <= 5; ++i) {
    input.Add(Stripe(i));
    // Flushing after each stripe keeps the backlog at one, so no stripe is shed and the script
    // stays in step with the trigger numbers.
    thread.Flush();
  }
  thread.Stop();
  EXPECT_EQ(progress.reports, (std::vector<std::pair<DWORD, bool>>{{156, true}, {0, true}}));
  EXPECT_EQ(output.TriggerNumbers(), (std::vector<LONG>{1, 2, 3, 5})) << "4 was rejected";
}

TEST_F(FilterThread, TheChainChangesOnlyWhileStopped) {
  thread.Start();
  EXPECT_EQ(Raised([&] { thread.SetFilter(&chain); }),
            "MStripeFilterThread.SetFilter:ThreadRunning");
  input.Add(Stripe(1));
  thread.Flush();
  EXPECT_EQ(output.Count(), 1u) << "without a chain a stripe passes";
  EXPECT_EQ(chain.Calls(), 0u);
  thread.Stop();
  // The same call that was refused above must go through after Stop; an exception here would fail
  // the test.
  thread.SetFilter(&chain);
}

TEST(MLinebufferThread, StoresStripesWithAValidPositionIntoItsLine) {
  RecordingErrorHandler handler;
  MPipeline::MThreadSafeFifoSink<MScanStripe2D*> input;
  MPlateQualificationData data;
  MLinebufferThread thread(&input, &handler);
  // The two overloads do different things: the pointer chooses the data that receives the stripes,
  // the number chooses the line within it. Both are refused while the thread runs.
  thread.SetScancloud(&data);
  thread.SetScancloud(2);
  thread.Start();
  EXPECT_EQ(Raised([&] { thread.SetScancloud(3); }),
            "MLinebufferThread.SetScancloud:ThreadRunning");
  EXPECT_EQ(Raised([&] { thread.SetScancloud(&data); }),
            "MLinebufferThread.SetScancloud:ThreadRunning");
  input.Add(Aligned(1));
  input.Add(Aligned(2, false));
  input.Add(Aligned(3));
  thread.Flush();
  thread.Stop();
  EXPECT_EQ(data.GetLineCount(), 3);
  EXPECT_EQ(data.GetStripeCount(2), 2) << "the no-data stripe is not stored";
  EXPECT_EQ(data.GetStripeCount(0), 0);
  EXPECT_TRUE(input.IsEmpty());
}

namespace {

class QualificationEngine : public testing::Test {
 protected:
  void SetUp() override {
    engine.AttachReceiver(&source);
    engine.SetScancloud(&data);
    engine.SetFilter(&chain);
    engine.SetCaptureRun(run);
  }
  void Scan(LONG first, LONG last) {
    // Each position goes in before the line with the same number. The stripe is deleted at the end
    // of the loop body, so AddLine must not keep a pointer to it.
    for (LONG i = first; i <= last; ++i) {
      source.sink->Add(Position(i, i));
      std::unique_ptr<MScanStripe2D> stripe(Stripe(i));
      run->AddLine(i, *stripe);
    }
  }

  QualificationSettings settings;
  RecordingErrorHandler handler;
  Progress progress;
  ScriptedChain chain;
  MPlateQualificationData data;
  QualificationSource source;
  CComPtr<FakeCaptureRun> run = FakeCaptureRun::Create();
  MQualificationLinebufferEngine engine{settings, &progress, &handler};
};

}  // namespace

TEST_F(QualificationEngine, AfterStopEveryAlignedStripeIsFilteredAndStored) {
  // The rejected second stripe still counts as a call of the chain: four calls, three stored
  // stripes. Its code 114 is reported, and so is the return to 0 with stripe 3.
  chain.script = {{0, true}, {114, false}};  // the second stripe is too fast
  engine.Start(1);
  EXPECT_EQ(Raised([&] { engine.Start(1); }), "MQualificationLinebufferEngine.Start:EngineRunning");
  EXPECT_EQ(Raised([&] { engine.SetScancloud(&data); }),
            "MLinebufferThread.SetScancloud:ThreadRunning");
  Scan(1, 4);
  // Stop must push out the last position, which the chain holds back for want of a successor.
  // Without that, stripe 4 would find no position and be missing from the line.
  engine.Stop();
  EXPECT_FALSE(engine.IsRunning());
  EXPECT_EQ(chain.Calls(), 4u);
  EXPECT_EQ(data.GetStripeCount(1), 3)
      << "1, 3 and 4 (2 rejected); 4's position left the chain at Stop";
  EXPECT_EQ(progress.reports, (std::vector<std::pair<DWORD, bool>>{{114, false}, {0, true}}));
  EXPECT_TRUE(handler.Errors().empty());
  // A second run into another line.
  CComPtr<FakeCaptureRun> next = FakeCaptureRun::Create();
  engine.SetCaptureRun(next);
  // Scan feeds the run held by the fixture, so this pointer has to change along with the engine's.
  run = next;
  engine.Start(0);
  Scan(5, 6);
  engine.Stop();
  EXPECT_EQ(data.GetStripeCount(0), 2);
}

TEST_F(QualificationEngine, StopOnErrorEmptiesTheFifosWithoutFilteringOrStoring) {
  engine.Start(0);
  // Closing the gate before the scan stops the filter at stripe 1 and lets the others pile up
  // behind it.
  chain.gate.Close();
  Scan(1, 6);
  ASSERT_TRUE(chain.gate.WaitUntilHeld()) << "stripe 1 is in the chain";
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    chain.gate.Open();
  });
  // StopOnError has to wait for the filter call in progress, which the opener ends after 100 ms.
  // By then the stop is meant to be pending, so stripe 2 is not taken up.
  engine.StopOnError();
  opener.join();
  EXPECT_FALSE(engine.IsRunning());
  EXPECT_EQ(chain.Calls(), 1u) << "the stripes behind the one in the chain were not filtered";
  // Stripe 1 may or may not get from the filter to its line before the linebuffer thread ends, so
  // both 0 and 1 are accepted.
  EXPECT_LE(data.GetStripeCount(0), 1);
  EXPECT_EQ(run->stops, 1);
}

TEST_F(QualificationEngine, AFailedStartCanBeRetried) {
  run->startResult = E_FAIL;
  EXPECT_EQ(Raised([&] { engine.Start(0); }), "MHandheldScanningEngine.Start:StartCaptureRun");
  EXPECT_FALSE(engine.IsRunning());
  run->startResult = S_OK;
  // The failed start must undo whatever it had begun, or this call would raise EngineRunning. The
  // scan then shows that the whole path works, not merely that Start returns.
  engine.Start(0);
  Scan(1, 3);
  engine.Stop();
  EXPECT_EQ(data.GetStripeCount(0), 3);
}
