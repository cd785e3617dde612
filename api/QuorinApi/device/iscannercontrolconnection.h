// IScannerControlConnection: the measurement device's link to the scanner a profile names,
// implemented by the line-scanner connections and by the connection of a profile without a
// scanner; IScannerDynamicSettings, a laser-profile preset of such a connection. Neither is a
// COM interface. Every operation may throw MException.
#pragma once

#include <memory>
#include <vector>

#include "framework/core/mstring.h"
#include "platform/com/comptr.h"
#include "platform/types/wintypes.h"

class IScannerDynamicSettings {
 public:
  virtual ~IScannerDynamicSettings() = default;
};

struct ScannerTriggerProperties {
  double measurementFrequency;  // frames per second
};

class IScannerControlConnection {
 public:
  virtual ~IScannerControlConnection() = default;

  // Connects the scanner with the profile's scanner connection settings document.
  virtual void Connect(const MString& connectionSettings) = 0;
  // Stops everything and disconnects; never throws.
  virtual void Disconnect() = 0;
  // The properties document of the driver and, when connected, of the scanner head.
  virtual MString GetProperties() = 0;
  // True only while connected, the scanner reports itself connected and no broken link was
  // seen.
  virtual bool IsDriverConnectionOk() = 0;
  // StopTriggering, StopAcquisition, PowerOff.
  virtual void Reset() = 0;
  virtual void PowerOn() = 0;
  virtual void PowerOff() = 0;
  // Applies the profile's scanner measurement settings document and readies an acquisition.
  virtual void StartAcquisition(const MString& measurementSettings) = 0;
  virtual void StopAcquisition() = 0;
  // The scanner uses every divisor-th trigger pulse (divisor at least 1).
  virtual void StartTriggering(ULONG divisor) = 0;
  virtual void StopTriggering() = 0;
  // Frames per second.
  virtual double GetMeasurementFrequency() = 0;
  // The presets of the running acquisition, in order, without "$LASEROFF".
  virtual std::vector<MString> EnumerateDynamicSettingsPresets() = 0;
  // A new copy of the named preset; the caller owns it.
  virtual std::unique_ptr<IScannerDynamicSettings> GetDynamicSettingsPreset(
      const MString& name) = 0;
  virtual void ActivateDynamicSettings(IScannerDynamicSettings& settings) = 0;
  // The scanner module's interface, for a caller that controls the scanner directly.
  virtual CComPtr<IUnknown> GetRawControlInterface() = 0;
  virtual ScannerTriggerProperties GetScannerTriggerProperties() = 0;
};
