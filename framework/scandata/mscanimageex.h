// MScanImageEx: the scan image held by a scanner image object, with what the controller's
// hardware image block adds to a frame: time stamp, image marker, image counter, the black
// level the pixels start from, the block format (image type) and whether any pixels came in.
// Its EALP values are per sensor row (one per image line).
#pragma once

#include "framework/scandata/mscanimage.h"

class MScanImageEx : public MScanImage {
 public:
  // Pixels for width x height (organisation and mirror flags kept), every per-row value 1,
  // no per-row values flagged, no chunks, no data. False when the size is refused (either
  // side 0 or below, or more than kMaxPixels).
  bool SetupStorage(int width, int height);

  // The largest image a scanner image takes: well above the sensor, and above the largest
  // frame the data connection carries.
  static constexpr long long kMaxPixels = 2048LL * 2048;

  ULONG TimeStamp = 0;
  ULONG ImageMarker = 0;
  ULONG ImageCounter = 0;
  BYTE BlackLevel = 0;
  ULONG ImageType = 0;
  bool HasData = false;
};
