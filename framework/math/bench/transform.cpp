// Transform of 1 M points: MTransform3D::Transform against a plain 3x4 multiply loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/math/mtransform.h"

namespace {

// Moves the same million points in place by one rotation and translation, once through the class
// and once by written-out arithmetic. Each round starts from the output of the round before.
constexpr int kPoints = 1000000;

std::vector<MPoint3D> MakePoints() {
  std::vector<MPoint3D> pts(kPoints);
  for (int i = 0; i < kPoints; ++i) pts[i] = MPoint3D(i * 1e-3, (i % 977) * 0.1, (i % 13) - 6.0);
  return pts;
}

void BM_TransformPoints(benchmark::State& state) {
  std::vector<MPoint3D> pts = MakePoints();
  MTransform3D t = MTransform3D::RotationXYZ(0.1, -0.2, 0.3);
  t.SetTranslation(1, 2, 3);
  for (auto _ : state) {
    for (MPoint3D& p : pts) t.Transform(p);
    // Makes the compiler treat the stored points as read, so it cannot drop the writes.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_Plain3x4Loop(benchmark::State& state) {
  std::vector<MPoint3D> pts = MakePoints();
  MTransform3D t = MTransform3D::RotationXYZ(0.1, -0.2, 0.3);
  t.SetTranslation(1, 2, 3);
  double m[12];
  // Takes the three rows in order, each with its translation part last, as m[3], m[7] and m[11].
  for (int i = 0; i < 12; ++i) m[i] = t.GetData()[i];
  for (auto _ : state) {
    for (MPoint3D& p : pts) {
      // The old coordinates are copied first, because p.x is overwritten before the other two rows
      // need it.
      const double x = p.x, y = p.y, z = p.z;
      p.x = m[0] * x + m[1] * y + m[2] * z + m[3];
      p.y = m[4] * x + m[5] * y + m[6] * z + m[7];
      p.z = m[8] * x + m[9] * y + m[10] * z + m[11];
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

BENCHMARK(BM_TransformPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain3x4Loop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
