#include "framework/scandata/mscanimageex.h"

#include <climits>

#include "framework/core/mexception.h"

bool MScanImageEx::InitStorage(int width, int height) {
  if (width < 0 || height < 0 || (width > 0 && height > INT_MAX / width)) return false;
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
