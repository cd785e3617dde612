/*
 * Sizes a scanner image and resets its per-line values and chunks; a refused size changes nothing.
 */
#include "framework/scandata/mscanimageex.h"

#include "framework/core/mexception.h"

bool MScanImageEx::InitStorage(int width, int height) {
  // The product is formed in 64 bits, so 65536 x 65536 cannot wrap to 0.
  if (width < 0 || height < 0 || static_cast<long long>(width) * height > kMaxPixels) return false;
  try {
    Image.SetFormat(width, height, static_cast<int>(Image.GetOrganisation()), Image.GetMirrorH(),
                    Image.GetMirrorV());
    EALPValues.SetSize(height);
  } catch (const MException&) {
    return false;
  }
  for (int row = 0; row < height; ++row) EALPValues[row] = 1;
  HasEALP = false;
  Chunks.SetSize(0);
  IsChunked = false;
  HasData = false;
  return true;
}
