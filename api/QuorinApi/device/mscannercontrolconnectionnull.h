// MScannerControlConnectionNull: the scanner connection of a profile without a scanner. The
// stop operations and Disconnect do nothing, the preset list is empty, the properties document
// has an empty driver part, the connection never works (IsDriverConnectionOk is false), and
// every operation that needs a scanner raises "NotSupported" under its own name.
#pragma once

#include "api/QuorinApi/device/iscannercontrolconnection.h"

class MScannerControlConnectionNull : public IScannerControlConnection {
 public:
  void Connect(const MString& connectionSettings) override;
  void Disconnect() override;
  MString GetProperties() override;
  bool IsDriverConnectionOk() override;
  void Reset() override;
  void PowerOn() override;
  void PowerOff() override;
  void StartAcquisition(const MString& measurementSettings) override;
  void StopAcquisition() override;
  void StartTriggering(ULONG divisor) override;
  void StopTriggering() override;
  double GetMeasurementFrequency() override;
  std::vector<MString> EnumerateDynamicSettingsPresets() override;
  std::unique_ptr<IScannerDynamicSettings> GetDynamicSettingsPreset(const MString& name) override;
  void ActivateDynamicSettings(IScannerDynamicSettings& settings) override;
  CComPtr<IUnknown> GetRawControlInterface() override;
  ScannerTriggerProperties GetScannerTriggerProperties() override;
};
