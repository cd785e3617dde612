#include "framework/scandata/mscanimageex.h"

bool MScanImageEx::SetupStorage(int width, int height) {
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels) return false;
  Image.SetFormat(width, height, static_cast<int>(Image.GetOrganisation()), Image.GetMirrorH(),
                  Image.GetMirrorV());
  EALPValues.SetSize(height);
  for (int i = 0; i < height; ++i) EALPValues[i] = 1;
  HasEALP = false;
  IsChunked = false;
  Chunks.SetSize(0);
  HasData = false;
  return true;
}
