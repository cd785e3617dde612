// VexscanProbeSettings (class 922): the server's settings of the scanner probe: the colour
// tolerances of the mapping residuals, the trigger cycle periods (in microseconds) for external
// and internal triggering and the choice between them, the probe volume, the signal filter, the
// monitoring levels and the reflection tolerances. The minimum total weight and the reflection
// tolerances are optional on reading. Codes: 92200 read, 92201 write.
#pragma once

#include "localisers/QuorinOcmmDriver/orbis/kmembersettings.h"

class VexscanProbeSettings : public KMemberSettings {
  K_DECLARE_CLASS(VexscanProbeSettings)

 public:
  enum Row {
    kC1GreenOrange, kC2GreenOrange, kC3GreenOrange, kC1OrangeRed, kC2OrangeRed, kC3OrangeRed,
    kExternalTriggerCyclePeriod, kInternalTriggerCyclePeriod, kUseInternalTriggers,
    kProbeVolume, kFiltering, kPassband, kStopband, kAttenuation, kMonitoringRetention,
    kMonitoringWarningLevel, kMonitoringCutoffLevel, kMinimumTotalWeight,
    kReflectionTolerancePrimaryFactor, kReflectionTolerancePrimaryDivider,
    kReflectionToleranceSecondaryFactor, kReflectionToleranceSecondaryDivider,
  };

  VexscanProbeSettings();

  int GetExternalTriggerCyclePeriod_us(int* level = nullptr) const {
    return Get<int>(kExternalTriggerCyclePeriod, level);
  }
  int GetInternalTriggerCyclePeriod_us(int* level = nullptr) const {
    return Get<int>(kInternalTriggerCyclePeriod, level);
  }
  bool GetUseInternalTriggers(int* level = nullptr) const {
    return Get<bool>(kUseInternalTriggers, level);
  }
  // Each sets the value, and the access level when level is not null.
  void SetExternalTriggerCyclePeriod_us(int value, const int* level = nullptr) {
    Set(kExternalTriggerCyclePeriod, value, level);
  }
  void SetInternalTriggerCyclePeriod_us(int value, const int* level = nullptr) {
    Set(kInternalTriggerCyclePeriod, value, level);
  }
  void SetUseInternalTriggers(bool value, const int* level = nullptr) {
    Set(kUseInternalTriggers, value, level);
  }
};
