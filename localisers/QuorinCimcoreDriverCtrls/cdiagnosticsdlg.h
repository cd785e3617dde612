// The Romer-Cimcore diagnostics page: the driver's, WinRDS's and the arm's versions and
// identity and the active probe, read through the driver's calibration handle, and the probe
// and arm commands, whose failures are shown in the error box (they leave the page's error
// state alone).
#pragma once

#include "framework/controls/mdriverdiagnosticspage.h"
#include "framework/controls/meditfloat.h"
#include "localisers/interfaces/quorincimcoredriver.h"

struct stCimcoreDiagnosticsDlgTraits {
  static constexpr UINT IDD = 200;
  using Handle = ICimcoreCalibrationHandle;
  static constexpr const TCHAR* kClassName = _T("CDiagnosticsDlg");
  static constexpr int kErrorWindowId = 233;
};

// The string id of a probe type's name: 100 plus the number of significant bits, at most 115.
UINT ProbeTypeTextId(ULONG type);

class CDiagnosticsDlg : public CDriverDiagnosticsPage<stCimcoreDiagnosticsDlgTraits> {
 public:
  static constexpr int kDriverVersionId = 204, kWinRdsVersionId = 205, kRxxcVersionId = 206,
                       kXdatVersionId = 207, kArmTypeId = 208, kSerialNumberId = 210,
                       kRunCodeId = 228, kUsbFirmwareId = 232, kProbeNumberId = 211,
                       kUpDownId = 202, kAutodetectId = 201, kProbeTypeId = 215,
                       kDiameterId = 212, kActivateId = 216, kCalibrateId = 214,
                       kProfileSettingsId = 209, kSpecialFunctionsId = 213, kRefreshId = 234;

 protected:
  void UpdateDiagnostics() override;
  std::vector<int> InformationControlIds() const override;
  std::optional<MTriggerLimits> ReadTriggerLimits() override;
  BOOL OnInitDialog() override;
  void UnsubclassChildren() override;

 private:
  DECLARE_MESSAGE_MAP()
  void OnCheckAutoDetect();
  void OnBtnActivate();
  void OnBtnCalibrate();
  void OnBtnProfileSettings();
  void OnBtnSpecialFunctions();
  void OnBtnRefresh();
  void OnProbeNumberChanged();
  // Runs a command; a raise is shown in the error box. The probe controls follow autodetect.
  template <class Step>
  void Command(const TCHAR* method, Step step);
  ICimcoreCalibrationHandle& Connected(const TCHAR* method);
  void RefreshProbeControls();
  void SetText(int id, const MString& text);

  MEditFloat m_probeNumber;
  bool m_showing = false;
};
