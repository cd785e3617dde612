// Laser-line extraction of frames and run lists as a scanner controller may send them, under
// varied settings: both image interpolators must stay inside the frame and return finite
// points, whatever the bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"

namespace {

// The byte source for the whole test case: once the input is used up Byte gives 0, so a short
// input still yields a complete frame and settings.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  // Maps a byte to -range .. range: Signed(3) turns 10 into 10 % 7 - 3 = 0. An exhausted input
  // gives -range, not 0.
  int Signed(int range) { return static_cast<int>(Byte()) % (2 * range + 1) - range; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  // Both sizes lie in 5 .. 64, whatever the byte.
  const int columns = 5 + in.Byte() % 60;
  const int rows = 5 + in.Byte() % 60;
  const uint8_t flags = in.Byte();
  MScanImage image;
  image.SetFormat((flags & 1) ? rows : columns, (flags & 1) ? columns : rows, flags & 1,
                  (flags & 2) != 0, (flags & 4) != 0);
  image.SetScale(1.0 + (flags & 8) / 8.0, 1.0);
  image.HasEALP = (flags & 16) != 0;
  image.DynamicSettings.SetDLPC((flags & 32) != 0);
  image.DynamicSettings.SetRSW(in.Signed(3));
  for (int k = 0; k < image.EALPValues.GetSize(); ++k) image.EALPValues[k] = in.Signed(5);
  image.IsChunked = (flags & 64) != 0;
  const int chunks = in.Byte() % 8;
  // Runs may lie outside the frame or end before they start: rows reach from -80 to 80 and columns
  // from -70 to 70, while a side has 64 at most.
  for (int k = 0; k < chunks; ++k) {
    MScanImageChunk chunk;
    chunk.FirstRow = in.Signed(80);
    chunk.LastRow = in.Signed(80);
    chunk.Column = in.Signed(70);
    image.Chunks.Add(chunk);
  }

  MInterpolatorSettings settings;
  MColumnInterpolatorWeighedAverageSettings& column = settings.GetColumnInterpolatorSettings();
  column.MinThreshold = in.Byte();
  column.TruePeak = (in.Byte() & 1) != 0;
  // A byte of 0 gives exactly 0.0, which with TruePeak selects the plain maximum search instead of
  // the one that tracks a second peak.
  column.DoublePeakFilter = in.Byte() / 128.0;
  column.DoublePeakDistance = static_cast<SHORT>(in.Signed(10));
  column.MinRange = static_cast<SHORT>(in.Signed(5));
  // Zero and negative counts are wanted too: the weighted average then takes its one-column path,
  // as half is not above 0.
  column.Columns = in.Signed(9);
  column.BlackLevelOffset = in.Byte() / 255.0;
  column.UseArea = (in.Byte() & 1) != 0;
  column.BackgroundRemovalType = in.Byte() % 3;
  MMultiplePeakDetectionSettings& peaks = settings.GetMultiplePeakDetectionSettings();
  peaks.KernelWidth = in.Signed(15);
  peaks.SlopeThreshold = in.Byte() / 16.0;
  peaks.MinPeakHeight = in.Signed(50);
  peaks.WindowSizeColumns = in.Signed(9);
  MImageInterpolatorSettings& image2 = settings.GetImageInterpolatorSettings();
  image2.Smooth = in.Byte() / 64.0;
  image2.NoClipping = (in.Byte() & 1) != 0;
  image2.Speckle.Enable = (in.Byte() & 1) != 0;
  image2.Speckle.WindowSize = in.Byte() % 24;
  image2.Speckle.Degree = in.Byte() % 4;
  image2.Speckle.AutomaticDegree = (in.Byte() & 1) != 0;
  settings.GetReflectionFilterSettings().BorderWindowSizeX = in.Signed(20);

  for (int r = 0; r < image.Image.GetRows(); ++r) {
    for (int c = 0; c < image.Image.GetColumns(); ++c) *image.Image.GetPixelAddress(r, c) = in.Byte();
  }

  MColumnInterpolatorWeighedAverage wa;
  // With the smallest frame of 5 rows and a margin of 2, the plain maximum search still has row 2
  // to look at.
  wa.SetRowMargin(static_cast<SHORT>(in.Byte() % 3));
  MImageInterpolatorColumnBased byColumn;
  byColumn.SetColumnInterpolator(&wa);
  // The link is needed in both directions: without an owner the column interpolator's Run returns
  // false and no column would give a point.
  wa.SetOwner(&byColumn);
  MImageInterpolatorImageBased byImage;
  MImageInterpolator* const interpolators[] = {&byColumn, &byImage};
  for (MImageInterpolator* ip : interpolators) {
    ip->SetSettings(settings);
    ip->SetFieldOfViewPolygon(MPoint2D(0, in.Signed(40)), MPoint2D(50, in.Signed(40)),
                              MPoint2D(0, in.Signed(40)), MPoint2D(50, in.Signed(40)));
    MScanStripePixel output;
    ip->SetScanImage(&image);
    ip->SetOutput(&output);
    // A frame without any laser line must still succeed; only its output may be empty.
    if (!ip->Execute()) std::abort();
    const MArray<MScanPixel>& pixels = output.GetPixels();
    // One point per column at most; the image-based interpolator is not held to this limit.
    if (ip == &byColumn && pixels.GetSize() > image.Image.GetColumns()) std::abort();
    for (int i = 0; i < pixels.GetSize(); ++i) {
      if (!std::isfinite(pixels[i].GetCoordinate().x) || !std::isfinite(pixels[i].GetCoordinate().y)) std::abort();
    }
  }
  return 0;
}
