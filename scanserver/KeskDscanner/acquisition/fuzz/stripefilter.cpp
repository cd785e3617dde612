// The per-channel stripe filter on streams of stripes with any numbering, points and settings:
// every stripe given comes out once, in order, and no point is moved by NoiseLevel or more.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mprofilefilter3d.h"

namespace {

// Byte gives 0 past the end, so More is what stops the stream: without it a short input would be
// padded with stripes made of zeros up to the limit of 40.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  bool More() const { return at < size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  MSpeckle3DSettings settings;
  settings.Enable = true;
  settings.WindowSizeSmooth = in.Byte() % 24;
  settings.WindowSizeC0 = in.Byte() % 12;
  settings.WindowSizeC1 = in.Byte() % 12;
  settings.Degree = in.Byte() % 3;
  // From 0 to just under 4. At 0 no finite point may move at all, which the equality test in take
  // allows for.
  settings.NoiseLevel = in.Byte() / 64.0;
  settings.C0Gap = in.Byte() / 32.0;
  settings.C1Gap = in.Byte() / 32.0;
  static MSpeckleFilter3D filter;  // the history is large: one filter, configured per input
  filter.Configure(settings);
  filter.SetFrameNumberStep(1 + in.Byte() % 3);

  std::vector<std::vector<double>> given;
  std::vector<LONG> numbers;
  std::vector<LONG> out;
  LONG number = in.Byte() % 4 - 1;
  // Checks one released stripe against what was given. Entry k of given, numbers and out belongs
  // to the same stripe, so the count released so far tells which stripe must come next.
  auto take = [&](std::unique_ptr<MScanStripePixel>& stripe) {
    const LONG n = stripe->GetImageNumber();
    const std::size_t k = out.size();
    if (k >= numbers.size() || numbers[k] != n) std::abort();
    const MArray<MScanPixel>& p = stripe->GetPixels();
    if (p.GetSize() != static_cast<int>(given[k].size())) std::abort();
    for (int i = 0; i < p.GetSize(); ++i) {
      const double before = given[k][i];
      const double after = p[i].GetCoordinate().y;
      // With NoiseLevel 1.0 a move of 0.99 passes and one of 1.0 aborts. A finite point that
      // became NaN aborts too, as both comparisons are then false; points given as NaN are exempt.
      if (std::isfinite(before) && !(std::fabs(after - before) < settings.NoiseLevel || after == before)) std::abort();
    }
    out.push_back(n);
  };
  for (int s = 0; s < 40 && in.More(); ++s) {
    // A step of 0 repeats the previous number; larger steps leave gaps.
    number += in.Byte() % 5;
    auto stripe = std::make_unique<MScanStripePixel>();
    stripe->SetImageNumber(number);
    const int points = in.Byte() % 40;
    double x = in.Byte() * 5.0 - 20.0;
    given.emplace_back();
    for (int i = 0; i < points; ++i) {
      const uint8_t b = in.Byte();
      // A step of 0 puts two points at the same x.
      x += b % 3;
      double y = 100.0 + (b % 17) / 8.0;
      if (b == 255) y = NAN;
      // The points after this one stay at 1e300 as well, since adding 1 or 2 is lost in rounding.
      if (b == 254) x = 1e300;
      MScanPixel p;
      p.SetCoordinate(MPoint2D(x, y));
      stripe->GetPixels().Add(p);
      given.back().push_back(y);
    }
    // Recorded before the call, because the filter may release this very stripe at once and take
    // looks it up.
    numbers.push_back(number);
    std::unique_ptr<MScanStripePixel> released;
    const int code = filter.FilterStripe(released, std::move(stripe));
    if (code == MSpeckleFilter3D::Released) take(released);
    else if (code != MSpeckleFilter3D::Filling) std::abort();
  }
  // A null stripe asks for what is still held back. The filter outlives this input, so stripes
  // left in it would come out during the next one and fail its order check.
  for (int guard = 0; guard < 1000; ++guard) {
    std::unique_ptr<MScanStripePixel> released;
    const int code = filter.FilterStripe(released, nullptr);
    if (code == MSpeckleFilter3D::Empty) break;
    if (code != MSpeckleFilter3D::Released) std::abort();
    take(released);
  }
  // Finds lost stripes; take notices only wrong or surplus ones.
  if (out.size() != numbers.size()) std::abort();
  return 0;
}
