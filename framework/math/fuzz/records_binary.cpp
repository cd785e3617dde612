// The binary readers of the geometry records on arbitrary bytes: points, boxes, quadrilaterals,
// transforms (rigid and affine), quaternions, lines, planes, spheres, B-splines and statistics.
// The first byte chooses the record; what reads writes back to the same bytes (see
// fuzz_records.h), and a B-spline that reads is evaluated across its knots.
#include <cstddef>
#include <cstdint>

#include "framework/filers/fuzz/fuzz_records.h"
#include "framework/math/mbox.h"
#include "framework/math/mbspline.h"
#include "framework/math/mline.h"
#include "framework/math/mplane.h"
#include "framework/math/mpoint.h"
#include "framework/math/mquad.h"
#include "framework/math/mquaternion.h"
#include "framework/math/msphere.h"
#include "framework/math/mstatistics.h"
#include "framework/math/mtransform.h"
#include "framework/math/mtransformaffine.h"

using fuzz_records::BinaryRecord;

namespace {

// Every basis function and its derivatives at each knot and half-way between knots.
void EvaluateAcrossKnots(const MBSpline& spline) {
  MDoubleArray values, first, second;
  int firstIndex = 0;
  for (int i = 0; i < spline.GetKnotCount(); ++i) {
    const double at[] = {spline.GetKnot(i),
                         i + 1 < spline.GetKnotCount()
                             ? spline.GetKnot(i) / 2 + spline.GetKnot(i + 1) / 2
                             : spline.GetKnot(i)};
    for (double u : at) {
      spline.AllBasisWithDerivatives(u, values, first, second);
      spline.NonZeroBasis(u, firstIndex, values);
    }
  }
}

void BSpline(const std::uint8_t* data, std::size_t size) {
  BinaryRecord<MBSpline>(data, size);
  MBSpline spline;
  fuzz_records::MemoryReader in(data, size);
  MFiler filer(&in, nullptr);
  if (spline.ReadBinary(filer)) EvaluateAcrossKnots(spline);
}

// The order is that of the seed corpus: append, never reorder.
const fuzz_records::RecordReader kReaders[] = {
    BinaryRecord<MPoint2D>,
    BinaryRecord<MPoint3D>,
    BinaryRecord<MBoundingBox2D>,
    BinaryRecord<MQuadrilateral2D>,
    BinaryRecord<MTransform3D>,
    BinaryRecord<MAffineTransform3D>,
    BinaryRecord<MQuaternion>,
    BinaryRecord<MLine2D>,
    BinaryRecord<MPlane>,
    BinaryRecord<MSphere>,
    BSpline,
    BinaryRecord<MStatistics>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_records::RunRecordReader(kReaders, data, size);
  return 0;
}
