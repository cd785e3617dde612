// The hand-held and raw scanning engines: start, the end of a run at the current frame, the
// delivery of what is left, the failures of the capture run, StopOnError, Reset, destruction.
#include <gtest/gtest.h>

#include <thread>

#include "api/QuorinApi/pipeline/mhandheldscanningengine.h"
#include "api/QuorinApi/pipeline/mscanningrawengine.h"
#include "api/QuorinApi/pipeline/tests/support/fakecapturerun.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;

namespace {

// The positions are the N and the factor the F of the derivatives test below. The fixture uses 0
// and 1, with which trigger numbers equal localiser indices.
struct Settings : IScanningEngineSettings {
  Settings(ULONG n, ULONG f) : positions(n), factor(f) {}
  ULONG GetMaximumReconstructedPositions() override { return positions; }
  ULONG GetSubSamplingFactor() override { return factor; }
  ULONG positions;
  ULONG factor;
};

// Remembers the sink an engine attaches, so the test can deliver positions as a source would;
// the positions in queued wait, as on a source's own thread, until Drain (or its error).
struct Source : MPipeline::ISource<MPositionInfo> {
  void SetSink(MPipeline::ISink<MPositionInfo>* s) override { sink = s; }
  void Drain() override {
    // Thrown before anything is delivered, so the queued positions never reach the sink.
    if (brokenQueue) ThrowError(_T("Source"), _T("Drain"), _T("ThreadExitedUnexpectedly"));
    for (const MPositionInfo& position : queued) sink->Add(position);
    queued.clear();
  }
  MPipeline::ISink<MPositionInfo>* sink = nullptr;
  std::vector<MPositionInfo> queued;
  bool brokenQueue = false;
};

// The positions of a steady motion along x, at localiser index i.
MPositionInfo Localiser(LONG i) { return Position(i, 10.0 * i); }

class HandheldEngine : public testing::Test {
 protected:
  void SetUp() override {
    // Attaching makes the engine call SetSink; until then source.sink is null and a test could not
    // add positions.
    engine.AttachReceiver(&source);
    engine.SetCaptureRun(run);
  }
  void AddLine(LONG trigger) {
    // Stripe returns an object the caller owns, so it is held here only for as long as AddLine
    // needs it.
    std::unique_ptr<MScanStripe2D> stripe(Stripe(trigger));
    run->AddLine(trigger, *stripe);
  }

  Settings settings{0, 1};
  RecordingErrorHandler handler;
  StripeSink sink;
  Source source;
  CComPtr<FakeCaptureRun> run = FakeCaptureRun::Create();
  // Declared last because it is built from the members above and keeps pointers to them: it is
  // constructed after them and destroyed before them.
  MHandheldScanningEngine engine{settings, &sink, &handler};
};

}  // namespace

TEST_F(HandheldEngine, PairsTheRunsLinesWithThePositionsAndDeliversAllAtStop) {
  engine.Start();
  EXPECT_TRUE(engine.IsRunning());
  for (LONG i = 1; i <= 20; ++i) {
    source.sink->Add(Localiser(i));
    AddLine(i);
  }
  engine.Stop();
  EXPECT_FALSE(engine.IsRunning());
  const auto pairs = sink.Pairs();
  ASSERT_EQ(pairs.size(), 20u);
  for (LONG i = 1; i <= 20; ++i) EXPECT_EQ(pairs[i - 1], std::make_pair(i, i));
  // Entry 9 is trigger 10, whose position lies at 10 x 10 = 100 along x.
  EXPECT_EQ(sink.At(9).GetPositionInfo().MachineLocation(0, 3), 100.0);
  EXPECT_TRUE(sink.At(9).GetOriented()) << "inner positions have derivatives";
  // The motion is 10 per index at 100 indices per second, which makes 1000.
  EXPECT_NEAR(sink.At(9).GetPositionInfo().Velocity.x, 10.0 * 100.0, 1e-9) << "per second";
  EXPECT_FALSE(sink.At(19).GetOriented()) << "the last one left without a successor";
  EXPECT_EQ(run->starts, 1);
  EXPECT_EQ(run->ends, 1);
  EXPECT_EQ(run->stops, 1);
  EXPECT_FALSE(run->wrongCookie);
  EXPECT_TRUE(handler.Errors().empty());
}

TEST_F(HandheldEngine, LinesUpToTheEndFrameArriveBeforeStopReturns) {
  engine.Start();
  // The positions are all in before any line; the lines exist only in the tail, so they can reach
  // the sink only through Stop.
  for (LONG i = 1; i <= 8; ++i) source.sink->Add(Localiser(i));
  std::vector<std::pair<LONG, std::vector<BYTE>>> tail;
  for (LONG i = 1; i <= 8; ++i) {
    std::unique_ptr<MScanStripe2D> stripe(Stripe(i));
    tail.emplace_back(i, Serialise(*stripe));
  }
  run->SetTail(std::move(tail));
  run->currentFrame = 8;
  engine.Stop();
  EXPECT_EQ(sink.TriggerNumbers(), (std::vector<LONG>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(HandheldEngine, PositionsTheSourceStillQueuesAtTheStopArePairedWithTheirLines) {
  engine.Start();
  // Nothing reaches the engine from here until Stop calls Drain. The positions have to be drained
  // before the lines are given up as unpaired, or the ten lines would go out without poses.
  for (LONG i = 1; i <= 11; ++i) source.queued.push_back(Localiser(i));
  for (LONG i = 1; i <= 10; ++i) AddLine(i);
  engine.Stop();
  std::vector<std::pair<LONG, LONG>> pairs;
  for (LONG i = 1; i <= 10; ++i) pairs.emplace_back(i, i);
  pairs.emplace_back(11, -1);  // the position after the last line, with an empty stripe
  EXPECT_EQ(sink.Pairs(), pairs);
  EXPECT_TRUE(sink.At(9).GetOriented()) << "the last line's pose has both neighbours";
}

TEST_F(HandheldEngine, ASourceThatCannotDeliverItsRestDoesNotHoldTheStop) {
  engine.Start();
  source.sink->Add(Localiser(1));
  source.queued.push_back(Localiser(2));
  source.brokenQueue = true;
  AddLine(1);
  AddLine(2);
  engine.Stop();
  EXPECT_FALSE(engine.IsRunning());
  EXPECT_EQ(run->stops, 1);
  EXPECT_EQ(sink.TriggerNumbers(), (std::vector<LONG>{1, 2})) << "the lines go out without it";
  EXPECT_TRUE(handler.Errors().empty()) << "the source's worker reports its own error";
}

TEST_F(HandheldEngine, StartAndStopAreDoneOnce) {
  engine.Stop();
  EXPECT_EQ(run->stops, 0) << "a stopped engine does nothing";
  engine.Start();
  engine.Start();
  EXPECT_EQ(run->starts, 1);
  engine.Stop();
  engine.Stop();
  EXPECT_EQ(run->stops, 1);
}

// However the end of the run goes wrong, Stop still has to stop the run once and leave the engine
// ready for the next row, since one engine serves the whole table.
TEST_F(HandheldEngine, ARunThatEndsBadlyIsStillStopped) {
  struct Case {
    const char* what;
    std::function<void(FakeCaptureRun&)> make;
    int ends;
  } cases[] = {
      {"the run stops by itself", [](FakeCaptureRun& r) { r.end = FakeCaptureRun::End::Stops; }, 1},
      {"no capture settings", [](FakeCaptureRun& r) { r.offersSettings = false; }, 0},
      {"the end is refused", [](FakeCaptureRun& r) { r.endResult = E_FAIL; }, 1},
  };
  for (const Case& c : cases) {
    CComPtr<FakeCaptureRun> failing = FakeCaptureRun::Create();
    engine.SetCaptureRun(failing);
    engine.Start();
    source.sink->Add(Localiser(1));
    // Changed only after Start, so that the start succeeds and the failure falls into Stop.
    c.make(*failing);
    engine.Stop();
    EXPECT_FALSE(engine.IsRunning()) << c.what;
    // Without capture settings there is nothing to ask for the end, hence 0; a refused request
    // still counts as one.
    EXPECT_EQ(failing->ends, c.ends) << c.what;
    EXPECT_EQ(failing->stops, 1) << c.what;
    EXPECT_FALSE(failing->running) << c.what;
  }
  EXPECT_EQ(sink.Pairs(), (std::vector<std::pair<LONG, LONG>>{{1, -1}, {1, -1}, {1, -1}}))
      << "every stop sends the position held in the chain out";
}

// The engine's wait for a silent run is the receiver's (four seconds unless given); here a
// short one.
TEST_F(HandheldEngine, ASilentRunIsStoppedAfterFourSeconds) {
  constexpr DWORD kSilence = 100;
  // A second engine with a wait of 100 ms. Attaching it points the source's sink at this engine in
  // place of the fixture's.
  MHandheldScanningEngine quick{settings, &sink, &handler, kSilence};
  quick.AttachReceiver(&source);
  quick.SetCaptureRun(run);
  quick.Start();
  run->end = FakeCaptureRun::End::Silent;
  const auto start = std::chrono::steady_clock::now();
  quick.Stop();
  // Only the lower bound is checked, which proves that Stop waited; an upper bound would depend on
  // the load of the machine.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kSilence));
  EXPECT_FALSE(quick.IsRunning());
  EXPECT_EQ(run->stops, 1);
}

TEST_F(HandheldEngine, FailuresOfTheSubscriptionAndOfTheRunsStopKeepItRunning) {
  engine.Start();
  // The subscription to the run's events fails before the run itself is touched, so this attempt
  // adds nothing to the count of stops below.
  run->offersEvents = false;
  EXPECT_EQ(Raised([&] { engine.Stop(); }), "MHandheldScanningEngine.Stop:Advise");
  EXPECT_TRUE(engine.IsRunning());
  run->offersEvents = true;
  run->stopResult = E_FAIL;
  EXPECT_EQ(Raised([&] { engine.Stop(); }), "MHandheldScanningEngine.Stop:StopCaptureRun");
  EXPECT_TRUE(engine.IsRunning());
  EXPECT_EQ(Raised([&] { engine.Reset(); }), "MHandheldScanningEngine.Reset:EngineRunning");
  // The run still refuses to stop, but StopOnError ends the engine all the same. The two stops
  // counted are this one and the failed one before it.
  engine.StopOnError();
  EXPECT_FALSE(engine.IsRunning());
  EXPECT_EQ(run->stops, 2);
  engine.Reset();
}

TEST_F(HandheldEngine, StopOnErrorNeitherWaitsNorFlushes) {
  engine.Start();
  source.sink->Add(Localiser(1));
  source.sink->Add(Localiser(2));
  std::unique_ptr<MScanStripe2D> stripe(Stripe(5));
  // Pushed straight into the run's data without going through AddLine. It is still waiting at the
  // end, which shows that no flush took place.
  run->data->Push(5, Serialise(*stripe));  // read only by a flush
  engine.StopOnError();
  EXPECT_FALSE(engine.IsRunning());
  EXPECT_EQ(run->ends, 0);
  EXPECT_EQ(run->stops, 1);
  EXPECT_EQ(run->data->Waiting(), 1u);
  EXPECT_EQ(sink.Count(), 0u) << "the aligner keeps both positions until stripes come";
}

TEST_F(HandheldEngine, AFailedStartLeavesNothingStarted) {
  run->startResult = E_ACCESSDENIED;
  MException error;
  try {
    engine.Start();
  } catch (const MException& e) {
    error = e;
  }
  // The exception carries two entries, the failure itself and the one Start adds; the outermost
  // comes last.
  ASSERT_EQ(error.GetCount(), 2);
  EXPECT_EQ(Names(error).back(), "MHandheldScanningEngine.Start:StartCaptureRun");
  EXPECT_FALSE(engine.IsRunning());
  engine.SetCaptureRun(nullptr);
  // Being refused for the missing run, and not ignored as a second start, confirms that the failed
  // start left the engine stopped.
  EXPECT_EQ(Raised([&] { engine.Start(); }), "MHandheldScanningEngine.Start:NoCaptureRun");
}

TEST_F(HandheldEngine, TheCaptureRunCannotChangeWhileRunning) {
  engine.Start();
  CComPtr<FakeCaptureRun> other = FakeCaptureRun::Create();
  // The refusal comes from the capture thread inside the engine. The engine keeps its first run,
  // as the stop counted below shows.
  EXPECT_EQ(Raised([&] { engine.SetCaptureRun(other); }),
            "MScanStripeCaptureThread.SetCaptureRun:ThreadRunning");
  engine.Stop();
  EXPECT_EQ(run->stops, 1);
}

TEST(MHandheldScanningEngine, DerivativesSpanTheReconstructedPositions) {
  // N = 2, F = 4: neighbours up to F x (N + 1) = 12 trigger numbers apart give derivatives.
  struct Case {
    LONG step;  // between localiser indices
    bool oriented;
  } cases[] = {{3, true}, {4, false}};
  for (const Case& c : cases) {
    Settings settings(2, 4);
    RecordingErrorHandler handler;
    StripeSink sink;
    Source source;
    MHandheldScanningEngine engine(settings, &sink, &handler);
    engine.AttachReceiver(&source);
    // Added before Start: the engine takes positions while it is not running and pairs them with
    // the lines that come later.
    for (LONG i = 0; i < 3; ++i) source.sink->Add(Localiser(1 + i * c.step));
    // Upsampling counts from the first index, 1. A step of 3 puts the second position at 13, 12
    // after the first, which is just within the limit; a step of 4 puts it at 17, and a gap of 16
    // is too wide.
    const LONG middle = (c.step) * 4 + 1;  // the upsampled index of the second position
    MScanStripe2D* stripe = Stripe(middle);
    CComPtr<FakeCaptureRun> run = FakeCaptureRun::Create();
    engine.SetCaptureRun(run);
    engine.Start();
    run->AddLine(middle, *stripe);
    delete stripe;
    engine.Stop();
    // The sink may also hold stripes for other trigger numbers, so the middle one is searched for.
    // Without this flag a missing stripe would pass unnoticed.
    bool found = false;
    for (size_t i = 0; i < sink.Count(); ++i) {
      if (sink.At(i).GetTriggerNumber() != middle) continue;
      found = true;
      EXPECT_EQ(sink.At(i).GetOriented(), c.oriented) << c.step;
    }
    EXPECT_TRUE(found) << c.step;
  }
}

TEST(MHandheldScanningEngine, DestroyingARunningEngineStopsTheRunWithoutWaiting) {
  Settings settings(0, 1);
  RecordingErrorHandler handler;
  StripeSink sink;
  CComPtr<FakeCaptureRun> run = FakeCaptureRun::Create();
  {
    MHandheldScanningEngine engine(settings, &sink, &handler);
    engine.SetCaptureRun(run);
    engine.Start();
    // With a silent run, a destructor that asked for the end would have to sit out the full wait.
    // The count of 0 ends below shows that it does not ask.
    run->end = FakeCaptureRun::End::Silent;
  }
  EXPECT_EQ(run->stops, 1);
  EXPECT_EQ(run->ends, 0);
  EXPECT_FALSE(run->running);
}

TEST(MHandheldScanningEngine, AZeroFactorIsRefused) {
  Settings settings(0, 0);
  StripeSink sink;
  // The constructor itself throws, so no engine with a factor of 0 can exist.
  EXPECT_EQ(Raised([&] { MHandheldScanningEngine engine(settings, &sink, nullptr); }),
            "MPositionInfoIndexUpsampler.SetFactor:InvalidIndexUpsamplingFactor");
}

TEST_F(HandheldEngine, PositionsKeepFlowingWhileTheEngineStartsAndStops) {
  // Atomic because the localiser thread reads it while the test thread sets it.
  std::atomic<bool> done{false};
  std::thread localiser([&] {
    for (LONG i = 1; !done; ++i) source.sink->Add(Localiser(i));
  });
  // Rounds 0, 2 and 4 end with Stop, 1 and 3 with StopOnError, each on a fresh run, while the
  // other thread adds positions without a break, also between the runs.
  for (int round = 0; round < 5; ++round) {
    CComPtr<FakeCaptureRun> patch = FakeCaptureRun::Create();
    engine.SetCaptureRun(patch);
    engine.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (round % 2 == 0) {
      engine.Stop();
    } else {
      engine.StopOnError();
    }
  }
  // Has to be set before the join, which would otherwise wait for a loop that does not end.
  done = true;
  localiser.join();
  EXPECT_TRUE(handler.Errors().empty());
}

// This engine has no source of positions: stripes go to the sink as they come, without pairing,
// and their position keeps the status for no data.
TEST(MScanningRawEngine, HandsTheRunsStripesOnAndStopsAtTheCurrentFrame) {
  RecordingErrorHandler handler;
  StripeSink sink;
  CComPtr<FakeCaptureRun> run = FakeCaptureRun::Create();
  MScanningRawEngine engine(&sink, &handler);
  engine.SetCaptureRun(run);
  engine.Start();
  engine.Start();
  EXPECT_EQ(run->starts, 1);
  for (LONG i = 1; i <= 3; ++i) {
    std::unique_ptr<MScanStripe2D> stripe(Stripe(i));
    run->AddLine(i, *stripe);
  }
  std::unique_ptr<MScanStripe2D> last(Stripe(4));
  run->SetTail({{4, Serialise(*last)}});
  EXPECT_EQ(Raised([&] { engine.Reset(); }), "MScanningRawEngine.Reset:EngineRunning");
  engine.Stop();
  EXPECT_FALSE(engine.IsRunning());
  EXPECT_EQ(sink.TriggerNumbers(), (std::vector<LONG>{1, 2, 3, 4}));
  EXPECT_EQ(sink.At(0).GetPositionInfo().MachineLocationStatus, StatusNoData) << "no poses";
  EXPECT_EQ(run->ends, 1);
  EXPECT_EQ(run->stops, 1);
  engine.Reset();
  engine.Stop();
  // The second Stop, after the Reset, finds the engine stopped and leaves the run alone.
  EXPECT_EQ(run->stops, 1);
}

TEST(MScanningRawEngine, FailuresAndStopOnError) {
  RecordingErrorHandler handler;
  StripeSink sink;
  CComPtr<FakeCaptureRun> run = FakeCaptureRun::Create();
  MScanningRawEngine engine(&sink, &handler);
  EXPECT_EQ(Raised([&] { engine.Start(); }), "MScanningRawEngine.Start:NoCaptureRun");
  engine.SetCaptureRun(run);
  run->startResult = E_FAIL;
  EXPECT_EQ(Raised([&] { engine.Start(); }), "MScanningRawEngine.Start:StartCaptureRun");
  // The same engine starts once the run allows it, so a failed start needs no Reset.
  run->startResult = S_OK;
  engine.Start();
  run->stopResult = E_FAIL;
  EXPECT_EQ(Raised([&] { engine.Stop(); }), "MScanningRawEngine.Stop:StopCaptureRun");
  EXPECT_TRUE(engine.IsRunning());
  engine.StopOnError();
  EXPECT_FALSE(engine.IsRunning());
  engine.StopOnError();
  // One stop from the failed Stop and one from the first StopOnError; the second StopOnError finds
  // nothing running and adds none.
  EXPECT_EQ(run->stops, 2);
}
