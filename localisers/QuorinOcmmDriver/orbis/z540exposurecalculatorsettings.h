// Z540ExposureCalculatorSettings (class 584): the timing limits of the optical CMM's camera
// exposure and LED strobing, as the camera software keeps them in its own settings file, a
// KArchiveXML document holding the object element "ExposureCalculatorSettings". Seventeen
// values, all required, without access levels. Codes: 58400 read, 58401 write.
//
// Building from the file reads it and leaves the file alone when it holds every key. A missing
// file, or an element that lacks keys, is written back (the values read, defaults for the rest)
// through a temporary file in the same folder renamed over it, so that a reader never sees a
// half-written file; a file that is not a well-formed document is not touched and leaves the
// defaults.
#pragma once

#include <optional>
#include <string>

#include "localisers/QuorinOcmmDriver/orbis/kmembersettings.h"

class Z540ExposureCalculatorSettings : public KMemberSettings {
  K_DECLARE_CLASS(Z540ExposureCalculatorSettings)

 public:
  static constexpr const char* kDefaultFile =
      "C:\\KCamera\\settings\\ExposureCalculatorSettings.xml";
  static constexpr const char* kElement = "ExposureCalculatorSettings";

  enum Row {
    kMinExposurePeriod, kMinExposurePeriodElc3, kMinLedOnTime, kIntercycleDelayWireless,
    kIntercycleDelayWired, kIntercycleDelayPerledWired, kMinCyclePeriodWireless,
    kMinLedOffTimeWireless, kMinLedOffTimeWired, kMinCyclePeriodSoftwareboundary,
    kMaxCyclePeriod, kMaxLedOnTime, kLedOffTimePerStrober, kGreyZoneLength,
    kLedMaxDutyCycle_1_5a, kMaxExposurePeriodTimingboardLimitElcOn,
    kMaxExposurePeriodTimingboardLimitElcOff,
  };

  Z540ExposureCalculatorSettings();
  // From the settings file (the default file for an empty name); never fails.
  explicit Z540ExposureCalculatorSettings(const std::string& file);

  // The grey-zone length, in microseconds.
  int GetGreyZoneLength() const { return Get<int>(kGreyZoneLength); }
  // The frequency (Hz) of the trigger period 1e6 / frequency shortened by the grey zone:
  // 1e6 / (1e6 / frequency - GreyZoneLength). None for a frequency that is not finite or not
  // above 0, a negative grey zone, or a period that is not longer than the grey zone.
  std::optional<double> CorrectFrequencyForGreyZone(double frequency) const;

 private:
  void Load(const std::string& file);
};
