// KProbeSettings (class 901): the server's settings of the hand-held tactile probe: the active
// probe, its volume and feedback angle, orange measurements, switching and automatic setting of
// the active probe, the scan button and scan triggering, the pre-touch point, reuse, and seven
// colour tolerances of three coefficients each. Values are carried, never validated. A missing
// "AlwaysReuse" reads as false and a missing "AlwaysReuse_AL" as 16, without failing. Codes:
// 90100 read, 90101 write.
#pragma once

#include "localisers/QuorinOcmmDriver/orbis/kmembersettings.h"

class KProbeSettings : public KMemberSettings {
  K_DECLARE_CLASS(KProbeSettings)

 public:
  // The rows in archive order; the 21 tolerance coefficients follow kToAutoSetActiveProbe.
  enum Row {
    kActiveProbeSerialNumber, kProbeVolume, kProbeFeedbackAngle, kAllowOrangeMeasurements,
    kAllowActiveProbeSwitching, kScanButtonMode, kScanTriggerMode, kScanningButtonDelay,
    kScanPositionStep, kScanTimeStep, kPreTouchPointMode, kPreTouchpointDelay, kAlwaysReuse,
    kToAutoSetActiveProbe, kFirstTolerance,
  };
  static constexpr int kToleranceCount = 21;

  KProbeSettings();

  int GetScanButtonMode(int* level = nullptr) const { return Get<int>(kScanButtonMode, level); }
  bool GetAllowActiveProbeSwitching(int* level = nullptr) const {
    return Get<bool>(kAllowActiveProbeSwitching, level);
  }
  bool GetAlwaysReuse(int* level = nullptr) const { return Get<bool>(kAlwaysReuse, level); }
  bool GetToAutoSetActiveProbe(int* level = nullptr) const {
    return Get<bool>(kToAutoSetActiveProbe, level);
  }
  // Each sets the value, and the access level when level is not null.
  void SetScanButtonMode(int value, const int* level = nullptr) {
    Set(kScanButtonMode, value, level);
  }
  void SetAllowActiveProbeSwitching(bool value, const int* level = nullptr) {
    Set(kAllowActiveProbeSwitching, value, level);
  }
  void SetAlwaysReuse(bool value, const int* level = nullptr) { Set(kAlwaysReuse, value, level); }
  void SetToAutoSetActiveProbe(bool value, const int* level = nullptr) {
    Set(kToAutoSetActiveProbe, value, level);
  }
};
