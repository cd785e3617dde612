// MIntensityPeak: one intensity peak of a frame as the laser-line extraction finds it, and the
// process-wide store in which the extraction keeps the peaks of the current frame.
#pragma once

#include "framework/math/marray.h"
#include "platform/types/wintypes.h"

struct MIntensityPeak {
  double PositionU = 0.0;   // sub-pixel position; the pixel's U coordinate
  double PositionV = 0.0;   // the pixel's V coordinate
  LONG Column = 0;          // extraction column
  double WidthStart = 0.0;  // lower end of the width interval along the column
  double Width = 0.0;       // from the width start to the crossing on the higher side
  BYTE Background = 0;      // background level
  LONG Height = 0;          // highest pixel value minus the background level
  double Quality = 0.0;
  double Intensity = 0.0;
  LONG SaturatedCount = 0;  // pixels of value 255 in the peak's window
  ULONG ExtractionData = 0; // the line extraction's own use

  // Clears the fields up to Height; the quality, intensity, saturated count and the
  // extraction's own field keep their values.
  void Reset() {
    PositionU = PositionV = 0.0;
    Column = 0;
    WidthStart = Width = 0.0;
    Background = 0;
    Height = 0;
  }
};

using MIntensityPeakArray = MArray<MIntensityPeak>;

// The peaks of the current frame of the calling thread's line extraction: one array per
// thread, created on its first call (capacity 8192, grow-by 1024), the same array on every
// later call of that thread, destroyed when the thread ends; so extractions on several threads
// never share one.
MIntensityPeakArray& GetPeakStore();
