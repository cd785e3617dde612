// The plate qualification's stripe filter thread as the facet runs it: the first plane step's
// chain (built by the step's state, with the default tolerances) on a pass of the scene's
// plate, 1280 rays a stripe, offered at 300, 1,000 and 2,000 stripes a second while the
// client's sink takes 0, 1 or 5 ms for each of the step's direct events (the coverage and
// progress updates on the filter thread). Reported: the stripes the thread dropped unfiltered
// (it sheds load once six wait), and the chain's time per stripe against the offered period
// (the limit: the chain must take well below it).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "api/QuorinApi/pipeline/mstripefilterthread.h"
#include "api/QuorinApi/pipeline/stripes.h"
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasureplane.h"
#include "simulators/scene/scene_plate_data.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPlane1 = 2;
constexpr int kStripesPerPass = 600;

// The client's side of the step: each direct event takes the sink's time.
class SlowClient : public IPlateQualificationFacetEventHandler, public IPlateQualificationFacet {
 public:
  std::chrono::microseconds sink{0};

  void RaiseEventUserMessage(const MString&, LONG) override { Take(); }
  void RaiseEventControlUpdate(LONG, LONG) override {}
  void RaiseEventUserHint(LONG) override {}
  void RaiseEventGlobalProgress(LONG, LONG) override {}
  void RaiseEventFovCoverageUpdate() override { Take(); }
  void RaiseEventLinearCoverage() override { Take(); }
  void RaiseEventStepProgress(LONG) override { Take(); }
  void RaiseEventQualificationFinished() override {}

  void ChangeState(LONG) override {}
  LONG GetCurrentStateId() const override { return kStateMeasurePlane1; }
  void StartDevice() override {}
  void StopDevice() override {}
  std::shared_ptr<MQualificationLinebufferEngine> GetEngine() override { return nullptr; }
  MString GetPersistencePath() override { return _T("/nonexistent/"); }
  MString GetLocaleName() override { return _T("en-US"); }
  void LogErrorEvent(const MException&) override {}
  void GetDeviceProperties(MString&, MString&) override {}
  MPlateReference& GetPlateReference() override { return m_reference; }

 private:
  void Take() {
    if (sink.count() > 0) std::this_thread::sleep_for(sink);
  }
  MPlateReference m_reference;
};

// The step's chain, counting its stripes and timing them.
class TimedChain : public IStripeFilterChain {
 public:
  explicit TimedChain(IStripeFilterChain& chain) : m_chain(chain) {}
  void RunFilter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override {
    const Clock::time_point begin = Clock::now();
    m_chain.RunFilter(stripe, code, accepted);
    m_seconds += std::chrono::duration<double>(Clock::now() - begin).count();
    m_stripes.fetch_add(1);
  }
  int stripes() const { return m_stripes.load(); }
  double seconds() const { return m_seconds; }  // read once the thread has stopped

 private:
  IStripeFilterChain& m_chain;
  std::atomic<int> m_stripes{0};
  double m_seconds = 0;
};

class Accepted : public MPipeline::ISink<MScanStripe2D*> {
 public:
  void Add(MScanStripe2D* const& stripe) override { MPipeline::DeleteStripe(stripe); }
};

class NoErrors : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException&) override {}
  void OnUnhandledException(EXCEPTION_POINTERS*) override {}
};

// One pass of the first plane step, evenly over its motion.
const std::vector<MScanStripe2D>& Pass() {
  static const std::vector<MScanStripe2D> pass = [] {
    const scene::PlateScene plate;
    scene::PlateStripeOptions options;
    options.rays = 1280;
    options.noise = 0.01;
    std::mt19937 random(7);
    std::vector<MScanStripe2D> stripes;
    for (int k = 0; k < kStripesPerPass; ++k) {
      const double t = plate.Duration(kPlane1) * (k + 0.5) / kStripesPerPass;
      stripes.push_back(scene::PlateStripe(plate, kPlane1, t, options, random));
    }
    return stripes;
  }();
  return pass;
}

void BM_FilterThread(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  SlowClient client;
  client.sink = std::chrono::microseconds(state.range(1) * 1000);
  const std::vector<MScanStripe2D>& pass = Pass();
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / rate));
  double offered = 0, filtered = 0, chainSeconds = 0;
  for (auto _ : state) {
    MPlateQualificationData data;
    MPlateQualificationControlState controls(&client);
    MPlateQualificationStateMeasurePlane1 step(client, client, controls, data);
    TimedChain chain(step.GetFilterChain());
    MThreadSafeFifo<MScanStripe2D*> input;
    Accepted accepted;
    NoErrors errors;
    MStripeFilterThread thread(&input, &accepted, &step, &errors);
    thread.SetFilter(&chain);
    thread.Start();
    Clock::time_point next = Clock::now();
    for (const MScanStripe2D& stripe : pass) {
      std::this_thread::sleep_until(next);
      next += period;
      MScanStripe2D* copy = MPipeline::NewStripe();
      *copy = stripe;
      input.Push(copy);
    }
    thread.Flush();
    thread.Stop();
    offered += static_cast<double>(pass.size());
    filtered += chain.stripes();
    chainSeconds += chain.seconds();
  }
  state.counters["dropped"] = benchmark::Counter(offered - filtered, benchmark::Counter::kAvgIterations);
  state.counters["dropped_share"] = (offered - filtered) / offered;
  state.counters["chain_us"] = filtered > 0 ? chainSeconds / filtered * 1e6 : 0;
  state.counters["chain_per_period"] = filtered > 0 ? chainSeconds / filtered * rate : 0;
}

}  // namespace

// Arguments: stripes a second offered, the sink's milliseconds per direct event.
BENCHMARK(BM_FilterThread)
    ->ArgsProduct({{300, 1000, 2000}, {0, 1, 5}})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
