// The scan stripe binary reader on arbitrary bytes; what it accepts is used and written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mscanstripepixel.h"

namespace {

// Runs WriteBinary twice: against a counter to size the buffer, then into that buffer. The second
// pass must finish exactly at its end, so both filers have to agree on the length.
std::vector<std::uint8_t> Write(const MScanStripe2D& s) {
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  if (!s.WriteBinary(counting)) std::abort();
  std::vector<std::uint8_t> bytes(counter.GetCount());
  IOutFilerStreamBinary out(bytes.data(), bytes.size());
  MFiler filer(nullptr, &out);
  if (!s.WriteBinary(filer) || out.GetPosition() != bytes.size()) std::abort();
  return bytes;
}

void Use(MScanStripe2D& s) {
  const int n = s.GetSize();
  // Three doubles per point, plus a spare one so that data() points at real storage even when the
  // stripe is empty; the return value must still be 3 * n.
  std::vector<double> coordinates(3 * static_cast<std::size_t>(n) + 1);
  if (s.GetCoordinates(coordinates.data(), static_cast<int>(coordinates.size())) != 3 * n) {
    std::abort();
  }
  std::vector<LONG> times(static_cast<std::size_t>(n) + 1);
  if (s.GetCaptureTimes(times.data(), static_cast<int>(times.size())) != n) std::abort();
  const MScanPointFilter filter(10.0, 200.0, 0.1, 0x5u, 0.5, 1);
  const int accepted = s.CountAccepted(filter);
  MScanStripe2D filtered;
  if (filtered.CopyAccepted(s, filter) > accepted) std::abort();
  MArray<MTransform3D> channels;
  channels.Add(MTransform3D::Translation(0, 0, 100));
  s.DeriveMachineLocation(channels);
  MScanStripePixel pixels;
  pixels.SetFromStripe(s);
  // Going through pixels and back must keep the number of points.
  MScanStripe2D fromPixels(pixels);
  if (fromPixels.GetSize() != n) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MScanStripe2D stripe;
  IInFilerStreamBinary in(data, size);
  MFiler reader(&in, nullptr);
  if (!stripe.ReadBinary(reader)) return 0;
  // Written before Use, which takes the stripe by non-const reference and derives machine
  // locations on it. The final comparison writes again, which Use never sees.
  const std::vector<std::uint8_t> first = Write(stripe);
  MScanStripe2D again;
  IInFilerStreamBinary in2(first.data(), first.size());
  MFiler reader2(&in2, nullptr);
  if (!again.ReadBinary(reader2)) std::abort();
  Use(stripe);
  if (Write(again) != first) std::abort();
  return 0;
}
