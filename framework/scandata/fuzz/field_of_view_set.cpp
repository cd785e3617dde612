// Reads arbitrary bytes as a set of fields of view through the memory-block reader, then uses
// what was read: every element's range and tests, the overall box, and a second write and read
// that must give the same bytes. An inconsistent set shows as a crash or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/scandata/mfieldofviewset.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::uint8_t> Written(const MFieldOfViewSet& set) {
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  Require(set.WriteBinary(counting));
  std::vector<std::uint8_t> bytes(counter.GetCount());
  IOutFilerStreamBinary writer(bytes.data(), bytes.size());
  MFiler filer(nullptr, &writer);
  Require(set.WriteBinary(filer));
  return bytes;
}

void Use(const MFieldOfViewSet& set) {
  double sum = 0.0;
  const MPoint2D probe(0.0, 100.0);
  for (int i = 0; i < set.GetSize(); ++i) {
    const MFieldOfView& fov = set.GetAt(i);
    double minX = 0.0, maxX = 0.0, minZ = 0.0, maxZ = 0.0;
    fov.GetRange(minX, maxX, minZ, maxZ);
    sum += minX + maxX + minZ + maxZ + fov.GetWidth() + fov.GetName().GetLength();
    sum += (fov.Contains(probe) ? 1.0 : 0.0) + (fov.ContainsZ(probe) ? 1.0 : 0.0);
  }
  const MBoundingBox2D box = set.GetBoundingBox();
  sum += box.Min.x + box.Max.y;
  volatile double sink = sum;
  (void)sink;

  const std::vector<std::uint8_t> bytes = Written(set);
  MFieldOfViewSet again;
  IInFilerStreamBinary reader(bytes.data(), bytes.size());
  MFiler filer(&reader, nullptr);
  Require(again.ReadBinary(filer));
  Require(again.GetSize() == set.GetSize());
  Require(Written(again) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MFieldOfViewSet set;
  IInFilerStreamBinary reader(data, size);
  MFiler filer(&reader, nullptr);
  if (set.ReadBinary(filer)) Use(set);
  return 0;
}
