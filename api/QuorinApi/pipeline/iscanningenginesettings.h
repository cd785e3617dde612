// IScanningEngineSettings: what a scanning engine reads of the measurement device's trigger
// properties when it is built.
#pragma once

#include "platform/types/wintypes.h"

class IScanningEngineSettings {
 public:
  // N: the largest number of positions the localiser driver reconstructs.
  virtual ULONG GetMaximumReconstructedPositions() = 0;
  // F: how many scanner frames fall on one localiser trigger (the index upsampling factor).
  virtual ULONG GetSubSamplingFactor() = 0;

 protected:
  ~IScanningEngineSettings() = default;
};
