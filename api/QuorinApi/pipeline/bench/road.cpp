// The whole road of a hand-held scan: localiser cycles into the position source and serialised
// scan lines of the capture run through the hand-held scanning engine into the channel's FIFO,
// and each stripe converted there to 3D points with velocity compensation, as a trigger cycle
// converts when the client asks for its points. Beside it, the limit: a plain loop applying one
// 3x4 transform to the same points. Also the latency from the AddCycle that completes a pair to
// the stripe in the FIFO, and the allocations per stripe (a hook on the allocator; what the
// scanner-service double allocates is left out). Run pinned to one core, for example
//   taskset -c 7 bench_quorinapi_pipeline_road --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "api/QuorinApi/pipeline/ccompositionsource.h"
#include "api/QuorinApi/pipeline/mconvertorscanstripe2dto3d.h"
#include "api/QuorinApi/pipeline/mhandheldscanningengine.h"
#include "api/QuorinApi/pipeline/stripes.h"
#include "api/QuorinApi/pipeline/tests/support/fakecapturerun.h"
#include "platform/com/comptr.h"

// The allocation hook: every malloc of the process, while counting, outside the service double.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void Count() {
  if (counting.load(std::memory_order_relaxed) && !pipelinetest::FakeCapturedData::InService()) {
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace

extern "C" void* malloc(size_t n) {
  Count();
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
  Count();
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
  Count();
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

namespace {

constexpr int kPointsPerLine = 1280;  // a KeskD line
constexpr int kBatch = 32;            // lines per iteration
constexpr double kLineRate = 300.0;   // Hz
constexpr long kWarmUp = 10;          // iterations before the allocations are counted

struct Settings : IScanningEngineSettings {
  ULONG GetMaximumReconstructedPositions() override { return 0; }
  ULONG GetSubSamplingFactor() override { return 1; }
};

class ErrorCounter : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException&) override { ++errors; }
  void OnUnhandledException(EXCEPTION_POINTERS*) override { ++errors; }
  std::atomic<int> errors{0};
};

// The pose of cycle i along a helix, turning about z.
Item6D HelixPose(LONG i) {
  const double a = 0.002 * i;
  const double c = std::cos(a), s = std::sin(a);
  return Item6D{{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}, {300.0 * c, 300.0 * s, 0.1 * i}, 0};
}

LocaliserCycle CycleAt(LONG i) {
  LocaliserCycle cycle{};
  cycle.index = i;
  cycle.mountPose = HelixPose(i);
  cycle.toolPose = HelixPose(i);
  cycle.toolTipRadius = Item1D{0.0, 0xF00FFFFF};
  return cycle;
}

// A line of kPointsPerLine points across the field of view.
MScanStripe2D Line(LONG trigger) {
  MScanStripe2D stripe;
  stripe.SetTriggerNumber(trigger);
  stripe.SetFrequency(kLineRate);
  for (int i = 0; i < kPointsPerLine; ++i) {
    const double x = -40.0 + 80.0 * i / kPointsPerLine;
    stripe.AddPoint(MScanPoint2D(MPoint3D(x, 0.0, 150.0 + 10.0 * std::sin(0.01 * i)), 180.0f, 0.9f,
                                 0, 0, 1e-5 * i));
  }
  return stripe;
}

// The serialised line and where in it the trigger number lies.
struct LineTemplate {
  LineTemplate() : bytes(pipelinetest::Serialise(Line(0x11111111))) {
    const std::vector<BYTE> other = pipelinetest::Serialise(Line(0x22222222));
    while (bytes[offset] == other[offset]) ++offset;
  }
  void Write(LONG trigger, std::vector<BYTE>& line) const {
    line.assign(bytes.begin(), bytes.end());
    std::memcpy(line.data() + offset, &trigger, sizeof trigger);
  }
  std::vector<BYTE> bytes;
  size_t offset = 0;
};

MQualificationInfo Qualification() {
  MQualificationInfo info;
  MScanReferenceSystem reference;
  reference.SetNew(true);
  MTransform3D channel = MTransform3D::RotationXYZ(0.1, -0.2, 0.05);
  channel.SetTranslation(10.0, -5.0, 80.0);
  info.QualifyChannel(0, true, reference, MGuidVersioned(), channel);
  return info;
}

MVelocityInfoVinta Velocity() {
  MParametersCompensatorVelocity set;
  set.Formula = 4;
  set.Slope = 1.0;
  set.Delay = 1e-4;
  return MVelocityInfoVinta(set);
}

// The road, set up once per benchmark: the client's side of a trigger channel.
class Road {
 public:
  Road() : m_engine(m_settings, &m_fifo, &m_errors) {
    CComObject<CCoMPositionSource>* source = nullptr;
    CComObject<CCoMPositionSource>::CreateInstance(&source);
    m_consumer = source;
    source->SetThreadErrorHandler(&m_errors);
    m_engine.AttachReceiver(source);
    const MQualificationInfo qualification = Qualification();
    m_engine.SetQualification(&qualification);
    m_engine.SetCaptureRun(m_run);
    m_consumer->SignalStartAdding();
    m_engine.Start();
  }
  ~Road() {
    m_consumer->SignalFinishAdding();
    m_engine.StopOnError();
    MScanStripe2D* stripe = nullptr;
    while (m_fifo.Pop(stripe)) MPipeline::DeleteStripe(stripe);
  }

  // The driver's cycle and the scanner's line of trigger number i.
  void Feed(LONG i) {
    AddCycle(i);
    AddLine(i);
  }
  void AddCycle(LONG i) { m_consumer->AddCycle(CycleAt(i)); }
  void AddLine(LONG i) {
    m_template.Write(i, m_line);
    m_run->AddLine(i, m_line);
  }
  bool LineTaken() { return m_run->data->Waiting() == 0; }

  // The next stripe of the FIFO, waiting up to 10 s for it; null when none came.
  MScanStripe2D* Take() {
    MScanStripe2D* stripe = nullptr;
    for (int waits = 0; !m_fifo.Pop(stripe); ++waits) {
      if (waits == 10) return nullptr;
      m_fifo.WaitForData(1000);
    }
    return stripe;
  }
  // Its points, as a trigger cycle gives them.
  int Convert(const MScanStripe2D* stripe) {
    MConvertorScanStripe2DTo3D converter(stripe, &m_velocity);
    return converter.GetConvertedData(m_points, false, true);
  }
  int Errors() const { return m_errors.errors; }

 private:
  Settings m_settings;
  ErrorCounter m_errors;
  MPipeline::MThreadSafeFifoSink<MScanStripe2D*> m_fifo{kBatch};
  CComPtr<pipelinetest::FakeCaptureRun> m_run = pipelinetest::FakeCaptureRun::Create();
  MHandheldScanningEngine m_engine;
  CComPtr<ILocaliserCycleConsumer> m_consumer;
  MVelocityInfoVinta m_velocity = Velocity();
  MArray<MPoint3D> m_points;
  const LineTemplate m_template;
  std::vector<BYTE> m_line;
};

void BM_Road(benchmark::State& state) {
  Road road;
  LONG next = 1;
  long points = 0;
  long stripes = 0;
  long warm = 0;
  // Each stripe leaves once the position after its own has arrived.
  road.AddCycle(next++);
  for (auto _ : state) {
    if (++warm == kWarmUp) {
      allocations = 0;
      counting = true;
    }
    for (int k = 0; k < kBatch; ++k) road.Feed(next++);
    for (int k = 0; k < kBatch; ++k) {
      MScanStripe2D* stripe = road.Take();
      if (stripe == nullptr) {
        state.SkipWithError("no stripe came");
        break;
      }
      points += road.Convert(stripe);
      MPipeline::DeleteStripe(stripe);
      if (warm >= kWarmUp) ++stripes;
    }
  }
  counting = false;
  if (road.Errors() != 0) state.SkipWithError("the pipeline reported errors");
  state.SetItemsProcessed(points);
  state.counters["allocs_per_stripe"] =
      stripes > 0 ? static_cast<double>(allocations.load()) / stripes : 0.0;
}
BENCHMARK(BM_Road)->UseRealTime()->MinTime(2.0);

// The limit: the same points, one 3x4 transform applied to each in a plain loop.
void BM_PlainTransform(benchmark::State& state) {
  std::vector<MPoint3D> in;
  for (LONG i = 0; i < kBatch; ++i) {
    for (int p = 0; p < kPointsPerLine; ++p) {
      const double x = -40.0 + 80.0 * p / kPointsPerLine;
      in.emplace_back(x, 0.0, 150.0 + 10.0 * std::sin(0.01 * p));
    }
  }
  std::vector<MPoint3D> out(in.size());
  MTransform3D t = MTransform3D::RotationXYZ(0.3, 0.2, 0.1);
  t.SetTranslation(1.0, 2.0, 3.0);
  const double* m = t.GetData();
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i) {
      const MPoint3D& p = in[i];
      out[i] = MPoint3D(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                        m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                        m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}
BENCHMARK(BM_PlainTransform)->UseRealTime();

// The conversion alone, with velocity compensation, of the same lines as the road's.
void BM_Convert(benchmark::State& state) {
  MScanStripe2D stripe = Line(1);
  MPositionInfoScanning position;
  const LocaliserCycle cycle = CycleAt(1);
  MTransform3D mount;
  for (int i = 0; i < 3; ++i) {
    mount(i, 0) = cycle.mountPose.axisX[i];
    mount(i, 1) = cycle.mountPose.axisY[i];
    mount(i, 2) = cycle.mountPose.axisZ[i];
    mount(i, 3) = cycle.mountPose.position[i];
  }
  position.SetMachineLocation(mount, 0);
  position.SetLaserPlaneLocation(Multiply(mount, Qualification().GetChannelTransform(0)), 0);
  MQuaternion q;
  q.SetFromRotation(mount);
  position.SetDerivatives(MPoint3D(30.0, 40.0, 5.0), MPoint3D(1.0, 0.0, 0.0), q,
                          MQuaternion(0.0, 0.0, 0.0, 0.3), MQuaternion(), 0);
  stripe.SetPositionInfo(position);
  stripe.SetOriented(true);
  const MVelocityInfoVinta velocity = Velocity();
  MArray<MPoint3D> points;
  for (auto _ : state) {
    MConvertorScanStripe2DTo3D converter(&stripe, &velocity);
    benchmark::DoNotOptimize(converter.GetConvertedData(points, false, state.range(0) != 0));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPointsPerLine);
}
BENCHMARK(BM_Convert)->Arg(0)->Arg(1);

// From the AddCycle of position i + 1, which releases position i from the derivatives
// calculator, to stripe i in the FIFO, its line already waiting in the aligner.
void BM_CycleLatency(benchmark::State& state) {
  Road road;
  LONG next = 1;
  std::vector<double> samples;
  road.AddCycle(next);
  for (auto _ : state) {
    state.PauseTiming();
    road.AddLine(next);
    while (!road.LineTaken()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(500));  // the line reaches the aligner
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    road.AddCycle(next + 1);
    MScanStripe2D* stripe = road.Take();
    const auto end = std::chrono::steady_clock::now();
    state.PauseTiming();
    if (stripe == nullptr) {
      state.SkipWithError("no stripe came");
      break;
    }
    samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    if (stripe->GetTriggerNumber() != next) state.SkipWithError("out of order");
    MPipeline::DeleteStripe(stripe);
    ++next;
    state.ResumeTiming();
  }
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) {
    state.counters["p50_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
  }
}
BENCHMARK(BM_CycleLatency)->UseRealTime()->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
