// MScanImageEx: the scan image as the scanner driver's image objects hold it: MScanImage with
// the frame information of the scanner controller (time stamp, image marker, image counter),
// the black level that decoding fills the pixels with, the format of the block it was decoded
// from, and whether the pixels of a chunk were copied into it. Its per-row (EALP) values are
// one per image line. Copied by value.
#pragma once

#include "framework/scandata/mscanimage.h"
#include "platform/types/wintypes.h"

class MScanImageEx : public MScanImage {
 public:
  MScanImageEx() = default;
  MScanImageEx(const MScanImageEx& src) = default;
  MScanImageEx& operator=(const MScanImageEx& src) = default;

  // Storage for width x height pixels in buffer lines of width bytes (organisation and mirror
  // flags kept), one per-row value of 1 for each of the height lines with HasEALP false, no
  // chunks with IsChunked false, and HasData false. False for a negative size or one whose
  // pixels cannot be had or that holds more than kMaxPixels.
  bool InitStorage(int width, int height);

  // The largest image a scanner image takes: well above the sensor, and above the largest
  // frame the data connection carries.
  static constexpr long long kMaxPixels = 2048LL * 2048;

  ULONG TimeStamp = 0;
  ULONG ImageMarker = 0;
  ULONG ImageCounter = 0;
  BYTE BlackLevel = 0;
  LONG ImageType = 0;  // format of the decoded block: 0, 1 or 0xFFFF
  bool HasData = false;
};
