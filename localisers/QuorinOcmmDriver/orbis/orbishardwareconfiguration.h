// OrBisHardwareConfiguration (class 1591): the cameras and probes the Orbis server reports as
// connected and active, received as archive text in its hardware-configuration message. Its
// reconciliation operations keep a camera setup in step with the connected cameras.
#pragma once

#include <string>
#include <vector>

#include "localisers/QuorinOcmmDriver/k/kanyobject.h"
#include "localisers/QuorinOcmmDriver/orbis/kcamerasetup.h"

class OrBisHardwareConfiguration : public KAnyObject {
  K_DECLARE_CLASS(OrBisHardwareConfiguration)

 public:
  // 159100 (read) when a serial number other than the scanner camera's, a list, the scanning
  // rate or the LED count is missing; a missing tip radius reads as -1.0 and a missing tip
  // number as 12. Written as one: 159101. XML archive only (the lists are containers).
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;

  const std::string& GetActiveProbeSerialNumber() const { return m_activeProbeSerialNumber; }
  double GetActiveProbeTipRadius() const { return m_activeProbeTipRadius; }
  int GetActiveProbeTipNumber() const { return m_activeProbeTipNumber; }
  unsigned int GetTotalNumberOfLeds() const { return m_totalNumberOfLeds; }
  double GetMaxScanningRateInHz() const { return m_maxScanningRateInHz; }
  std::vector<std::string>& GetConnectedCameraSerialNumbers() { return m_cameras; }
  std::vector<std::string>& GetConnectedHalcyList() { return m_halcys; }
  std::vector<std::string>& GetConnectedVexscanProbeList() { return m_vexscanProbes; }
  int GetNumberOfConnectedCameras() const { return static_cast<int>(m_cameras.size()); }
  int GetNumberOfConnectedHalcys() const { return static_cast<int>(m_halcys.size()); }
  int GetNumberOfConnectedVexscanProbes() const {
    return static_cast<int>(m_vexscanProbes.size());
  }
  bool IsCameraConnected(const std::string& serial) const;
  bool IsHalcyConnected(const std::string& serial) const;
  bool IsVexscanProbeConnected(const std::string& serial) const;
  bool ActiveProbeIsHalcy() const;
  bool ActiveProbeIsVexscanProbe() const;

  void SetActiveCameraSerialNumber(const std::string& serial) { m_activeCameraSerialNumber = serial; }
  void SetActiveProbeSerialNumber(const std::string& serial) { m_activeProbeSerialNumber = serial; }
  void SetVexscanCameraSerialNumber(const std::string& serial) {
    m_vexscanCameraSerialNumber = serial;
  }

  // Adds the connected cameras the setup lacks, marks every valid entry available or not, moves
  // the selection from a camera that went away to the active camera, and gives the scanner
  // probe's camera priority 0. Sets changed when it changed the setup; never clears it.
  void UpdateCameraSetup(KCameraSetup& setup, bool& changed) const;
  // Selects the first available camera when the selected one is not available.
  void SelectFirstAvailableCamera(KCameraSetup& setup, bool& changed) const;

 private:
  std::string m_activeCameraSerialNumber;
  std::string m_activeProbeSerialNumber;
  std::string m_vexscanCameraSerialNumber;
  int m_activeProbeTipNumber = 12;
  double m_activeProbeTipRadius = -1.0;
  unsigned int m_totalNumberOfLeds = 0;
  double m_maxScanningRateInHz = 0.0;
  std::vector<std::string> m_cameras;
  std::vector<std::string> m_halcys;
  std::vector<std::string> m_vexscanProbes;
};
