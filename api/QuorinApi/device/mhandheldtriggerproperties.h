// MHandheldTriggerProperties: the trigger properties of a measurement run, as the localiser
// driver reported them at its last Initialise and as the device derived them from the
// scanner's frame rate. The device writes them under its mutex during its transitions; the
// scanning engines read them (IScanningEngineSettings) when they are built.
#pragma once

#include "api/QuorinApi/device/iscanningenginesettings.h"
#include "platform/types/wintypes.h"

class MHandheldTriggerProperties final : public IScanningEngineSettings {
 public:
  ULONG GetMaximumReconstructedPositions() override { return maximumReconstructedPositions; }
  ULONG GetSubSamplingFactor() override { return subSamplingFactor; }

  double minimumTriggerFrequency = 0.0;        // Hz
  double maximumTriggerFrequency = 0.0;        // Hz
  ULONG maximumReconstructedPositions = 0;
  double scannerFrequency = 0.0;               // Hz; 0 when the scanner did not answer
  // Every how many scanner frames the localiser is triggered; 1 until a scanning run computes
  // it.
  ULONG subSamplingFactor = 1;
};
