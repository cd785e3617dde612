// Reads arbitrary bytes as a grid calibration map through the memory-block reader, then uses
// what was read: the forward and inverse converters built over it with a fixed perspective,
// pixels, nodes and a region of points converted, and a second write and read that must give
// the same bytes. An inconsistent grid shows as a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/math/marray.h"
#include "framework/scandata/mcalibrationgridevaluator.h"
#include "framework/scandata/mcalibrationmapgrid.h"
#include "framework/scandata/mplaneprojection.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::uint8_t> Written(const MCalibrationMapGrid& grid) {
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  Require(grid.WriteBinary(counting));
  std::vector<std::uint8_t> bytes(counter.GetCount());
  IOutFilerStreamBinary writer(bytes.data(), bytes.size());
  MFiler filer(nullptr, &writer);
  Require(grid.WriteBinary(filer));
  return bytes;
}

// Plane point (x, z) = (10 u / v, 200 / v).
MPerspective Perspective() {
  MPerspective p;
  p.SetElement(0, 0, 10.0);
  p.SetElement(2, 2, 200.0);
  p.SetElement(3, 1, 1.0);
  return p;
}

void Convert(const MPerspective& perspective, const MCalibrationMapGrid& grid) {
  double sum = 0.0;
  for (int fov : {0, grid.GetFieldOfViewSet().GetSize()}) {
    MCalibrationGridEvaluator forward(&perspective, &grid, fov);
    if (!forward.Build()) continue;
    MCalibrationGridInverse inverse(&perspective, &grid);
    const MGridLines& nodes = grid.GetGrid();
    for (int i = 0; i < nodes.GetSize(); i += 1 + nodes.GetSize() / 4) {
      const MGridLine& line = nodes.GetAt(i);
      for (int j = 0; j < line.GetSize(); j += 1 + line.GetSize() / 4) {
        MPoint2D p = line[j];
        if (forward.Locate(p)) sum += p.x + p.y;
      }
    }
    MArray<MPoint2D> pixels;
    for (double u : {-50.0, 0.0, 13.7, 50.0}) {
      for (double v : {20.0, 30.0, 40.0}) pixels.Add(MPoint2D(u, v));
    }
    for (int mode = 0; mode <= 2; ++mode) {
      for (int k = 0; k < pixels.GetSize(); ++k) {
        MPoint3D out;
        if (!forward.Convert(pixels[k], out, 20.0, mode)) continue;
        MPoint2D back(out.x, out.z);
        if (inverse.Invert(back)) sum += back.x + back.y;
      }
      MArray<MPoint3D> points;
      sum += forward.ConvertPoints(pixels, points, mode);
    }
  }
  volatile double sink = sum;
  (void)sink;
}

void Use(const MCalibrationMapGrid& grid) {
  double sum = grid.GetPointCount() + grid.GetStepX() + grid.GetSigma();
  sum += grid.GetFieldOfViewBox().Max.x + grid.GetTemperatureCompensation().GetReferenceTemperature();
  MQuadrilateral2D corners;
  if (grid.GetCorners(corners)) sum += 1.0;
  volatile double sink = sum;
  (void)sink;

  Convert(Perspective(), grid);

  const std::vector<std::uint8_t> bytes = Written(grid);
  MCalibrationMapGrid again;
  IInFilerStreamBinary reader(bytes.data(), bytes.size());
  MFiler filer(&reader, nullptr);
  Require(again.ReadBinary(filer));
  Require(Written(again) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MCalibrationMapGrid grid;
  IInFilerStreamBinary reader(data, size);
  MFiler filer(&reader, nullptr);
  if (grid.ReadBinary(filer)) Use(grid);
  return 0;
}
