// The optical-CMM diagnostics page: the driver's and the server program's versions and what the
// optical CMM reports of its cameras, probes, tip, LEDs and scan rate, read through the driver's
// calibration handle. The page hands no trigger limits: it only makes sure that the driver's
// static settings file exists.
#pragma once

#include "framework/controls/mdriverdiagnosticspage.h"
#include "framework/core/mstring.h"
#include "localisers/interfaces/quorinocmmdriver.h"

struct stOcmmDiagnosticsDlgTraits {
  static constexpr UINT IDD = 200;
  using Handle = IOcmmCalibrationHandle;
  static constexpr const TCHAR* kClassName = _T("CDiagnosticsDialog");
  static constexpr int kErrorWindowId = 201;
};

// One text per read-only field of the page; "-" stands for a value the optical CMM lacks.
struct MOcmmDiagnosticsTexts {
  MString driverVersion, description, orbisVersion, vexscanSerial, halcySerial, cameraSerial,
      tipNumber, tipDiameter, ledCount, maxScanRate;
};

// The texts of a property document of the driver; raises as MPropertiesHelper::ReadXML.
MOcmmDiagnosticsTexts ReadDiagnosticsTexts(const MString& propertiesXml);

class CDiagnosticsDialog : public CDriverDiagnosticsPage<stOcmmDiagnosticsDlgTraits> {
 public:
  static constexpr int kDriverVersionId = 204, kDescriptionId = 205, kOrbisVersionId = 211,
                       kCameraSerialId = 208, kVexscanSerialId = 206, kMaxScanRateId = 215,
                       kHalcySerialId = 207, kTipNumberId = 213, kTipDiameterId = 217,
                       kLedCountId = 214;

 protected:
  void UpdateDiagnostics() override;
  std::vector<int> InformationControlIds() const override;
  std::optional<MTriggerLimits> ReadTriggerLimits() override;

 private:
  void ShowTexts();

  MOcmmDiagnosticsTexts m_texts;
};
