// Reads arbitrary bytes as a scan image through the memory-block reader, then uses what was
// read: every logical pixel and column of the view, the chunks, the window origin, and a
// second write and read that must give the same bytes. An inconsistent image shows as a
// crash or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/math/marray.h"
#include "framework/scandata/mscanimage.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::uint8_t> Written(const MScanImage& image) {
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  Require(image.WriteBinary(counting));
  std::vector<std::uint8_t> bytes(counter.GetCount());
  IOutFilerStreamBinary writer(bytes.data(), bytes.size());
  MFiler filer(nullptr, &writer);
  Require(image.WriteBinary(filer));
  return bytes;
}

void Use(MScanImage& scan) {
  const MImage& image = scan.Image;
  Require(image.IsConsistent());
  unsigned sum = 0;
  MArray<BYTE> column;
  for (int c = 0; c < image.GetColumns(); ++c) {
    Require(image.GetColumn(column, c) == image.GetRows());
    for (int r = 0; r < image.GetRows(); ++r) sum += image.GetPixel(r, c) + column[r];
  }
  int first = 0, last = 0, chunkColumn = 0;
  for (int i = 0; scan.GetChunk(i, &first, &last, &chunkColumn); ++i) {
    sum += static_cast<unsigned>(first) + static_cast<unsigned>(last) +
           static_cast<unsigned>(chunkColumn);
  }
  int u = 0, v = 0;
  scan.GetWindowOrigin(&u, &v);
  for (int i = 0; i < scan.EALPValues.GetSize(); ++i) sum += scan.EALPValues[i];
  volatile unsigned sink = sum + u + v;
  (void)sink;

  const std::vector<std::uint8_t> bytes = Written(scan);
  MScanImage again;
  IInFilerStreamBinary reader(bytes.data(), bytes.size());
  MFiler filer(&reader, nullptr);
  Require(again.ReadBinary(filer));
  Require(Written(again) == bytes);

  // The view operations on the image that was read.
  MImage copy(image);
  copy.Fill(1);
  copy.FlipHorizontal();
  copy.FlipVertical();
  copy.Invert();
  MImage normal;
  image.CopyNormalizedInto(normal);
  copy.Transpose();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  MScanImage scan;
  IInFilerStreamBinary reader(data, size);
  MFiler filer(&reader, nullptr);
  if (scan.ReadBinary(filer)) Use(scan);
  return 0;
}
