// The spline fit of the legacy calibration conversion at its real size: 52,942 pixel pairs
// (every 5th pixel of a 1280 x 1030 box) and 11 x 11 controls, as MCalibratorUpdateNurbs runs
// it (assembly, one SVD-based least-squares solve of two right-hand sides, the reports), against
// a direct DGELSD call on the same matrix and right-hand sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/math/lapack.h"
#include "framework/scandata/mcalibratorupdatenurbs.h"
#include "framework/scandata/tests/support/calibgrid_affine.h"

namespace {

using calibgrid_test::PlaneOf;
using calibgrid_test::TestPerspective;

// The sampling loops, the map's UV field of view and the direct assembly all use this box. They
// must agree, or the two benchmarks would no longer solve the same system.
constexpr double kMinU = -640.0, kMaxU = 640.0, kMinV = 100.0, kMaxV = 1130.0;

struct Pairs {
  MArray<MPoint2D> sensor;
  MArray<MPoint3D> known;
};

// Known positions off the plane points by a smooth correction of a few micrometres.
const Pairs& LegacyPairs() {
  // Built on the first call and then shared, so neither benchmark builds it inside its timed loop.
  // Steps of 5 hit both ends exactly: 257 values of u times 207 of v, 53,199 pairs.
  static const Pairs pairs = [] {
    Pairs p;
    p.sensor.SetGrowBy(10000);
    p.known.SetGrowBy(10000);
    for (double u = kMinU; u <= kMaxU; u += 5.0) {
      for (double v = kMinV; v <= kMaxV; v += 5.0) {
        const MPoint2D plane = PlaneOf(MPoint2D(u, v));
        // At the corner u = 640, v = 1130 both s and t are 1, so x moves by 0.004 sin 3 = 0.00056
        // and z by -0.003 cos 2 = +0.00125.
        const double s = (u - kMinU) / (kMaxU - kMinU), t = (v - kMinV) / (kMaxV - kMinV);
        p.sensor.Add(MPoint2D(u, v));
        p.known.Add(MPoint3D(plane.x + 0.004 * std::sin(3.0 * s) * t, 3.0,
                             plane.y - 0.003 * std::cos(2.0 * t) * s));
      }
    }
    return p;
  }();
  return pairs;
}

MCalibrationMap LegacyMap() {
  MCalibrationMap map;
  map.SetPerspective(TestPerspective());
  map.SetFieldOfViewUV(kMinU, kMinV, kMaxU, kMaxV);
  map.SetXZMapping(MMapping2D(9, 9));
  return map;
}

void BM_LegacyFit(benchmark::State& state) {
  const Pairs& pairs = LegacyPairs();
  double first = 0.0;
  for (auto _ : state) {
    // A new calibrator and map in each pass make every run start from the same state; setting them
    // up is part of the measured time.
    MCalibratorUpdateNurbs calibrator;
    calibrator.SetMap(LegacyMap());
    calibrator.SetPoints(pairs.sensor, pairs.known);
    if (calibrator.Run() != 0) state.SkipWithError("fit failed");
    first = calibrator.GetMap().GetXZMapping().GetControlPoints()[0].x;
  }
  benchmark::DoNotOptimize(first);
  state.counters["pairs"] = pairs.sensor.GetSize();
}

// The same system, assembled once: each iteration copies it (DGELSD destroys its input) and
// solves it.
void BM_DirectDgelsd(benchmark::State& state) {
  const Pairs& pairs = LegacyPairs();
  const MCalibrationMap map = LegacyMap();
  const MMapping2D& xz = map.GetXZMapping();
  const int kU = xz.GetUSpline().GetOrder(), kV = xz.GetVSpline().GetOrder();
  const int nU = xz.GetUSpline().GetControlPointCount(), nV = xz.GetVSpline().GetControlPointCount();
  const int m = pairs.sensor.GetSize(), n = nU * nV, nrhs = 2;
  // Column-major, one column per control. The zero fill matters: the assembly writes just the kU x
  // kV controls active at each pixel.
  std::vector<double> a(static_cast<std::size_t>(m) * n), b(static_cast<std::size_t>(m) * nrhs);
  const MPerspective perspective = TestPerspective();
  std::vector<double> bu(kU), bv(kV);
  for (int r = 0; r < m; ++r) {
    const MPoint2D st((pairs.sensor[r].x - kMinU) / (kMaxU - kMinU),
                      (pairs.sensor[r].y - kMinV) / (kMaxV - kMinV));
    const int sU = mmapping::FindSpan(xz.GetUSpline(), st.x);
    const int sV = mmapping::FindSpan(xz.GetVSpline(), st.y);
    xz.GetUSpline().ComputeBasisFunctions(bu.data(), st.x, sU, 0);
    xz.GetVSpline().ComputeBasisFunctions(bv.data(), st.y, sV, 0);
    for (int i = 0; i < kU; ++i) {
      for (int j = 0; j < kV; ++j) {
        // Control (i, j) of the whole net is column i + nU * j. The matrix and the right-hand side
        // (plane minus known) both carry a flipped sign, so the solution is the correction to add:
        // plane 10, known 10.004 and equal controls c give -c = -0.004, c = 0.004.
        a[r + static_cast<std::size_t>(m) * ((sU - kU + i) + nU * (sV - kV + j))] = -bu[i] * bv[j];
      }
    }
    MPoint3D p;
    perspective.PixelToPoint(pairs.sensor[r], p);
    b[r] = p.x - pairs.known[r].x;
    b[r + static_cast<std::size_t>(m)] = p.z - pairs.known[r].z;
  }
  std::vector<double> copyA(a.size()), copyB(b.size()), s(n);
  const double rcond = 1.0 / 10000.0;
  // lwork = -1 turns the first call into a size query: nothing is solved, and the work lengths
  // come back in workSize and iworkSize.
  int rank = 0, info = 0, lwork = -1, iworkSize = 0;
  double workSize = 0.0;
  dgelsd_(&m, &n, &nrhs, copyA.data(), &m, copyB.data(), &m, s.data(), &rcond, &rank, &workSize,
          &lwork, &iworkSize, &info);
  lwork = static_cast<int>(workSize);
  std::vector<double> work(lwork);
  std::vector<int> iwork(std::max(iworkSize, 1));
  for (auto _ : state) {
    // DGELSD also overwrites the right-hand sides with the solution, so both are restored before
    // each solve; the copying is timed with it.
    std::copy(a.begin(), a.end(), copyA.begin());
    std::copy(b.begin(), b.end(), copyB.begin());
    dgelsd_(&m, &n, &nrhs, copyA.data(), &m, copyB.data(), &m, s.data(), &rcond, &rank,
            work.data(), &lwork, iwork.data(), &info);
    if (info != 0) state.SkipWithError("dgelsd failed");
    benchmark::DoNotOptimize(copyB.data());
  }
}

BENCHMARK(BM_LegacyFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectDgelsd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
