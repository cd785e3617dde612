// MScannerControlConnection: the measurement device's scanner connection. The profile names
// its scanner by a scanner driver id (a GUID that names a kind of scanner, not a class to
// create); the constructor makes the connection of that kind, owns it and forwards the
// device's calls to it, results and errors unchanged.
#pragma once

#include <memory>
#include <vector>

#include "api/QuorinApi/device/devicehandlers.h"
#include "api/QuorinApi/device/iscannercontrolconnection.h"
#include "platform/types/wintypes.h"

inline constexpr GUID kScannerDriverIdKeskD = {
    0x253AA646, 0x9108, 0x4BBB, {0x83, 0x55, 0x7E, 0x6C, 0xC7, 0xE2, 0x39, 0xB9}};
inline constexpr GUID kScannerDriverIdKeskC = {
    0xC31FE614, 0x5D2A, 0x47D6, {0xA5, 0x1B, 0x66, 0x93, 0xB7, 0x28, 0xDC, 0xEC}};
inline constexpr GUID kScannerDriverIdKeskDG2 = {
    0x7E1AF876, 0x2841, 0x4816, {0x9E, 0x89, 0x04, 0x65, 0x22, 0xB2, 0x41, 0x97}};
inline constexpr GUID kScannerDriverIdKeskCG2 = {
    0x503B0642, 0x5E6E, 0x4CAF, {0xBC, 0x81, 0x51, 0xEA, 0xD9, 0xA3, 0x09, 0x56}};
inline constexpr GUID kScannerDriverIdVintaD = {
    0x035B47AB, 0xE4F9, 0x4956, {0x96, 0xCB, 0xAC, 0x8D, 0x0F, 0x12, 0x41, 0x89}};
// A profile without a scanner.
inline constexpr GUID kScannerDriverIdNone = {
    0xFEC5FDB7, 0xD365, 0x4BA6, {0x94, 0x9D, 0x16, 0x97, 0x30, 0x44, 0xB1, 0x1F}};

class MScannerControlConnection {
 public:
  // The KeskD, KeskC, KeskDx, KeskCx or Vinta-D connection (built with handler, which creates
  // the scanner service's objects and may fail) or the connection without a scanner; any other
  // id raises "InvalidScannerDriverId" and creates nothing. handler is not owned.
  MScannerControlConnection(const GUID& scannerDriverId, IScannerEventHandler* handler);

  const GUID& GetScannerDriverId() const { return m_scannerDriverId; }

  void Connect(const MString& connectionSettings) { m_connection->Connect(connectionSettings); }
  void Disconnect() { m_connection->Disconnect(); }
  MString GetProperties() { return m_connection->GetProperties(); }
  bool IsDriverConnectionOk() { return m_connection->IsDriverConnectionOk(); }
  void PowerOn() { m_connection->PowerOn(); }
  void PowerOff() { m_connection->PowerOff(); }
  void StartAcquisition(const MString& measurementSettings) {
    m_connection->StartAcquisition(measurementSettings);
  }
  void StopAcquisition() { m_connection->StopAcquisition(); }
  void StartTriggering(ULONG divisor) { m_connection->StartTriggering(divisor); }
  void StopTriggering() { m_connection->StopTriggering(); }
  double GetMeasurementFrequency() { return m_connection->GetMeasurementFrequency(); }
  std::vector<MString> EnumerateDynamicSettingsPresets() {
    return m_connection->EnumerateDynamicSettingsPresets();
  }
  std::unique_ptr<IScannerDynamicSettings> GetDynamicSettingsPreset(const MString& name) {
    return m_connection->GetDynamicSettingsPreset(name);
  }
  void ActivateDynamicSettings(IScannerDynamicSettings& settings) {
    m_connection->ActivateDynamicSettings(settings);
  }
  CComPtr<IUnknown> GetRawControlInterface() { return m_connection->GetRawControlInterface(); }

 private:
  GUID m_scannerDriverId;
  std::unique_ptr<IScannerControlConnection> m_connection;
};
