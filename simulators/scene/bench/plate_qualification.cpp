// The plate qualification on the scene's plate: each measuring step's chain of stripe filters
// (built as the steps build them, with the default tolerances) on the step's stripes, against a
// plain copy of the same stripe; and the plate fitter's Fit on the nine lines, against the nine
// bare DGESVD calls its iterations make on matrices of its Jacobians' sizes. Fit reports the
// process's peak resident size after its runs (sizes run from small to large).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <random>
#include <memory>
#include <vector>

#include "api/QuorinApi/platequalification/mfilterchain.h"
#include "api/QuorinApi/platequalification/mfilterstripecoverage.h"
#include "api/QuorinApi/platequalification/mfilterstripeline.h"
#include "api/QuorinApi/platequalification/mfilterstripelocaliser.h"
#include "api/QuorinApi/platequalification/mfilterstripemotion.h"
#include "api/QuorinApi/platequalification/mfitterqualificationplate.h"
#include "api/QuorinApi/platequalification/mqualificationtolerances.h"
#include "framework/math/lapack.h"
#include "simulators/scene/scene_plate_data.h"

namespace {

constexpr DWORD kEndStop = 0x80212500;

// Built on the first call and kept until the process exits, so the stripe benchmarks and the fit
// data all work on the same plate.
const scene::PlateScene& Plate() {
  static const scene::PlateScene plate;
  return plate;
}

// The generator is seeded anew on each call, so equal arguments give the same stripes, noise
// included. BM_FilterChain and BM_StripeCopy depend on this to run over the same data.
std::vector<MScanStripe2D> StepStripes(int step, int rays) {
  scene::PlateStripeOptions options;
  options.rays = rays;
  std::mt19937 random(1);
  std::vector<MScanStripe2D> stripes;
  for (double t : Plate().StripeTimes(step)) {
    stripes.push_back(scene::PlateStripe(Plate(), step, t, options, random));
  }
  return stripes;
}

// Compares directions of travel only, since speed is divided out: 0 when the moves share a
// positive component, 1 otherwise. Velocities (3,0,0) and (0,2,0) have dot product 0 and so give
// 1. A zero velocity is left unnormalised, which avoids dividing by its zero length, and also
// gives 1.
double OppositeMoves(const MScanStripe2D& stored, const MScanStripe2D& stripe) {
  MPoint3D a = stored.GetPositionInfo().GetVelocity(), b = stripe.GetPositionInfo().GetVelocity();
  if (a.Norm() != 0) a.Normalize();
  if (b.Norm() != 0) b.Normalize();
  return a.Dot(b) > 0 ? 0.0 : 1.0;
}

// A step's filters in its chain's order.
struct StepChain {
  // Owns the filters, while the chain is handed raw pointers to them. Holding them by unique_ptr
  // keeps those addresses valid when the vector grows. Being declared before the chain, the
  // filters are also destroyed after it.
  std::vector<std::unique_ptr<MFilterStripe>> filters;
  MFilterChain chain;

  // Filters join the chain in the order of the calls. The typed pointer returned lets the caller
  // configure a filter further, as Build does with the tilt reference; it stays valid as long as
  // this StepChain keeps the filter.
  template <class F, class... Args>
  F* Add(Args&&... args) {
    filters.push_back(std::make_unique<F>(std::forward<Args>(args)...));
    chain.Add(filters.back().get());
    return static_cast<F*>(filters.back().get());
  }
};

// The values index kStepOf and bound the loop in ChainArgs, so they must stay contiguous from 0
// and in the same order as that table.
enum Family { kSide, kPlane, kOrientation, kVelocity };

// Appends to whatever the chain already holds, so it expects an empty StepChain and one call for
// each.
void Build(Family family, StepChain& c) {
  const MQualificationTolerances t;
  // The plane and orientation chains share these movement tolerances and differ only in the two
  // codes they pass.
  const auto straightness = [&](DWORD line, DWORD orientation) {
    c.Add<MFilterStripeMoveStraightness>(line, orientation, t.MoveFilterHistorySize,
                                         t.MoveFilterHistorySeparation_mm,
                                         t.MoveFilterMaximumDeviationFromLine_mm,
                                         t.MoveFilterOrientationTolerance);
  };
  switch (family) {
    case kSide:
      c.Add<MFilterStripeSingleLocaliserStatus>(156, kEndStop);
      c.Add<MFilterStripeLocaliserPosition>(157);
      c.Add<MFilterStripeMinNumPoints>(115, 120);
      c.Add<MFilterStripeStraightness>(180, t.RequiredStraightness);
      c.Add<MFilterStripeMoveMaxSpeed>(114, t.MaximumSpeed);
      c.Add<MFilterStripeOrientationInFov>(165, 0.0, t.FovCoverageAngleTolerance);
      c.Add<MFilterStripePositionInFov>(152, nullptr, MPoint2D(0, 0), t.FovPositionToleranceSide);
      c.Add<MFilterStripeFovCoverage>(nullptr, t.FovCoverageAngleTolerance, 1, 10, nullptr);
      break;
    case kPlane:
      c.Add<MFilterStripeSingleLocaliserStatus>(156, kEndStop);
      c.Add<MFilterStripeLocaliserPosition>(157);
      c.Add<MFilterStripeMinNumPoints>(115, 120);
      c.Add<MFilterStripeStraightness>(180, t.RequiredStraightness);
      c.Add<MFilterStripePositionInFov>(152, nullptr, MPoint2D(0, 0), t.FovPositionTolerancePlane);
      c.Add<MFilterStripeOrientationInFov>(165, 0.0, t.FovCoverageAngleTolerance);
      straightness(161, 163);
      c.Add<MFilterStripeMoveMaxSpeed>(114, t.MaximumSpeed);
      c.Add<MFilterStripePlateCoverage>(nullptr, t.RequiredMovementLength_mm, 10);
      break;
    case kOrientation: {
      // The four outer bounds are the ends of double's finite range, so only the pair from -90 to
      // 90 restricts finite values.
      c.Add<MFilterClipBox>(0, -90.0, 90.0, -1.7976931348623157e308, 1.7976931348623157e308,
                            -1.7976931348623157e308, 1.7976931348623157e308);
      c.Add<MFilterStripeSingleLocaliserStatus>(156, kEndStop);
      c.Add<MFilterStripeLocaliserPosition>(157);
      auto* tilt = c.Add<MFilterStripeLocaliserOrientation>(153, M_PI / 4,
                                                            t.TiltRotationAngleTolerance);
      // The tilt of pi/4 is set against the pose of the plane step's first stripe. Only its
      // machine location is read, so three rays are enough.
      MQuaternion reference;
      reference.SetFromRotation(StepStripes(2, 3)[0].GetPositionInfo().GetMachineLocation());
      tilt->SetReference(reference, MPoint3D(1, 0, 0));
      c.Add<MFilterStripeMinNumPoints>(115, 120);
      c.Add<MFilterStripeStraightness>(180, t.RequiredStraightness);
      c.Add<MFilterStripeOrientationInFov>(165, 0.0, t.FovCoverageAngleTolerance);
      straightness(162, 164);
      c.Add<MFilterStripeMoveMaxSpeed>(114, t.MaximumSpeed);
      c.Add<MFilterStripeFovCoverage>(nullptr, 0.0, 10, 1, nullptr);
      break;
    }
    case kVelocity:
      c.Add<MFilterStripeSingleLocaliserStatus>(156, kEndStop);
      c.Add<MFilterStripeLocaliserPosition>(157);
      c.Add<MFilterStripeMinNumPoints>(115, 120);
      c.Add<MFilterStripeStraightness>(180, t.RequiredStraightness);
      c.Add<MFilterStripeMoveMinSpeed>(113, t.MinimumVelocity);
      c.Add<MFilterStripeMoveMaxSpeed>(114, t.MaximumVelocity);
      c.Add<MFilterStripeOrientationInFov>(165, 0.0, t.FovAngleToleranceVelocity);
      // The comparison function makes this coverage depend on the direction of travel; the side
      // and orientation chains pass null in its place.
      c.Add<MFilterStripeFovCoverage>(nullptr, 0.0, 10, 2, &OppositeMoves);
      break;
  }
}

// Indexed by Family: kSide takes step 0, kPlane 2, kOrientation 4 and kVelocity 8.
constexpr int kStepOf[] = {0, 2, 4, 8};

void BM_FilterChain(benchmark::State& state) {
  const Family family = static_cast<Family>(state.range(0));
  const std::vector<MScanStripe2D> stripes =
      StepStripes(kStepOf[family], static_cast<int>(state.range(1)));
  // Built once, outside the timed loop, so any state the filters keep carries over from one
  // iteration to the next, also where the index wraps from the last stripe to the first.
  StepChain c;
  Build(family, c);
  MScanStripe2D stripe;
  size_t i = 0;
  int accepted = 0;
  for (auto _ : state) {
    // RunFilter takes the stripe by non-const reference, so each iteration works on a fresh copy
    // and leaves the source stripes as they were. The copy is timed too; BM_StripeCopy with the
    // same arguments shows its share.
    stripe = stripes[i++ % stripes.size()];
    DWORD code = 0;
    bool ok = false;
    c.chain.RunFilter(stripe, code, ok);
    accepted += ok ? 1 : 0;
    benchmark::DoNotOptimize(code);
  }
  // A total over the whole run, not a share, so it has to be read against the iteration count.
  state.counters["accepted"] = accepted;
  state.counters["points"] = stripes[0].GetSize();
}

void BM_StripeCopy(benchmark::State& state) {
  const std::vector<MScanStripe2D> stripes =
      StepStripes(kStepOf[state.range(0)], static_cast<int>(state.range(1)));
  MScanStripe2D stripe;
  size_t i = 0;
  for (auto _ : state) {
    stripe = stripes[i++ % stripes.size()];
    benchmark::DoNotOptimize(stripe.GetSize());
  }
}

void ChainArgs(benchmark::internal::Benchmark* b) {
  for (int family = kSide; family <= kVelocity; ++family) {
    for (int rays : {640, 1280, 2000}) b->Args({family, rays});
  }
}

// The first call for a ray count fills the data and later calls reuse it. Callers fetch it before
// their timed loops, which keeps the filling out of the measurement. Entries are never removed, so
// the returned reference stays valid.
const MPlateQualificationData& Lines(int rays) {
  static std::map<int, std::unique_ptr<MPlateQualificationData>> cache;
  auto& data = cache[rays];
  if (!data) {
    data = std::make_unique<MPlateQualificationData>();
    scene::PlateStripeOptions options;
    options.rays = rays;
    scene::FillPlateData(Plate(), options, *data);
  }
  return *data;
}

// Linux gives ru_maxrss in kibibytes, so 204800 becomes 200. It is a high-water mark that never
// falls: a small size run after a large one would report the large one's peak.
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_Fit(benchmark::State& state) {
  const MPlateQualificationData& data = Lines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new fitter for each iteration keeps results from carrying over, and puts its construction
    // and loading inside the measured time. Fit runs only if loading succeeded, and returns 0 on
    // success.
    MFitterQualificationPlate fitter;
    if (!fitter.LoadMeasurements(data, data.GetPlateWidth()) || fitter.Fit() != 0) {
      state.SkipWithError("fit failed");
    }
  }
  state.counters["peak_MB"] = PeakMegabytes();
}

// One DGESVD of a rows x columns matrix, thin U and V as the least-squares solver asks, with
// the work area DGESVD asks for (optimal) or the least it accepts (as the framework's
// decomposition gives it, which keeps DGESVD from reducing a tall matrix by QR first).
void Dgesvd(std::vector<double>& a, int rows, int columns, bool optimal,
            std::vector<double>& work) {
  const int k = std::min(rows, columns);
  std::vector<double> s(k), u(static_cast<size_t>(rows) * k), vt(static_cast<size_t>(columns) * columns);
  const char job = 'S';
  int lwork = -1, info = 0;
  double size = 0;
  // With lwork at -1 this call only computes the best work size and stores it in size; no
  // decomposition takes place. The two trailing ones are the hidden Fortran lengths of the two job
  // characters.
  dgesvd_(&job, &job, &rows, &columns, a.data(), &rows, s.data(), u.data(), &rows, vt.data(),
          &columns, &size, &lwork, &info, 1, 1);
  // For 5000 x 14, k is 14 and the larger term is 3 * 14 + 5000 = 5042, which gives 3 * 5042 + 1 =
  // 15127 doubles.
  lwork = optimal ? static_cast<int>(size)
                  : 3 * std::max(3 * k + std::max(rows, columns), 5 * k) + 1;
  work.resize(lwork);
  dgesvd_(&job, &job, &rows, &columns, a.data(), &rows, s.data(), u.data(), &rows, vt.data(),
          &columns, work.data(), &lwork, &info, 1, 1);
}

void BM_NineDgesvd(benchmark::State& state) {
  const MPlateQualificationData& data = Lines(static_cast<int>(state.range(0)));
  int top = 0, all = 0;
  for (int line = 0; line < 9; ++line) {
    for (int k = 0; k < data.GetStripeCount(line); ++k) {
      all += data.GetPointCount(line, k);
      if (line >= 2) top += data.GetPointCount(line, k);
    }
  }
  std::mt19937 random(5);
  std::uniform_real_distribution<double> uniform(-1, 1);
  // Sized for the larger matrix; since top never exceeds all, the smaller one can take its values
  // from the front.
  std::vector<double> source(static_cast<size_t>(all) * 16), a, work;
  for (double& v : source) v = uniform(random);
  for (auto _ : state) {
    for (int i = 0; i < 9; ++i) {
      // Five calls on top x 14, then four on all x 16. With 1000 points a line that is 7000 x 14
      // and 9000 x 16.
      const int rows = i < 5 ? top : all, columns = i < 5 ? 14 : 16;
      // DGESVD overwrites its input, so the matrix is refilled before each call, within the timed
      // loop.
      a.assign(source.begin(), source.begin() + static_cast<size_t>(rows) * columns);
      Dgesvd(a, rows, columns, state.range(1) != 0, work);
    }
    benchmark::DoNotOptimize(a.data());
  }
}

// Needs at least one value. The library computes such statistics over repetitions, so "min"
// appears only when a benchmark is repeated.
double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK(BM_FilterChain)->Apply(ChainArgs)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_StripeCopy)->Apply(ChainArgs)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_Fit)->Arg(500)->Arg(1280)->Arg(2000)->Unit(benchmark::kMillisecond);
// Second argument: 1 the optimal work area, 0 the framework's.
BENCHMARK(BM_NineDgesvd)
    ->ArgsProduct({{500, 1280, 2000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
