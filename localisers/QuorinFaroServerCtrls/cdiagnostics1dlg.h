// The FARO diagnostics page: the driver, the active arm and the active probe as the API's
// localiser calibration facet describes them, or, when that fails, only the reason in the error
// edit; and FARO's own diagnostics and probe selection windows, run by helper windows of the
// driver that the driver's calibration handle makes. Failures are HRESULTs; nothing raises.
#pragma once

#include "framework/controls/commonquorinapieventssink.h"
#include "localisers/interfaces/quorinfarodriver.h"
#include "localisers/QuorinFaroServerCtrls/farodiagnosticstexts.h"

struct stFaroDiagnosticsDlgTraits {
  static constexpr UINT IDD = 202;
};

class CDiagnostics1Dlg : public CommonQuorinApiEventsSink<stFaroDiagnosticsDlgTraits> {
 public:
  static constexpr int kErrorEditId = 247, kDiagnosticsId = 243, kSelectProbeId = 244,
                       kUseScanModeId = 246;
  // How long a FARO window may take before the page stops waiting for it.
  static constexpr DWORD kHelperTimeout_ms = 30 * 60 * 1000;

  // The API hand-over: E_INVALIDARG for an object that is not the API; else the first failure
  // of fetching the calibration handle and refreshing (the refresh runs either way).
  HRESULT SetQuorinApi(IUnknown* api);
  HRESULT OnSelected();
  HRESULT OnDeselected();
  // The static file's trigger limits handed to the map's scanner measurement settings.
  HRESULT SetSettingsObjectMap(IProfileSettingsObjectMap* map);
  // Refills the fields from the driver's properties, or shows the error view with the reason.
  HRESULT UpdateDiagnostics();

 protected:
  BOOL OnInitDialog() override;
  // A refresh, the handle fetched again first on a transition to Connected.
  void OnConnectionStateChangeImpl(ConnectionState state) override;

 private:
  DECLARE_MESSAGE_MAP()
  void OnBtnDiagnostics();
  void OnBtnSelectProbe();

  HRESULT UpdateCalibrationHandle();
  // Empties the fields and starts the error text.
  void ClearDiagnostics();
  // Appends text (the API error's message) and shows the error view; returns hr.
  HRESULT Fail(HRESULT hr, const MString& text);
  HRESULT FailApi(HRESULT hr, IQuorinApiError* error);
  void ShowView();
  void ShowFields();
  // Runs message with parameter on a helper window of the driver and waits for its answer.
  void DriverWindowRequest(UINT windowTextId, UINT message, LPARAM parameter);
  void Inform(const MString& text);

  CComPtr<IMFaroCalibrationHandle> m_handle;
  FaroFieldTexts m_texts;
  MString m_errorText;
  bool m_errorView = false;
  int m_useScanMode = 1;
};
