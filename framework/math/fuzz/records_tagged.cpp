// The tagged readers of the geometry records on an arbitrary tagged XML document (the record
// under the tag "R"): points, boxes, quadrilaterals, transforms (rigid and affine),
// quaternions, B-splines and statistics. The first byte chooses the record; what reads writes
// back to the same document (see fuzz_records.h).
#include <cstddef>
#include <cstdint>

#include "framework/filers/fuzz/fuzz_records.h"
#include "framework/math/mbox.h"
#include "framework/math/mbspline.h"
#include "framework/math/mpoint.h"
#include "framework/math/mquad.h"
#include "framework/math/mquaternion.h"
#include "framework/math/mstatistics.h"
#include "framework/math/mtransform.h"
#include "framework/math/mtransformaffine.h"

using fuzz_records::TaggedRecord;

namespace {

// The order is that of the seed corpus: append, never reorder.
const fuzz_records::RecordReader kReaders[] = {
    TaggedRecord<MPoint2D>,
    TaggedRecord<MPoint3D>,
    TaggedRecord<MBoundingBox2D>,
    TaggedRecord<MQuadrilateral2D>,
    TaggedRecord<MTransform3D>,
    TaggedRecord<MAffineTransform3D>,
    TaggedRecord<MQuaternion>,
    TaggedRecord<MBSpline>,
    TaggedRecord<MStatistics>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_records::RunRecordReader(kReaders, data, size);
  return 0;
}
