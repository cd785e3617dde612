// Settings of the filter that removes reflections from the extracted laser line (tagged group
// "ReflectionFilterSettings").
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MReflectionFilterSettings {
 public:
  static constexpr MClassVersion kClassVersion{_T("MReflectionFilterSettings"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  bool Read(MFilerTagged& filer, const MString& tag, const MReflectionFilterSettings& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // The 21 members under their own names, in declaration order; after a read MinPeakDistance
  // is raised to TrackingWindowZ.
  bool ReadImpTagged(MFilerTagged& filer, const MReflectionFilterSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

  LONG TrackingWindowX = 3;
  double TrackingWindowZ = 3.0;
  double MinPeakDistance = 4.0;
  LONG MinSegmentLength = 3;
  LONG MinSegmentHeight = 50;
  LONG MaxOutlierSize = 20;
  double MaxTotalVariationLength = 2.0;
  double TotalVariationLengthRatio = 0.7;
  double MeanTotalVariationLengthRatio = 2.0;
  LONG MaxBackgroundLevel = 35;
  LONG MinAbsoluteOverLap = 16;
  double MinRelativeOverlap = 0.5;
  LONG MinSegmentSizeToOverlap = 10;
  LONG BorderWindowSizeX = 0;
  LONG MinPeakHeight = 50;
  LONG MinPeakWidth = 2;
  LONG MaxPeakSaturation = 5;
  double MaxTotalVariationFactor = 3.0;
  LONG MaxInterSegmentDist = 5;
  LONG KnotDetectionWindow = 6;
  double KnotStripeWidthTolerance = 0.9;

 private:
  void RaiseMinPeakDistance();
};
